// The device source identifier: the machine's own when a native host can read it, else one
// made by this browser and kept in its local storage.
import { appelerAndroid } from './android';
import { genererUuid } from '../store/uuid';
import { pontAndroid, pontHote } from './detection';

export const CLE_IDENTIFIANT_APPAREIL = 'kestro-device-id';

const REPLI_HOTE = 'POSTE-LOCAL-FALLBACK';
const REPLI_ANDROID = 'ANDROID-FALLBACK';

function identifiantNatifUtilisable(valeur: unknown, repli: string): string | null {
  if (typeof valeur !== 'string') return null;
  const nettoye = valeur.trim();
  return nettoye !== '' && nettoye !== repli ? nettoye : null;
}

function identifiantNavigateur(): string {
  let stockage: Storage | null;
  try {
    stockage = globalThis.localStorage ?? null;
    const existant = stockage?.getItem(CLE_IDENTIFIANT_APPAREIL);
    if (existant) return existant;
  } catch {
    stockage = null;
  }
  const nouveau = `APP-${genererUuid()}`;
  try {
    stockage?.setItem(CLE_IDENTIFIANT_APPAREIL, nouveau);
  } catch {
    /* storage full or refused: the identifier still serves this session */
  }
  return nouveau;
}

/** Never fails: each native failure passes to the next back end, the browser always answers. */
export async function lireSourceAppareil(): Promise<string> {
  const hote = pontHote();
  if (hote) {
    try {
      const identifiant = identifiantNatifUtilisable(await hote('lire_source_appareil', {}), REPLI_HOTE);
      if (identifiant) return identifiant;
    } catch {
      /* next back end */
    }
  }
  const android = pontAndroid();
  if (android) {
    try {
      const reponse = await appelerAndroid(android, 'getAndroidId', {});
      const identifiant = identifiantNatifUtilisable(reponse?.id, REPLI_ANDROID);
      if (identifiant) return identifiant;
    } catch {
      /* next back end */
    }
  }
  return identifiantNavigateur();
}
