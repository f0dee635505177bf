// The encrypted backup file: a passphrase-derived AES-256-GCM key over the module records and the
// organisation settings, written as a JSON envelope whose byte arrays are plain decimal numbers.
import { configApplication, modulesMetier } from '../catalogue';
import { defautFicheRecue, iterationsPbkdf2, type FicheModule } from '../store';
import type { Structure } from '../catalogue/structure';

/** The file's content, members in this order. */
export interface EnveloppeSauvegarde {
  version: number;
  algorithme: string;
  kdf: string;
  iterations: number;
  /** PBKDF2 salt, 16 bytes. */
  sel: number[];
  /** AES-GCM initialisation vector, 12 bytes. */
  iv: number[];
  /** Ciphertext of the payload followed by the 16-byte tag. */
  donnees: number[];
}

/** The plain payload: identity, export time, settings, then one list per module table. */
export interface ContenuSauvegarde {
  application: string;
  exporte_le: string;
  structure: Structure | Record<string, unknown>;
  [table: string]: unknown;
}

export const VERSION_SAUVEGARDE = 1;
export const ALGORITHME_SAUVEGARDE = 'AES-256-GCM';
export const KDF_SAUVEGARDE = 'PBKDF2-SHA-256';
/** Bounds of an iteration count read from a file: below, the key is too cheap to guess; above, deriving it would hang the page. */
export const ITERATIONS_MIN = 100_000;
export const ITERATIONS_MAX = 10_000_000;
const OCTETS_SEL = 16;
const OCTETS_IV = 12;
const OCTETS_TAG = 16;

export const LONGUEUR_MIN_PHRASE = 6;
export const MESSAGE_PHRASE_COURTE = 'La phrase secrète doit contenir au moins 6 caractères.';
/** The one message of a file that cannot be restored: a wrong passphrase and a damaged file look alike. */
export const MESSAGE_SAUVEGARDE_INVALIDE = 'Phrase secrète incorrecte ou fichier de sauvegarde invalide.';
export const MESSAGE_CHIFFREMENT_INDISPONIBLE =
  'Le chiffrement AES-256-GCM n\u2019est pas disponible sur cet appareil : ouvrez l\u2019application sur l\u2019appareil maître.';

/** A backup file or payload that is not what this system writes. The detail is for tests and developers. */
export class ErreurSauvegarde extends Error {}

const encodeur = new TextEncoder();

function subtle(): SubtleCrypto {
  const s = (globalThis.crypto as Crypto | undefined)?.subtle;
  // Pages served over plain http on the LAN have no Web Crypto; backups are made on the owner's device.
  if (!s || typeof s.deriveKey !== 'function') throw new Error(MESSAGE_CHIFFREMENT_INDISPONIBLE);
  return s;
}

/** The AES-GCM key of a passphrase and salt: not exportable, for encrypting and decrypting only. */
export async function deriverCleSauvegarde(
  phrase: string,
  sel: Uint8Array<ArrayBuffer>,
  iterations: number = iterationsPbkdf2,
): Promise<CryptoKey> {
  const s = subtle();
  const base = await s.importKey('raw', encodeur.encode(phrase), 'PBKDF2', false, ['deriveKey']);
  return s.deriveKey(
    { name: 'PBKDF2', hash: 'SHA-256', salt: sel, iterations },
    base,
    { name: 'AES-GCM', length: 256 },
    false,
    ['encrypt', 'decrypt'],
  );
}

function octetsAleatoires(nombre: number): Uint8Array<ArrayBuffer> {
  const octets = new Uint8Array(nombre);
  globalThis.crypto.getRandomValues(octets);
  return octets;
}

/** An envelope whose byte arrays are still bytes, as the file writer takes them. */
export interface EnveloppeOctets extends Omit<EnveloppeSauvegarde, 'sel' | 'iv' | 'donnees'> {
  sel: Uint8Array;
  iv: Uint8Array;
  donnees: Uint8Array;
}

/** A new envelope of the payload, bytes kept as bytes: fresh salt and IV at every call. */
export async function chiffrerSauvegardeEnOctets(
  contenu: ContenuSauvegarde,
  phrase: string,
  iterations: number = iterationsPbkdf2,
): Promise<EnveloppeOctets> {
  const sel = octetsAleatoires(OCTETS_SEL);
  const iv = octetsAleatoires(OCTETS_IV);
  const cle = await deriverCleSauvegarde(phrase, sel, iterations);
  const chiffre = await subtle().encrypt({ name: 'AES-GCM', iv, tagLength: 128 }, cle, encodeur.encode(JSON.stringify(contenu)));
  return {
    version: VERSION_SAUVEGARDE,
    algorithme: ALGORITHME_SAUVEGARDE,
    kdf: KDF_SAUVEGARDE,
    iterations,
    sel,
    iv,
    donnees: new Uint8Array(chiffre),
  };
}

