// The module list as pure functions over records: search, status filter, sort, indicators, selection.
import {
  afficherValeurIndicateur,
  evaluerIndicateur,
  lireNombre,
  type DefinitionChamp,
  type DefinitionModule,
} from '../catalogue';
import { cleDate, genreTri, texteMembre as membreEnTexte, type FicheModule } from '../store';

export type SensTri = 'asc' | 'desc';

/** Accent- and case-insensitive form of a text: canonical decomposition, marks removed, lower case. */
export function sansAccentsMinuscules(texte: string): string {
  return texte.normalize('NFD').replace(/[\u0300-\u036f]/g, '').toLowerCase();
}

/** The search query as compared: accents and case dropped, surrounding blanks removed. */
export function requeteRecherche(saisie: string): string {
  return sansAccentsMinuscules(saisie).trim();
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

/** Runs `suite` when the page is idle (soon after, where the browser cannot tell). */
export function quandInactif(suite: () => void, delaiMax = 200): void {
  if (typeof requestIdleCallback === 'function') requestIdleCallback(suite, { timeout: delaiMax });
  else setTimeout(suite, 0);
}

/**
 * Works out the searchable texts of freshly loaded rows in small batches while the page is idle, so
 * that the first letter typed does not pay for all of them. Returns a function that stops it.
 */
export function preparerRecherche(fiches: readonly FicheModule[], parLot = 500): () => void {
  let position = 0;
  let arrete = false;
  const planifier = (suite: () => void) => quandInactif(suite);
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
  const genre = genreTri(champs.find((c) => c.cle === colonne));
  // Keys are computed once per row, then the rows are sorted on them.
  if (genre === 'nombre') {
    const cles = fiches.map((f, i) => ({ f, i, k: lireNombre(f[colonne]) }));
    cles.sort((a, b) => (a.k - b.k) * facteur || a.i - b.i);
    return cles.map((c) => c.f);
  }
  const date = genre === 'date';
  const cles = fiches.map((f, i) => ({ f, i, k: date ? cleDate(f[colonne]) : membreEnTexte(f[colonne]) }));
  const comparer = date ? comparerTexteBrut : collationFrancaise.compare;
  cles.sort((a, b) => comparer(a.k, b.k) * facteur || a.i - b.i);
  return cles.map((c) => c.f);
}

/** The visible rows in display order: the first ones alone, or all of them. */
export interface OrdreVisibles {
  /** The first `n` rows in display order. */
  premieres(n: number): FicheModule[];
  /** Every row in display order; sorted once, on first use. */
  toutes(): FicheModule[];
}

/**
 * Display order of rows given as read (after the filter): the load order (newest `modifie_le`
 * first, ties in the given order), then, when a column is set, the stable sort on that column.
 * That is one order on (column, `modifie_le` descending, position), the same as
 * `trierFiches(ordreDeChargement(fiches), …)`. Drawing the first rows of a long table picks them
 * out in one pass without sorting the rest, which is sorted only when something needs it.
 */
export function ordonnerVisibles(
  fiches: readonly FicheModule[],
  champs: readonly DefinitionChamp[],
  colonne: string,
  sens: SensTri,
): OrdreVisibles {
  const n = fiches.length;
  const facteur = sens === 'asc' ? 1 : -1;
  const genre = genreTri(colonne ? champs.find((c) => c.cle === colonne) : undefined);
  const numerique = genre === 'nombre';
  const date = genre === 'date';
  // Keys are worked out once per row; comparisons then work on row positions.
  const stamps = fiches.map((f) => membreEnTexte(f.modifie_le));
  const nombres = colonne && numerique ? fiches.map((f) => lireNombre(f[colonne])) : [];
  const textes = colonne && !numerique ? fiches.map((f) => (date ? cleDate(f[colonne]) : membreEnTexte(f[colonne]))) : [];
  const comparerTextes = date ? comparerTexteBrut : collationFrancaise.compare;
  const comparer = (i: number, j: number): number => {
    if (colonne) {
      const c = numerique ? (nombres[i] - nombres[j]) * facteur : comparerTextes(textes[i], textes[j]) * facteur;
      if (c) return c;
    }
    return comparerTexteBrut(stamps[j], stamps[i]) || i - j;
  };

  let triees: FicheModule[] | undefined;
  const toutes = (): FicheModule[] => {
    if (triees === undefined) {
      const positions = Array.from({ length: n }, (_, i) => i);
      positions.sort(comparer);
      triees = positions.map((i) => fiches[i]);
    }
    return triees;
  };
  return {
    toutes,
    premieres(combien) {
      if (triees !== undefined || combien >= n) return toutes().slice(0, combien);
      if (combien <= 0) return [];
      // The `combien` smallest positions, kept sorted: most rows are refused by one comparison.
      const tete: number[] = [];
      for (let i = 0; i < n; i += 1) {
        if (tete.length === combien) {
          if (comparer(i, tete[combien - 1]) > 0) continue;
          tete.pop();
        }
        let bas = 0;
        let haut = tete.length;
        while (bas < haut) {
          const milieu = (bas + haut) >> 1;
          if (comparer(tete[milieu], i) < 0) bas = milieu + 1;
          else haut = milieu;
        }
        tete.splice(bas, 0, i);
      }
      return tete.map((i) => fiches[i]);
    },
  };
}

/** A save or a delete seen by the list: the record now stored, the ids now gone. */
export interface ModificationListe {
  enregistree?: FicheModule;
  supprimes?: readonly string[];
}

/**
 * The rows of one mode after the screen's own save or delete, as a new read of the table would
 * give them: in id order, the saved record in its place (or out, when it is of the other mode).
 */
export function appliquerModification(fiches: readonly FicheModule[], modification: ModificationListe, modeFormation: boolean): FicheModule[] {
  const partis = new Set(modification.supprimes ?? []);
  const enregistree = modification.enregistree;
  if (enregistree) partis.add(enregistree.id);
  const lignes = fiches.filter((f) => !partis.has(f.id));
  if (enregistree && (enregistree.est_formation === true) === modeFormation) {
    let bas = 0;
    let haut = lignes.length;
    while (bas < haut) {
      const milieu = (bas + haut) >> 1;
      if (lignes[milieu].id < enregistree.id) bas = milieu + 1;
      else haut = milieu;
    }
    lignes.splice(bas, 0, enregistree);
    texteRecherchable(enregistree);
  }
  return lignes;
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
