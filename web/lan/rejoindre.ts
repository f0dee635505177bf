// The join screen's decisions, as pure functions over the owner's replies and the typed fields.
import type { ReponseWifi } from './client';
import { texteDe } from './transport';

export type EtapeRejoindre = 'invitation' | 'attente' | 'connexion';

export const texteCodeInvalide = 'Tapez le code à 6 chiffres ou collez le lien du code carré affiché chez le patron.';
export const texteCodeRefuse = 'Code à 6 chiffres refusé : vérifiez le code affiché chez le patron.';
export const texteInvitationRefusee = "Code d'invitation refusé par le poste patron.";
export const texteAucunPosteTrouve =
  'Aucun poste patron trouvé : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.';
export const texteDemandeEnvoyee = "Demande envoyée. Demandez au patron d'appuyer sur Accepter sur son écran.";
export const texteDemandeRefusee = 'Le patron a refusé cette demande : rapprochez-vous de lui si besoin.';
export const textePremierAccesDetecte =
  'Premier accès détecté : définissez votre nouveau mot de passe personnel et votre nouveau PIN à 6 chiffres ci-dessous.';
export const texteCompteIntrouvable = 'Compte collaborateur introuvable sur le poste patron.';
export const texteConnexionRefusee = 'Connexion refusée par le poste patron.';
export const texteInjoignable =
  'Impossible de joindre le poste patron : vérifiez que vous êtes sur le même Wi-Fi puis réessayez.';

/** What a code submission leads to. */
export type IssueCode =
  | { type: 'erreur'; message: string }
  | { type: 'attente'; demandeId: string; nom: string; structureNom: string; info: string }
  | {
      type: 'connexion';
      identifiant: string;
      nom: string;
      selHex: string;
      aMotDePasse: boolean;
      premierAcces: boolean;
      info: string;
    };

export function issueCode(reponse: ReponseWifi): IssueCode {
  if (reponse.ok !== true) return { type: 'erreur', message: texteDe(reponse.erreur) || texteCodeRefuse };
  const identifiant = texteDe(reponse.identifiant);
  const nom = texteDe(reponse.nom_complet) || identifiant;
  const demandeId = texteDe(reponse.demande_id);
  if (reponse.attente_approbation === true && demandeId) {
    return { type: 'attente', demandeId, nom, structureNom: texteDe(reponse.structure_nom), info: texteDemandeEnvoyee };
  }
  const selHex = texteDe(reponse.sel_hex);
  if (!identifiant || !selHex) return { type: 'erreur', message: texteDe(reponse.erreur) || texteInvitationRefusee };
  const premierAcces = reponse.premier_acces === true;
  return {
    type: 'connexion',
    identifiant,
    nom,
    selHex,
    aMotDePasse: reponse.a_mot_de_passe === true,
    premierAcces,
    info: premierAcces
      ? `Invitation validée pour ${nom}. Personnalisez maintenant votre mot de passe et votre code secret.`
      : `Invitation validée pour ${nom}. Saisissez vos accès.`,
  };
}

/** What one poll of a waiting join request leads to. */
export type IssueStatut = { type: 'connecte' } | { type: 'refus'; message: string } | { type: 'attendre' };

export function issueStatut(reponse: ReponseWifi): IssueStatut {
  if (reponse.ok === true && reponse.statut === 'acceptee' && texteDe(reponse.token) && reponse.compte) {
    return { type: 'connecte' };
  }
  // A reply without a status (a request the owner's device no longer holds, a withdrawn
  // account) is final too: polling it again would only repeat the same refusal.
  const statut = reponse.statut;
  if (statut === 'refusee' || (reponse.ok !== true && statut !== 'en_attente')) {
    return { type: 'refus', message: texteDe(reponse.erreur) || texteDemandeRefusee };
  }
  return { type: 'attendre' };
}

export function sixChiffres(texte: string): boolean {
  return /^\d{6}$/.test(texte);
}

/** Only digits, at most six. */
export function chiffresSeulement(texte: string): string {
  return String(texte ?? '').replace(/\D/g, '').slice(0, 6);
}

/** Checks 1 and 2 of a sign-in, before anything is asked of the owner's device. */
export function erreurAvantConnexion(identifiant: string, pin: string): string {
  if (!identifiant.trim().toLowerCase()) return 'Saisissez votre identifiant collaborateur.';
  if (!sixChiffres(pin)) return 'Saisissez votre code PIN à 6 chiffres.';
  return '';
}

export interface ChampsConnexion {
  aMotDePasse: boolean;
  premierAcces: boolean;
  pin: string;
  motDePasse: string;
  nouveauMotDePasse: string;
  confirmationMotDePasse: string;
  nouveauPin: string;
  confirmationPin: string;
}

/** Checks 4 and 5, once the account's salt and flags are known. */
export function erreurAvantEnvoi(c: ChampsConnexion): string {
  if (c.aMotDePasse && !c.motDePasse) return 'Saisissez votre mot de passe.';
  if (!c.premierAcces) return '';
  if (c.nouveauMotDePasse.length < 6) return 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.';
  if (c.nouveauMotDePasse !== c.confirmationMotDePasse) return 'La confirmation du nouveau mot de passe ne correspond pas.';
  if (c.aMotDePasse && c.nouveauMotDePasse === c.motDePasse) return 'Choisissez un mot de passe différent du mot de passe initial.';
  if (!sixChiffres(c.nouveauPin)) return 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.';
  if (c.nouveauPin !== c.confirmationPin) return 'La confirmation du nouveau PIN ne correspond pas.';
  if (c.nouveauPin === c.pin) return 'Choisissez un PIN personnel différent du PIN initial.';
  return '';
}

/** The reply of a sign-in, or the message that refuses it. */
export function erreurConnexion(reponse: ReponseWifi): string {
  if (reponse.ok === true && texteDe(reponse.token) && reponse.compte) return '';
  return texteDe(reponse.erreur) || texteConnexionRefusee;
}
