import { describe, expect, test } from 'vitest';
import { moduleParId, type DefinitionModule } from '../catalogue';
import type { FicheModule } from '../store';
import {
  appliquerModification,
  basculerToutSelectionner,
  filtrerFiches,
  ligneCompte,
  ordonnerVisibles,
  ordreDeChargement,
  requeteRecherche,
  toutEstSelectionne,
  toutesExemples,
  trierFiches,
  valeursIndicateurs,
  type ModificationListe,
} from './liste';
import { ficheEssai } from '../store/fiche-essai.test-outils';

const residents = moduleParId('module1') as DefinitionModule;
const soins = moduleParId('module2') as DefinitionModule;
const statutResidents = residents.champs.find((c) => c.type === 'statut');

let compteur = 0;
function fiche(valeurs: Record<string, unknown>): FicheModule {
  compteur += 1;
  return { ...ficheEssai(`id-${compteur}`), op_uuid: `op-${compteur}`, ...valeurs };
}

describe('recherche', () => {
  test.each([
    ['  Élodie ', 'elodie'],
    ['ÇA VA', 'ca va'],
    ['Ngoma', 'ngoma'],
    ['', ''],
  ])('la requête %j devient %j', (saisie, attendu) => {
    expect(requeteRecherche(saisie)).toBe(attendu);
  });

  const lignes = [
    fiche({ nom_resident: 'Hélène Mbemba', statut: 'Résident permanent actif' }),
    fiche({ nom_resident: 'Paul Ngoma', statut: 'En séjour convalescence' }),
    fiche({ nom_resident: 'Agathe', est_exemple: true, statut: 'Résident permanent actif' }),
  ];

  test('"e" trouve "é", la casse et les espaces autour ne comptent pas', () => {
    expect(filtrerFiches(lignes, statutResidents, 'TOUS', 'helene').map((f) => f.nom_resident)).toEqual(['Hélène Mbemba']);
    expect(filtrerFiches(lignes, statutResidents, 'TOUS', '  HÉLÈNE  ')).toHaveLength(1);
    expect(filtrerFiches(lignes, statutResidents, 'TOUS', 'sejour').map((f) => f.nom_resident)).toEqual(['Paul Ngoma']);
  });

  test('la recherche voit aussi les identifiants et les drapeaux', () => {
    expect(filtrerFiches(lignes, statutResidents, 'TOUS', 'true').map((f) => f.nom_resident)).toEqual(['Agathe']);
    expect(filtrerFiches(lignes, statutResidents, 'TOUS', lignes[1].id)).toEqual([lignes[1]]);
  });

  test('le filtre de statut compare le texte exact ; sans champ statut il est ignoré', () => {
    expect(filtrerFiches(lignes, statutResidents, 'Résident permanent actif', '')).toHaveLength(2);
    expect(filtrerFiches(lignes, statutResidents, 'Résident permanent', '')).toHaveLength(0);
    expect(filtrerFiches(lignes, undefined, 'Résident permanent', '')).toHaveLength(3);
  });
});

describe('tri', () => {
  test('les dates JJ/MM/AAAA se trient selon le calendrier : 31/12/2023 avant 01/01/2024', () => {
    const lignes = [fiche({ date_soin: '01/01/2024' }), fiche({ date_soin: '31/12/2023' }), fiche({ date_soin: '15/06/2023' })];
    expect(trierFiches(lignes, soins.champs, 'date_soin', 'asc').map((f) => f.date_soin)).toEqual([
      '15/06/2023',
      '31/12/2023',
      '01/01/2024',
    ]);
    expect(trierFiches(lignes, soins.champs, 'date_soin', 'desc').map((f) => f.date_soin)).toEqual([
      '01/01/2024',
      '31/12/2023',
      '15/06/2023',
    ]);
  });

  test('un montant vide vaut 0 ; les nombres se comparent comme nombres', () => {
    const lignes = [fiche({ forfait_mensuel: 90000 }), fiche({ forfait_mensuel: '' }), fiche({ forfait_mensuel: 100000 }), fiche({})];
    expect(trierFiches(lignes, residents.champs, 'forfait_mensuel', 'asc').map((f) => f.forfait_mensuel)).toEqual([
      '',
      undefined,
      90000,
      100000,
    ]);
  });

  test('le texte suit la collation française et le tri est stable', () => {
    const lignes = [
      fiche({ nom_resident: 'élodie', n: 1 }),
      fiche({ nom_resident: 'Zoé', n: 2 }),
      fiche({ nom_resident: 'Emile', n: 3 }),
      fiche({ nom_resident: 'élodie', n: 4 }),
    ];
    expect(trierFiches(lignes, residents.champs, 'nom_resident', 'asc').map((f) => f.n)).toEqual([1, 4, 3, 2]);
    expect(trierFiches(lignes, residents.champs, 'nom_resident', 'desc').map((f) => f.n)).toEqual([2, 3, 1, 4]);
  });

  test("sans colonne, l'ordre de chargement reste : le plus récent d'abord", () => {
    const lignes = ordreDeChargement([
      fiche({ modifie_le: '2026-01-02T00:00:00.000Z', n: 1 }),
      fiche({ modifie_le: undefined, n: 2 }),
      fiche({ modifie_le: '2026-03-01T00:00:00.000Z', n: 3 }),
    ]);
    expect(lignes.map((f) => f.n)).toEqual([3, 1, 2]);
    expect(trierFiches(lignes, residents.champs, '', 'asc').map((f) => f.n)).toEqual([3, 1, 2]);
  });
});

