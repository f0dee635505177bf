// Deletion markers: the list kept in `meta`, its merge and its application to the module tables.
import { baseLocale, estTableModule } from './base';
import { journaliser } from './journal';
import type { Tombstone } from './types';

export const CLE_TOMBSTONES = 'tombstones_sync';
export const MAX_TOMBSTONES = 2000;

export function cleTombstone(marqueur: Pick<Tombstone, 'table' | 'id'>): string {
  return `${marqueur.table}|${marqueur.id}`;
}

/**
 * The markers of a stored or received value: anything that is not a list counts as empty,
 * and entries without a text table and a non-empty text id are left out.
 */
export function normaliserTombstones(valeur: unknown): Tombstone[] {
  if (!Array.isArray(valeur)) return [];
  const marqueurs: Tombstone[] = [];
  for (const entree of valeur) {
    if (!entree || typeof entree !== 'object') continue;
    const { table, id, deleted_at, deleted_by } = entree as Record<string, unknown>;
    if (typeof table !== 'string' || typeof id !== 'string' || id === '') continue;
    marqueurs.push({
      table,
      id,
      deleted_at: typeof deleted_at === 'string' ? deleted_at : '',
      deleted_by: typeof deleted_by === 'string' ? deleted_by : '',
    });
  }
  return marqueurs;
}

/**
 * Merges markers by key: a key already present is replaced in its place, a new key goes to the
 * end; only the last 2,000 entries are kept.
 */
export function fusionnerListesTombstones(existants: readonly Tombstone[], nouveaux: readonly Tombstone[]): Tombstone[] {
  const parCle = new Map<string, Tombstone>();
  for (const marqueur of existants) parCle.set(cleTombstone(marqueur), marqueur);
  for (const marqueur of nouveaux) parCle.set(cleTombstone(marqueur), marqueur);
  return Array.from(parCle.values()).slice(-MAX_TOMBSTONES);
}

/** The stored markers, oldest first (empty when none). */
export async function lireTombstones(): Promise<Tombstone[]> {
  const entree = await baseLocale.meta.get(CLE_TOMBSTONES);
  return normaliserTombstones(entree?.valeur);
}

/**
 * Merges markers into the stored list and gives the stored result. Reading and storing share
 * one transaction, so a deletion running meanwhile cannot lose its markers.
 */
export function fusionnerTombstones(marqueurs: readonly unknown[]): Promise<Tombstone[]> {
  return baseLocale.transaction('rw', baseLocale.meta, async () => {
    const entree = await baseLocale.meta.get(CLE_TOMBSTONES);
    const fusion = fusionnerListesTombstones(normaliserTombstones(entree?.valeur), normaliserTombstones(marqueurs));
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: fusion });
    return fusion;
  });
}

/**
 * Deletes the local records that received markers name (a marker always wins), stores every
 * marker, and audits the number of records deleted when there was any.
 */
export async function appliquerTombstones(marqueurs: readonly unknown[], utilisateur: string): Promise<number> {
  if (!Array.isArray(marqueurs) || marqueurs.length === 0) return 0;
  let supprimes = 0;
  for (const marqueur of normaliserTombstones(marqueurs)) {
    if (!estTableModule(marqueur.table)) continue;
    const table = baseLocale.tableModule(marqueur.table);
    const supprime = await baseLocale.transaction('rw', table, async () => {
      if (!(await table.get(marqueur.id))) return false;
      await table.delete(marqueur.id);
      return true;
    });
    if (supprime) supprimes++;
  }
  await fusionnerTombstones(marqueurs);
  if (supprimes > 0) await journaliser(utilisateur, 'SYNC_TOMBSTONES', 'sync_locale', `nb=${supprimes}`);
  return supprimes;
}
