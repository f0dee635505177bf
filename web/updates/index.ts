// Public face of the updates subsystem: release journal, reminder, manifest check, installation.
export { comparerVersions } from './versions';
export {
  CLE_ANCRE_RAPPEL_MAJ,
  CLE_BIENVENUE_MAJ,
  CLE_DERNIERE_VERIFICATION_MAJ,
  CLE_DERNIERE_VERSION_VUE,
  intervalleRappelMajMs,
  rappelMajDu,
  dateDerniereVerificationMaj,
  versionNouvellementInstallee,
  acquitterBienvenueMaj,
} from './rappel';
export { notesDeVersion, journalNouveautes, texteGarantieMaj, lireJournalNouveautes } from './journal-nouveautes';
export type { NoteDeVersion, ChangementVersion, CategorieChangement, JournalNouveautes } from './journal-nouveautes';
export {
  slugApplication,
  base64UrlVersOctets,
  normaliserManifeste,
  texteSigne,
  verifierManifesteMaj,
  messagesManifeste,
} from './manifeste';
export type { ManifesteMaj, VerificationManifeste } from './manifeste';
export { urlsManifesteMaj, verifierMisesAJour, MESSAGE_HORS_LIGNE } from './verification';
export type { ResultatVerificationMaj } from './verification';
export {
  CLE_SAUVEGARDE_PREVENTIVE,
  sauvegarderAvantMaj,
  empreinteSha256Octets,
  nomFichierInstallateur,
  installerMiseAJour,
  lancerInstallationApk,
} from './installation';
export type { SauvegardePreventive, ProgressionMaj, ResultatInstallationMaj } from './installation';
export { filtresNouveautes } from './ecran-actions';
export { raccordsMisesAJour } from './raccords';
