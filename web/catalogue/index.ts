// Public face of the module catalogue and application configuration: import from here.

export type {
  DefinitionModule,
  DefinitionChamp,
  IndicateurModule,
  DocumentModule,
  TypeChamp,
  TriModule,
  SensTri,
  ValeurChamp,
  ValeursFiche,
  ExempleModule,
} from './modele';
export { configApplication, hoteEditeur, siteEditeur, villeSignatureEditeur, imagesEditeur } from './configuration';
export type { ConfigApplication, ImageEditeur } from './configuration';
export { listePays, paysParCode, codePaysParDefaut, libelleOptionPays } from './pays';
export type { Pays } from './pays';
export { structureParDefaut, structureDepuisValeur, mentionsDuPays, structureAvecPays } from './structure';
export type { Structure } from './structure';
export { formaterMontant, deviseParDefaut, chiffresGroupes } from './montant';
export { lireNombre, lireNombreSiLisible } from './lecture-nombre';
export {
  validerDate,
  validerDatePartielle,
  masquerSaisieDate,
  segmentDateAuCurseur,
  isoVersDateFr,
  dateDuJour,
  texteDateFr,
  joursDuMois,
  messagesDate,
} from './dates';
export type { ResultatValidationDate } from './dates';
export { modulesMetier, moduleParId, moduleParTable } from './modules-metier';
export {
  produitPlancherZero,
  differencePlancherZero,
  appliquerChampsCalcules,
  valeurParDefaut,
  valeursParDefaut,
  codeAtelierParDefaut,
  indicateurSommeMontant,
  indicateurCompteParStatut,
  indicateurCompteTotal,
  fichesPourIndicateurs,
  evaluerIndicateur,
  afficherValeurIndicateur,
  resumeIndicateurs,
  champStatut,
  STATUT_ANNULE,
} from './formules';
