// Public face of the application shell: the root's context and state, its seams, what a screen is,
// navigation, the back rule, where the focus goes when a screen or a view appears, the loading
// frame, role rights and display helpers.
export type {
  CompteSession,
  ContexteRacine,
  DocumentA4Affiche,
  DocumentApplication,
  EtatApplication,
  ModeDemarrage,
  Orientation,
  RefsApplication,
  Rendu,
  SousVueModule,
  ValeursInitialesExternes,
  Changements,
} from './etat';
export { etatInitial, etatWifiCourantInitial } from './etat';
export type { RaccordsApplication, MoteurDocuments, PropsVisualiseurApplication } from './raccords';
export { creerCacheEcrans } from './chargementEcran';
export type { CacheEcrans, EtatChargement } from './chargementEcran';
export { AttenteChargement, useChargement } from './Differe';
export type {
  Appareil,
  Barre,
  ChargeurEcran,
  DefinitionEcran,
  IdEcran,
  MenuNavigation,
  PlaceMenu,
  ProprietesEcran,
  RoleEcran,
  ValeursDerivees,
} from './ecrans';
export {
  memeEmplacement,
  empilerEmplacement,
  depilerEmplacement,
  emplacementCourant,
  TAILLE_MAX_PILE,
} from './navigation';
export type { Emplacement, ResultatDepilement } from './navigation';
export {
  etapeRetour,
  EVENEMENT_RETOUR,
  EVENEMENT_RETOUR_VISUALISEUR,
  EVENEMENT_RETOUR_CALENDRIER,
  EVENEMENT_RETOUR_MODULE,
} from './retour';
export { retourSurLigne, useFocusVue } from './focusVue';
export type { ControleRetenu, MemoireRetour, OptionsVue } from './focusVue';
export { droitsDuRole, libelleRole } from './droits';
export type { DroitsRole } from './droits';
export {
  DELAI_MESSAGE_ATTENTE_MS,
  entreParentheses,
  texteAttenteApresEchecTirage,
  texteAttentePortage,
  texteDelaiPortageDepasse,
  texteTirageEchoue,
} from './attente-portage';
export type {
  AttentePortage,
  ConflitSync,
  InvitationEquipe,
  IssuePortage,
  MembreConflit,
  ModaleSauvegarde,
  OptionsPortage,
  ResultatResolutionConflit,
  StatutInvitation,
} from './formes-etat';
export { conflitsVisibles, sansConflitsOfferts } from './formes-etat';
export { lireFichierDataUrl, MESSAGE_LECTURE_IMPOSSIBLE } from './fichiers';
export { compterDepuisTables, compterDepuisBase, totalFiches } from './comptage';
export type { CompteursModules } from './comptage';
export {
  estFormatTelephone,
  estEcranTelephone,
  appliquerModeTelephone,
  lireTheme,
  appliquerTheme,
  affichageFormulaireParDefaut,
  lireAffichageFormulaire,
  appliquerAffichageFormulaire,
  installerDetectionClavier,
  estChampSaisie,
} from './affichage';
export type { AffichageFormulaire, Theme } from './affichage';
export { PastilleMiseAJour } from './PastilleMiseAJour';
export { useAmenerEnVue, useMessageSuiviDuFocus } from './amenerEnVue';
