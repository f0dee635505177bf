import 'fake-indexeddb/auto';
import { afterEach, expect, test } from 'vitest';
import { baseLocale } from './base';
import { compterFichesHorsFormation, lireDebutTable, lireTableModule } from './lecture';

const TABLE = 'residents_seniors_chambres';

afterEach(() => baseLocale.tableModule(TABLE).clear());

test('la table entière, dans l’ordre des identifiants, quelle que soit leur forme', async () => {
  // UUIDs on both sides of every bound, the bounds themselves, and ids that are no UUID at all.
  const ids = [
    '0f1e2d3c-0000-4000-8000-000000000000',
    '3fffffff-0000-4000-8000-000000000000',
    '4',
    '4a000000-0000-4000-8000-000000000000',
    '7fffffff-0000-4000-8000-000000000000',
    '8',
    'b1000000-0000-4000-8000-000000000000',
    'c',
    'ffffffff-0000-4000-8000-000000000000',
    'ex-residents-1',
    'Zorro',
    '',
    '!',
    'é-accentué',
    '😀',
  ];
  await baseLocale.tableModule(TABLE).bulkPut(
    ids.map((id, n) => ({
      id,
      op_uuid: `op-${n}`,
      version_enregistrement: 1,
      cree_le: '2026-01-01T00:00:00.000Z',
      modifie_le: '2026-01-01T00:00:00.000Z',
      est_exemple: false,
      est_formation: false,
      n,
    })),
  );
  const parties: string[][] = [];
  const lues = await lireTableModule(TABLE, baseLocale, (partie) => parties.push(partie.map((f) => f.id)));
  expect(lues).toEqual(await baseLocale.tableModule(TABLE).toArray());
  // Handed over part by part, in key order.
  expect(parties.flat()).toEqual(lues.map((f) => f.id));
  expect(parties.filter((p) => p.length > 0).length).toBeGreaterThan(3);
  expect(lues.map((f) => f.id).sort()).toEqual([...ids].sort());
});

test('une table vide donne une liste vide ; une table qui n’est pas de module est refusée', async () => {
  expect(await lireTableModule(TABLE)).toEqual([]);
  await expect(lireTableModule('comptes')).rejects.toThrow(/n'est pas une table de module/);
});

test('les fiches hors formation se comptent sur l’index, sans lire les fiches', async () => {
  const formations = [true, false, undefined, 'true', true, null];
  await baseLocale.tableModule(TABLE).bulkPut(
    formations.map((est_formation, n) => ({ id: `f-${n}`, modifie_le: n % 2 ? '' : '2026-01-01T00:00:00.000Z', est_formation }) as never),
  );
  expect(await compterFichesHorsFormation(TABLE)).toBe(4);
  expect(await compterFichesHorsFormation('soins_piluliers_constantes_seniors')).toBe(0);
});

/** Writes a record straight into IndexedDB, around the store, so it carries no order keys. */
function ecrireAutourDuStore(fiche: Record<string, unknown>): Promise<void> {
  return new Promise((ok, echec) => {
    const ouverture = indexedDB.open(baseLocale.name);
    ouverture.onerror = () => echec(ouverture.error);
    ouverture.onsuccess = () => {
      const transaction = ouverture.result.transaction(TABLE, 'readwrite');
      transaction.objectStore(TABLE).put(fiche);
      transaction.oncomplete = () => {
        ouverture.result.close();
        ok();
      };
      transaction.onerror = () => echec(transaction.error);
    };
  });
}

test('moins de fiches que demandé : toute la table seulement si chaque fiche est dans l’index', async () => {
  const fiche = (id: string, nom: string) => ({
    id,
    op_uuid: `op-${id}`,
    nom_resident: nom,
    version_enregistrement: 1,
    cree_le: '2026-01-01T00:00:00.000Z',
    modifie_le: '2026-01-01T00:00:00.000Z',
    est_exemple: false,
    est_formation: false,
  });
  await baseLocale.tableModule(TABLE).bulkPut([fiche('a', 'Awa'), fiche('b', 'Binta')]);
  const ordres = [
    { colonne: '', sens: 'desc' },
    { colonne: 'nom_resident', sens: 'asc' },
  ] as const;
  for (const ordre of ordres) {
    expect(await lireDebutTable(TABLE, false, ordre, 60)).toMatchObject({ toutes: true });
  }
  await ecrireAutourDuStore(fiche('c', 'Thérèse'));
  for (const ordre of ordres) {
    const debut = await lireDebutTable(TABLE, false, ordre, 60);
    expect(debut?.toutes).toBe(false);
    expect(debut?.fiches.map((f) => f.id).sort()).toEqual(['a', 'b']);
  }
  // The whole read finds it.
  expect((await lireTableModule(TABLE)).map((f) => f.nom_resident)).toContain('Thérèse');
});
