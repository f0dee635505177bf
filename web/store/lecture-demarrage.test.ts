import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { BaseLocale, schemaBaseLocale } from './base';
import { ficheEssai } from './fiche-essai.test-outils';
import type { LigneAvecId } from './types';
import { lireAuDemarrage } from './lecture-demarrage';

const tables = modulesMetier.map((m) => m.table);
const demande = (nomBase: string) => ({ nomBase, cleParametre: 'structure', cleMeta: 'invitations_equipe', tablesModules: tables });
const fiche = (id: string, est_formation: unknown) => ficheEssai(id, { est_formation });

test('une base qui n’existe pas : rien de lu, rien de créé, et le store la crée ensuite avec son schéma', async () => {
  const nom = 'essai_demarrage_absente';
  expect(await lireAuDemarrage(demande(nom))).toEqual({ comptes: [], parametre: undefined, meta: undefined, compteurs: null });
  expect((await indexedDB.databases()).map((b) => b.name)).not.toContain(nom);
  const base = new BaseLocale(nom);
  await base.comptes.add({ id: 'c1', identifiant: 'dir01' } as LigneAvecId);
  expect(base.verno).toBe(2);
  base.close();
  await Dexie.delete(nom);
});

test('comptes, réglage, invitations et fiches hors formation comptés sur l’index, lus en une fois', async () => {
  const nom = 'essai_demarrage_pleine';
  const base = new BaseLocale(nom);
  await base.comptes.bulkAdd([{ id: 'c1', identifiant: 'dir01' } as LigneAvecId, { id: 'c2', identifiant: 'inf02' } as LigneAvecId]);
  await base.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Les Filaos' } });
  await base.meta.put({ cle: 'invitations_equipe', valeur: [{ code: '123456' }] });
  await base.tableModule(tables[0]).bulkPut([fiche('a', false), fiche('b', undefined), fiche('c', true), fiche('d', 'true')]);
  await base.tableModule(tables[2]).bulkPut([fiche('e', false)]);
  const lu = await lireAuDemarrage(demande(nom));
  expect(lu.comptes).toEqual([{ id: 'c1', identifiant: 'dir01' } as LigneAvecId, { id: 'c2', identifiant: 'inf02' } as LigneAvecId]);
  expect(lu.parametre).toEqual({ nomOrganisme: 'Les Filaos' });
  expect(lu.meta).toEqual([{ code: '123456' }]);
  // The same counts as the store's own.
  const { compterFichesHorsFormation } = await import('./lecture');
  for (const table of tables) expect(lu.compteurs?.[table]).toBe(await compterFichesHorsFormation(table, base));
  expect(lu.compteurs?.[tables[0]]).toBe(3);
  base.close();
  await Dexie.delete(nom);
});

test('une base de la version 1 : comptes lus, pas de comptage, et la mise à niveau du store n’est pas bloquée', async () => {
  const nom = 'essai_demarrage_v1';
  const ancienne = new Dexie(nom);
  ancienne.version(1).stores(schemaBaseLocale());
  await ancienne.table('comptes').add({ id: 'c1', identifiant: 'dir01' } as LigneAvecId);
  await ancienne.table(tables[0]).add(fiche('a', false));
  ancienne.close();
  const lu = await lireAuDemarrage(demande(nom));
  expect(lu).toMatchObject({ comptes: [{ id: 'c1', identifiant: 'dir01' } as LigneAvecId], compteurs: null });
  const base = new BaseLocale(nom);
  const { compterFichesHorsFormation } = await import('./lecture');
  expect(await compterFichesHorsFormation(tables[0], base)).toBe(1);
  base.close();
  await Dexie.delete(nom);
});
