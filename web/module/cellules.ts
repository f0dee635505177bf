// What a cell of the list shows for a value, in the full table and in the phone table: one rule
// for both, with the two differences the layouts keep on purpose.
import { formaterMontant, lireNombre, type DefinitionChamp } from '../catalogue';
import { estChampMontant, formaterValeurChamp, libelleStatutCourt } from '../fields';

/** The full table (tablets and desktops) or the phone table. */
export type DispositionListe = 'complete' | 'telephone';

export type ContenuCellule =
  /** A status badge: the full value, and its short label for the phone's small badge. */
  | { genre: 'statut'; texte: string; court: string }
  | { genre: 'montant'; texte: string }
  /** `exemple`: the example mark goes with the text (first column of an example row). */
  | { genre: 'texte'; texte: string; exemple: boolean };

/**
 * - status: a badge; the full table shows nothing for an empty status, the phone table its "—"
 *   short label, which keeps the badge column readable;
 * - money: the formatted amount, a missing value as 0;
 * - anything else: the field's display text; the full table shows the empty mark "—" as nothing,
 *   the phone table keeps it. A key that is no field shows its value as text.
 * `premiereDExemple`: the cell is in the first column of an example row; the full table marks it
 * only when the cell shows text.
 */
export function contenuCellule(
  champ: DefinitionChamp | undefined,
  cle: string,
  valeur: unknown,
  devise: string,
  disposition: DispositionListe,
  premiereDExemple = false,
): ContenuCellule | null {
  const brut = valeur === undefined || valeur === null ? '' : String(valeur);
  if (champ?.type === 'statut') {
    if (disposition === 'complete' && brut === '') return null;
    return { genre: 'statut', texte: brut, court: libelleStatutCourt(brut) };
  }
  if (estChampMontant(cle, champ?.type)) return { genre: 'montant', texte: formaterMontant(lireNombre(valeur), devise) };
  const affiche = champ ? formaterValeurChamp(champ, valeur, devise) : brut;
  const texte = disposition === 'complete' && affiche === '—' ? '' : affiche;
  const exemple = premiereDExemple && (disposition === 'telephone' || texte !== '');
  return { genre: 'texte', texte, exemple };
}
