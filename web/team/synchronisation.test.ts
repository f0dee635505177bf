import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { racineEssai } from '../session/racine-essai.test-outils';
import { baseLocale, CLE_TOMBSTONES, lireTableModule, lireTombstones, type FicheModule } from '../store';
import { resoudreConflit, type ConflitSync } from '../lan';
import { MESSAGE_PAQUET_INVALIDE, type PaquetSync } from './paquet-sync';
import {
  exporterPaquetSync,
  importerPaquetSync,
  importerTextePaquetSync,
  servicesSynchronisationLocaux,
  type ServicesSynchronisation,
} from './synchronisation';

const RESIDENTS = 'residents_seniors_chambres';
const SOINS = 'soins_piluliers_constantes_seniors';
const INSTANT = new Date('2026-03-05T10:00:00.000Z');

function fiche(id: string, version: number, autres: Record<string, unknown> = {}): FicheModule {
  return {
    id,
    op_uuid: `op-${id}-${version}`,
    version_enregistrement: version,
    cree_le: '2026-03-01T08:00:00.000Z',
    modifie_le: `2026-03-0${Math.min(version, 9)}T09:00:00.000Z`,
    est_exemple: false,
    est_formation: false,
    nom_resident: `Résident ${id}`,
    ...autres,
  } as FicheModule;
}

function services(partiel: Partial<ServicesSynchronisation> = {}): ServicesSynchronisation {
  return {
    ...servicesSynchronisationLocaux,
    enregistrerFichierLocal: vi.fn(async (nom: string) => ({ ok: true, message: `Fichier enregistré dans : /docs/${nom}` })),
    maintenant: () => INSTANT,
    ...partiel,
  };
}

function paquet(tables: Record<string, unknown>, tombstones: unknown[] = []): string {
  return JSON.stringify({ version_format: 1, appareil_emetteur: 'QMV-00000000', genere_le: INSTANT.toISOString(), tables, tombstones });
}

/** Everything the import could touch, to show that a refused or partial import changed nothing else. */
async function contenuBase() {
  return {
    residents: await lireTableModule(RESIDENTS),
    soins: await lireTableModule(SOINS),
    comptes: await baseLocale.comptes.toArray(),
    meta: await baseLocale.meta.toArray(),
    journal: (await baseLocale.journal.toArray()).map((l) => `${l.action} ${l.cible} ${l.details}`),
  };
}

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  await baseLocale.comptes.put({ id: 'c1', identifiant: 'patron', role: 'proprietaire', actif: true } as never);
  await baseLocale.table(RESIDENTS).bulkPut([fiche('a', 2), fiche('b', 1)]);
});

describe('paquets refusés ou mal formés', () => {
  const cas: [string, string, string, (avant: Awaited<ReturnType<typeof contenuBase>>) => Awaited<ReturnType<typeof contenuBase>>][] = [
    ['pas du JSON', '{"tables": ', MESSAGE_PAQUET_INVALIDE, (avant) => avant],
    ['pas un objet', '[{"id": "a"}]', MESSAGE_PAQUET_INVALIDE, (avant) => avant],
    ['null', 'null', MESSAGE_PAQUET_INVALIDE, (avant) => avant],
    [
      'une table qui n’est pas de module',
      paquet({ comptes: [{ id: 'c1', identifiant: 'pirate', role: 'proprietaire' }], journal: [{ id: 'j' }], meta: [{ cle: CLE_TOMBSTONES }] }),
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer. 3 élément(s) mal formé(s) ignoré(s).',
      (avant) => avant,
    ],
    [
      'une fiche sans id et une fiche qui n’est pas un objet, à côté d’une bonne',
      paquet({ [RESIDENTS]: [{ nom_resident: 'sans id', version_enregistrement: 1 }, { id: '', version_enregistrement: 1 }, 'fiche', 12, null, fiche('c', 1)] }),
      'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer. 5 élément(s) mal formé(s) ignoré(s).',
      (avant) => ({ ...avant, residents: [...avant.residents, fiche('c', 1)] }),
    ],
    [
      'des marqueurs pour les comptes',
      paquet({}, [{ table: 'comptes', id: 'c1', deleted_at: 'd', deleted_by: 'x' }]),
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
      // No account is deleted; the marker joins the list, as every received marker does.
      (avant) => ({ ...avant, meta: [{ cle: CLE_TOMBSTONES, valeur: [{ table: 'comptes', id: 'c1', deleted_at: 'd', deleted_by: 'x' }] }] }),
    ],
  ];
  test.each(cas)('%s', async (_nom, texte, message, attendu) => {
    const racine = racineEssai();
    const avant = await contenuBase();
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.messageEquipe).toBe(message);
    expect(racine.etat.conflits).toEqual([]);
    expect(await contenuBase()).toEqual(attendu(avant));
  });
});

