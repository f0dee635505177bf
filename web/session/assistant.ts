// The owner set-up wizard without its screen: the draft kept across reloads, the two checks and
// the first organisation settings built from what was typed.
import { paysParCode } from '../catalogue';
import { mentionsDuPays, type Structure } from '../settings';
import { ecrireCle, lireCle, retirerCle } from '../store/stockage-navigateur';

/** Local storage key of the wizard's draft (never holds the PIN). */
export const cleBrouillonAssistant = 'kestro-assistant-draft-v1';

export interface BrouillonAssistant {
  etape: number;
  identifiant: string;
  nomOrganisme: string;
  paysCode: string;
  villeSignature: string;
  signataireNom: string;
  signataireFonction: string;
}

export function brouillonInitial(): BrouillonAssistant {
  return {
    etape: 1,
    identifiant: 'proprietaire',
    nomOrganisme: '',
    paysCode: 'CG',
    villeSignature: '',
    signataireNom: '',
    signataireFonction: 'Le Directeur',
  };
}

const MEMBRES_TEXTE = [
  'identifiant',
  'nomOrganisme',
  'paysCode',
  'villeSignature',
  'signataireNom',
  'signataireFonction',
] as const;

/**
 * The draft read from its stored text: each member only when it has the right kind, the
 * others keep their initial values. Text that is not JSON of an object gives the initial draft.
 */
export function brouillonDepuisTexte(texte: string | null): BrouillonAssistant {
  const brouillon = brouillonInitial();
  if (texte === null) return brouillon;
  let valeur: unknown;
  try {
    valeur = JSON.parse(texte);
  } catch {
    return brouillon;
  }
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return brouillon;
  const lu = valeur as Record<string, unknown>;
  // Only the two steps exist; any other number shows the first.
  if (typeof lu.etape === 'number') brouillon.etape = lu.etape === 2 ? 2 : 1;
  for (const membre of MEMBRES_TEXTE) {
    const v = lu[membre];
    if (typeof v === 'string') brouillon[membre] = v;
  }
  return brouillon;
}

/** Exactly the seven draft members, so nothing else (the PIN above all) is ever written. */
export function texteBrouillon(brouillon: BrouillonAssistant): string {
  const { etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction } = brouillon;
  return JSON.stringify({ etape, identifiant, nomOrganisme, paysCode, villeSignature, signataireNom, signataireFonction });
}

export function lireBrouillonAssistant(): BrouillonAssistant {
  return brouillonDepuisTexte(lireCle('local', cleBrouillonAssistant));
}

export function ecrireBrouillonAssistant(brouillon: BrouillonAssistant): void {
  ecrireCle('local', cleBrouillonAssistant, texteBrouillon(brouillon));
}

export function effacerBrouillonAssistant(): void {
  retirerCle('local', cleBrouillonAssistant);
}

/** What the PIN field keeps of a typed text: its digits, at most six. */
export function chiffresPin(texte: string): string {
  return texte.replace(/\D/g, '').slice(0, 6);
}

export function pinValide(pin: string): boolean {
  return /^\d{6}$/.test(pin);
}

/** The step-1 fields the two checks look at. */
export type ChampVerifie = 'identifiant' | 'pin';

export interface RefusAssistant {
  champ: ChampVerifie;
  message: string;
}

/** The first refused check, with the field it concerns, or null when the wizard may create the account. */
export function refusSaisieAssistant(identifiant: string, pin: string): RefusAssistant | null {
  if (identifiant.trim() === '') return { champ: 'identifiant', message: "L'identifiant Propriétaire est obligatoire." };
  if (!pinValide(pin)) return { champ: 'pin', message: 'Le code PIN doit comporter exactement 6 chiffres.' };
  return null;
}

/** Whether a field's own check now passes, so that its error can go. */
export function champAssistantValide(champ: ChampVerifie, identifiant: string, pin: string): boolean {
  return champ === 'identifiant' ? identifiant.trim() !== '' : pinValide(pin);
}

export { libelleOptionPays } from '../catalogue';

/** The first organisation settings, from the wizard's second step (never validated). */
export function structureAssistant(brouillon: BrouillonAssistant): Structure {
  const pays = paysParCode(brouillon.paysCode);
  const fonction = brouillon.signataireFonction.trim();
  return {
    nomOrganisme: brouillon.nomOrganisme.trim() || 'Mon Entreprise',
    niveaux: [],
    paysCode: pays.code,
    devise: pays.deviseAffichee,
    mentionsDroite: mentionsDuPays(pays),
    villeSignature: brouillon.villeSignature.trim(),
    signataireTitre: '',
    signataireNom: brouillon.signataireNom.trim(),
    signataireFonction: fonction || 'Le Responsable',
    afficherLogo: false,
    apposerSignature: false,
    apposerCachet: false,
  };
}
