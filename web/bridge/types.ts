// Shapes that cross the bridge: what the screens receive, and what the native back ends answer.

/** One PDF page rendered to an image by the Android plugin, passed through unchanged. */
export interface PagePdfRendue {
  dataUrl: string;
  widthPx: number;
  heightPx: number;
}

/** The answer of every bridge operation that the user sees: a French sentence ready to show. */
export interface ResultatNatif {
  ok: boolean;
  message: string;
  /** Where a file went: the full native path, or the file name of a browser download. */
  chemin?: string;
  /** The WhatsApp link that was opened. */
  url?: string;
  /** Only from `rendrePagesPdf`. */
  pages?: PagePdfRendue[];
  /** Only from the update operations: the installer (or the Android installation screen) was started. */
  lancee?: boolean;
  /** Only from the update operations: Android must first allow installations from this source. */
  permissionRequise?: boolean;
}

export type PlateformeNative = 'android' | 'windows' | 'web';

export type OrientationImpression = 'portrait' | 'landscape';

/** The host's command invoker: resolves with a text or null, rejects with the host's French message. */
export type InvocateurHote = (commande: string, args?: Record<string, unknown>) => Promise<unknown>;

/** State of the LAN server as the host reports it (members read by the front end). */
export interface EtatServeurWifi {
  actif: boolean;
  ip: string;
  port: number;
  url_base: string;
  sessions: unknown[];
  demandes?: unknown[];
  revision: number;
  /** Present while the server's state file cannot be written: the host's French message. */
  erreur_fichier_etat?: string;
  [membre: string]: unknown;
}

/** What one pull of the collaborators' changes brings back. */
export interface ResultatTirageWifi {
  mutations: unknown[];
  comptes_maj?: unknown[];
  invitations_maj?: unknown[];
  sessions: unknown[];
  demandes?: unknown[];
  revision: number;
  erreur_fichier_etat?: string;
  [membre: string]: unknown;
}

/** The answer of a snapshot push. */
export interface ReponseMajSnapshotWifi {
  ok: boolean;
  revision: number;
  /** False when the server left the snapshot's accounts aside (account changes of its own not pulled yet). */
  comptes_pris?: boolean;
  /** The same for its invitations (a code presented since the last pull). */
  invitations_prises?: boolean;
  [membre: string]: unknown;
}

/** What the server made of a join decision; absent from a host that does not say it. */
export type DecisionDemandeWifi = 'acceptee' | 'refusee' | 'introuvable';

/** The answer of a join decision: the server's state, with what became of the request. */
export interface ResultatDecisionWifi extends EtatServeurWifi {
  decision?: DecisionDemandeWifi;
  /** The acceptance was turned down: the member's account is withdrawn (or gone) on the server. */
  compte_retire?: boolean;
  /** The request was decided before: `decision` is that earlier one, and nothing changed. */
  deja_decidee?: boolean;
}

/** The answer of the discovery probe; `ok` false when no owner's device answered. */
export interface ReponseSondeWifi {
  ok: boolean;
  url_base?: string;
  pkg?: string;
  structure_nom?: string;
  [membre: string]: unknown;
}

/** The answer of `arreterServeurWifi` and `revoquerSessionWifi`. */
export interface ReponseOkWifi {
  ok: boolean;
  [membre: string]: unknown;
}

/** The answer of a native manifest fetch; `status` 0 when no HTTP answer was obtained. */
export interface ReponseHttpNative {
  status: number;
  body: string;
  error: string;
}

/** Progress of an installer download: percentage, MiB received, MiB in total. */
export type SuiviProgression = (pourcentage: number, mioRecus: number, mioTotal: number) => void;

export interface DemandeInstallationMaj {
  url: string;
  nomFichier: string;
  /** 64 lower-case hexadecimal characters. */
  sha256Attendu: string;
  onProgression?: SuiviProgression;
}
