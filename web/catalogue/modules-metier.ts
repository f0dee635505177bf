// The five business modules, in menu order. Every screen, the store, backups, snapshots
// and documents walk this list; none of them names a module's fields.

import type { DefinitionModule } from './modele';
import { moduleActivites } from './modules/activites';
import { modulePensions } from './modules/pensions';
import { modulePersonnel } from './modules/personnel';
import { moduleResidents } from './modules/residents';
import { moduleSoins } from './modules/soins';

/** Freezes plain objects and arrays all the way down: the catalogue is shared, nobody may alter it. */
function figer<T>(valeur: T): T {
  if (valeur !== null && typeof valeur === 'object' && !Object.isFrozen(valeur)) {
    Object.freeze(valeur);
    for (const membre of Object.values(valeur)) figer(membre);
  }
  return valeur;
}

export const modulesMetier: readonly DefinitionModule[] = figer([
  moduleResidents,
  moduleSoins,
  modulePersonnel,
  moduleActivites,
  modulePensions,
]);

export function moduleParId(id: string): DefinitionModule | undefined {
  return modulesMetier.find((definition) => definition.id === id);
}

export function moduleParTable(table: string): DefinitionModule | undefined {
  return modulesMetier.find((definition) => definition.table === table);
}
