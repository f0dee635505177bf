// The database code, fetched once on first use: the lock screen shows without it (the start-up
// reads what it needs with IndexedDB alone), and it comes in behind.

/**
 * `charger` run once and its promise kept; a failed fetch is forgotten, so the next call tries
 * again (a chunk the page could not fetch once may come the next time).
 */
export function chargerUneFois<T>(charger: () => Promise<T>): () => Promise<T> {
  let enCours: Promise<T> | null = null;
  return () => {
    enCours ??= charger().catch((erreur: unknown) => {
      enCours = null;
      throw erreur;
    });
    return enCours;
  };
}

/** The store's module. */
export const chargerStore = chargerUneFois(() => import('./index'));