describe('import d’un paquet', () => {
  test('marqueurs d’abord, puis fusion table par table : résumé, fiches écrites telles quelles, conflits ajoutés', async () => {
    await baseLocale.table(RESIDENTS).bulkPut([fiche('c', 3), fiche('d', 2), fiche('e', 1)]);
    const existant = { table: SOINS, id: 'x' } as ConflitSync;
    const racine = racineEssai({ conflits: [existant], compteCourant: { id: 'c1', identifiant: 'patron', role: 'proprietaire' } });
    const remplacante = fiche('a', 3, { nom_resident: 'Mme Ndoye', op_uuid: 'op-recu' });
    const conflit = fiche('d', 2, { nom_resident: 'Autre nom' });
    await importerTextePaquetSync(
      racine,
      paquet(
        {
          [RESIDENTS]: [fiche('n', 1), remplacante, fiche('c', 2, { nom_resident: 'ancien' }), fiche('b', 1, { op_uuid: 'autre', modifie_le: 'x' }), conflit],
          [SOINS]: [fiche('s', 1)],
        },
        [
          { table: RESIDENTS, id: 'e', deleted_at: '2020-01-01T00:00:00.000Z', deleted_by: 'tel' },
          { table: RESIDENTS, id: 'inconnu', deleted_at: '2026-01-01T00:00:00.000Z', deleted_by: 'tel' },
        ],
      ),
      services(),
    );
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 2 ajouté(s), 1 mis à jour, 1 supprimé(s), 1 conflit(s) à arbitrer.');
    expect(racine.etat.conflits).toEqual([existant, { table: RESIDENTS, id: 'd', local: fiche('d', 2), distant: conflit, source: 'paquet' }]);
    expect(racine.recompterFiches).toHaveBeenCalled();

    const residents = await lireTableModule(RESIDENTS);
    // A marker wins whatever its date; the newer record replaces the local one whole.
    expect(residents.map((f) => f.id)).toEqual(['a', 'b', 'c', 'd', 'n']);
    expect(residents[0]).toEqual(remplacante);
    expect(residents[1]).toEqual(fiche('b', 1));
    expect(residents[2]).toEqual(fiche('c', 3));
    expect(await lireTableModule(SOINS)).toEqual([fiche('s', 1)]);
    expect((await lireTombstones()).map((m) => m.id)).toEqual(['e', 'inconnu']);
    expect((await baseLocale.journal.toArray()).map((l) => [l.utilisateur, l.action, l.cible, l.details])).toEqual([
      ['patron', 'SYNC_TOMBSTONES', 'sync_locale', 'nb=1'],
    ]);
  });

  test('le même paquet deux fois : rien d’ajouté la seconde fois, aucun conflit pour des fiches identiques', async () => {
    const texte = paquet({ [RESIDENTS]: [fiche('a', 2), fiche('n', 1)] });
    const racine = racineEssai();
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
  });

  test('une fiche supprimée ici revient quand le paquet la porte sans son marqueur', async () => {
    await baseLocale.table(RESIDENTS).delete('b');
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: [{ table: RESIDENTS, id: 'b', deleted_at: 'd', deleted_by: 'moi' }] });
    await importerTextePaquetSync(racineEssai(), paquet({ [RESIDENTS]: [fiche('b', 1)] }), services());
    expect((await lireTableModule(RESIDENTS)).map((f) => f.id)).toEqual(['a', 'b']);
  });

  test('sans tables, ou une table donnée en objet : rien de fusionné pour elle, les marqueurs s’appliquent', async () => {
    const marqueurs = [{ table: RESIDENTS, id: 'b', deleted_at: 'd', deleted_by: 'x' }];
    const racine = racineEssai();
    await importerTextePaquetSync(racine, JSON.stringify({ tombstones: marqueurs }), services());
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 1 supprimé(s), 0 conflit(s) à arbitrer.');
    await importerTextePaquetSync(racine, paquet({ [RESIDENTS]: { a: fiche('z', 1) } }, marqueurs), services());
    expect((await lireTableModule(RESIDENTS)).map((f) => f.id)).toEqual(['a']);
  });

  test('une écriture refusée en chemin : message d’échec, ce qui précède reste, ses conflits arrivent au dialogue', async () => {
    const racine = racineEssai();
    const ecrireFiches = vi.fn(async (table: string, fiches: readonly FicheModule[]) => {
      if (table === SOINS) throw new Error('QuotaExceededError');
      await servicesSynchronisationLocaux.ecrireFiches(table, fiches);
    });
    await importerTextePaquetSync(
      racine,
      paquet({ [RESIDENTS]: [fiche('n', 1), fiche('a', 2, { nom_resident: 'X' })], [SOINS]: [fiche('s', 1)] }),
      services({ ecrireFiches }),
    );
    expect(racine.etat.messageEquipe).toBe(MESSAGE_PAQUET_INVALIDE);
    expect((await lireTableModule(RESIDENTS)).map((f) => f.id)).toEqual(['a', 'b', 'n']);
    expect(await lireTableModule(SOINS)).toEqual([]);
    expect(racine.etat.conflits.map((c) => c.id)).toEqual(['a']);
  });

  test('l’entrée de fichier : vidée aussitôt ; sans fichier rien ; un fichier illisible est refusé', async () => {
    const racine = racineEssai();
    const entree = { files: [] as unknown[], value: 'C:\\fakepath\\x.json' };
    await importerPaquetSync(racine, { currentTarget: entree } as unknown as Event, services());
    expect(entree.value).toBe('');
    expect(racine.etat.messageEquipe).toBe('');

    const illisible = { files: [{ text: () => Promise.reject(new Error('NotReadableError')) }], value: 'x' };
    await importerPaquetSync(racine, { currentTarget: illisible } as unknown as Event, services());
    expect(illisible.value).toBe('');
    expect(racine.etat.messageEquipe).toBe(MESSAGE_PAQUET_INVALIDE);

    const lisible = { files: [{ text: async () => paquet({ [RESIDENTS]: [fiche('n', 1)] }) }], value: 'x' };
    await importerPaquetSync(racine, { currentTarget: lisible } as unknown as Event, services());
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
  });
});

