// Memory of each module list (search, filter, sort, scroll) for as long as the page lives.

/** A module list as the user left it. */
export interface EtatListeModule {
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: 'asc' | 'desc';
  scrollY: number;
}

const memoire = new Map<string, EtatListeModule>();

/** Keeps a copy of a module's list state. */
export function memoriserEtatListe(moduleId: string, etat: EtatListeModule): void {
  memoire.set(moduleId, { ...etat });
}

/** A copy of the kept list state of a module, or null when none was kept. */
export function lireEtatListe(moduleId: string): EtatListeModule | null {
  const etat = memoire.get(moduleId);
  return etat ? { ...etat } : null;
}