/** A new envelope of the payload: fresh salt and IV at every call. */
export async function chiffrerSauvegarde(
  contenu: ContenuSauvegarde,
  phrase: string,
  iterations: number = iterationsPbkdf2,
): Promise<EnveloppeSauvegarde> {
  const enveloppe = await chiffrerSauvegardeEnOctets(contenu, phrase, iterations);
  return { ...enveloppe, sel: Array.from(enveloppe.sel), iv: Array.from(enveloppe.iv), donnees: Array.from(enveloppe.donnees) };
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

function octetsDepuis(valeur: unknown, membre: string, longueur: (n: number) => boolean): Uint8Array<ArrayBuffer> {
  if (!Array.isArray(valeur) || !longueur(valeur.length)) throw new ErreurSauvegarde(`« ${membre} » : longueur invalide.`);
  const octets = new Uint8Array(valeur.length);
  for (let i = 0; i < valeur.length; i++) {
    const n = valeur[i];
    if (typeof n !== 'number' || !Number.isInteger(n) || n < 0 || n > 255) {
      throw new ErreurSauvegarde(`« ${membre} » : l'élément ${i} n'est pas un octet.`);
    }
    octets[i] = n;
  }
  return octets;
}

/** An envelope checked whole, with its byte arrays as bytes. */
export interface EnveloppeLue {
  iterations: number;
  sel: Uint8Array<ArrayBuffer>;
  iv: Uint8Array<ArrayBuffer>;
  donnees: Uint8Array<ArrayBuffer>;
}

/**
 * The normaliser of a backup file's envelope: every member present with its type and range, or
 * an `ErreurSauvegarde`. A missing (or zero) iteration count means the default 600,000. The
 * `version`, `algorithme` and `kdf` texts are written for readers but never read back: a file that
 * decrypts to a sound payload is restored whatever they say.
 */
export function lireEnveloppeSauvegarde(valeur: unknown): EnveloppeLue {
  if (!estObjet(valeur)) throw new ErreurSauvegarde('Le fichier ne contient pas un objet JSON.');
  let iterations = valeur.iterations;
  if (iterations === undefined || iterations === 0) iterations = iterationsPbkdf2;
  if (typeof iterations !== 'number' || !Number.isInteger(iterations) || iterations < ITERATIONS_MIN || iterations > ITERATIONS_MAX) {
    throw new ErreurSauvegarde('« iterations » hors des bornes.');
  }
  return {
    iterations,
    sel: octetsDepuis(valeur.sel, 'sel', (n) => n === OCTETS_SEL),
    iv: octetsDepuis(valeur.iv, 'iv', (n) => n === OCTETS_IV),
    donnees: octetsDepuis(valeur.donnees, 'donnees', (n) => n > OCTETS_TAG),
  };
}

/**
 * The normaliser of a decrypted payload: an object whose module members, when present, are lists
 * of well-formed records (`defautFicheRecue`: a non-empty text `id`, nesting and version within
 * bounds). The `application` member is not compared.
 */
export function lireContenuSauvegarde(valeur: unknown): ContenuSauvegarde {
  if (!estObjet(valeur)) throw new ErreurSauvegarde('Le contenu déchiffré n\u2019est pas un objet.');
  for (const module of modulesMetier) {
    if (!(module.table in valeur)) continue;
    const lignes = valeur[module.table];
    if (!Array.isArray(lignes)) throw new ErreurSauvegarde(`« ${module.table} » n'est pas une liste.`);
    lignes.forEach((ligne, i) => {
      const defaut = defautFicheRecue(ligne, i + 1);
      if (defaut) throw new ErreurSauvegarde(`« ${module.table} » : ${defaut}.`);
    });
  }
  return valeur as ContenuSauvegarde;
}

/**
 * The payload of an envelope. Fails, without saying which, on a malformed envelope, a wrong
 * passphrase, altered bytes or a payload of the wrong shape.
 */
export async function dechiffrerSauvegarde(enveloppe: unknown, phrase: string): Promise<ContenuSauvegarde> {
  const lue = lireEnveloppeSauvegarde(enveloppe);
  const cle = await deriverCleSauvegarde(phrase, lue.sel, lue.iterations);
  let clair: ArrayBuffer;
  try {
    clair = await subtle().decrypt({ name: 'AES-GCM', iv: lue.iv, tagLength: 128 }, cle, lue.donnees);
  } catch {
    throw new ErreurSauvegarde('Étiquette AES-GCM refusée.');
  }
  let valeur: unknown;
  try {
    valeur = JSON.parse(new TextDecoder('utf-8', { fatal: true }).decode(clair));
  } catch {
    throw new ErreurSauvegarde('Le contenu déchiffré n\u2019est pas du JSON.');
  }
  return lireContenuSauvegarde(valeur);
}

/** The payload of this device: settings in force, then every record of each module table in catalogue order. */
export function construireContenuSauvegarde(
  structure: Structure,
  tables: Readonly<Record<string, readonly FicheModule[]>>,
  maintenant: Date = new Date(),
): ContenuSauvegarde {
  const contenu: ContenuSauvegarde = {
    application: configApplication.identifiantPaquet,
    exporte_le: maintenant.toISOString(),
    structure,
  };
  for (const module of modulesMetier) contenu[module.table] = tables[module.table] ?? [];
  return contenu;
}

/** "qmv-sauvegarde-<epoch ms>.kestro.json". */
export function nomFichierSauvegarde(maintenantMs: number = Date.now()): string {
  return `${configApplication.prefixeHwid.toLowerCase()}-sauvegarde-${maintenantMs}.kestro.json`;
}

// A byte value's line in the file is four spaces, its decimal digits, a comma and a line feed.
const LONGUEURS_LIGNES = /* @__PURE__ */ Uint8Array.from({ length: 256 }, (_, n) => 6 + String(n).length);
const ESPACE = 32;
const VIRGULE = 44;
const SAUT = 10;
const ZERO = 48;

/** Writes the byte values as lines from `position`; gives the position after the last comma and line feed. */
function ecrireLignesOctets(sortie: Uint8Array, position: number, octets: ArrayLike<number>): number {
  let p = position;
  for (let i = 0; i < octets.length; i++) {
    const n = octets[i];
    sortie[p] = ESPACE;
    sortie[p + 1] = ESPACE;
    sortie[p + 2] = ESPACE;
    sortie[p + 3] = ESPACE;
    p += 4;
    if (n >= 100) {
      const dizaines = (n / 10) | 0;
      sortie[p] = ZERO + ((n / 100) | 0);
      sortie[p + 1] = ZERO + (dizaines % 10);
      sortie[p + 2] = ZERO + (n - dizaines * 10);
      p += 3;
    } else if (n >= 10) {
      const dizaines = (n / 10) | 0;
      sortie[p] = ZERO + dizaines;
      sortie[p + 1] = ZERO + (n - dizaines * 10);
      p += 2;
    } else {
      sortie[p] = ZERO + n;
      p += 1;
    }
    sortie[p] = VIRGULE;
    sortie[p + 1] = SAUT;
    p += 2;
  }
  return p;
}

/**
 * The file's UTF-8 bytes: the envelope as JSON with two-space indentation, exactly as
 * `JSON.stringify(enveloppe, null, 2)` writes it, built straight into bytes (a 10,000-record
 * backup has millions of byte values, each on a line of its own). The byte arrays may be
 * lists of numbers or the bytes themselves.
 */
export function octetsFichierSauvegarde(enveloppe: EnveloppeSauvegarde | EnveloppeOctets): Uint8Array<ArrayBuffer> {
  const tableaux: ArrayLike<number>[] = [enveloppe.sel, enveloppe.iv, enveloppe.donnees];
  let taille = 0;
  for (const t of tableaux) {
    const sansControle = t instanceof Uint8Array;
    for (let i = 0; i < t.length; i++) {
      const n = t[i];
      // Anything but a byte value would not be written as JSON writes it.
      if (!sansControle && !(n >= 0 && n <= 255 && n === (n | 0))) throw new ErreurSauvegarde('Octet invalide dans l\u2019enveloppe.');
      taille += LONGUEURS_LIGNES[n];
    }
  }
  const entete = (cle: string, valeur: unknown, dernier = false) => `  ${JSON.stringify(cle)}: ${JSON.stringify(valeur)}${dernier ? '\n' : ',\n'}`;
  const morceaux: (string | ArrayLike<number>)[] = [
    '{\n',
    entete('version', enveloppe.version),
    entete('algorithme', enveloppe.algorithme),
    entete('kdf', enveloppe.kdf),
    entete('iterations', enveloppe.iterations),
    '  "sel": ',
    enveloppe.sel,
    ',\n  "iv": ',
    enveloppe.iv,
    ',\n  "donnees": ',
    enveloppe.donnees,
    '\n}',
  ];
  const textes = morceaux.map((m) => (typeof m === 'string' ? encodeur.encode(m) : null));
  for (const t of textes) if (t) taille += t.length;
  const sortie = new Uint8Array(taille + 16 * tableaux.length);
  let position = 0;
  const ecrire = (octets: Uint8Array) => {
    sortie.set(octets, position);
    position += octets.length;
  };
  morceaux.forEach((morceau, i) => {
    const texte = textes[i];
    if (texte) {
      ecrire(texte);
      return;
    }
    const tableau = morceau as ArrayLike<number>;
    if (tableau.length === 0) {
      ecrire(encodeur.encode('[]'));
      return;
    }
    ecrire(encodeur.encode('[\n'));
    // The last value has no comma: step back over ",\n" and close the list.
    position = ecrireLignesOctets(sortie, position, tableau) - 2;
    ecrire(encodeur.encode('\n  ]'));
  });
  // The room left over is a few bytes: a view spares copying tens of megabytes.
  return sortie.subarray(0, position);
}
