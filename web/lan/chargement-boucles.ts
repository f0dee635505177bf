// The loops' code, fetched once when first needed (a timer's first turn, a banner's button, a
// change handed over): the lock screen shows without it.
import { chargerUneFois } from '../store/chargement';

type Boucles = typeof import('./boucles');

/** The loops' module; a failed fetch is tried again at the next call. */
export const chargerBoucles = chargerUneFois(() => import('./boucles'));

/**
 * Runs `travail` with the loops' code. A failed fetch does nothing now: the timers' next turn and
 * the user's next press fetch it again.
 */
export function avecBoucles(travail: (boucles: Boucles) => unknown): void {
  void chargerBoucles().then(travail, () => undefined);
}
