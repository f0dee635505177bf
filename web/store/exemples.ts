// Example records of the five modules: generated so a new user sees a working application,
// removed again without touching real records.
import { appliquerChampsCalcules, modulesMetier, type DefinitionModule } from '../catalogue';
import { baseLocale } from './base';
import { journaliser } from './journal';
import type { FicheModule } from './types';

export function idExemple(module: Pick<DefinitionModule, 'id'>, position: number): string {
  return `ex-${module.id}-${position}`;
}

/** The stored example record at `position` (from 1), computed fields evaluated. */
export function construireExemple(module: DefinitionModule, position: number, horodatage: string): FicheModule {
  const id = idExemple(module, position);
  const valeurs = appliquerChampsCalcules(module, { ...module.exemples[position - 1] });
  return {
    ...valeurs,
    id,
    op_uuid: `op-${id}`,
    version_enregistrement: 1,
    cree_le: horodatage,
    modifie_le: horodatage,
    est_exemple: true,
    est_formation: false,
  };
}

/**
 * Puts every catalogue example whose id is free (an existing example, edited or not, is never
 * overwritten), audits the count, and gives it.
 */
export async function genererExemples(utilisateur: string): Promise<number> {
  const horodatage = new Date().toISOString();
  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  return baseLocale.transaction('rw', [...tables, baseLocale.journal], async () => {
    let nombre = 0;
    for (const [i, module] of modulesMetier.entries()) {
      for (let position = 1; position <= module.exemples.length; position++) {
        if (await tables[i].get(idExemple(module, position))) continue;
        await tables[i].put(construireExemple(module, position, horodatage));
        nombre++;
      }
    }
    await journaliser(utilisateur, 'GENERATION_EXEMPLES', 'tous_modules', `nb=${nombre}`);
    return nombre;
  });
}

/** Deletes the records whose `est_exemple` is exactly true, audits the count, and gives it. */
export async function effacerExemples(utilisateur: string): Promise<number> {
  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  return baseLocale.transaction('rw', [...tables, baseLocale.journal], async () => {
    let nombre = 0;
    for (const table of tables) {
      const ids = (await table.toArray()).filter((f) => f.est_exemple === true).map((f) => f.id);
      if (ids.length > 0) await table.bulkDelete(ids);
      nombre += ids.length;
    }
    await journaliser(utilisateur, 'EFFACEMENT_EXEMPLES', 'tous_modules', `nb=${nombre}`);
    return nombre;
  });
}
