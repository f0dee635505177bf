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
}

let clientBranche: ClientCollaborateur | null = null;

export function brancherClientCollaborateur(client: ClientCollaborateur | null): void {
  clientBranche = client;
}

export function clientCollaborateur(): ClientCollaborateur | null {
  return clientBranche;
}
