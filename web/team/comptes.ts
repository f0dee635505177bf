// Team accounts: the record stored in `comptes`, and the team's time limits.
import type { CompteSession } from '../shell';

/** One row of the table `comptes`: the owner's account or a collaborator's. */
export interface Compte extends CompteSession {
  id: string;
  identifiant: string;
  nom_affiche: string;
  nom_complet: string;
  role: string;
  sel_hex: string;
  pin_hash_hex: string;
  actif: boolean;
  cree_le: string;
  mot_de_passe_hash_hex?: string;
  premier_acces?: boolean;
  express_wifi?: boolean;
  reconnect_secret?: string;
  telephone_whatsapp?: string;
}

/** Lifetime of an invitation: 15 minutes. */
export const dureeInvitationMs = 900000;

/** A collaborator device closes its LAN session after 5 minutes without input. */
export const delaiInactiviteWifiMs = 300000;
