// Base64 both ways, and the folder name that saved and shared files go into.
import { configApplication } from '../catalogue';

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const CARACTERES = /* @__PURE__ */ Uint8Array.from(ALPHABET, (c) => c.charCodeAt(0));
const EGAL = 61; // "="

/** The engine's own base64 (recent Chromium, Firefox, Node); older web views lack it. */
interface Base64Natif {
  versBase64?: (octets: Uint8Array) => string;
  depuisBase64?: (texte: string) => Uint8Array;
}

function base64Natif(): Base64Natif {
  const prototype = Uint8Array.prototype as Uint8Array & { toBase64?: () => string };
  const constructeur = Uint8Array as unknown as { fromBase64?: (texte: string) => Uint8Array };
  return {
    versBase64: typeof prototype.toBase64 === 'function' ? (octets) => (octets as unknown as { toBase64(): string }).toBase64() : undefined,
    depuisBase64: typeof constructeur.fromBase64 === 'function' ? (texte) => constructeur.fromBase64!(texte) : undefined,
  };
}

let natif: Base64Natif = base64Natif();

/** Chooses the engine's base64 or this file's own (tests run both). */
export function utiliserBase64Natif(actif: boolean): void {
  natif = actif ? base64Natif() : {};
}

/**
 * Standard base64, with padding. Large files (PDFs, backups, installers) go through here: the
 * engine's own encoder when it has one, else the characters are written as bytes and decoded
 * once, several times faster than building a string for `btoa`.
 */
export function octetsVersBase64(octets: Uint8Array): string {
  return natif.versBase64 ? natif.versBase64(octets) : octetsVersBase64Js(octets);
}

function octetsVersBase64Js(octets: Uint8Array): string {
  const taille = octets.length;
  const complets = taille - (taille % 3);
  const sortie = new Uint8Array(Math.ceil(taille / 3) * 4);
  let k = 0;
  for (let i = 0; i < complets; i += 3) {
    const v = (octets[i] << 16) | (octets[i + 1] << 8) | octets[i + 2];
    sortie[k++] = CARACTERES[v >> 18];
    sortie[k++] = CARACTERES[(v >> 12) & 63];
    sortie[k++] = CARACTERES[(v >> 6) & 63];
    sortie[k++] = CARACTERES[v & 63];
  }
  const reste = taille - complets;
  if (reste > 0) {
    const v = (octets[complets] << 16) | (reste === 2 ? octets[complets + 1] << 8 : 0);
    sortie[k++] = CARACTERES[v >> 18];
    sortie[k++] = CARACTERES[(v >> 12) & 63];
    sortie[k++] = reste === 2 ? CARACTERES[(v >> 6) & 63] : EGAL;
    sortie[k] = EGAL;
  }
  // Every byte written is ASCII, which this decoder leaves as it is.
  return new TextDecoder('latin1').decode(sortie);
}

/** The UTF-8 bytes of the text, in base64. */
export function texteVersBase64(texte: string): string {
  return octetsVersBase64(new TextEncoder().encode(texte));
}

const VALEURS = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALEURS[ALPHABET.charCodeAt(i)] = i;

/**
 * Decodes standard base64 by the host's own rule, so a file saves alike everywhere: blanks
 * (tab, line feed, form feed, carriage return, space) are skipped, the first "=" ends the data,
 * leftover bits are dropped; any other character fails with a French message. The engine's
 * decoder takes well-formed text (the usual case) and reads it the same way; what it refuses
 * (text after the padding, a lone last character, a bad character) goes through the host's rule.
 */
export function base64VersOctets(texte: string): Uint8Array {
  if (natif.depuisBase64) {
    try {
      return natif.depuisBase64(texte);
    } catch {
      // Read below by the host's rule, which keeps what comes before the padding or names the fault.
    }
  }
  return base64VersOctetsJs(texte);
}

function base64VersOctetsJs(texte: string): Uint8Array {
  const sortie = new Uint8Array(Math.floor((texte.length * 3) / 4) + 3);
  let longueur = 0;
  let accumulateur = 0;
  let bits = 0;
  for (let i = 0; i < texte.length; i++) {
    const code = texte.charCodeAt(i);
    if (code === 9 || code === 10 || code === 12 || code === 13 || code === 32) continue;
    if (code === EGAL) break;
    const valeur = code < 128 ? VALEURS[code] : -1;
    if (valeur < 0) throw new Error('Caractère base64 invalide');
    accumulateur = ((accumulateur << 6) | valeur) & 0xffffff;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      sortie[longueur++] = (accumulateur >> bits) & 0xff;
    }
  }
  return sortie.slice(0, longueur);
}

/**
 * A name safe as a folder on every platform: accents taken off their letters, then only
 * A-Z, a-z, 0-9, space, "_" and "-" kept, trimmed; "KESTRO" when nothing is left.
 */
export function nomDossierDepuis(nom: string): string {
  const sansAccents = nom.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
  const nettoye = sansAccents.replace(/[^A-Za-z0-9 _-]/g, '').trim();
  return nettoye === '' ? 'KESTRO' : nettoye;
}

/** The folder, named after the application, that receives saved and shared files. */
export function nomDossierApplication(): string {
  return nomDossierDepuis(configApplication.nom);
}
