// The team: role rights, accounts and invitations.
export { droitsDuRole, type DroitsRole } from './droits';
export { delaiInactiviteWifiMs, dureeInvitationMs, type Compte } from './comptes';
export {
  ajouterInvitation,
  cleInvitationsEquipe,
  creerInvitation,
  genererCodeInvitation,
  lienInvitation,
  lireInvitationsStockees,
  nombreMaxInvitations,
  texteInvitationWhatsApp,
  verifierInvitation,
  type InvitationEquipe,
  type ResultatVerificationInvitation,
  type StatutInvitation,
} from './invitations';
export { qrCodeSvg } from './qr-code';
