import 'fake-indexeddb/auto';
import { expect, test } from 'vitest';
import { baseLocale, indexTableModule, nomBaseLocale, schemaBaseLocale, tablesModules } from './base';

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

test('la base ouverte est en version 1 avec ses dix tables', async () => {
  await baseLocale.open();
  expect(baseLocale.verno).toBe(1);
  expect(baseLocale.tables.map((t) => t.name).sort()).toEqual(Object.keys(schemaBaseLocale()).sort());
  expect(baseLocale.journal.schema.indexes.map((i) => i.name)).toEqual(['horodatage', 'action', 'cible']);
});
