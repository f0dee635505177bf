// The lock screen without its screen: which accounts it offers, the PIN check in its fixed
// order, and the texts under the six dots.
import { hacherPbkdf2 } from '../store/crypto';
import type { CompteSession } from '../shell';
import { pinValide } from './assistant';

export interface CompteVerifiable extends CompteSession {
  actif?: unknown;
  sel_hex?: unknown;
  pin_hash_hex?: unknown;
}

export const texteVerrouillageDemarrage = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';
export const texteVerrouillageManuel = 'Session verrouillée manuellement.';
export const texteSousTitreConnexion = 'Session verrouillée — Déverrouillage local par PIN';

export const messagesConnexion = {
  identifiantVide: 'Sélectionnez ou saisissez votre identifiant.',
  pinIncomplet: 'Saisissez votre code PIN personnel à 6 chiffres.',
  introuvable: 'Identifiant introuvable sur cet appareil.',
  revoque: 'Ce compte a été révoqué par le Propriétaire.',
  pinIncorrect: 'Code PIN incorrect. Veuillez réessayer.',
  verificationImpossible: 'Vérification impossible sur cet appareil : veuillez réessayer.',
} as const;

const ordreLocal = new Intl.Collator('fr');

/** Active accounts in display order: the owner first, then by identifier in locale order. */
export function comptesProposes<C extends CompteVerifiable>(comptes: readonly C[]): C[] {
  const rang = (c: C) => (c.role === 'proprietaire' ? 0 : 1);
  return comptes
    .filter((c) => c.actif === true)
    .sort((a, b) => rang(a) - rang(b) || ordreLocal.compare(String(a.identifiant), String(b.identifiant)));
}

/** The identifier chosen when the screen opens. */
export function identifiantInitial(comptes: readonly CompteVerifiable[]): string {
  return comptesProposes(comptes)[0]?.identifiant ?? comptes[0]?.identifiant ?? '';
}

export type ResultatControle<C> = { compte: C } | { erreur: string };

/** Checks 1 to 4: everything that is refused before any hashing. */
export function controlerAvantHachage<C extends CompteVerifiable>(
  identifiantSaisi: string,
  pin: string,
  comptes: readonly C[],
): ResultatControle<C> {
  const identifiant = identifiantSaisi.trim().toLowerCase();
  if (identifiant === '') return { erreur: messagesConnexion.identifiantVide };
  if (!pinValide(pin)) return { erreur: messagesConnexion.pinIncomplet };
  const compte = comptes.find((c) => String(c.identifiant ?? '').toLowerCase() === identifiant);
  if (!compte) return { erreur: messagesConnexion.introuvable };
  if (compte.actif !== true) return { erreur: messagesConnexion.revoque };
  return { compte };
}

export type ResultatVerificationPin<C> =
  | { ok: true; compte: C }
  | { ok: false; erreur: string; pinRefuse: boolean };

/** The whole check; the hash is the account's salted PBKDF2 of the PIN. */
export async function verifierConnexion<C extends CompteVerifiable>(
  identifiantSaisi: string,
  pin: string,
  comptes: readonly C[],
  hacher: (pin: string, selHex: string) => Promise<string> = hacherPbkdf2,
): Promise<ResultatVerificationPin<C>> {
  const controle = controlerAvantHachage(identifiantSaisi, pin, comptes);
  if ('erreur' in controle) return { ok: false, erreur: controle.erreur, pinRefuse: false };
  const { compte } = controle;
  let empreinte: string;
  try {
    empreinte = await hacher(pin, typeof compte.sel_hex === 'string' ? compte.sel_hex : '');
  } catch {
    return { ok: false, erreur: messagesConnexion.verificationImpossible, pinRefuse: false };
  }
  if (typeof compte.pin_hash_hex !== 'string' || empreinte !== compte.pin_hash_hex) {
    return { ok: false, erreur: messagesConnexion.pinIncorrect, pinRefuse: true };
  }
  return { ok: true, compte };
}

export type EtatPin = 'vide' | 'saisie' | 'erreur';

export function etatPin(pinRefuse: boolean, chiffres: number): EtatPin {
  if (pinRefuse) return 'erreur';
  return chiffres > 0 ? 'saisie' : 'vide';
}

/** The status line under the dots. */
export function texteStatutPin(verification: boolean, pinRefuse: boolean, chiffres: number): string {
  if (verification) return 'Vérification sécurisée…';
  if (pinRefuse) return 'Code PIN erroné — saisissez vos 6 chiffres';
  if (chiffres === 0) return 'Saisissez vos 6 chiffres';
  if (chiffres < 6) return `Saisie en cours : ${chiffres} / 6 chiffres`;
  return '6 / 6 chiffres saisis — prêt à déverrouiller';
}
