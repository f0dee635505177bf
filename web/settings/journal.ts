// The audit journal as the journal screen and its document show it: the latest rows, the chain
// check's sentence, and the copy of a row's full hash.
import { verifierChaineJournal, type EntreeJournal, type ResultatVerificationJournal } from '../store';
import type { ContexteRacine } from '../shell';

/** Rows the screen and the document show. */
export const ENTREES_JOURNAL_AFFICHEES = 80;
/** How long "Copié" stays on a row. */
export const DUREE_EMPREINTE_COPIEE_MS = 1800;

/** "2025-03-04T10:15:42.123Z" -> "2025-03-04 10:15:42". */
export function horodatageLisible(horodatage: unknown): string {
  return String(horodatage ?? '').replace('T', ' ').slice(0, 19);
}

export function texteResultatJournal(resultat: ResultatVerificationJournal): string {
  return resultat.intact
    ? `Chaîne SHA-256 intacte (${resultat.total} entrées).`
    : `Anomalie détectée à l'index ${resultat.anomalieIndex}.`;
}

/** "Vérifier l'intégrité SHA-256": the whole journal, not only the rows shown. */
export async function verifierJournal(
  racine: ContexteRacine,
  verifier: () => Promise<ResultatVerificationJournal> = verifierChaineJournal,
): Promise<void> {
  let texte: string;
  try {
    texte = texteResultatJournal(await verifier());
  } catch (erreur) {
    texte = `Vérification impossible : ${erreur instanceof Error && erreur.message ? erreur.message : 'journal illisible'}.`;
  }
  racine.modifier({ resultatJournal: texte });
}

/** Writes a text to the system clipboard; false when the platform offers none or refuses. */
export async function copierDansPressePapiers(texte: string): Promise<boolean> {
  try {
    const presse = globalThis.navigator?.clipboard;
    if (!presse || typeof presse.writeText !== 'function') return false;
    await presse.writeText(texte);
    return true;
  } catch {
    // Refused (no permission, page not focused): the row's tooltip still shows the full hash.
    return false;
  }
}

let derniereCopie = 0;

/**
 * Copies a row's full hash and marks the row "Copié" for 1.8 s; a later copy (of any row) takes
 * the mark over and an earlier timer never clears it. Without a clipboard nothing is marked.
 */
export async function copierEmpreinte(
  racine: ContexteRacine,
  entree: Pick<EntreeJournal, 'id' | 'hash_courant'>,
  copier: (texte: string) => Promise<boolean> = copierDansPressePapiers,
): Promise<void> {
  if (!(await copier(entree.hash_courant))) return;
  const copie = ++derniereCopie;
  racine.modifier({ empreinteCopiee: entree.id });
  setTimeout(() => {
    if (copie === derniereCopie) racine.modifier({ empreinteCopiee: '' });
  }, DUREE_EMPREINTE_COPIEE_MS);
}
