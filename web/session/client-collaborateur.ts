// The LAN client that a collaborator device talks to its owner's device with. It is plugged in
// by the LAN subsystem; until then this copy of the application works as the owner's device only.
import type { ContexteRacine, ModeDemarrage } from '../shell';

/** A reply of the owner's device as far as the session reads it. */
export interface ReponseSessionWifi {
  ok?: boolean;
  token?: string;
  revoque?: boolean;
  erreur?: string;
  compte?: unknown;
  structure?: unknown;
  tables?: unknown;
  [membre: string]: unknown;
}

/** A change as the offline queue keeps it and as it is sent to the owner's device. */
export interface MutationFileHorsLigne {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Record<string, unknown>;
  id?: string;
  base_version?: number;
  cree_le: string;
  /**
   * Only on the re-send of a version a person chose in the conflict dialog: a choice made while
   * the owner's device was out of reach waits in the queue and must still override when sent.
   */
  force?: boolean;
}

/** The owner's answer to one change, as far as the conflict resolution reads it. */
export interface ResultatMutationCollaborateur {
  ok?: boolean;
  horsLigne?: boolean;
  revoque?: boolean;
  conflit?: boolean;
  erreur?: string;
  [membre: string]: unknown;
}

export interface ClientCollaborateur {
  /** Whether this copy works as a collaborator device, and what it found of the owner's device. */
  detecterModeDemarrage(): Promise<ModeDemarrage>;
  /** The stored reconnection record, or null. */
  lireReconnexionWifi(): unknown;
  /** Opens a new session with the stored reconnection record. */
  reconnecterWifi(): Promise<ReponseSessionWifi>;
  /** Reads the owner's snapshot with a session token (may reconnect and store a new token). */
  lireSnapshotWifi(jeton: string): Promise<ReponseSessionWifi>;
  /** Forgets the token and tells the owner's device; errors are ignored. */
  deconnecterWifi(jeton: string): Promise<void>;
  /** Loads the owner's tables once a collaborator session opens, then keeps them in step. */
  resynchroniserSecondaire?(racine: ContexteRacine, jeton: string): Promise<void>;
  /** Sends one change; never fails (an unreachable owner answers `horsLigne`). */
  envoyerMutationWifi?(jeton: string, mutation: MutationFileHorsLigne, force?: boolean): Promise<ResultatMutationCollaborateur>;
  /** The offline queue, oldest first, and its replacement. */
  lireFileHorsLigne?(): MutationFileHorsLigne[];
  ecrireFileHorsLigne?(file: MutationFileHorsLigne[]): void;
}

let clientBranche: ClientCollaborateur | null = null;

export function brancherClientCollaborateur(client: ClientCollaborateur | null): void {
  clientBranche = client;
}

export function clientCollaborateur(): ClientCollaborateur | null {
  return clientBranche;
}
