// The orders a module list opens with, kept as index keys beside each stored record, so that the
// first rows of a list are read through an index instead of after the whole table.
//
// A list shows its rows newest first (`modifie_le` text, descending; equal stamps in id order), or
// sorted on one column: numbers for money, "entier" and "decimal" fields, calendar order for
// "JJ/MM/AAAA" dates, French collation for any other text, equal values newest first. Each record
// carries, under `CHAMP_ORDRE`, one key per order: [training flag, value key, text, inverted stamp].
// IndexedDB orders such keys member by member, then by primary key (the id), which is the list's
// order for numbers, dates and newest first. French collation has no key an index can hold, so a
// text gets its primary order (letters without accents or case, digits, punctuation, in the
// collation's order): rows the index puts apart are apart in the list; rows of one primary value
// are put in order by the list itself. A text holding a character outside the known alphabet gets
// the lowest key of its mode, so those rows are always read with the first ones.
import { lireNombre, type DefinitionChamp, type DefinitionModule } from '../catalogue';
import { estChampMontant } from '../fields/champ-montant';

/** The member of a stored record that holds its order keys; never seen outside the database. */
export const CHAMP_ORDRE = '__ordre';
/** The key of the newest-first order. */
export const ORDRE_RECENT = 'recent';

export type GenreTri = 'nombre' | 'date' | 'texte';

/** How a column sorts: numbers for money, "entier" and "decimal" fields, dates, text otherwise. */
export function genreTri(champ: Pick<DefinitionChamp, 'cle' | 'type'> | undefined): GenreTri {
  if (!champ) return 'texte';
  if (estChampMontant(champ.cle, champ.type) || champ.type === 'entier' || champ.type === 'decimal') return 'nombre';
  return champ.type === 'date' ? 'date' : 'texte';
}

/** A stored member as text: missing as empty, objects as JSON. */
export function texteMembre(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'object') return JSON.stringify(valeur);
  return String(valeur);
}

/** "JJ/MM/AAAA" as "AAAA-MM-JJ" so that dates compare as text; any other value unchanged. */
export function cleDate(valeur: unknown): string {
  const texte = texteMembre(valeur);
  const m = /^(\d{2})\/(\d{2})\/(\d{4})$/.exec(texte);
  return m ? `${m[3]}-${m[2]}-${m[1]}` : texte;
}

/**
 * A text whose order is the reverse of the given one's (code unit by code unit, a shorter text
 * before its longer continuations), so that an ascending index reads stamps newest first.
 */
export function inverserTexte(texte: string): string {
  let inverse = '';
  for (let i = 0; i < texte.length; i += 1) inverse += String.fromCharCode(0xfffe - Math.min(texte.charCodeAt(i), 0xfffe));
  return `${inverse}\uffff`;
}

// The known alphabet: printable ASCII, Latin-1 and Latin Extended-A, the common typographic signs.
const SIGNES_TYPOGRAPHIQUES = '\u2018\u2019\u201c\u201d\u2013\u2014\u2026\u202f\u2009\u20ac';
// French collation puts æ, œ and ß with the two letters they are written as.
const DEVELOPPEMENTS: Record<string, string> = { æ: 'ae', Æ: 'ae', œ: 'oe', Œ: 'oe', ß: 'ss' };

let rangs: Map<string, string> | undefined;

