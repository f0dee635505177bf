// Which destinations a user may see and open, read from the screen registry, and the role labels
// shown beside names.
import type { DroitsRole } from './team';
import { estIdEcran, registreEcrans, type Appareil } from './registre';

function appareilAdmis(appareil: Appareil, modeSecondaire: boolean): boolean {
  return appareil === 'tous' || !modeSecondaire;
}

/** Screens refused outright (silently) to this user or on a collaborator device. */
export function ecranRefuse(ecran: string, droits: DroitsRole, modeSecondaire: boolean): boolean {
  if (!estIdEcran(ecran)) return false;
  const definition = registreEcrans[ecran];
  if (definition.droit !== null && !droits[definition.droit]) return true;
  return !appareilAdmis(definition.appareil, modeSecondaire);
}

/** Whether a menu offers the destination: it opens for this user, and this device's menus offer it. */
export function destinationVisible(ecran: string, droits: DroitsRole, modeSecondaire: boolean): boolean {
  if (ecranRefuse(ecran, droits, modeSecondaire)) return false;
  return !estIdEcran(ecran) || appareilAdmis(registreEcrans[ecran].appareilMenus, modeSecondaire);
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