describe('ordre affiché des lignes lues', () => {
  // Rows in read order, with ties on every key and on the stamp, missing values and accents.
  const noms = ['élodie', 'Zoé', 'Emile', 'elodie', 'Élodie', '', 'zoe', 'Agathe'];
  const stamps = ['2026-01-02T00:00:00.000Z', '2026-03-01T00:00:00.000Z', undefined, '2026-01-02T00:00:00.000Z'];
  const lues = Array.from({ length: 57 }, (_, i) =>
    fiche({
      n: i,
      modifie_le: stamps[(i * 5) % 4],
      nom_resident: i % 9 === 0 ? undefined : noms[(i * 3) % noms.length],
      forfait_mensuel: [90000, '', 100000, '90000', undefined, 'illisible'][(i * 7) % 6],
      date_entree: ['01/01/2024', '31/12/2023', '', '2023-06-15', '15/06/2023'][(i * 11) % 5],
    }),
  );
  const colonnes = ['nom_resident', 'forfait_mensuel', 'date_entree', 'cle_inconnue', ''];

  test.each(colonnes.flatMap((c) => (['asc', 'desc'] as const).map((sens) => [c, sens] as const)))(
    'colonne %j, sens %s : les premières lignes et la liste entière suivent le tri stable sur l’ordre de chargement',
    (colonne, sens) => {
      const attendu = trierFiches(ordreDeChargement(lues), residents.champs, colonne, sens).map((f) => f.n);
      const ordre = ordonnerVisibles(lues, residents.champs, colonne, sens);
      for (const n of [0, 1, 2, 10, 56, 57, 80]) expect(ordre.premieres(n).map((f) => f.n)).toEqual(attendu.slice(0, n));
      expect(ordre.toutes().map((f) => f.n)).toEqual(attendu);
      // Once the whole order is known, the first rows come from it.
      expect(ordre.premieres(10).map((f) => f.n)).toEqual(attendu.slice(0, 10));
    },
  );

  test('sans ligne, rien', () => {
    const ordre = ordonnerVisibles([], residents.champs, 'nom_resident', 'asc');
    expect(ordre.premieres(60)).toEqual([]);
    expect(ordre.toutes()).toEqual([]);
  });
});

describe('compte, indicateurs et sélection', () => {
  test.each([
    [0, false, false, '0 élément'],
    [1, false, false, '1 élément'],
    [2, true, false, '2 éléments (exemples)'],
    [3, false, true, '3 éléments · Lecture seule'],
  ])('%i lignes', (n, exemples, lecture, attendu) => {
    expect(ligneCompte(n, exemples, lecture)).toBe(attendu);
  });

  test('drapeau "exemples" seulement quand toutes les lignes visibles sont des exemples', () => {
    expect(toutesExemples([])).toBe(false);
    expect(toutesExemples([fiche({ est_exemple: true })])).toBe(true);
    expect(toutesExemples([fiche({ est_exemple: true }), fiche({})])).toBe(false);
  });

  test('les indicateurs affichent les montants dans la devise', () => {
    const cartes = valeursIndicateurs(residents, [fiche({ forfait_mensuel: 1500, statut: 'Résident permanent actif' })], 'CDF');
    expect(cartes.map((c) => c.valeur)).toEqual(['1\u00a0500 CDF', '1', '1']);
  });

  test('"Tout sélectionner" compare les nombres, pas les identifiants', () => {
    const visibles = [fiche({}), fiche({})];
    expect(toutEstSelectionne(['x', 'y'], visibles)).toBe(true);
    expect(toutEstSelectionne([], [])).toBe(false);
    expect(basculerToutSelectionner(['x', 'y'], visibles)).toEqual([]);
    expect(basculerToutSelectionner(['x'], visibles)).toEqual(visibles.map((f) => f.id));
  });
});

describe('appliquerModification', () => {
  const f = (id: string, extra: Partial<FicheModule> = {}) => ({ id, modifie_le: '', est_formation: false, ...extra }) as FicheModule;
  test.each([
    ['une fiche créée prend sa place dans l’ordre des identifiants', [f('a'), f('c')], { enregistree: f('b') }, false, ['a', 'b', 'c']],
    ['une fiche modifiée remplace l’ancienne', [f('a'), f('b', { nom: 'x' })], { enregistree: f('b', { nom: 'y' }) }, false, ['a', 'b']],
    ['les fiches supprimées partent, même absentes', [f('a'), f('b'), f('c')], { supprimes: ['a', 'c', 'z'] }, false, ['b']],
    ['une fiche de l’autre mode sort de la liste', [f('a'), f('b')], { enregistree: f('b', { est_formation: true }) }, false, ['a']],
    ['en formation, une fiche de formation entre', [], { enregistree: f('b', { est_formation: true }) }, true, ['b']],
  ] as [string, FicheModule[], ModificationListe, boolean, string[]][])('%s', (_nom, fiches, modification, modeFormation, ids) => {
    const apres = appliquerModification(fiches, modification, modeFormation);
    expect(apres.map((l) => l.id)).toEqual(ids);
    if (modification.enregistree && ids.includes(modification.enregistree.id)) expect(apres).toContain(modification.enregistree);
  });
});
