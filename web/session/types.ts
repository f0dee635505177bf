// The account record as this device stores it in `comptes`.
import type { CompteSession } from '../shell';

/** One row of the table `comptes`. */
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
