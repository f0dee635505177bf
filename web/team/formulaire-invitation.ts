// The invite form read into what the new account needs: the quick mode (a name is enough) or the
// custom mode (identifier, password and PIN chosen by the owner), and the identifier's rules.
import { lienInvitation } from './invitations';

interface AvecIdentifiant {
  identifiant?: unknown;
}

function identifiantPris(identifiant: string, comptes: readonly AvecIdentifiant[]): boolean {
  const cherche = identifiant.toLowerCase();
  return comptes.some((c) => typeof c.identifiant === 'string' && c.identifiant.toLowerCase() === cherche);
}

/** A new identifier from a person's name: plain lower-case letters and digits, unique among the accounts. */
export function identifiantDepuisNom(nom: string, comptes: readonly AvecIdentifiant[]): string {
  const base =
    String(nom ?? '')
      .normalize('NFD')
      .replace(/[\u0300-\u036f]/g, '')
      .toLowerCase()
      .replace(/[^a-z0-9]+/g, '_')
      .replace(/^_+|_+$/g, '')
      .slice(0, 20) || 'equipier';
  if (!identifiantPris(base, comptes)) return base;
  for (let n = 2; ; n++) {
    const candidat = `${base}_${n}`;
    if (!identifiantPris(candidat, comptes)) return candidat;
  }
}

export const texteNomManquant = 'Saisissez simplement le nom du collaborateur pour générer son invitation.';
export const texteModePersonnaliseIncomplet =
  "En mode accès personnalisé, renseignez l'identifiant, un mot de passe (6 caractères min.) et un PIN à 6 chiffres, ou laissez ces 3 champs vides pour le mode rapide en 3 gestes.";
export const texteIdentifiantExistant =
  'Cet identifiant existe déjà dans votre équipe : choisissez un autre nom ou réinvitez ce membre.';

export interface ChampsInvitation {
  inviteNom: string;
  inviteIdentifiant: string;
  inviteMotDePasse: string;
  invitePin: string;
}

export type LectureInvitation =
  | { ok: false; erreur: string }
  | { ok: true; personnalise: false; nomComplet: string; identifiant: string }
  | { ok: true; personnalise: true; nomComplet: string; identifiant: string; motDePasse: string; pin: string };

/** Checks the form in the order the owner reads the messages; the fields stay as typed. */
export function lireFormulaireInvitation(champs: ChampsInvitation, comptes: readonly AvecIdentifiant[]): LectureInvitation {
  const nomComplet = String(champs.inviteNom ?? '').trim();
  if (!nomComplet) return { ok: false, erreur: texteNomManquant };
  const identifiantSaisi = String(champs.inviteIdentifiant ?? '').trim();
  const motDePasse = String(champs.inviteMotDePasse ?? '');
  const pin = String(champs.invitePin ?? '').trim();
  const personnalise = Boolean(identifiantSaisi || motDePasse.trim() || pin);
  if (!personnalise) return { ok: true, personnalise: false, nomComplet, identifiant: identifiantDepuisNom(nomComplet, comptes) };
  if (!identifiantSaisi || motDePasse.length < 6 || !/^\d{6}$/.test(pin)) {
    return { ok: false, erreur: texteModePersonnaliseIncomplet };
  }
  const identifiant = identifiantSaisi.toLowerCase();
  if (identifiantPris(identifiant, comptes)) return { ok: false, erreur: texteIdentifiantExistant };
  return { ok: true, personnalise: true, nomComplet, identifiant, motDePasse, pin };
}

interface EtatServeurLu {
  actif?: unknown;
  url_base?: unknown;
}

/** The base of invitation links: the running LAN server's address, else the page's own origin. */
export function urlBaseEquipe(etat: EtatServeurLu | null | undefined, originePage: string): string {
  return etat?.actif === true && typeof etat.url_base === 'string' && etat.url_base ? etat.url_base : originePage;
}

/**
 * The shown invitation once sharing starts: its link on the server's address. A quick
 * invitation keeps its quick marker, or the phone would ask for credentials it never had.
 */
export function invitationSurServeur<T extends { code: string; express?: unknown; lien_local: string }>(
  invitation: T,
  urlBase: string,
): T {
  return { ...invitation, lien_local: lienInvitation(urlBase, invitation.code, invitation.express === true) };
}

/** A WhatsApp number reduced to the country's dialling code (the form's pre-filled prefix) counts as none. */
export function numeroWhatsAppInvitation(telephone: unknown, indicatif: string): string {
  const texte = String(telephone ?? '').trim();
  const chiffres = texte.replace(/\D/g, '');
  return chiffres && chiffres !== indicatif.replace(/\D/g, '') ? texte : '';
}
