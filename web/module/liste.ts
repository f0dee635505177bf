// The module list as pure functions over records: search, status filter, sort, indicators, selection.
import {
  afficherValeurIndicateur,
  evaluerIndicateur,
  lireNombre,
  type DefinitionChamp,
  type DefinitionModule,
} from '../catalogue';
import { estChampMontant } from '../fields';
import type { FicheModule } from '../store';

export type SensTri = 'asc' | 'desc';

/** Accent- and case-insensitive form of a text: canonical decomposition, marks removed, lower case. */
export function sansAccentsMinuscules(texte: string): string {
  return texte.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

/** The search query as compared: accents and case dropped, surrounding blanks removed. */
export function requeteRecherche(saisie: string): string {
  return sansAccentsMinuscules(saisie).trim();
}

function membreEnTexte(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'object') return JSON.stringify(valeur);
  return String(valeur);
}

// Rows are replaced by new objects at every load, so a row's searchable text is worked out once per load.
const textesRecherche = new WeakMap<object, string>();

/** Every member of the stored row (ids, stamps and flags included), as one comparable text. */
export function texteRecherchable(fiche: FicheModule): string {
  let texte = textesRecherche.get(fiche);
  if (texte === undefined) {
    texte = sansAccentsMinuscules(Object.values(fiche).map(membreEnTexte).join(' '));
    textesRecherche.set(fiche, texte);
  }
  return texte;
}

/**
 * Works out the searchable texts of freshly loaded rows in small batches while the page is idle, so
 * that the first letter typed does not pay for all of them. Returns a function that stops it.
 */
export function preparerRecherche(fiches: readonly FicheModule[], parLot = 500): () => void {
  let position = 0;
  let arrete = false;
  const planifier = (suite: () => void) =>
    typeof requestIdleCallback === 'function' ? requestIdleCallback(suite, { timeout: 200 }) : setTimeout(suite, 0);
  const lot = () => {
    if (arrete) return;
    const fin = Math.min(position + parLot, fiches.length);
    for (; position < fin; position += 1) texteRecherchable(fiches[position]);
    if (position < fiches.length) planifier(lot);
  };
  planifier(lot);
  return () => {
    arrete = true;
  };
}

/** Rows kept by the status filter and the search, in their load order. */
export function filtrerFiches(
  fiches: readonly FicheModule[],
  statut: DefinitionChamp | undefined,
  filtreStatut: string,
  recherche: string,
): FicheModule[] {
  const requete = requeteRecherche(recherche);
  const filtrer = statut !== undefined && filtreStatut !== 'TOUS';
  return fiches.filter((f) => {
    if (filtrer && membreEnTexte(f[statut.cle]) !== filtreStatut) return false;
    return requete === '' || texteRecherchable(f).includes(requete);
  });
}

const collationFrancaise = new Intl.Collator('fr');

/** "JJ/MM/AAAA" as "AAAA-MM-JJ" so that dates compare as text; any other value unchanged. */
function cleDate(valeur: unknown): string {
  const texte = membreEnTexte(valeur);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

function comparerTexteBrut(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/**
 * Stable sort on one column: numbers for money, "entier" and "decimal" fields, calendar order for
 * dates, French collation otherwise (also for a key that is no field). Equal values keep their order.
 */
export function trierFiches(
  fiches: readonly FicheModule[],
  champs: readonly DefinitionChamp[],
  colonne: string,
  sens: SensTri,
): FicheModule[] {
  if (!colonne) return [...fiches];
  const facteur = sens === 'asc' ? 1 : -1;
  const champ = champs.find((c) => c.cle === colonne);
  // Keys are computed once per row, then the rows are sorted on them.
  if (champ && (estChampMontant(champ.cle, champ.type) || champ.type === 'entier' || champ.type === 'decimal')) {
    const cles = fiches.map((f, i) => ({ f, i, k: lireNombre(f[colonne]) }));
    cles.sort((a, b) => (a.k - b.k) * facteur || a.i - b.i);
    return cles.map((c) => c.f);
  }
  const date = champ?.type === 'date';
  const cles = fiches.map((f, i) => ({ f, i, k: date ? cleDate(f[colonne]) : membreEnTexte(f[colonne]) }));
  const comparer = date ? comparerTexteBrut : collationFrancaise.compare;
  cles.sort((a, b) => comparer(a.k, b.k) * facteur || a.i - b.i);
  return cles.map((c) => c.f);
}

/** Rows in load order: newest first by their `modifie_le` text (a missing stamp counts as empty). */
export function ordreDeChargement(fiches: readonly FicheModule[]): FicheModule[] {
  const cles = fiches.map((f, i) => ({ f, i, k: membreEnTexte(f.modifie_le) }));
  cles.sort((a, b) => comparerTexteBrut(b.k, a.k) || a.i - b.i);
  return cles.map((c) => c.f);
}

/** At least one row is visible and every visible row is an example. */
export function toutesExemples(visibles: readonly FicheModule[]): boolean {
  return visibles.length > 0 && visibles.every((f) => f.est_exemple === true);
}

/** Displayed values of the module's indicator cards over the given rows (already narrowed by `fichesPourIndicateurs`). */
export function valeursIndicateurs(
  config: DefinitionModule,
  fiches: readonly FicheModule[],
  devise: string,
): { libelle: string; valeur: string }[] {
  return config.indicateurs.map((ind) => ({
    libelle: ind.libelle,
    valeur: afficherValeurIndicateur(ind, evaluerIndicateur(ind, fiches), devise),
  }));
}

/** The count line under the module's title. */
export function ligneCompte(n: number, exemples: boolean, lectureSeule: boolean): string {
  return `${n} ${n > 1 ? 'éléments' : 'élément'}${exemples ? ' (exemples)' : ''}${lectureSeule ? ' · Lecture seule' : ''}`;
}

/** "Tout sélectionner" is checked when as many ids are selected as rows are visible. */
export function toutEstSelectionne(selection: readonly string[], visibles: readonly FicheModule[]): boolean {
  return visibles.length > 0 && selection.length === visibles.length;
}

/** Clicking "Tout sélectionner": empties the selection when the counts match, else selects the visible rows. */
export function basculerToutSelectionner(selection: readonly string[], visibles: readonly FicheModule[]): string[] {
  return selection.length === visibles.length ? [] : visibles.map((f) => f.id);
}

/** Adds or removes one id. */
export function basculerSelection(selection: readonly string[], id: string): string[] {
  return selection.includes(id) ? selection.filter((s) => s !== id) : [...selection, id];
}
