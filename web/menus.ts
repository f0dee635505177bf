// The entries of the side bar and of the two drawers, worked out from the screen registry: which
// screens this user may be offered here, in the menu's order, under the menu's own label.
import type { DroitsRole } from './shell';
import { destinationVisible } from './acces';
import { registreEcrans } from './registre';
import type { IdEcran, MenuNavigation, PlaceMenu } from './shell';

export interface EntreeMenu extends PlaceMenu {
  ecran: Exclude<IdEcran, 'module'>;
  icone: string;
  pastilleMiseAJour: boolean;
}

export function entreesMenu(menu: MenuNavigation, droits: DroitsRole, modeSecondaire: boolean): EntreeMenu[] {
  const entrees: EntreeMenu[] = [];
  for (const definition of Object.values(registreEcrans)) {
    const place = definition.menus[menu];
    if (!place || definition.ecran === 'module' || definition.icone === null) continue;
    if (!destinationVisible(definition.ecran, droits, modeSecondaire)) continue;
    entrees.push({
      ...place,
      ecran: definition.ecran,
      icone: definition.icone,
      pastilleMiseAJour: definition.pastilleMiseAJour === true,
    });
  }
  return entrees.sort((a, b) => a.rang - b.rang);
}

/** The data-testid of a side bar entry: "nav-" and the screen id with dashes. */
export function testIdBarreLaterale(ecran: string): string {
  return `nav-${ecran.replace(/_/g, '-')}`;
}