/** Each known character -> its primary order as index text (one code unit per primary weight). */
function tableRangs(): Map<string, string> {
  if (rangs) return rangs;
  const collation = new Intl.Collator('fr', { sensitivity: 'base' });
  const candidats: string[] = [];
  for (let c = 0x20; c <= 0x17f; c += 1) {
    if ((c >= 0x7f && c < 0xa0) || c === 0xad) continue; // controls and the soft hyphen weigh nothing
    candidats.push(String.fromCharCode(c));
  }
  candidats.push(...SIGNES_TYPOGRAPHIQUES);
  // Base characters: digits, letters a-z, and signs that are neither letters nor digits nor a
  // compatibility form of something else.
  const bases = new Set<string>('0123456789abcdefghijklmnopqrstuvwxyz');
  for (const c of candidats) {
    if (!/[\p{L}\p{N}\p{M}]/u.test(c) && c.normalize('NFKD') === c && collation.compare(`${c}a`, 'a') !== 0) bases.add(c);
  }
  const ordonnees = [...bases].sort(collation.compare);
  const rangDeBase = new Map<string, string>();
  let rang = 0;
  ordonnees.forEach((c, i) => {
    if (i > 0 && collation.compare(ordonnees[i - 1], c) !== 0) rang += 1;
    rangDeBase.set(c, String.fromCharCode(0x100 + rang));
  });
  const table = new Map<string, string>();
  for (const c of candidats) {
    if (rangDeBase.has(c)) {
      table.set(c, rangDeBase.get(c)!);
      continue;
    }
    // A letter with marks, a capital, a ligature, a compatibility form: the base characters it
    // is equal to at the primary level, if any.
    const essais = [
      DEVELOPPEMENTS[c],
      c.normalize('NFKD').replace(/[\u0300-\u036f]/g, '').toLowerCase(),
      ...ordonnees.filter((b) => collation.compare(b, c) === 0).slice(0, 1),
    ];
    for (const essai of essais) {
      if (!essai || ![...essai].every((b) => rangDeBase.has(b)) || collation.compare(essai, c) !== 0) continue;
      table.set(c, [...essai].map((b) => rangDeBase.get(b)!).join(''));
      break;
    }
  }
  rangs = table;
  return table;
}

/**
 * The primary French order of a text as a text an index compares: for texts of the known alphabet,
 * a primary difference in the collation is the same difference here. Null when a character is
 * outside that alphabet. Combining accents (U+0300 to U+036F) weigh nothing at this level.
 */
export function ordrePrimaire(texte: string): string | null {
  const table = tableRangs();
  let resultat = '';
  for (const c of texte) {
    const rang = table.get(c);
    if (rang !== undefined) resultat += rang;
    else if (!/^[\u0300-\u036f]$/.test(c)) return null;
  }
  return resultat;
}

/** Below every other value key of a mode: rows whose text has characters outside the known alphabet. */
export const CLE_HORS_ALPHABET = -Infinity;

/** The list columns a list may be sorted on (its six list columns), and the default sort column. */
export function colonnesOrdonnables(module: Pick<DefinitionModule, 'colonnes' | 'triDefaut'>): string[] {
  const colonnes = module.colonnes.slice(0, 6).filter(Boolean);
  const defaut = module.triDefaut?.colonne;
  if (defaut && !colonnes.includes(defaut)) colonnes.push(defaut);
  return colonnes;
}

/** The index key of a record under one order (`ORDRE_RECENT` or a column). */
export function cleOrdre(fiche: Record<string, unknown>, ordre: string, champs: readonly DefinitionChamp[]): (string | number)[] {
  const mode = fiche.est_formation === true ? 1 : 0;
  const stamp = inverserTexte(texteMembre(fiche.modifie_le));
  if (ordre === ORDRE_RECENT) return [mode, stamp];
  const valeur = fiche[ordre];
  const genre = genreTri(champs.find((c) => c.cle === ordre));
  if (genre === 'nombre') return [mode, lireNombre(valeur), '', stamp];
  if (genre === 'date') return [mode, cleDate(valeur), '', stamp];
  const texte = texteMembre(valeur);
  const primaire = ordrePrimaire(texte);
  return primaire === null ? [mode, CLE_HORS_ALPHABET] : [mode, primaire, texte, stamp];
}

/** Every order key of a record of the module, as stored under `CHAMP_ORDRE`. */
export function clesOrdre(
  fiche: Record<string, unknown>,
  module: Pick<DefinitionModule, 'colonnes' | 'triDefaut' | 'champs'>,
): Record<string, (string | number)[]> {
  const cles: Record<string, (string | number)[]> = { [ORDRE_RECENT]: cleOrdre(fiche, ORDRE_RECENT, module.champs) };
  for (const colonne of colonnesOrdonnables(module)) cles[colonne] = cleOrdre(fiche, colonne, module.champs);
  return cles;
}
