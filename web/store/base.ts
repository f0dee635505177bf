// The one browser database of the owner's device: its name, tables and indexes.
import Dexie, { type DBCore, type DBCoreCursor, type DBCoreTable, type Middleware, type Table } from 'dexie';
import { modulesMetier, type DefinitionModule } from '../catalogue';
import { CHAMP_ORDRE, clesOrdre, colonnesOrdonnables, ORDRE_RECENT } from './ordre';
import type { EntreeCleValeur, EntreeJournal, FicheModule, LigneAvecId } from './types';

import { nomBaseLocale } from './nom-base';

export { nomBaseLocale };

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

/** The order indexes of a module table (version 2): newest first, then each sortable column. */
export function indexOrdresModule(module: Pick<DefinitionModule, 'colonnes' | 'triDefaut'>): string {
  return [ORDRE_RECENT, ...colonnesOrdonnables(module)].map((ordre) => `${CHAMP_ORDRE}.${ordre}`).join(', ');
}

/** The schema of version 1, table by table in order, as Dexie index strings. */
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

/** The schema of version 2: version 1 and, on each module table, the indexes of its list orders. */
export function schemaBaseLocaleV2(modules: readonly DefinitionModule[] = modulesMetier): Record<string, string> {
  const schema = schemaBaseLocale(modules);
  for (const module of modules) schema[module.table] = `${schema[module.table]}, ${indexOrdresModule(module)}`;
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

/** A committed write of module records, as the store's followers are told of it. */
export type EcritureModule =
  /** Records put, with the JSON text of each (without its order keys); null for a training record. */
  | { type: 'put'; ids: unknown[]; textes: (string | null)[] }
  | { type: 'delete'; ids: unknown[] }
  /** The table emptied. */
  | { type: 'vider' }
  /** Some records changed in a way not told here: read the table again. */
  | { type: 'inconnue' };

/** Follows the module tables' writes. */
export interface SuiviEcritures {
  /** Whether texts are wanted now: while none is, writes cost nothing more. */
  actif(): boolean;
  /**
   * A write has been asked of a table: `fin` gives it once its transaction has committed, or
   * null when the transaction aborted. The page may go on before the commit is told (the
   * database's own handlers come first), so a follower waits for the writes still open.
   */
  ecriture(table: string, fin: Promise<EcritureModule | null>): void;
}

let suiviEcritures: SuiviEcritures | null = null;

export function suivreEcrituresModules(suivi: SuiviEcritures | null): void {
  suiviEcritures = suivi;
}

/** The write, once the transaction has committed; null when it aborted. */
function apresValidation(transaction: unknown, ecriture: () => EcritureModule): Promise<EcritureModule | null> {
  const t = transaction as { addEventListener?: (type: string, ecouteur: () => void) => void };
  if (typeof t?.addEventListener !== 'function') return Promise.resolve({ type: 'inconnue' });
  return new Promise((fin) => {
    t.addEventListener!('complete', () => fin(ecriture()));
    t.addEventListener!('abort', () => fin(null));
  });
}

/** A record as handed back to the page: without its order keys (the last member, so removed cheaply). */
function sansCles<T>(valeur: T): T {
  if (valeur && typeof valeur === 'object' && CHAMP_ORDRE in valeur) delete (valeur as Record<string, unknown>)[CHAMP_ORDRE];
  return valeur;
}

function curseurSansCles(curseur: DBCoreCursor): DBCoreCursor {
  return Object.create(curseur, {
    value: { get: () => sansCles(curseur.value) },
  }) as DBCoreCursor;
}

/**
 * Keeps the order keys of module records up to date on every write, whoever writes (the versioned
 * write, deletions, restore, sync merge, examples, imports), and keeps them out of every read.
 */
function intergicielOrdres(modules: readonly DefinitionModule[]): Middleware<DBCore> {
  const parTable = new Map(modules.map((m) => [m.table, m] as const));
  return {
    stack: 'dbcore',
    name: 'kestro-ordres-liste',
    create: (bas) => ({
      ...bas,
      table(nom: string): DBCoreTable {
        const table = bas.table(nom);
        const module = parTable.get(nom);
        if (!module) return table;
        return {
          ...table,
          mutate(requete) {
            const suivi = suiviEcritures?.actif() ? suiviEcritures : null;
            if (requete.type !== 'add' && requete.type !== 'put') {
              if (!suivi) return table.mutate(requete);
              // Told after the commit, from what the request asked: a deletion by keys, or a range.
              const ecriture: EcritureModule =
                requete.type === 'delete'
                  ? { type: 'delete', ids: requete.keys }
                  : requete.range.type === 3 /* any key */
                    ? { type: 'vider' }
                    : requete.range.type === 1 /* one key */
                      ? { type: 'delete', ids: [requete.range.lower] }
                      : { type: 'inconnue' };
              suivi.ecriture(nom, apresValidation(requete.trans, () => ecriture));
              return table.mutate(requete);
            }
            const textes: (string | null)[] = [];
            const values = requete.values.map((valeur: Record<string, unknown>) => {
              const copie: Record<string, unknown> = { ...valeur };
              delete copie[CHAMP_ORDRE];
              if (suivi) textes.push(copie.est_formation === true ? null : JSON.stringify(copie));
              copie[CHAMP_ORDRE] = clesOrdre(copie, module);
              return copie;
            });
            if (!suivi) return table.mutate({ ...requete, values });
            // What the commit tells: the records that were stored, or, when the answer did not
            // come back first or the put only updates, that the table must be read again.
            let ecriture: EcritureModule = { type: 'inconnue' };
            suivi.ecriture(nom, apresValidation(requete.trans, () => ecriture));
            return table.mutate({ ...requete, values }).then((reponse) => {
              if (requete.type === 'put' && requete.upsert === false) return reponse;
              const ids: unknown[] = [];
              const gardes: (string | null)[] = [];
              values.forEach((valeur, i) => {
                if (reponse.failures[i]) return;
                ids.push(reponse.results?.[i] ?? valeur.id);
                gardes.push(textes[i]);
              });
              ecriture = { type: 'put', ids, textes: gardes };
              return reponse;
            });
          },
          get: (requete) => table.get(requete).then(sansCles),
          getMany: (requete) => table.getMany(requete).then((valeurs) => valeurs.map(sansCles)),
          query: (requete) =>
            table.query(requete).then((reponse) => (requete.values ? { ...reponse, result: reponse.result.map(sansCles) } : reponse)),
          openCursor: (requete) =>
            table.openCursor(requete).then((curseur) => (curseur && requete.values !== false ? curseurSansCles(curseur) : curseur)),
        };
      },
    }),
  };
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
    // Version 2 indexes the orders a list opens with; every stored record is kept and given its keys.
    this.version(2)
      .stores(schemaBaseLocaleV2())
      .upgrade(async (transaction) => {
        for (const module of modulesMetier) {
          const table = transaction.table(module.table);
          await table.bulkPut(await table.toArray());
        }
      });
    this.use(intergicielOrdres(modulesMetier));
  }

  /** A module table by name; refuses every other table. */
  tableModule(nom: string): Table<FicheModule, string> {
    return this.table<FicheModule, string>(exigerTableModule(nom));
  }
}

/** The database object of the whole front end, opened on first use. */
export const baseLocale = new BaseLocale();
