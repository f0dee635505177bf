// The LAN client and collaboration screens: a collaborator device working on the owner's data.
export { brancherLan, raccordsLan, clientCollaborateurLan } from './raccords';
export { EcranRejoindreEquipe } from './EcranRejoindreEquipe';
export type { PropsEcranRejoindreEquipe } from './EcranRejoindreEquipe';
export {
  urlApiWifi,
  libelleAppareil,
  localiserMaitre,
  detecterModeDemarrage,
  rejoindreEquipe,
  lireStatutDemande,
  reconnecterWifi,
  lireSelWifi,
  connecterWifi,
  lireSnapshotWifi,
  envoyerMutationWifi,
  deconnecterWifi,
} from './client';
export type { ReponseWifi, DemandeConnecterWifi } from './client';
export { analyserSaisieInvitation, baseReseauLocal, hoteReseauLocal } from './invitation';
export type { SaisieInvitation } from './invitation';
export {
  cleFileHorsLigne,
  lireUrlMaitre,
  memoriserUrlMaitre,
  lireReconnexionWifi,
  memoriserReconnexionWifi,
  lireFileHorsLigne,
  ecrireFileHorsLigne,
  ajouterFileHorsLigne,
  filtrerFileHorsLigne,
} from './stockage';
export type { AuteurMutation, MutationWifi, ReconnexionWifi } from './stockage';
export { construireSnapshotWifi, invitationsPourServeur } from './snapshot';
export type { SourceSnapshot } from './snapshot';
export {
  tirerEtAppliquerMutations,
  deciderDemande,
  comptesApresTirage,
  invitationsApresTirage,
  cleLotWifi,
  servicesProprietaireNatifs,
} from './boucle-proprietaire';
export type { ServicesBoucleProprietaire, LotWifi } from './boucle-proprietaire';
export {
  resynchroniserSecondaire,
  rejouerFileHorsLigne,
  tourCollaborateur,
  envoyerMutationSecondaire,
  resoudreConflit,
  fermerSessionCollaborateur,
  tablesAvecFile,
} from './boucle-collaborateur';
export { appliquerMutationSurTables, mutationWifiDepuis } from './garde-avant-envoi';
export type { ConflitSync, ResultatResolutionConflit } from './boucle-collaborateur';
export { auteurDuCompte, estDuMembre, lignesFileGardee, ligneEchecsRepetes, seuilEchecsRepetes } from './file-membres';
export { crochetBoucleProprietaire, crochetBoucleCollaborateur } from './crochets';
export { BandeauDemandes, BandeauCollaborateur } from './Bandeaux';
export { publicationNecessaire, oublierPublication, intervalleMaxPublicationMs } from './publication';
