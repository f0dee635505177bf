// Record counts per module for the dashboard and the menus; training records never count.
import { modulesMetier, type DefinitionModule } from '../catalogue';
import type { BaseLocale, FicheModule } from '../store';
import { chargerStore } from '../store/chargement';

export type CompteursModules = Record<string, number>;
type ModuleCompte = Pick<DefinitionModule, 'id' | 'table'>;

function nonFormation(lignes: readonly unknown[]): number {
  return lignes.filter((ligne) => !(ligne && typeof ligne === 'object' && (ligne as FicheModule).est_formation === true))
    .length;
}

/** Counts from tables held in memory (a collaborator device's copy); an absent table counts 0. */
export function compterDepuisTables(
  tables: Readonly<Record<string, readonly unknown[] | undefined>>,
  modules: readonly ModuleCompte[] = modulesMetier,
): CompteursModules {
  const compteurs: CompteursModules = {};
  for (const module of modules) {
    const lignes = Object.prototype.hasOwnProperty.call(tables, module.table) ? tables[module.table] : undefined;
    compteurs[module.id] = Array.isArray(lignes) ? nonFormation(lignes) : 0;
  }
  return compteurs;
}

/** Counts from the owner's database, on each module table's order index (no record is read). */
export async function compterDepuisBase(
  base: BaseLocale,
  modules: readonly ModuleCompte[] = modulesMetier,
): Promise<CompteursModules> {
  // The database code comes with the database object: this file stays out of the first screen's load.
  const { compterFichesHorsFormation } = await chargerStore();
  const compteurs: CompteursModules = {};
  for (const module of modules) {
    compteurs[module.id] = await compterFichesHorsFormation(module.table, base);
  }
  return compteurs;
}

export function totalFiches(compteurs: Readonly<CompteursModules>): number {
  return Object.values(compteurs).reduce((total, n) => total + (Number.isFinite(n) ? n : 0), 0);
}
