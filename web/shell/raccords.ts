// The places where the subsystems built around the shell plug into the application root.
// Each member is optional: the root works without it and shows what it can truthfully show.
import type { ComponentType } from 'preact';
import type { ContexteRacine, DocumentA4Affiche, Rendu, ValeursInitialesExternes } from './etat';
import type { IdEcran } from './id-ecran';

/** Props the root hands to the A4 viewer for the document it shows. */
export interface PropsVisualiseurApplication extends DocumentA4Affiche {
  structure: unknown;
  orientation: 'portrait' | 'landscape';
  typeDocument: 'liste' | 'fiche';
  genererPdfBase64: () => Promise<{ ok: boolean; base64?: string; [membre: string]: unknown }>;
  nomFichierPdf: string;
  statutOperation: string;
  onChangerOrientation: (orientation: 'portrait' | 'landscape') => void;
  onImprimer: () => Promise<void>;
  onTelechargerPdf: () => Promise<void>;
  onOuvrirExterne: () => Promise<void>;
  onFermer: () => void;
}

/** The documents engine: its viewer and the three operations the root's viewer offers. */
export interface MoteurDocuments {
  VisualiseurA4: ComponentType<PropsVisualiseurApplication>;
  pdfBase64DocumentA4: (document: DocumentA4Affiche) => Promise<{ ok: boolean; base64?: string; [membre: string]: unknown }>;
  imprimerDocumentA4: (document: DocumentA4Affiche) => Promise<{ message?: string }>;
  exporterPdfDocumentA4: (
    document: DocumentA4Affiche,
    nomFichier: string,
    ouvrirApres: boolean,
  ) => Promise<{ message?: string }>;
}

export interface RaccordsApplication {
  /** Values read once at mount from other subsystems (offline queue, update reminder, orientations). */
  valeursInitiales?: () => ValeursInitialesExternes;
  /** The start-up sequence: sets the session members, then `applicationPrete`. */
  demarrage?: (racine: ContexteRacine) => Promise<void>;
  /** Locks the owner's session, or ends a collaborator device's session. */
  verrouillerSession?: (racine: ContexteRacine) => void | Promise<void>;
  /** Pre-session screens, each drawn inside the pre-session frame. */
  rendreRejoindreEquipe?: Rendu;
  rendreAssistant?: Rendu;
  rendreConnexion?: Rendu;
  /**
   * Called at every render of the root, always in the same order (the list never changes while
   * the page lives), so they may use hooks: inactivity timers, the LAN loops…
   */
  crochets?: ReadonlyArray<(racine: ContexteRacine) => void>;
  /** Banners above the training banner (join requests, collaborator device). */
  rendreBandeaux?: Rendu;
  /** The screens owned by other subsystems, drawn in the main area. */
  ecrans?: Partial<Record<Exclude<IdEcran, 'accueil' | 'module'>, Rendu>>;
  /** The conflict dialog, drawn above the screens while conflicts wait. */
  rendreConflits?: Rendu;
  /** The backup dialog, drawn while `modaleSauvegarde` is set. */
  rendreSauvegarde?: Rendu;
  documents?: MoteurDocuments;
  /** Re-reads the document orientations when the settings screen opens. */
  lireOrientationsDocuments?: () => unknown;
  /** Runs after every change of the module records (the owner's pull of LAN mutations). */
  apresModificationDonnees?: (racine: ContexteRacine) => void;
  /** The dashboard's synthesis report. */
  ouvrirRapportSynthese?: (racine: ContexteRacine) => Promise<string | void>;
  /** Marks the post-update welcome as read, so it stays away after a restart. */
  acquitterBienvenueMaj?: () => void;
}
