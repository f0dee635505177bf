import { describe, expect, test } from 'vitest';
import { PROFONDEUR_FICHE_MAX, type FicheModule } from '../store';
import {
  construirePaquetSync,
  fusionnerTable,
  messageExportPaquetSync,
  messageImportPaquetSync,
  nomFichierPaquetSync,
  normaliserPaquetSync,
  fichesEquivalentes,
  texteExportPaquetSync,
  versionFiche,
} from './paquet-sync';

const RESIDENTS = 'residents_seniors_chambres';
const SOINS = 'soins_piluliers_constantes_seniors';

function fiche(id: string, version: unknown, autres: Record<string, unknown> = {}): FicheModule {
  return {
    id,
    op_uuid: `op-${id}-${String(version)}`,
    version_enregistrement: version,
    cree_le: '2026-03-01T08:00:00.000Z',
    modifie_le: `2026-03-0${typeof version === 'number' ? Math.min(version, 9) : 1}T09:00:00.000Z`,
    est_exemple: false,
    est_formation: false,
    nom_resident: 'Mme Ndoye',
    ...autres,
  } as FicheModule;
}

/** The same record with its members in reverse order, as another writer may store it. */
function inversee(f: FicheModule): FicheModule {
  return Object.fromEntries(Object.entries(f).reverse()) as FicheModule;
}

describe('fusionnerTable', () => {
  const locale = fiche('a', 2);
  const cas: [string, FicheModule[], FicheModule[], { ajoutes: string[]; remplaces: string[]; conflits: string[] }][] = [
    ['fiche inconnue ici : ajoutée', [], [fiche('a', 1)], { ajoutes: ['a'], remplaces: [], conflits: [] }],
    ['version reçue plus récente : remplace', [locale], [fiche('a', 3, { nom_resident: 'Autre' })], { ajoutes: [], remplaces: ['a'], conflits: [] }],
    ['version reçue plus ancienne : ignorée', [locale], [fiche('a', 1, { nom_resident: 'Autre' })], { ajoutes: [], remplaces: [], conflits: [] }],
    [
      'même version, seuls op_uuid et modifie_le diffèrent : rien',
      [locale],
      [{ ...locale, op_uuid: 'autre-op', modifie_le: '2027-01-01T00:00:00.000Z' }],
      { ajoutes: [], remplaces: [], conflits: [] },
    ],
    ['même version, un champ diffère : conflit', [locale], [fiche('a', 2, { nom_resident: 'Mme Ndoye-Sall' })], { ajoutes: [], remplaces: [], conflits: ['a'] }],
    ['même version, un membre en plus : conflit', [locale], [fiche('a', 2, { chambre: '12' })], { ajoutes: [], remplaces: [], conflits: ['a'] }],
    ['même version, 0 contre texte vide : conflit', [fiche('a', 2, { age: 0 })], [fiche('a', 2, { age: '' })], { ajoutes: [], remplaces: [], conflits: ['a'] }],
    ['même fiche, membres dans un autre ordre : pas de conflit', [locale], [inversee(locale)], { ajoutes: [], remplaces: [], conflits: [] }],
    [
      'membres triés par l’hôte et opération différente : pas de conflit',
      [locale],
      [{ ...inversee(locale), op_uuid: 'op-hote' }],
      { ajoutes: [], remplaces: [], conflits: [] },
    ],
    ['version en texte "3" contre 2 : remplace', [locale], [fiche('a', '3')], { ajoutes: [], remplaces: ['a'], conflits: [] }],
    ['sans version des deux côtés : versions égales', [fiche('a', undefined)], [fiche('a', undefined)], { ajoutes: [], remplaces: [], conflits: [] }],
    ['version illisible contre 1 : comptée 1, égale', [fiche('a', 1)], [fiche('a', 'trois')], { ajoutes: [], remplaces: [], conflits: [] }],
    [
      'plusieurs fiches, dans l’ordre du paquet',
      [fiche('b', 1), fiche('c', 5)],
      [fiche('d', 1), fiche('c', 6), fiche('b', 1, { nom_resident: 'X' }), fiche('e', 1)],
      { ajoutes: ['d', 'e'], remplaces: ['c'], conflits: ['b'] },
    ],
  ];
  test.each(cas)('%s', (_nom, locales, recues, attendu) => {
    const resultat = fusionnerTable(locales, recues, RESIDENTS);
    expect({
      ajoutes: resultat.ajoutes.map((f) => f.id),
      remplaces: resultat.remplaces.map((f) => f.id),
      conflits: resultat.conflits.map((c) => c.id),
    }).toEqual(attendu);
  });

  test('un conflit porte la table, les deux fiches et la source "paquet"; une fiche remplaçante vient entière', () => {
    const recue = fiche('a', 2, { nom_resident: 'Mme Ndoye-Sall' });
    expect(fusionnerTable([fiche('a', 2)], [recue], RESIDENTS).conflits).toEqual([
      { table: RESIDENTS, id: 'a', local: fiche('a', 2), distant: recue, source: 'paquet' },
    ]);
    const nouvelle = fiche('a', 3, { nom_resident: 'Autre' });
    expect(fusionnerTable([fiche('a', 2)], [nouvelle]).remplaces[0]).toBe(nouvelle);
    expect(fusionnerTable([fiche('a', 2, { x: 1 })], [fiche('a', 2)]).conflits[0]?.table).toBe('');
  });
});

