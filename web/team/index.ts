// The team: accounts and invitations.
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
export type { ChoixConflit, LigneConflit } from './conflits';
export { champsIgnoresConflit, lignesConflit, titreConflits } from './conflits';
export type { PaquetSync, ResultatFusion, PaquetRecu } from './paquet-sync';
export {
  fusionnerTable,
  normaliserPaquetSync,
  fichesEquivalentes,
  nomFichierPaquetSync,
  MESSAGE_PAQUET_INVALIDE,
} from './paquet-sync';
export {
  exporterPaquetSync,
  importerPaquetSync,
  importerTextePaquetSync,
  servicesSynchronisationLocaux,
} from './synchronisation';
export type { ServicesSynchronisation } from './synchronisation';
export { ModaleConflitsSync } from './ModaleConflitsSync';
export { BoutonsPaquetSync } from './BoutonsPaquetSync';
export type { PropsModaleConflitsSync } from './ModaleConflitsSync';
export { brancherEchangesEquipe, type EchangesLanEquipe } from './services';
