// Invitations to join the team: the 6-digit code, the link to the owner's LAN server, the check
// of a typed code and the WhatsApp message. A member has 15 minutes to use one.
import type { InvitationEquipe } from '../shell';
import { dureeInvitationMs } from './comptes';

export type { InvitationEquipe, StatutInvitation } from '../shell';

export type ResultatVerificationInvitation = { valide: true } | { valide: false; raison: string };

/** Key of the invitation list in the table `meta`. */
export const cleInvitationsEquipe = 'invitations_equipe';
/** The stored list keeps the newest invitations only. */
export const nombreMaxInvitations = 30;

export const CHEMIN_REJOINDRE = '/rejoindre-equipe?invite=';
const MARQUE_EXPRESS = '&express=1';

/** One unsigned 32-bit value from the platform's cryptographic random source. */
export function tirageCryptographique32(): number {
  const valeur = new Uint32Array(1);
  globalThis.crypto.getRandomValues(valeur);
  return valeur[0];
}

/** The code of a drawn value: its last six decimal digits, padded with "0". */
export function codeDepuisTirage(tirage: number): string {
  return String(tirage % 1_000_000).padStart(6, '0');
}

export function genererCodeInvitation(tirer: () => number = tirageCryptographique32): string {
  return codeDepuisTirage(tirer());
}

/**
 * A whole number from `min` to `max` from the cryptographic source, without modulo bias: draws
 * past the last whole run of the range are drawn again.
 */
export function entierCryptographique(min: number, max: number, tirer: () => number = tirageCryptographique32): number {
  const etendue = max - min + 1;
  const limite = Math.floor(0x1_0000_0000 / etendue) * etendue;
  let tirage = tirer();
  while (tirage >= limite) tirage = tirer();
  return min + (tirage % etendue);
}

/** The join link: the base without trailing "/", the path, the code, and the quick marker. */
export function lienInvitation(urlBase: string, code: string, express: boolean): string {
  const base = String(urlBase ?? '').replace(/\/+$/, '');
  return `${base}${CHEMIN_REJOINDRE}${code}${express ? MARQUE_EXPRESS : ''}`;
}

export function creerInvitation(
  collaborateur_id: string,
  identifiant: string,
  nom_complet: string,
  telephone_whatsapp: string,
  urlBase: string,
  express = false,
  maintenant: Date = new Date(),
  genererCode: () => string = genererCodeInvitation,
): InvitationEquipe {
  const expire = maintenant.getTime() + dureeInvitationMs;
  const code = genererCode();
  return {
    code,
    collaborateur_id,
    identifiant,
    nom_complet,
    telephone_whatsapp,
    lien_local: lienInvitation(urlBase, code, express),
    cree_le: maintenant.toISOString(),
    expire_le: new Date(expire).toISOString(),
    expire_le_ms: expire,
    express,
    statut: 'active',
  };
}

/** The expiry instant: `expire_le`, else `expire_le_ms` when the stamp does not read. */
function instantExpiration(invitation: Pick<InvitationEquipe, 'expire_le' | 'expire_le_ms'>): number {
  const lu = Date.parse(String(invitation.expire_le ?? ''));
  return Number.isNaN(lu) ? Number(invitation.expire_le_ms) : lu;
}

/** The first rule that matches gives the answer; "reservee" and "expiree" pass on their time. */
export function verifierInvitation(
  invitation: InvitationEquipe,
  code: string,
  maintenant: Date = new Date(),
): ResultatVerificationInvitation {
  if (invitation.statut === 'annulee') return { valide: false, raison: 'Cette invitation a été annulée.' };
  if (invitation.statut === 'consommee') return { valide: false, raison: 'Cette invitation a déjà été utilisée.' };
  if (maintenant.getTime() > instantExpiration(invitation)) {
    return {
      valide: false,
      raison: 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.',
    };
  }
  if (invitation.code !== String(code ?? '').trim()) return { valide: false, raison: "Code d'invitation incorrect." };
  return { valide: true };
}

/** A new invitation goes first; the list keeps the 30 newest. */
export function ajouterInvitation(liste: readonly InvitationEquipe[], invitation: InvitationEquipe): InvitationEquipe[] {
  return [invitation, ...liste].slice(0, nombreMaxInvitations);
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/** The stored list as read from `meta`: only entries that are objects with a text code count. */
export function lireInvitationsStockees(valeur: unknown): InvitationEquipe[] {
  if (!Array.isArray(valeur)) return [];
  return valeur.filter((e): e is InvitationEquipe => estObjet(e) && typeof e.code === 'string');
}

const RESEAU_PAR_DEFAUT = 'le même Wi-Fi ou le partage de connexion du patron';

/** The expiry hour in local time, French style ("14:05"). */
export function heureExpiration(invitation: Pick<InvitationEquipe, 'expire_le' | 'expire_le_ms'>): string {
  return new Date(instantExpiration(invitation)).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit' });
}

/** The WhatsApp message: nine lines, asterisks as WhatsApp's bold marks. It carries the code, not the link. */
export function texteInvitationWhatsApp(
  nomApplication: string,
  invitation: InvitationEquipe,
  nomReseau: string,
  nomPatron: string,
): string {
  const reseau = String(nomReseau ?? '').trim() ? nomReseau : RESEAU_PAR_DEFAUT;
  return [
    "*KESTRO | Rejoindre l'équipe en 3 gestes*",
    '',
    `Bonjour *${invitation.nom_complet}*,`,
    '',
    `Votre accès collaborateur à *${nomApplication}* est prêt.`,
    '',
    `*1.* Connectez votre appareil à *${reseau}*.`,
    `*2.* Ouvrez *${nomApplication}*, touchez *Rejoindre mon équipe* et tapez le code à 6 chiffres : *${invitation.code}* (valable 15 minutes jusqu'à ${heureExpiration(invitation)}).`,
    `*3.* ${nomPatron} appuie sur *Accepter* sur son écran : vos données sont immédiatement synchronisées.`,
  ].join('\n');
}
