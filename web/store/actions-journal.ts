// Action codes of the audit journal, for every subsystem that appends a row.
export const actionsJournal = [
  'CREATION',
  'MODIFICATION',
  'SUPPRESSION_GROUPEE',
  'SYNC_TOMBSTONES',
  'GENERATION_EXEMPLES',
  'EFFACEMENT_EXEMPLES',
  'RESTAURATION_SAUVEGARDE',
  'INITIALISATION',
  'MAJ_PARAMETRES',
  'SAUVEGARDE_PREVENTIVE_MAJ',
  'TELECHARGEMENT_MAJ_VERIFIEE',
  'INSTALLATION_MAJ_VERIFIEE',
  'DEMARRAGE_WIFI_LOCAL',
  'ARRET_WIFI_LOCAL',
  'APPROBATION_WIFI',
  'REFUS_WIFI',
  'CONFLIT_RESOLU_LOCAL',
  'CONFLIT_RESOLU_DISTANT',
  'AJOUT_COLLABORATEUR',
  'REACTIVATION_COLLAB',
  'REVOCATION_COLLAB',
  'REVOCATION_APPAREIL_WIFI',
  'INVITATION_VALIDEE',
  'MUTATION_WIFI_IGNOREE',
] as const;

export type ActionJournal = (typeof actionsJournal)[number];

/** User name of an action taken while no account is signed in. */
export const UTILISATEUR_PROPRIETAIRE = 'proprietaire';
/** User name of LAN changes that carry no user. */
export const UTILISATEUR_COLLAB_WIFI = 'collab_wifi';
