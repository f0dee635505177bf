// Records written outside the screen that shows them (a collaborator's change applied by the
// owner's LAN loop): a window event names their tables, so an open list reads them again.

export const evenementFichesModifiees = 'kestro-fiches-modifiees';

export interface DetailFichesModifiees {
  tables: string[];
}

/** Tells open screens that these module tables were written; nothing when the list is empty. */
export function signalerFichesModifiees(tables: Iterable<string>): void {
  const liste = [...new Set(tables)];
  if (liste.length === 0 || typeof window === 'undefined' || typeof CustomEvent === 'undefined') return;
  window.dispatchEvent(new CustomEvent<DetailFichesModifiees>(evenementFichesModifiees, { detail: { tables: liste } }));
}

/** Calls `surTable` for each signal that names `table`; gives the function that stops listening. */
export function ecouterFichesModifiees(table: string, surTable: () => void): () => void {
  if (typeof window === 'undefined') return () => undefined;
  const ecouteur = (evenement: Event) => {
    const tables = (evenement as CustomEvent<DetailFichesModifiees>).detail?.tables;
    if (Array.isArray(tables) && tables.includes(table)) surTable();
  };
  window.addEventListener(evenementFichesModifiees, ecouteur);
  return () => window.removeEventListener(evenementFichesModifiees, ecouteur);
}