describe('fichesEquivalentes', () => {
  const base = { id: 'x', b: { z: 1, y: [2, { q: 1, p: 2 }] }, op_uuid: '1', modifie_le: 'm', version_enregistrement: 2, n: 0 };
  test.each<[string, Record<string, unknown>, boolean]>([
    ['membres dans un autre ordre à toute profondeur, op_uuid et modifie_le autres', { n: 0, version_enregistrement: '2', modifie_le: 'n', op_uuid: '2', b: { y: [2, { p: 2, q: 1 }], z: 1 }, id: 'x' }, true],
    ['sans op_uuid ni modifie_le', { id: 'x', b: { z: 1, y: [2, { q: 1, p: 2 }] }, version_enregistrement: 2, n: 0 }, true],
    ['un membre undefined compte comme absent', { ...base, autre: undefined }, true],
    ['une valeur imbriquée diffère', { ...base, b: { z: 2, y: [2, { q: 1, p: 2 }] } }, false],
    ['l’ordre d’une liste compte', { ...base, b: { z: 1, y: [{ q: 1, p: 2 }, 2] } }, false],
    ['0 contre texte vide', { ...base, n: '' }, false],
    ['0 contre null', { ...base, n: null }, false],
    ['un membre en plus', { ...base, chambre: '' }, false],
    ['un membre en moins', { id: 'x', b: base.b, op_uuid: '1', modifie_le: 'm', version_enregistrement: 2 }, false],
    ['objet contre liste', { ...base, b: [] }, false],
    ['version autre', { ...base, version_enregistrement: 3 }, false],
  ])('%s', (_nom, autre, attendu) => {
    expect(fichesEquivalentes(base, autre)).toBe(attendu);
    expect(fichesEquivalentes(autre, base)).toBe(attendu);
  });
});

describe('versionFiche', () => {
  test.each<[unknown, number]>([
    [3, 3],
    ['3', 3],
    [' 12 ', 12],
    [0, 0],
    [undefined, 1],
    [null, 1],
    ['3.5', 1],
    [2.5, 1],
    [-4, 1],
    ['', 1],
    [true, 1],
    [Number.NaN, 1],
  ])('%j -> %d', (valeur, attendu) => {
    expect(versionFiche({ version_enregistrement: valeur })).toBe(attendu);
  });
});

