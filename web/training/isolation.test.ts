import 'fake-indexeddb/auto';
import { beforeEach, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue/modules-metier';
import { construireSnapshotWifi } from '../lan/snapshot';
import { lireFichesLocales, servicesModuleLocaux } from '../module/actions';
import { structureParDefaut } from '../settings';
import { compterDepuisBase } from '../shell/comptage';
import { baseLocale } from '../store/base';
import { enregistrerFiche } from '../store/fiches';
import { compterPratique } from './resultats';

const [module1, module2] = modulesMetier;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

test('records made in training mode stay out of the real lists, counts, audit and snapshot; the real data are unchanged', async () => {
  const reelle = await enregistrerFiche(module1!.table, { id: 'reelle-1', nom_resident: 'Mme Ngoma' }, 'dir01');
  const journalAvant = await baseLocale.journal.toArray();
  await enregistrerFiche(module1!.table, { id: 'essai-1', nom_resident: 'Essai' }, 'dir01', true);
  await enregistrerFiche(module1!.table, { id: 'essai-2', nom_resident: 'Essai 2' }, 'dir01', true);
  await enregistrerFiche(module2!.table, { id: 'essai-3' }, 'dir01', true);

  // The training screen counts them ...
  expect(await compterPratique(modulesMetier)).toMatchObject({ [module1!.id]: 2, [module2!.id]: 1 });
  // ... the real list, the counts, the audit chain and the LAN snapshot do not.
  expect((await lireFichesLocales(servicesModuleLocaux, module1!.table, false))?.map((f) => f.id)).toEqual(['reelle-1']);
  expect((await lireFichesLocales(servicesModuleLocaux, module1!.table, true))?.map((f) => f.id).sort()).toEqual(['essai-1', 'essai-2']);
  expect(await compterDepuisBase(baseLocale)).toMatchObject({ [module1!.id]: 1, [module2!.id]: 0 });
  expect(await baseLocale.journal.toArray()).toEqual(journalAvant);
  const snapshot = JSON.parse(await construireSnapshotWifi({ structure: structureParDefaut, invitations: [] })) as { tables: Record<string, { id: string }[]> };
  expect(snapshot.tables[module1!.table]?.map((f) => f.id)).toEqual(['reelle-1']);
  expect(snapshot.tables[module2!.table]).toEqual([]);
  expect(await baseLocale.tableModule(module1!.table).get('reelle-1')).toEqual(reelle);
});
