// Small cryptographic helpers shared by the journal, the session, the team and the LAN client.
// Web Crypto where the page has it; our own code where it does not (pages served over plain
// http to staff phones have no crypto.subtle). Both give the same bits.
import { sha256 } from '@noble/hashes/sha2.js';
import { deriverPbkdf2SansWebCrypto, prechaufferTravailleursPbkdf2 } from './hachage-parallele';

/** PBKDF2 iterations of PIN and password hashes and of the backup key. */
export const iterationsPbkdf2 = 600000;
/** 15 minutes without input lock the owner's device. */
export const delaiInactiviteMs = 900000;

const encodeur = new TextEncoder();

function subtleDisponible(): SubtleCrypto | null {
  const c = globalThis.crypto as Crypto | undefined;
  return c && c.subtle && typeof c.subtle.digest === 'function' ? c.subtle : null;
}

/** Each byte as two lower-case hexadecimal digits, in order. */
export function octetsVersHex(octets: Uint8Array | ArrayBuffer): string {
  const vue = octets instanceof Uint8Array ? octets : new Uint8Array(octets);
  let texte = '';
  for (let i = 0; i < vue.length; i++) texte += vue[i].toString(16).padStart(2, '0');
  return texte;
}

/** One byte per pair of hexadecimal digits; a trailing odd digit is ignored. */
export function hexVersOctets(hex: string): Uint8Array<ArrayBuffer> {
  const texte = String(hex ?? '');
  const octets = new Uint8Array(Math.floor(texte.length / 2));
  for (let i = 0; i < octets.length; i++) {
    const valeur = Number.parseInt(texte.slice(i * 2, i * 2 + 2), 16);
    octets[i] = Number.isNaN(valeur) ? 0 : valeur;
  }
  return octets;
}

/**
 * SHA-256 of the UTF-8 bytes of a text, synchronously. Used inside database transactions,
 * where awaiting Web Crypto would let the transaction commit before the write.
 */
export function empreinteSha256Sync(texte: string): string {
  return octetsVersHex(sha256(encodeur.encode(texte)));
}

/** SHA-256 of the UTF-8 bytes of a text, as 64 lower-case hexadecimal digits. */
export async function empreinteSha256(texte: string): Promise<string> {
  const subtle = subtleDisponible();
  if (!subtle) return empreinteSha256Sync(texte);
  return octetsVersHex(await subtle.digest('SHA-256', encodeur.encode(texte)));
}

/** `nombre` cryptographically random bytes (16 by default) as lower-case hexadecimal. */
export function genererSelHex(nombre = 16): string {
  const octets = new Uint8Array(nombre);
  globalThis.crypto.getRandomValues(octets);
  return octetsVersHex(octets);
}

/**
 * PBKDF2-HMAC-SHA-256 of a PIN or password (UTF-8) with a hexadecimal salt, 256 bits,
 * as 64 lower-case hexadecimal digits.
 */
export async function hacherPbkdf2(secret: string, selHex: string, iterations = iterationsPbkdf2): Promise<string> {
  const motDePasse = encodeur.encode(String(secret ?? ''));
  const sel = hexVersOctets(selHex);
  const subtle = subtleDisponible();
  if (subtle && typeof subtle.deriveBits === 'function') {
    const cle = await subtle.importKey('raw', motDePasse, 'PBKDF2', false, ['deriveBits']);
    const bits = await subtle.deriveBits({ name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations }, cle, 256);
    return octetsVersHex(bits);
  }
  return octetsVersHex(await deriverPbkdf2SansWebCrypto(motDePasse, sel, iterations));
}

/**
 * Where Web Crypto is missing, starts `nombre` hashing workers ahead of a sign-in, so that the
 * hashes do not wait for the workers' script; does nothing where Web Crypto is there.
 */
export function preparerHachagePbkdf2(nombre: number): void {
  const subtle = subtleDisponible();
  if (subtle && typeof subtle.deriveBits === 'function') return;
  prechaufferTravailleursPbkdf2(nombre);
}

/** True when a last activity is set (not 0) and at least 15 minutes have passed since it. */
export function inactiviteDepassee(derniereActiviteMs: number, maintenantMs: number = Date.now()): boolean {
  if (!derniereActiviteMs) return false;
  return maintenantMs - derniereActiviteMs >= delaiInactiviteMs;
}
