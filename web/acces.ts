// Which destinations a user may see and open, read from the screen registry.
import type { DroitsRole } from './shell';
import { estIdEcran, registreEcrans } from './registre';
import type { Appareil } from './shell';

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
