// The organisation settings record: who issues the A4 documents.
import { paysParCode, type Pays } from './pays';

/** Organisation settings, stored in `parametres` under the key "structure". */
export interface Structure {
  nomOrganisme: string;
  niveaux: string[];
  paysCode: string;
  devise: string;
  mentionsDroite: string;
  villeSignature: string;
  signataireTitre: string;
  signataireNom: string;
  signataireFonction: string;
  afficherLogo: boolean;
  apposerSignature: boolean;
  apposerCachet: boolean;
  logoDataUrl?: string;
  signatureDataUrl?: string;
  cachetDataUrl?: string;
  /** A received record may carry members of its own; they travel on unchanged. */
  [membre: string]: unknown;
}

/** The record in force until the stored one is loaded. */
export const structureParDefaut: Readonly<Structure> = Object.freeze({
  nomOrganisme: 'Mon Entreprise',
  niveaux: [] as string[],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
  villeSignature: '',
  signataireTitre: '',
  signataireNom: '',
  signataireFonction: 'Le Responsable',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
});

/**
 * A stored or received value laid over the defaults member by member: a missing member takes its
 * default, a present one keeps its value whatever it is. A value that is not an object gives the defaults.
 */
export function structureDepuisValeur(valeur: unknown): Structure {
  const base: Structure = { ...structureParDefaut, niveaux: [...structureParDefaut.niveaux] };
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return base;
  for (const [cle, v] of Object.entries(valeur as Record<string, unknown>)) {
    // Defined as plain data so that a member named "__proto__" stays a member, not a prototype.
    if (v !== undefined) Object.defineProperty(base, cle, { value: v, enumerable: true, writable: true, configurable: true });
  }
  return base;
}

/** The A4 header's right block generated for a country: its name, then its currency line. */
export function mentionsDuPays(pays: Pays): string {
  return `${pays.nom}\nDevise : ${pays.deviseAffichee} (${pays.devise})`;
}

/** The record with another country: its code, its currency label and its generated header lines (typed mentions are replaced). */
export function structureAvecPays(structure: Structure, code: string): Structure {
  const pays = paysParCode(code);
  return { ...structure, paysCode: pays.code, devise: pays.deviseAffichee, mentionsDroite: mentionsDuPays(pays) };
}
