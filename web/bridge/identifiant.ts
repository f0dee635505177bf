// The device source identifier: the machine's own when a native host can read it, else one
// made by this browser and kept in its local storage.
import { appelerAndroid } from './android';
import { pontAndroid, pontHote } from './detection';

export const CLE_IDENTIFIANT_APPAREIL = 'kestro-device-id';

const REPLI_HOTE = 'POSTE-LOCAL-FALLBACK';
const REPLI_ANDROID = 'ANDROID-FALLBACK';

/**
 * A random version-4 UUID. Phones reach the page over plain http, where randomUUID is not
 * offered; getRandomValues is.
 */
export function uuidAleatoire(): string {
  const octets = new Uint8Array(16);
  globalThis.crypto.getRandomValues(octets);
  octets[6] = (octets[6] & 0x0f) | 0x40;
  octets[8] = (octets[8] & 0x3f) | 0x80;
  const hex = Array.from(octets, (o) => o.toString(16).padStart(2, '0')).join('');
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

function identifiantNatifUtilisable(valeur: unknown, repli: string): string | null {
  if (typeof valeur !== 'string') return null;
  const nettoye = valeur.trim();
  return nettoye !== '' && nettoye !== repli ? nettoye : null;
}

function identifiantNavigateur(): string {
  let stockage: Storage | null = null;
  try {
    stockage = globalThis.localStorage ?? null;
    const existant = stockage?.getItem(CLE_IDENTIFIANT_APPAREIL);
    if (existant) return existant;
  } catch {
    stockage = null;
  }
  const nouveau = `APP-${uuidAleatoire()}`;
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
