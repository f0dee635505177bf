// The native services bridge: the one way the front end reaches the Windows host, the Android
// host or, in a plain browser, what the browser offers in their place.
export type {
  DecisionDemandeWifi,
  DemandeInstallationMaj,
  EtatServeurWifi,
  InvocateurHote,
  OrientationImpression,
  PagePdfRendue,
  PlateformeNative,
  ReponseHttpNative,
  ReponseMajSnapshotWifi,
  ReponseOkWifi,
  ReponseSondeWifi,
  ResultatDecisionWifi,
  ResultatNatif,
  ResultatTirageWifi,
  SuiviProgression,
} from './types';
export type { PluginKestroNative } from './android';
export { ecouterBoutonRetourAndroid } from './android';
export { pontHote, pontAndroid, supportNatifDisponible, plateformeNative } from './detection';
export { octetsVersBase64, texteVersBase64, base64VersOctets, nomDossierApplication, nomDossierDepuis, utiliserBase64Natif } from './encodage';
export { attendreAuPlus, DELAI_ATTENTE_SERVEUR_MS } from './attente';
export { causeDansPhrase, texteErreur } from './erreurs';
export { CLE_IDENTIFIANT_APPAREIL, lireSourceAppareil } from './identifiant';
export { enregistrerFichierLocal, enregistrerOctetsLocal, partagerFichier } from './fichiers';
export { assainirNomFichier } from './nom-fichier';
export { imprimerDocument } from './impression';
export { lienWhatsApp, ouvrirWhatsApp, partagerSurWhatsApp } from './whatsapp';
export { rendusPdfNatifsDisponibles, rendrePagesPdf } from './rendu-pdf';
export {
  originePage,
  PORT_SERVEUR_WIFI,
  etatServeurWifiDefaut,
  demarrerServeurWifi,
  arreterServeurWifi,
  etatServeurWifi,
  majSnapshotWifi,
  deciderDemandeWifi,
  decouvrirMaitreWifi,
  tirerMutationsWifi,
  revoquerSessionWifi,
  requeteMaitreWifi,
} from './wifi';
export type { RequeteMaitreWifi, ReponseMaitreWifi } from './wifi';
export { verifierManifesteMajHttp, telechargerEtLancerMajExe, installerApkVerifie } from './mises-a-jour';
