// The session: start-up sequence, owner set-up wizard, PIN lock, inactivity and device names.
export { raccordsSession, proprietesRejoindreEquipe } from './raccords';
export { demarrerSession, lireEtatProprietaire, lireEtatCollaborateur, servicesDemarrageNatifs } from './demarrage';
export type { ServicesDemarrage } from './demarrage';
export {
  creerCompteProprietaire,
  verrouillerSession,
  passerEnModeSecondaire,
  quitterModeSecondaire,
  ouvrirSessionDeverrouillee,
  ouvrirSessionWifi,
  expirerSession,
  sortieModeSecondairePermise,
} from './operations';
export { enregistrerCompteProprietaire } from './compte-proprietaire';
export { brancherClientCollaborateur, clientCollaborateur } from './client-collaborateur';
export type { ClientCollaborateur, ReponseSessionWifi } from './client-collaborateur';
export {
  cleSessionUid,
  cleModeSecondaire,
  cleReconnexionWifi,
  cleUrlMaitre,
  cleJetonWifi,
  definirModeSecondaire,
  modeSecondaireMemorise,
  lireJetonWifi,
  memoriserJetonWifi,
  changementsSessionWifi,
} from './memoire-session';
export { lireCle, ecrireCle, retirerCle } from '../store/stockage-navigateur';
export { empreinteAppareil, idCourtAppareil } from './identifiants-appareil';
export { intervalleVerificationInactiviteMs } from './inactivite';
export { AssistantInitialisation } from './AssistantInitialisation';
export type { PropsAssistantInitialisation } from './AssistantInitialisation';
export { EcranConnexion } from './EcranConnexion';
export type { PropsEcranConnexion } from './EcranConnexion';
export { cleBrouillonAssistant } from './assistant';
export type { BrouillonAssistant } from './assistant';
export { crochetInactivite } from './crochet-inactivite';
