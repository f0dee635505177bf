// Public face of the form and field toolkit: import from here.

export {
  libellesCourtsParCle,
  reglesLibellesCourts,
  reecrituresLibelles,
  regleLibelleCourt,
  profilLibelleChamp,
  profilsLibellesChamps,
  formaterValeurChamp,
  titreCourtChamp,
  estChampMontant,
  estChampKilometrage,
  estChampPourcentage,
  estChampTexteCourt,
  estCleTelephone,
  exempleTelephone,
  libelleAvecDevise,
  majusculeInitiale,
  nettoyerFinLibelle,
  largeurEstimeeEm,
} from './libelles';
export type { ProfilLibelleChamp, RegleLibelleCourt, ReecritureLibelle } from './libelles';
export { lireNombreAffiche, formaterNombreFrancais } from './format-nombre';
export {
  champsMaxParLigne,
  poidsProfilsLargeur,
  profilLargeurChamp,
  repartirPourcentages,
  agencerFormulaire,
  formeTriplet,
  planColonnesTelephone,
} from './agencement';
export type { PlacementChamp, PlacementTelephone, ProfilLargeur, ChampEtProfil } from './agencement';
export { ajusterTexteUneLigne, type OptionsAjustement } from './ajustement-texte';
export {
  afficherNombre,
  lireNombre,
  nombreEnLettres,
  montantEnLettres,
  libelleDeviseEnLettres,
  estDocumentFinancier,
  motsNombresUnites,
  motsNombresDizaines,
} from './nombres';
export {
  titreColonneCourt,
  colonnesTelephone,
  totauxColonnes,
  libelleStatutCourt,
  couleurStatut,
  cleAffichageFiche,
} from './listes';
export type { ColonneTelephone, AlignementColonne, CouleurStatut } from './listes';
export { echapperCsv, decouperLigneCsv } from './csv';
export {
  nomsMois,
  joursSemaineCourts,
  anneesCalendrier,
  dateCalendrierInitiale,
  grilleMois,
  reculerDecennie,
  avancerDecennie,
} from './calendrier';
export type { DateCalendrier } from './calendrier';
export { BoutonFichier } from './BoutonFichier';
export type { ProprietesBoutonFichier } from './BoutonFichier';
export { CadreModal } from './CadreModal';
export type { ProprietesCadreModal } from './CadreModal';
export {
  ATTRIBUT_REPOS_FOCUS,
  controleQuitte,
  elementsFocusables,
  focusPerdu,
  laisserFocusALaPage,
  premierFocusSur,
  suivantDansBoucle,
  useCoucheClavier,
  useRetourFocus,
} from './focus';
export type { OptionsCoucheClavier } from './focus';
export { useMenuClavier } from './menu';
export { DELAI_INTENTION_MS, creerGardeIntention, useOccupation, useTravail } from './occupation';
export { useAncrageSousPointeur } from './ancrage-pointeur';
export type { AttributsBoutonOccupe, GardeIntention, OptionsOccupation, Travail } from './occupation';
export { focaliserLigneOuTitre } from './focus-suite';
export { ChampDate } from './ChampDate';
export type { ProprietesChampDate } from './ChampDate';
export { SELECTEUR_ACTION_LIGNE, focaliser, focaliserTexte, ligneDeFiche, titreDe } from './focus-suite';
