import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { BaseLocale, baseLocale, indexOrdresModule, indexTableModule, nomBaseLocale, schemaBaseLocale, schemaBaseLocaleV2, tablesModules } from './base';
import { lireDebutTable } from './lecture';
import { CHAMP_ORDRE, clesOrdre } from './ordre';

test('nom de la base : "kestro_" et l’identifiant du paquet, hors lettres et chiffres ASCII remplacés par "_"', () => {
  expect(nomBaseLocale()).toBe('kestro_com_kestro_ombreval');
  expect(nomBaseLocale('Com.Éx-1 a')).toBe('kestro_Com__x_1_a');
  expect(baseLocale.name).toBe('kestro_com_kestro_ombreval');
});

test('tables dans leur ordre, avec leurs index', () => {
  expect(schemaBaseLocale()).toEqual({
    comptes: 'id, identifiant, role, actif',
    parametres: 'cle',
    journal: 'id, horodatage, action, cible',
    meta: 'cle',
    formation: 'id, apprenant_id, module_id, etat',
    residents_seniors_chambres: 'id, cree_le, est_exemple, est_formation, num_resident, nom_resident, niveau_autonomie, age_resident',
    soins_piluliers_constantes_seniors: 'id, cree_le, est_exemple, est_formation, ref_soin, date_soin, resident_concerne, type_acte_medical',
    personnel_soignant_auxiliaires_residence:
      'id, cree_le, est_exemple, est_formation, matricule_garde, date_planning, nom_soignant, qualification_poste',
    activites_adaptees_bien_etre_seniors:
      'id, cree_le, est_exemple, est_formation, code_atelier, date_activite, intitule_atelier, categorie_animation',
    pensions_facturation_ombreval: 'id, cree_le, est_exemple, est_formation, num_quittance, date_echeance, resident_payeur, formule_hebergement',
  });
  expect(Object.keys(schemaBaseLocale())).toEqual(['comptes', 'parametres', 'journal', 'meta', 'formation', ...tablesModules()]);
});

test('index d’une table de module : entrées vides et répétitions écartées', () => {
  // Only the first four columns count, before empties and repeats are dropped.
  expect(indexTableModule({ colonnes: ['nom', '', 'cree_le', 'age', 'ignoree'] })).toBe('id, cree_le, est_exemple, est_formation, nom, age');
  expect(indexTableModule({ colonnes: ['cree_le', 'nom', 'nom', 'est_exemple', 'age'] })).toBe('id, cree_le, est_exemple, est_formation, nom');
});

test('la base ouverte est en version 2 avec ses dix tables ; les tables de module ont en plus les index de leurs ordres', async () => {
  await baseLocale.open();
  expect(baseLocale.verno).toBe(2);
  expect(baseLocale.tables.map((t) => t.name).sort()).toEqual(Object.keys(schemaBaseLocale()).sort());
  expect(baseLocale.journal.schema.indexes.map((i) => i.name)).toEqual(['horodatage', 'action', 'cible']);
  expect(indexOrdresModule(modulesMetier[0])).toBe(
    '__ordre.recent, __ordre.num_resident, __ordre.nom_resident, __ordre.niveau_autonomie, __ordre.age_resident, __ordre.famille_referente, __ordre.forfait_mensuel',
  );
  // The default sort column is indexed even when it is not among the six list columns.
  expect(indexOrdresModule({ colonnes: ['a', 'b'], triDefaut: { colonne: 'c', sens: 'asc' } })).toBe('__ordre.recent, __ordre.a, __ordre.b, __ordre.c');
  const residents = schemaBaseLocaleV2()[modulesMetier[0].table];
  expect(residents.startsWith(`${schemaBaseLocale()[modulesMetier[0].table]}, __ordre.recent`)).toBe(true);
  expect(baseLocale.tableModule(modulesMetier[0].table).schema.indexes.map((i) => i.name)).toContain('__ordre.nom_resident');
});

test('la clé d’ordre est gardée avec chaque fiche, à jour à chaque écriture, et n’est jamais rendue à la page', async () => {
  const module = modulesMetier[0];
  const table = baseLocale.tableModule(module.table);
  const fiche = {
    id: 'r1',
    op_uuid: 'op-1',
    version_enregistrement: 1,
    cree_le: '2026-01-02T00:00:00.000Z',
    modifie_le: '2026-01-02T00:00:00.000Z',
    est_exemple: false,
    est_formation: false,
    nom_resident: 'Awa',
  };
  await table.put({ ...fiche });
  await table.update('r1', { nom_resident: 'Zoé' });
  expect(await table.get('r1')).toEqual({ ...fiche, nom_resident: 'Zoé' });
  expect(await table.toArray()).toEqual([{ ...fiche, nom_resident: 'Zoé' }]);
  await table.each((f) => expect(CHAMP_ORDRE in f).toBe(false));
  // As stored: read without the store's layer.
  const brute = new Dexie(baseLocale.name);
  await brute.open();
  const stockee = await brute.table(module.table).get('r1');
  expect(stockee[CHAMP_ORDRE]).toEqual(clesOrdre({ ...fiche, nom_resident: 'Zoé' }, module));
  brute.close();
  await table.clear();
});

test('passage de la version 1 à la version 2 : chaque fiche gardée telle quelle, avec ses clés d’ordre', async () => {
  const nom = 'kestro_essai_montee_version';
  await Dexie.delete(nom);
  const ancienne = new Dexie(nom);
  ancienne.version(1).stores(schemaBaseLocale());
  await ancienne.open();
  const module = modulesMetier[0];
  const fiches = Array.from({ length: 50 }, (_, i) => ({
    id: `id-${String(i).padStart(2, '0')}`,
    op_uuid: `op-${i}`,
    version_enregistrement: 1 + (i % 3),
    cree_le: `2026-01-${String(1 + (i % 28)).padStart(2, '0')}T08:00:00.000Z`,
    modifie_le: `2026-02-${String(1 + (i % 28)).padStart(2, '0')}T08:00:00.000Z`,
    est_exemple: i % 10 === 0,
    est_formation: i % 5 === 0,
    nom_resident: i % 7 === 0 ? undefined : `Résident ${i % 9}`,
    age_resident: i % 4 === 0 ? '' : 60 + i,
    observations: { note: i },
  }));
  await ancienne.table(module.table).bulkPut(fiches);
  await ancienne.table('comptes').put({ id: 'c1', identifiant: 'dir01', role: 'proprietaire', actif: true });
  ancienne.close();

  const base = new BaseLocale(nom);
  await base.open();
  expect(base.verno).toBe(2);
  expect(await base.tableModule(module.table).toArray()).toEqual(fiches);
  expect(await base.comptes.toArray()).toEqual([{ id: 'c1', identifiant: 'dir01', role: 'proprietaire', actif: true }]);
  // The first rows are read through the new indexes at once.
  const debut = await lireDebutTable(module.table, false, { colonne: '', sens: 'desc' }, 5, base);
  expect(debut?.fiches.map((f) => f.modifie_le)).toEqual(
    fiches.filter((f) => !f.est_formation).map((f) => f.modifie_le).sort().reverse().slice(0, 5),
  );
  base.close();
  await Dexie.delete(nom);
});
