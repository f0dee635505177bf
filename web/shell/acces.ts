// Which destinations a user may see and open, and the role labels shown beside names.
import type { DroitsRole } from '../team';

/** Screens refused outright (silently) to this user or on a collaborator device. */
export function ecranRefuse(ecran: string, droits: DroitsRole, modeSecondaire: boolean): boolean {
  switch (ecran) {
    case 'equipe':
      return !droits.peutGererEquipe || modeSecondaire;
    case 'journal':
      return !droits.peutVoirAudit || modeSecondaire;
    case 'parametres':
      return !droits.peutGererParametres || modeSecondaire;
    default:
      return false;
  }
}

/** Whether a menu offers the destination: the refusal rules, and updates on the owner's device only. */
export function destinationVisible(ecran: string, droits: DroitsRole, modeSecondaire: boolean): boolean {
  if (ecran === 'mises_a_jour') return !modeSecondaire;
  return !ecranRefuse(ecran, droits, modeSecondaire);
}

export function libelleRole(role: unknown): string {
  switch (role) {
    case 'proprietaire':
      return 'Propriétaire';
    case 'gestionnaire':
      return 'Gestionnaire';
    case 'operateur':
      return 'Opérateur';
    default:
      return 'Lecteur';
  }
}
