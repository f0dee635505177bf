// Public face of the record store and audit chain: import from here.
export type {
  FicheModule,
  Tombstone,
  EntreeCleValeur,
  EntreeJournal,
  ResultatVerificationJournal,
  ResultatRestauration,
  LigneAvecId,
} from './types';
export {
  BaseLocale,
  baseLocale,
  nomBaseLocale,
  schemaBaseLocale,
  schemaBaseLocaleV2,
  indexTableModule,
  indexOrdresModule,
  tablesModules,
  estTableModule,
} from './base';
export { enregistrerFiche, supprimerFiches } from './fiches';
export { lireTableModule, lireDebutTable, compterFichesHorsFormation } from './lecture';
export { texteFichesHorsFormation, texteFichesHorsFormationEnTransaction } from './textes-fiches';
export type { OrdreListe, DebutTable } from './lecture';
export { genreTri, texteMembre, cleDate, ordrePrimaire, clesOrdre, CHAMP_ORDRE } from './ordre';
export type { GenreTri } from './ordre';
export {
  lireTombstones,
  fusionnerTombstones,
  appliquerTombstones,
  normaliserTombstones,
  cleTombstone,
  CLE_TOMBSTONES,
  MAX_TOMBSTONES,
} from './tombstones';
export { actionsJournal, UTILISATEUR_PROPRIETAIRE, UTILISATEUR_COLLAB_WIFI } from './actions-journal';
export type { ActionJournal } from './actions-journal';
export { journaliser, verifierChaineJournal, verifierLignesJournal, texteHashJournal, HASH_INITIAL } from './journal';
export {
  empreinteSha256,
  octetsVersHex,
  hexVersOctets,
  genererSelHex,
  hacherPbkdf2,
  preparerHachagePbkdf2,
  inactiviteDepassee,
  iterationsPbkdf2,
  delaiInactiviteMs,
} from './crypto';
export { genererUuid } from './uuid';
export { genererExemples, effacerExemples, idExemple } from './exemples';
export { restaurerSauvegarde } from './restauration';
export { defautFicheRecue, estFicheRecueBienFormee, PROFONDEUR_FICHE_MAX, VERSION_FICHE_MAX } from './fiche-recue';
export { evenementFichesModifiees, signalerFichesModifiees, ecouterFichesModifiees } from './evenements';
export type { DetailFichesModifiees } from './evenements';
