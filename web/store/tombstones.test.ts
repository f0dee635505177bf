import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test } from 'vitest';
import { baseLocale } from './base';
import { enregistrerFiche, supprimerFiches } from './fiches';
import {
  appliquerTombstones,
  CLE_TOMBSTONES,
  fusionnerListesTombstones,
  fusionnerTombstones,
  lireTombstones,
  normaliserTombstones,
} from './tombstones';
import type { Tombstone } from './types';

const RESIDENTS = 'residents_seniors_chambres';
const marqueur = (table: string, id: string, par = 'x'): Tombstone => ({ table, id, deleted_at: '2026-02-01T00:00:00.000Z', deleted_by: par });

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('lecture et fusion des marqueurs', () => {
  test('rien de stocké, ou une valeur qui n’est pas une liste : liste vide', async () => {
    expect(await lireTombstones()).toEqual([]);
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: 'abîmé' });
    expect(await lireTombstones()).toEqual([]);
  });

  test('les entrées sans table ou sans id texte sont écartées', () => {
    expect(normaliserTombstones([null, 3, { table: 't' }, { table: 't', id: '' }, { table: 't', id: 7 }, { table: 't', id: 'ok' }])).toEqual([
      { table: 't', id: 'ok', deleted_at: '', deleted_by: '' },
    ]);
  });

  test('une clé connue est remplacée à sa place, une nouvelle va à la fin, 2 000 au plus', () => {
    const existants = [marqueur('t', '1'), marqueur('t', '2')];
    expect(fusionnerListesTombstones(existants, [marqueur('t', '3'), marqueur('t', '1', 'y')]).map((m) => `${m.id}${m.deleted_by}`)).toEqual([
      '1y',
      '2x',
      '3x',
    ]);
    const beaucoup = Array.from({ length: 2500 }, (_, i) => marqueur('t', String(i)));
    const fusion = fusionnerListesTombstones([], beaucoup);
    expect(fusion).toHaveLength(2000);
    expect(fusion[0].id).toBe('500');
  });

  test('la fusion stocke et rend la liste fusionnée', async () => {
    await supprimerFiches(RESIDENTS, ['a'], 'u');
    const rendu = await fusionnerTombstones([marqueur('autre_table', 'z')]);
    expect(rendu.map((m) => m.id)).toEqual(['a', 'z']);
    expect(await lireTombstones()).toEqual(rendu);
  });

  test('des fusions et suppressions lancées ensemble ne perdent aucun marqueur', async () => {
    await Promise.all([
      ...Array.from({ length: 20 }, (_, i) => fusionnerTombstones([marqueur('t', `f${i}`)])),
      ...Array.from({ length: 10 }, (_, i) => supprimerFiches(RESIDENTS, [`s${i}`], 'u')),
    ]);
    expect(await lireTombstones()).toHaveLength(30);
  });
});

describe('application des marqueurs reçus', () => {
  test('supprime les fiches présentes, compte, stocke tout et audite SYNC_TOMBSTONES', async () => {
    await enregistrerFiche(RESIDENTS, { id: 'a' }, 'u');
    await enregistrerFiche(RESIDENTS, { id: 'b' }, 'u');
    const n = await appliquerTombstones([marqueur(RESIDENTS, 'a'), marqueur(RESIDENTS, 'absente'), marqueur('comptes', 'b')], 'paquet');
    expect(n).toBe(1);
    expect((await baseLocale.tableModule(RESIDENTS).toArray()).map((f) => f.id)).toEqual(['b']);
    expect((await lireTombstones()).map((m) => `${m.table}|${m.id}`)).toEqual([`${RESIDENTS}|a`, `${RESIDENTS}|absente`, 'comptes|b']);
    const derniere = await baseLocale.journal.orderBy('horodatage').last();
    expect(derniere).toMatchObject({ utilisateur: 'paquet', action: 'SYNC_TOMBSTONES', cible: 'sync_locale', details: 'nb=1' });
  });

  test("des marqueurs d'une table qui n'est pas un module ne suppriment rien mais sont stockés, sans audit", async () => {
    await baseLocale.comptes.put({ id: 'c1' });
    expect(await appliquerTombstones([marqueur('comptes', 'c1')], 'u')).toBe(0);
    expect(await baseLocale.comptes.get('c1')).toEqual({ id: 'c1' });
    expect(await lireTombstones()).toHaveLength(1);
    expect(await baseLocale.journal.count()).toBe(0);
  });

  test('une liste vide rend 0 et ne stocke rien', async () => {
    expect(await appliquerTombstones([], 'u')).toBe(0);
    expect(await baseLocale.meta.count()).toBe(0);
  });
});
