import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { racineEssai } from '../session/racine-essai.test-outils';
import type { ClientCollaborateur, MutationFileHorsLigne, ResultatMutationCollaborateur } from '../session/client-collaborateur';
import { baseLocale, CLE_TOMBSTONES, lireTableModule, lireTombstones, type FicheModule } from '../store';
import type { ConflitSync } from './conflits';
import { MESSAGE_PAQUET_INVALIDE, type PaquetSync } from './paquet-sync';
import {
  conflitsApresEnvoi,
  exporterPaquetSync,
  importerPaquetSync,
  importerTextePaquetSync,
  resoudreConflit,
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

let uuids = 0;
function services(partiel: Partial<ServicesSynchronisation> = {}): ServicesSynchronisation {
  return {
    ...servicesSynchronisationLocaux,
    enregistrerFichierLocal: vi.fn(async (nom: string) => ({ ok: true, message: `Fichier enregistré dans : /docs/${nom}` })),
    clientWifi: () => null,
    maintenant: () => INSTANT,
    genererUuid: () => `uuid-${++uuids}`,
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

describe('résolution d’un conflit de paquet (ou Wi-Fi sans session)', () => {
  const local = fiche('a', 2);
  const distant = fiche('a', 3, { nom_resident: 'Mme Ndoye' });
  const conflit: ConflitSync = { table: RESIDENTS, id: 'a', local, distant, source: 'paquet' };
  const suivant: ConflitSync = { ...conflit, id: 'b' };

  test.each([
    ['distant', distant, 'CONFLIT_RESOLU_DISTANT', 'Conflit résolu sur a (version distante appliquée).'],
    ['local', local, 'CONFLIT_RESOLU_LOCAL', 'Conflit résolu sur a (version locale conservée).'],
  ] as const)('garder « %s » : version max + 1, nouvel op_uuid, audit, conflit suivant', async (choix, choisie, action, message) => {
    const racine = racineEssai({ conflits: [conflit, suivant], compteCourant: { id: 'c1', identifiant: 'patron', role: 'proprietaire' } });
    await resoudreConflit(racine, conflit, choix, services());
    const stockee = (await lireTableModule(RESIDENTS)).find((f) => f.id === 'a');
    expect(stockee).toEqual({ ...choisie, version_enregistrement: 4, op_uuid: expect.stringMatching(/^uuid-/), modifie_le: INSTANT.toISOString() });
    expect((await baseLocale.journal.toArray()).map((l) => [l.utilisateur, l.action, l.cible, l.details])).toEqual([
      ['patron', action, `${RESIDENTS}:a`, 'version=4'],
    ]);
    expect(racine.etat.conflits).toEqual([suivant]);
    expect(racine.etat.messageEquipe).toBe(message);
    expect(racine.recompterFiches).toHaveBeenCalled();
  });

  test('après résolution, réimporter le même paquet ignore l’autre version (elle est plus ancienne)', async () => {
    const texte = paquet({ [RESIDENTS]: [fiche('a', 2, { nom_resident: 'Autre' })] });
    const racine = racineEssai();
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.conflits).toHaveLength(1);
    await resoudreConflit(racine, racine.etat.conflits[0]!, 'local', services());
    await importerTextePaquetSync(racine, texte, services());
    expect(racine.etat.conflits).toEqual([]);
    expect(racine.etat.messageEquipe).toBe('Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.');
  });

  test('une écriture refusée laisse le conflit en tête et rejette', async () => {
    const racine = racineEssai({ conflits: [conflit] });
    await expect(
      resoudreConflit(racine, conflit, 'local', services({ ecrireFicheResolue: () => Promise.reject(new Error('refus')) })),
    ).rejects.toThrow('refus');
    expect(racine.etat.conflits).toEqual([conflit]);
    expect((await baseLocale.journal.toArray()).length).toBe(0);
  });

  test('un conflit Wi-Fi resté après la fin de la session se règle comme un conflit de paquet', async () => {
    const racine = racineEssai({ conflits: [{ ...conflit, source: 'wifi' }], modeSecondaire: true, jetonWifi: '' });
    await resoudreConflit(racine, { ...conflit, source: 'wifi' }, 'distant', services());
    expect((await lireTableModule(RESIDENTS)).find((f) => f.id === 'a')?.version_enregistrement).toBe(4);
  });
});

describe('résolution d’un conflit Wi-Fi sur un appareil collaborateur', () => {
  const local = fiche('a', 3, { nom_resident: 'Saisie du téléphone' });
  const distant = fiche('a', 3, { nom_resident: 'Saisie du patron' });
  const conflit: ConflitSync = { table: RESIDENTS, id: 'a', local, distant, source: 'wifi' };
  const autreEntree: MutationFileHorsLigne = { op_uuid: 'o2', type: 'upsert', table: RESIDENTS, record: fiche('b', 2), cree_le: 'c' };
  const entreeDeLaFiche: MutationFileHorsLigne = { op_uuid: 'o1', type: 'upsert', table: RESIDENTS, record: local, base_version: 2, cree_le: 'c' };

  function clientFaux(reponse: ResultatMutationCollaborateur) {
    let file: MutationFileHorsLigne[] = [entreeDeLaFiche, autreEntree];
    const client = {
      envoyerMutationWifi: vi.fn(async () => reponse),
      lireFileHorsLigne: () => file.map((e) => ({ ...e })),
      ecrireFileHorsLigne: vi.fn((nouvelle: MutationFileHorsLigne[]) => {
        file = nouvelle;
      }),
      resynchroniserSecondaire: vi.fn(async () => undefined),
      file: () => file,
    };
    return client;
  }

  const racineCollaborateur = () =>
    racineEssai({ conflits: [conflit], modeSecondaire: true, jetonWifi: 'jeton', tablesExternes: { [RESIDENTS]: [fiche('b', 2), distant] } });

  test('« local » joint : renvoi forcé sur la version du patron, file nettoyée, resynchronisation, conflit retiré', async () => {
    const client = clientFaux({ ok: true, record: local });
    const racine = racineCollaborateur();
    await resoudreConflit(racine, conflit, 'local', services({ clientWifi: () => client as unknown as ClientCollaborateur }));
    expect(client.envoyerMutationWifi).toHaveBeenCalledWith(
      'jeton',
      { op_uuid: expect.stringMatching(/^uuid-/), type: 'upsert', table: RESIDENTS, record: local, base_version: 3, cree_le: INSTANT.toISOString() },
      true,
    );
    expect(client.file()).toEqual([autreEntree]);
    expect(racine.etat.fileHorsLigne).toEqual([autreEntree]);
    expect(client.resynchroniserSecondaire).toHaveBeenCalledWith(racine, 'jeton');
    expect(racine.etat.conflits).toEqual([]);
    expect(await lireTableModule(RESIDENTS)).toEqual([fiche('a', 2), fiche('b', 1)]); // nothing written locally
  });

  test('« local » hors ligne : le changement forcé attend dans la file, drapeau compris, et le conflit reste', async () => {
    const client = clientFaux({ ok: false, horsLigne: true, erreur: 'Hors du réseau' });
    const racine = racineCollaborateur();
    const s = services({ clientWifi: () => client as unknown as ClientCollaborateur });
    await resoudreConflit(racine, conflit, 'local', s);
    const attendue = { op_uuid: 'uuid-' + uuids, type: 'upsert', table: RESIDENTS, record: local, base_version: 3, cree_le: INSTANT.toISOString(), force: true };
    expect(client.file()).toEqual([autreEntree, attendue]);
    expect(racine.etat.fileHorsLigne).toEqual([autreEntree, attendue]);
    expect(racine.etat.conflits).toEqual([conflit]);
    expect(racine.etat.connecteWifi).toBe(false);
    expect(racine.etat.tablesExternes[RESIDENTS]).toEqual([fiche('b', 2), local]);
    expect(client.resynchroniserSecondaire).not.toHaveBeenCalled();

    // Chosen again while still offline: still one forced entry for this record.
    await resoudreConflit(racine, conflit, 'local', s);
    expect(client.file().filter((e) => e.force)).toHaveLength(1);
    expect(client.file()).toHaveLength(2);

    // The replay sends it later; once the owner's device accepts it, the conflict leaves the list.
    const forcee = client.file()[1]!;
    expect(conflitsApresEnvoi(racine.etat.conflits, forcee, { ok: false, erreur: 'refus' })).toEqual([conflit]);
    expect(conflitsApresEnvoi(racine.etat.conflits, { ...forcee, force: undefined }, { ok: true })).toEqual([conflit]);
    const autreSource: ConflitSync = { ...conflit, source: 'paquet' };
    expect(conflitsApresEnvoi([conflit, autreSource], forcee, { ok: true })).toEqual([autreSource]);
  });

  test('« distant » : rien n’est envoyé, la file perd les versions de la fiche, resynchronisation', async () => {
    const client = clientFaux({ ok: true });
    const racine = racineCollaborateur();
    await resoudreConflit(racine, conflit, 'distant', services({ clientWifi: () => client as unknown as ClientCollaborateur }));
    expect(client.envoyerMutationWifi).not.toHaveBeenCalled();
    expect(client.file()).toEqual([autreEntree]);
    expect(client.resynchroniserSecondaire).toHaveBeenCalled();
    expect(racine.etat.conflits).toEqual([]);
  });
});