describe('normaliserPaquetSync', () => {
  test.each([
    ['pas du JSON', 'pas du json {'],
    ['un tableau', '[]'],
    ['un texte JSON', '"paquet"'],
    ['null', 'null'],
    ['un nombre', '42'],
  ])('%s : refusé', (_nom, texte) => {
    expect(normaliserPaquetSync(texte)).toBeNull();
  });

  test('garde les tables de module données en listes et leurs fiches bien formées, versions en nombres', () => {
    const paquet = normaliserPaquetSync(
      JSON.stringify({
        tables: {
          [RESIDENTS]: [fiche('a', '4'), null, 'texte', [], { nom: 'sans id' }, { id: '' }, { id: 7 }, fiche('b', 1)],
          [SOINS]: { pas: 'une liste' },
          comptes: [{ id: 'pirate', role: 'proprietaire' }],
          journal: [],
        },
        tombstones: [{ table: RESIDENTS, id: 'z', deleted_at: 'd', deleted_by: 'u' }, { table: RESIDENTS }, 5],
      }),
    );
    expect(paquet).not.toBeNull();
    expect([...paquet!.tables.keys()]).toEqual([RESIDENTS]);
    expect(paquet!.tables.get(RESIDENTS)!.map((f) => [f.id, f.version_enregistrement])).toEqual([
      ['a', 4],
      ['b', 1],
    ]);
    // Six malformed records and two members of `tables` that are not module tables.
    expect(paquet!.ignores).toBe(8);
    expect(paquet!.tombstones).toEqual([{ table: RESIDENTS, id: 'z', deleted_at: 'd', deleted_by: 'u' }]);
  });

  // A record `niveaux` levels deep, itself counting as one: its `notes` hold lists inside lists.
  function ficheImbriquee(id: string, niveaux: number): FicheModule {
    let notes: unknown = [];
    for (let n = 2; n < niveaux; n++) notes = [notes];
    return fiche(id, 1, { notes });
  }

  test('une fiche trop imbriquée ou de version au-delà de 2^53−1 est mal formée : écartée et comptée', () => {
    const paquet = normaliserPaquetSync(
      JSON.stringify({
        tables: {
          [RESIDENTS]: [
            ficheImbriquee('juste', PROFONDEUR_FICHE_MAX),
            ficheImbriquee('trop-profonde', PROFONDEUR_FICHE_MAX + 1),
            fiche('version-max', Number.MAX_SAFE_INTEGER),
            fiche('version-au-dela', Number.MAX_SAFE_INTEGER + 1),
          ],
        },
      }).replace('"version_enregistrement":9007199254740992', '"version_enregistrement":9007199254740993'),
    );
    expect(paquet!.tables.get(RESIDENTS)!.map((f) => f.id)).toEqual(['juste', 'version-max']);
    expect(paquet!.tables.get(RESIDENTS)![1].version_enregistrement).toBe(Number.MAX_SAFE_INTEGER);
    expect(paquet!.ignores).toBe(2);
    expect(messageImportPaquetSync({ ajoutes: 2, misAJour: 0, supprimes: 0, conflits: 0, ignores: paquet!.ignores })).toContain(
      '2 élément(s) mal formé(s) ignoré(s).',
    );
  });

  test('un objet sans tables ni marqueurs est un paquet vide', () => {
    expect(normaliserPaquetSync('{}')).toEqual({ tables: new Map(), tombstones: [], ignores: 0 });
    expect(normaliserPaquetSync('{"tables": [1], "tombstones": {}}')).toEqual({ tables: new Map(), tombstones: [], ignores: 0 });
  });
});

describe('fichier exporté', () => {
  test('membres dans l’ordre, tables du catalogue sans fiches de formation, deux espaces d’indentation', () => {
    const formation = fiche('f', 1, { est_formation: true });
    const paquet = construirePaquetSync(
      { [SOINS]: [fiche('s', 1)], [RESIDENTS]: [fiche('a', 2), formation], autre: [fiche('x', 1)] },
      [{ table: RESIDENTS, id: 'z', deleted_at: 'd', deleted_by: 'u' }],
      'QMV-0A1B2C3D',
      '2026-03-05T10:00:00.000Z',
    );
    const texte = texteExportPaquetSync(paquet);
    const relu = JSON.parse(texte);
    expect(Object.keys(relu)).toEqual(['version_format', 'appareil_emetteur', 'genere_le', 'tables', 'tombstones']);
    expect(Object.keys(relu.tables)).toEqual([
      'residents_seniors_chambres',
      'soins_piluliers_constantes_seniors',
      'personnel_soignant_auxiliaires_residence',
      'activites_adaptees_bien_etre_seniors',
      'pensions_facturation_ombreval',
    ]);
    expect(relu.tables[RESIDENTS].map((f: FicheModule) => f.id)).toEqual(['a']);
    expect(relu.tables.personnel_soignant_auxiliaires_residence).toEqual([]);
    expect(texte.startsWith('{\n  "version_format": 1,\n  "appareil_emetteur": "QMV-0A1B2C3D",\n  "genere_le": "2026-03-05T10:00:00.000Z",\n  "tables": {\n    "residents_seniors_chambres": [\n      {\n        "id": "a",')).toBe(true);
  });

  test('nom de fichier et messages', () => {
    expect(nomFichierPaquetSync(1767225600000)).toBe('sync-qmv-1767225600000.json');
    expect(messageExportPaquetSync(0, { ok: true, message: 'Fichier enregistré dans : /x' })).toBe(
      'Paquet de synchronisation exporté (incluant 0 suppression(s)). Fichier enregistré dans : /x',
    );
    expect(messageExportPaquetSync(3, { ok: false, message: "Échec d'enregistrement Windows : disque plein" })).toBe(
      "Échec d'enregistrement Windows : disque plein",
    );
    expect(messageImportPaquetSync({ ajoutes: 2, misAJour: 1, supprimes: 0, conflits: 3, ignores: 0 })).toBe(
      'Synchronisation : 2 ajouté(s), 1 mis à jour, 0 supprimé(s), 3 conflit(s) à arbitrer.',
    );
    expect(messageImportPaquetSync({ ajoutes: 0, misAJour: 0, supprimes: 1, conflits: 0, ignores: 2 })).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer. 2 élément(s) mal formé(s) ignoré(s).',
    );
  });
});
