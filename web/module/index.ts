// The generic module screen and the pure helpers behind it.
export { EcranModule, type ProprietesEcranModule } from './EcranModule';
export { memoriserEtatListe, lireEtatListe, type EtatListeModule } from './etatListe';
export {
  enregistrerFicheModule,
  supprimerFichesModule,
  construireRecordUpsert,
  type MutationExterne,
  type ResultatMutationExterne,
  type ResultatEnregistrement,
  type ContexteEnregistrement,
  type EnvoiMutationExterne,
  type RefusExterne,
} from './enregistrement';
export {
  requeteRecherche,
  sansAccentsMinuscules,
  texteRecherchable,
  filtrerFiches,
  trierFiches,
  ordreDeChargement,
  ordonnerVisibles,
  toutesExemples,
  ligneCompte,
  type SensTri,
} from './liste';
export { servicesModuleLocaux, lirePremieresFiches, type ServicesModule } from './actions';
export { cleBrouillon, validerValeurs, valeursCreation, type SousVue } from './formulaire';
export { texteExportCsv, lireCsvImport, nomFichierCsv, neutraliserCellule, retablirCellule } from './csv';
export { texteRecapitulatifWhatsApp } from './whatsapp';
