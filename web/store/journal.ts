// The hash-chained audit journal: append a row, verify the chain.
import { baseLocale } from './base';
import { empreinteSha256Sync } from './crypto';
import { genererUuid } from './uuid';
import type { ActionJournal } from './actions-journal';
import type { EntreeJournal, ResultatVerificationJournal } from './types';

/** Previous hash of the first row. */
export const HASH_INITIAL = '0'.repeat(64);

function texte(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

/** The text a row's hash covers; values are joined unescaped, a "|" inside a value included. */
export function texteHashJournal(
  ligne: Pick<EntreeJournal, 'hash_precedent' | 'horodatage' | 'utilisateur' | 'action' | 'cible' | 'details'>,
): string {
  return [ligne.hash_precedent, ligne.horodatage, ligne.utilisateur, ligne.action, ligne.cible, ligne.details]
    .map(texte)
    .join('|');
}

/**
 * Stamp of a new row: now, but always strictly after the last row's stamp, so rows appended in
 * the same millisecond or after the clock stepped back keep their append order in the chain.
 */
export function horodatageSuivant(maintenantMs: number, dernierHorodatage?: string): string {
  const dernierMs = dernierHorodatage ? Date.parse(dernierHorodatage) : Number.NaN;
  const ms = Number.isFinite(dernierMs) ? Math.max(maintenantMs, dernierMs + 1) : maintenantMs;
  return new Date(ms).toISOString();
}

/** The last row in chain order (stamp, then id), if any. */
export function derniereLigneJournal(): Promise<EntreeJournal | undefined> {
  return baseLocale.journal.orderBy('horodatage').last();
}

/** The row that follows `derniere` in the chain, its hash computed synchronously. */
export function ligneJournalSuivante(
  derniere: EntreeJournal | undefined,
  utilisateur: string,
  action: ActionJournal,
  cible: string,
  details: string,
): EntreeJournal {
  const precedent =
    derniere && typeof derniere.hash_courant === 'string' && derniere.hash_courant !== ''
      ? derniere.hash_courant
      : HASH_INITIAL;
  const ligne: EntreeJournal = {
    id: genererUuid(),
    horodatage: horodatageSuivant(Date.now(), derniere?.horodatage),
    utilisateur: texte(utilisateur),
    action: texte(action),
    cible: texte(cible),
    details: texte(details),
    hash_precedent: precedent,
    hash_courant: '',
  };
  ligne.hash_courant = empreinteSha256Sync(texteHashJournal(ligne));
  return ligne;
}

/**
 * Appends one audit row. Reading the last row and adding the new one share one read-write
 * transaction (the caller's, when it already holds `journal`), and the hash is computed
 * synchronously so the transaction never commits half-way.
 */
export function journaliser(
  utilisateur: string,
  action: ActionJournal,
  cible: string,
  details: string,
): Promise<EntreeJournal> {
  return baseLocale.transaction('rw', baseLocale.journal, async () => {
    const ligne = ligneJournalSuivante(await derniereLigneJournal(), utilisateur, action, cible, details);
    await baseLocale.journal.add(ligne);
    return ligne;
  });
}

/** Checks the rows in chain order; reports only the first broken link. */
export function verifierLignesJournal(lignes: readonly EntreeJournal[]): ResultatVerificationJournal {
  let attendu = HASH_INITIAL;
  for (let i = 0; i < lignes.length; i++) {
    const ligne = lignes[i];
    if (ligne.hash_precedent !== attendu || empreinteSha256Sync(texteHashJournal(ligne)) !== ligne.hash_courant) {
      return { intact: false, total: lignes.length, anomalieIndex: i };
    }
    attendu = ligne.hash_courant;
  }
  return { intact: true, total: lignes.length };
}

/** Reads the whole journal in chain order (stamp, then id) and checks every link. */
export async function verifierChaineJournal(): Promise<ResultatVerificationJournal> {
  const lignes = await baseLocale.journal.orderBy('horodatage').toArray();
  return verifierLignesJournal(lignes);
}
