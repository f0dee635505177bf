// The loops' code, fetched once when first needed (a timer's first turn, a banner's button, a
// change handed over): the lock screen shows without it.
import type { ContexteRacine } from '../shell';
import { chargerUneFois } from '../store/chargement';
import { delaiSansReponseWifiMs, memeSessionWifi } from './client';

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

/**
 * A wait for code fetched on first use, bounded as every wait of a staff phone is: a script fetch
 * has no time-out of its own, and on a staff phone that code comes from the owner's device, over
 * the Wi-Fi. Gives the code, or null when it is not there within `delaiMs` (or its fetch failed).
 * Once a fetch has outlasted one wait, the next waits on that same fetch end at once: a run of
 * deletions is told in one bound, not one per record. A new fetch (the failed one is tried again)
 * gets a whole bound again.
 */
export function chargementBorne<T>(charger: () => Promise<T>, delaiMs: number): () => Promise<T | null> {
  let charge: { valeur: T } | null = null;
  let suivi: Promise<T> | null = null;
  let echu: Promise<T> | null = null;
  return async () => {
    if (charge) return charge.valeur;
    let chargement: Promise<T>;
    try {
      chargement = charger();
    } catch {
      return null;
    }
    if (chargement !== suivi) {
      // Come late, past every wait on it, the code still serves the next one at once.
      suivi = chargement;
      chargement.then(
        (valeur) => (charge = { valeur }),
        () => undefined,
      );
    }
    if (chargement === echu) return null;
    let minuterie: ReturnType<typeof setTimeout> | undefined;
    const delai = new Promise<'delai'>((ok) => (minuterie = setTimeout(() => ok('delai'), delaiMs)));
    try {
      const issue = await Promise.race([chargement.then((valeur) => ({ valeur })), delai]);
      if (issue === 'delai') {
        echu = chargement;
        return null;
      }
      charge = issue;
      return issue.valeur;
    } catch {
      return null;
    } finally {
      clearTimeout(minuterie);
    }
  };
}

/** The loops' code on a staff phone, within the phone's bound on a wait for the owner's device. */
export const chargerBouclesDansLaLimite = chargementBorne(chargerBoucles, delaiSansReponseWifiMs);

/**
 * One round of a staff phone's timer, or of "Synchroniser". Its code not there within the phone's
 * bound, the owner's device that serves it is out of reach: the banner says so, and the round is
 * left to the next turn (a late fetch starts nothing). A session that gave way during the wait
 * (signed out, another member signed in) is not the round's to act on.
 */
export async function tourDansLaLimite(
  racine: ContexteRacine,
  jeton: string,
  charger: () => Promise<Pick<Boucles, 'tourCollaborateur'> | null> = chargerBouclesDansLaLimite,
): Promise<void> {
  const boucles = await charger();
  if (!memeSessionWifi(racine.lire().jetonWifi, jeton)) return;
  if (boucles) await boucles.tourCollaborateur(racine, jeton);
  else racine.modifier({ connecteWifi: false });
}
