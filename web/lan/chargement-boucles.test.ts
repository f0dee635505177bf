import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { racineEssai } from '../session/racine-essai.test-outils';
import { chargementBorne, tourDansLaLimite } from './chargement-boucles';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

/** A fetch the test settles by hand, and how many fetches were asked for. */
function chargeur() {
  const fetches: { ok: (v: string) => void; echec: (e: unknown) => void }[] = [];
  const charger = vi.fn(
    () =>
      new Promise<string>((ok, echec) => {
        fetches.push({ ok, echec });
      }),
  );
  return { charger, fetches };
}

/** A wait's outcome once the page's pending work has run, or 'en cours' while it still waits. */
async function issue<T>(attente: Promise<T>): Promise<T | 'en cours'> {
  let resultat: { valeur: T } | null = null;
  void attente.then((valeur) => (resultat = { valeur }));
  await vi.advanceTimersByTimeAsync(0);
  return resultat ? (resultat as { valeur: T }).valeur : 'en cours';
}

describe('attendre le code chargé au premier usage, dans la limite du téléphone', () => {
  test('le code arrivé dans la limite est donné, et ensuite sans attente ni nouvelle demande', async () => {
    const { charger, fetches } = chargeur();
    // The same fetch for every caller, as `chargerUneFois` gives it.
    let enCours: Promise<string> | null = null;
    const attendre = chargementBorne(() => (enCours ??= charger()), 15_000);
    const premiere = attendre();
    await vi.advanceTimersByTimeAsync(14_000);
    fetches[0].ok('boucles');
    await expect(premiere).resolves.toBe('boucles');
    await expect(attendre()).resolves.toBe('boucles');
    expect(charger).toHaveBeenCalledTimes(1);
  });

  test('le code qui ne vient pas : null au bout de la limite ; les attentes suivantes sur ce même chargement finissent aussitôt, et il sert s’il arrive enfin', async () => {
    const { charger, fetches } = chargeur();
    let enCours: Promise<string> | null = null;
    const attendre = chargementBorne(() => (enCours ??= charger()), 15_000);
    const premiere = attendre();
    await vi.advanceTimersByTimeAsync(14_999);
    expect(await issue(premiere)).toBe('en cours');
    await vi.advanceTimersByTimeAsync(1);
    await expect(premiere).resolves.toBeNull();
    // A run of deletions after it: each told at once, not one bound each.
    expect(await issue(attendre())).toBeNull();
    expect(await issue(attendre())).toBeNull();
    // The owner's device answers at last: the code serves from then on.
    fetches[0].ok('boucles');
    await vi.advanceTimersByTimeAsync(0);
    await expect(attendre()).resolves.toBe('boucles');
    expect(charger).toHaveBeenCalledTimes(1);
  });

  test('un chargement échoué donne null, et le suivant, demandé à nouveau, a toute la limite', async () => {
    const { charger, fetches } = chargeur();
    let enCours: Promise<string> | null = null;
    // As `chargerUneFois`: a failed fetch is forgotten.
    const attendre = chargementBorne(() => {
      enCours ??= charger().catch((e: unknown) => {
        enCours = null;
        throw e;
      });
      return enCours;
    }, 15_000);
    const premiere = attendre();
    fetches[0].echec(new TypeError('Failed to fetch dynamically imported module'));
    await expect(premiere).resolves.toBeNull();
    const seconde = attendre();
    expect(charger).toHaveBeenCalledTimes(2);
    await vi.advanceTimersByTimeAsync(10_000);
    expect(await issue(seconde)).toBe('en cours');
    fetches[1].ok('boucles');
    await expect(seconde).resolves.toBe('boucles');
  });
});

describe('un tour du minuteur ou de « Synchroniser » sans le code des boucles', () => {
  test.each([
    ['le code absent dans la limite', false, false, false],
    ['le code là', true, false, true],
    ['le code absent, une autre session ouverte pendant l’attente', false, true, true],
    ['le code là, une autre session ouverte pendant l’attente', true, true, true],
  ])('%s', async (_cas, code, autreSession, connecte) => {
    const racine = racineEssai({ modeSecondaire: true, jetonWifi: 'j', connecteWifi: true });
    const tourCollaborateur = vi.fn(async () => undefined);
    await tourDansLaLimite(racine, 'j', async () => {
      // Kadi signs in on the page while the round waits for its code.
      if (autreSession) racine.modifier({ jetonWifi: 'k' });
      return code ? { tourCollaborateur } : null;
    });
    // Out of reach, the banner says « Hors du réseau »; the round is left to the next turn. A
    // session opened meanwhile is neither said off the network nor refreshed under the old token.
    expect(racine.etat.connecteWifi).toBe(connecte);
    expect(tourCollaborateur).toHaveBeenCalledTimes(code && !autreSession ? 1 : 0);
  });
});
