// The one browser database of the owner's device: its name, tables and indexes.
import Dexie, { type Table } from 'dexie';
import { configApplication, modulesMetier, type DefinitionModule } from '../catalogue';
import type { EntreeCleValeur, EntreeJournal, FicheModule, LigneAvecId } from './types';

/** "kestro_" and the package id with every character other than an ASCII letter or digit as "_". */
export function nomBaseLocale(identifiantPaquet: string = configApplication.identifiantPaquet): string {
  return `kestro_${identifiantPaquet.replace(/[^A-Za-z0-9]/g, '_')}`;
}

/** Index string of a module table: common indexed fields, then the first four list columns. */
export function indexTableModule(module: Pick<DefinitionModule, 'colonnes'>): string {
  const entrees = ['id', 'cree_le', 'est_exemple', 'est_formation', ...module.colonnes.slice(0, 4)];
  const vues = new Set<string>();
  const retenues: string[] = [];
  for (const entree of entrees) {
    if (!entree || vues.has(entree)) continue;
    vues.add(entree);
    retenues.push(entree);
  }
  return retenues.join(', ');
}

/** The schema, table by table in order, as Dexie index strings. */
export function schemaBaseLocale(modules: readonly Pick<DefinitionModule, 'table' | 'colonnes'>[] = modulesMetier): Record<string, string> {
  const schema: Record<string, string> = {
    comptes: 'id, identifiant, role, actif',
    parametres: 'cle',
    journal: 'id, horodatage, action, cible',
    meta: 'cle',
    formation: 'id, apprenant_id, module_id, etat',
  };
  for (const module of modules) schema[module.table] = indexTableModule(module);
  return schema;
}

/** Names of the five module tables, in catalogue order. */
export function tablesModules(): string[] {
  return modulesMetier.map((m) => m.table);
}

export function estTableModule(nom: unknown): nom is string {
  return typeof nom === 'string' && modulesMetier.some((m) => m.table === nom);
}

/**
 * Module records are written only into the five module tables: the write path also applies
 * changes coming from staff devices, so any other name (accounts, settings, journal…) is refused.
 */
export function exigerTableModule(nom: unknown): string {
  if (!estTableModule(nom)) {
    throw new Error(`Table refusée : « ${String(nom)} » n'est pas une table de module.`);
  }
  return nom;
}

export class BaseLocale extends Dexie {
  declare comptes: Table<LigneAvecId, string>;
  declare parametres: Table<EntreeCleValeur, string>;
  declare journal: Table<EntreeJournal, string>;
  declare meta: Table<EntreeCleValeur, string>;
  declare formation: Table<LigneAvecId, string>;

  constructor(nom: string = nomBaseLocale()) {
    super(nom);
    this.version(1).stores(schemaBaseLocale());
  }

  /** A module table by name; refuses every other table. */
  tableModule(nom: string): Table<FicheModule, string> {
    return this.table<FicheModule, string>(exigerTableModule(nom));
  }
}

/** The database object of the whole front end, opened on first use. */
export const baseLocale = new BaseLocale();