describe('export d’un paquet', () => {
  test('fichier, type, contenu base64 du texte indenté, sans formation ; relu tel quel par un autre appareil', async () => {
    await baseLocale.table(RESIDENTS).put(fiche('f', 1, { est_formation: true }));
    await baseLocale.table(SOINS).put(fiche('s', 4, { acte: 'Tension — 12/8' }));
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: [{ table: RESIDENTS, id: 'z', deleted_at: 'd', deleted_by: 'moi' }] });
    const enregistrer = vi.fn(async (nom: string) => ({ ok: true, message: `Fichier enregistré dans : /docs/${nom}` }));
    const racine = racineEssai({ idCourtCetAppareil: 'QMV-0A1B2C3D' });
    await exporterPaquetSync(racine, services({ enregistrerFichierLocal: enregistrer }));

    expect(enregistrer).toHaveBeenCalledTimes(1);
    const [nom, mime, base64, ouvrir] = enregistrer.mock.calls[0] as unknown as [string, string, string, boolean];
    expect([nom, mime, ouvrir]).toEqual([`sync-qmv-${INSTANT.getTime()}.json`, 'application/json', false]);
    expect(racine.etat.messageEquipe).toBe(
      `Paquet de synchronisation exporté (incluant 1 suppression(s)). Fichier enregistré dans : /docs/sync-qmv-${INSTANT.getTime()}.json`,
    );
    // Decoded by node, independently of the page's own base64 code.
    const texte = Buffer.from(base64, 'base64').toString('utf8');
    const relu = JSON.parse(texte) as PaquetSync;
    expect(texte).toBe(JSON.stringify(relu, null, 2));
    expect(relu.appareil_emetteur).toBe('QMV-0A1B2C3D');
    expect(relu.genere_le).toBe(INSTANT.toISOString());
    expect(relu.tables[RESIDENTS]).toEqual([fiche('a', 2), fiche('b', 1)]);
    expect(relu.tables[SOINS]).toEqual([fiche('s', 4, { acte: 'Tension — 12/8' })]);

    // Another device, empty, imports it: the same records, nothing else.
    await Promise.all(baseLocale.tables.map((t) => t.clear()));
    const autre = racineEssai();
    await importerTextePaquetSync(autre, texte, services());
    expect(autre.etat.messageEquipe).toBe('Synchronisation : 3 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
    expect(await lireTableModule(SOINS)).toEqual(relu.tables[SOINS]);
  });

  test('sans marqueur : « 0 suppression(s) » ; une sauvegarde refusée montre son seul message ; une lecture refusée est dite', async () => {
    const racine = racineEssai();
    await exporterPaquetSync(racine, services());
    expect(racine.etat.messageEquipe).toMatch(/^Paquet de synchronisation exporté \(incluant 0 suppression\(s\)\)\. /);
    await exporterPaquetSync(racine, services({ enregistrerFichierLocal: async () => ({ ok: false, message: "Échec d'enregistrement Windows : accès refusé" }) }));
    expect(racine.etat.messageEquipe).toBe("Échec d'enregistrement Windows : accès refusé");
    await exporterPaquetSync(racine, services({ lireTombstones: () => Promise.reject(new Error('base fermée')) }));
    expect(racine.etat.messageEquipe).toBe('Export du paquet de synchronisation impossible : base fermée');
  });
});

describe('un conflit de paquet réglé puis le même paquet importé de nouveau', () => {
  test('la version gardée est plus récente que celle du paquet : rien à décider', async () => {
    const texte = paquet({ [RESIDENTS]: [fiche('a', 2, { nom_resident: 'Autre' })] });
    const racine = racineEssai();
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.conflits).toHaveLength(1);
    await resoudreConflit(racine, racine.etat.conflits[0]!, 'local');
    expect((await lireTableModule(RESIDENTS)).find((f) => f.id === 'a')?.version_enregistrement).toBe(3);
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.conflits).toEqual([]);
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
  });
});
