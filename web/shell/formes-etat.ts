// Shapes that subsystems put into the root state and that several of them read: a conflict waiting
// for the user's choice, a team invitation, the open backup dialog.
import type { FicheModule } from '../store';

/** One record changed on two devices, waiting for the user's choice (the conflict dialog). */
export interface ConflitSync {
  id: string;
  table: string;
  local: FicheModule;
  distant: FicheModule;
  source: 'wifi' | 'paquet';
  /**
   * On a staff phone, the member whose change met the conflict: it is offered to that member only,
   * and waits for their next sign-in (absent from package conflicts).
   */
  auteur?: MembreConflit;
  /** On a staff phone, the operation that met the conflict: it names the conflict across the phone's tabs. */
  op?: string;
}

/** Who a conflict met on a staff phone belongs to. */
export interface MembreConflit {
  id: string;
  identifiant: string;
  nom: string;
}

/**
 * The conflicts offered to `compte`: a conflict of a staff phone only to the member whose change met
 * it (one of no member to anyone); a package conflict to anyone.
 */
export function conflitsVisibles<C extends ConflitSync>(conflits: readonly C[], compte: { id?: string } | null | undefined): C[] {
  return conflits.filter((c) => c.source !== 'wifi' || !c.auteur || (!!compte && c.auteur.id === compte.id));
}

/** The conflicts left once those offered to `compte` are dropped ("Reporter", the back key): another member's stay. */
export function sansConflitsOfferts<C extends ConflitSync>(conflits: readonly C[], compte: { id?: string } | null | undefined): C[] {
  const offerts = conflitsVisibles(conflits, compte);
  return conflits.filter((c) => !offerts.includes(c));
}

/**
 * How a conflict's resolution ended: settled, or (the local choice while the owner's device is out of
 * reach) queued on this device, the conflict staying first until the user goes on or the owner accepts.
 */
export type ResultatResolutionConflit = 'resolue' | 'en_attente';

/** What a carry of the owner's accounts to the LAN server waits for: the server's reply, or a pull. */
export type AttentePortage = 'serveur' | 'tirage';

export interface OptionsPortage {
  /**
   * Told what the carry waits for, each time that changes; `echecTirage`, the cause of the last
   * pull while it failed (the carry then waits for the loop's next pull).
   */
  signaler?(attente: AttentePortage, echecTirage?: string): void;
  /** True once the caller no longer waits (its time is up): the carry stops at its next step. */
  abandonne?(): boolean;
  /**
   * True while the caller, its own wait over, still hears the end: the carry then makes no pull of
   * its own and pushes again only after a cycle of the loop whose pull went through.
   */
  suivi?(): boolean;
}

/** How a carry ended: the server took the accounts, sharing stopped first, or the caller left. */
export type IssuePortage = 'pris' | 'arrete' | 'abandonne';

export type StatutInvitation = 'active' | 'reservee' | 'consommee' | 'annulee' | 'expiree';

export interface InvitationEquipe {
  code: string;
  collaborateur_id: string;
  identifiant: string;
  nom_complet: string;
  telephone_whatsapp: string;
  lien_local: string;
  cree_le: string;
  expire_le: string;
  expire_le_ms: number;
  express: boolean;
  statut: StatutInvitation | string;
  [membre: string]: unknown;
}

/** The open backup dialog. */
export interface ModaleSauvegarde {
  mode: 'export' | 'import';
  phrase: string;
  /** Import only: the whole text of the chosen file. */
  fichierTexte?: string;
  erreur: string;
}
