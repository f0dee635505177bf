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
}

/**
 * How a conflict's resolution ended: settled, or (the local choice while the owner's device is out of
 * reach) queued on this device, the conflict staying first until the user goes on or the owner accepts.
 */
export type ResultatResolutionConflit = 'resolue' | 'en_attente';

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
