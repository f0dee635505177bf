// Base64 both ways, and the folder name that saved and shared files go into.
import { configApplication } from '../catalogue';

// Large files (PDFs, installers) are turned into characters a slice at a time: spreading a
// whole array into one call overflows the argument limit.
const TAILLE_TRANCHE = 32_768;

/** Standard base64, with padding. */
export function octetsVersBase64(octets: Uint8Array): string {
  let binaire = '';
  for (let debut = 0; debut < octets.length; debut += TAILLE_TRANCHE) {
    const tranche = octets.subarray(debut, debut + TAILLE_TRANCHE);
    binaire += String.fromCharCode.apply(null, tranche as unknown as number[]);
  }
  return btoa(binaire);
}

/** The UTF-8 bytes of the text, in base64. */
export function texteVersBase64(texte: string): string {
  return octetsVersBase64(new TextEncoder().encode(texte));
}

const ALPHABET = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
const VALEURS = new Int16Array(128).fill(-1);
for (let i = 0; i < ALPHABET.length; i++) VALEURS[ALPHABET.charCodeAt(i)] = i;

/**
 * Decodes standard base64 by the host's own rule, so a file saves alike everywhere: blanks
 * (tab, line feed, form feed, carriage return, space) are skipped, the first "=" ends the data,
 * leftover bits are dropped; any other character fails with a French message.
 */
export function base64VersOctets(texte: string): Uint8Array {
  const sortie = new Uint8Array(Math.floor((texte.length * 3) / 4) + 3);
  let longueur = 0;
  let accumulateur = 0;
  let bits = 0;
  for (let i = 0; i < texte.length; i++) {
    const code = texte.charCodeAt(i);
    if (code === 9 || code === 10 || code === 12 || code === 13 || code === 32) continue;
    if (code === 61) break; // "="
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
