import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import type { EtatServeurWifi, ResultatDecisionWifi, ResultatTirageWifi } from '../bridge';
import { racineEssai } from '../session/racine-essai.test-outils';
import { etatWifiCourantInitial } from '../shell';
import { modulesMetier } from '../catalogue';
import { baseLocale, ecouterFichesModifiees, enregistrerFiche, evenementFichesModifiees, lireTombstones, signalerFichesModifiees, supprimerFiches } from '../store';
import { cleMutationsTireesAppliquees, ecrireMutationsTireesAppliquees, lireMutationsTireesAppliquees, mutationsTireesGardees } from './mutations-tirees';
import { oublierPublication, publicationFaite, publicationNecessaire } from './publication';
import { construireSnapshotWifi } from './snapshot';
import { oublierTextesFiches } from '../store/textes-fiches';
import { basculerAccesCollaborateur, nouvelleInvitation } from '../team/actions';
import type { Compte } from '../team/comptes';
import { servicesEquipeNatifs, type ServicesEquipe } from '../team/services';
import {
  cleAvancementLotWifi,
  cleLotWifi,
  comptesApresTirage,
  deciderDemande,
  enFileDePublication,
  invitationsApresTirage,
  lireLotEnAttente,
  porterComptesAuServeur,
  porterInvitationsAuServeur,
  tirerEtAppliquerMutations,
  type ServicesBoucleProprietaire,
} from './boucle-proprietaire';

const RESIDENTS = 'residents_seniors_chambres';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  oublierPublication();
});

function tirage(partiel: Partial<ResultatTirageWifi> = {}): ResultatTirageWifi {
  return { mutations: [], comptes_maj: null as never, invitations_maj: null as never, sessions: [], demandes: [], revision: 1, ...partiel };
}

function services(tirages: (ResultatTirageWifi | Error)[]) {
  const pousses: Record<string, unknown>[] = [];
  const textes: string[] = [];
  const s: ServicesBoucleProprietaire & { pousses: typeof pousses; textes: string[] } = {
    pousses,
    textes,
    supportNatif: () => true,
    tirer: vi.fn(async () => {
      const suivant = tirages.shift() ?? tirage();
      if (suivant instanceof Error) throw suivant;
      return suivant;
    }),
    pousser: vi.fn(async (texte: string) => {
      textes.push(texte);
      pousses.push(JSON.parse(texte) as Record<string, unknown>);
      return { ok: true, revision: 1 };
    }),
    decider: vi.fn(async (): Promise<EtatServeurWifi> => ({ ...etatWifiCourantInitial(), actif: true, demandes: [] })),
  };
  return s;
}

function racineActive() {
  return racineEssai({ etatWifiCourant: { ...etatWifiCourantInitial(), actif: true } });
}

const upsert = (op: string, id: string, nom: string, utilisateur?: string) => ({
  op_uuid: op,
  type: 'upsert',
  table: RESIDENTS,
  record: { id, op_uuid: op, nom_resident: nom, version_enregistrement: 1, est_formation: false },
  ...(utilisateur ? { utilisateur } : {}),
});

const journal = () => baseLocale.journal.orderBy('horodatage').toArray();

/** `ms` of the test's fake clock by 50 ms steps, each one letting the database work. */
async function avancer(ms: number): Promise<void> {
  for (let t = 0; t < ms; t += 50) {
    await vi.advanceTimersByTimeAsync(50);
    for (let i = 0; i < 20; i++) await new Promise((ok) => setImmediate(ok));
  }
}

/** The residents' table refuses its second write (a full disk); `mockRestore` ends it. */
function deuxiemeEcritureEnEchec() {
  const table = baseLocale.tableModule(RESIDENTS);
  const original = table.put.bind(table);
  let ecritures = 0;
  return vi.spyOn(table, 'put').mockImplementation(((fiche: never) => {
    ecritures += 1;
    if (ecritures === 2) return Promise.reject(new Error('disque plein'));
    return original(fiche);
  }) as never);
}

describe('un cycle du poste patron', () => {
  test('sans mutation : un snapshot est poussé quand même, et l’état du serveur suit le tirage', async () => {
    const racine = racineActive();
    const s = services([tirage({ sessions: [{ token: 't' }], demandes: [{ id: 'dem-1' }], revision: 7 })]);
    await tirerEtAppliquerMutations(racine, s);
    expect(s.pousses).toHaveLength(1);
    expect(Object.keys(s.pousses[0])).toEqual([
      'app_nom',
      'app_version',
      'identifiant_paquet',
      'structure',
      'comptes',
      'invitations',
      'tables',
      'tombstones',
      'mutations_tirees_appliquees',
    ]);
    expect(racine.etat.etatWifiCourant).toMatchObject({ actif: true, sessions: [{ token: 't' }], demandes: [{ id: 'dem-1' }], revision: 7 });
    expect(racine.recompterFiches).not.toHaveBeenCalled();
    expect(racine.refs.tirageEnCours).toBe(false);
  });

  test('le fichier d’état du serveur impossible à écrire : dit tant que les tirages le disent, retiré dès qu’ils ne le disent plus', async () => {
    const racine = racineActive();
    const erreur = "Le fichier d'état du partage Wi-Fi « /x/wifi_state.json » ne peut pas être écrit (Not a directory) : …";
    const s = services([tirage({ revision: 2, erreur_fichier_etat: erreur }), tirage({ revision: 3 })]);
    await tirerEtAppliquerMutations(racine, s);
    expect(racine.etat.etatWifiCourant).toMatchObject({ actif: true, revision: 2, erreur_fichier_etat: erreur });
    await tirerEtAppliquerMutations(racine, s);
    expect(racine.etat.etatWifiCourant.revision).toBe(3);
    expect(racine.etat.etatWifiCourant).not.toHaveProperty('erreur_fichier_etat');
  });

  test('rien de tiré ni de changé depuis la dernière publication : le même snapshot ne repart pas', async () => {
    const racine = racineActive();
    const s = services([]);
    await tirerEtAppliquerMutations(racine, s);
    await tirerEtAppliquerMutations(racine, s);
    expect(s.pousses).toHaveLength(1);
    // A change of the owner's data goes out with the next cycle, whoever wrote it.
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Nouvelle' }, 'dir');
    await tirerEtAppliquerMutations(racine, s);
    expect(s.pousses).toHaveLength(2);
    await baseLocale.comptes.put({ id: 'c-1', identifiant: 'awa', role: 'operateur' } as never);
    await tirerEtAppliquerMutations(racine, s);
    expect(s.pousses).toHaveLength(3);
    // A pull that brings accounts or invitations always ends with a push.
    s.tirer = vi.fn(async () => tirage({ invitations_maj: [] }));
    await tirerEtAppliquerMutations(racine, s);
    expect(s.pousses).toHaveLength(4);
  });

  test('au plus une minute sans publication', () => {
    const etat = { generation: 3, empreinte: 'x' };
    expect(publicationNecessaire(etat, false, 0)).toBe(true);
    publicationFaite(etat, 1_000);
    expect(publicationNecessaire(etat, false, 60_999)).toBe(false);
    expect(publicationNecessaire(etat, false, 61_000)).toBe(true);
    expect(publicationNecessaire(etat, true, 2_000)).toBe(true);
    expect(publicationNecessaire({ ...etat, generation: 4 }, false, 2_000)).toBe(true);
    expect(publicationNecessaire({ ...etat, empreinte: 'y' }, false, 2_000)).toBe(true);
  });

  test('partage arrêté, hôte absent ou cycle en cours : rien', async () => {
    const s = services([]);
    await tirerEtAppliquerMutations(racineEssai(), s);
    const sansHote = { ...s, supportNatif: () => false };
    await tirerEtAppliquerMutations(racineActive(), sansHote);
    const occupee = racineActive();
    occupee.refs.tirageEnCours = true;
    await tirerEtAppliquerMutations(occupee, s);
    expect(s.tirer).not.toHaveBeenCalled();
  });

  test('mutations appliquées dans l’ordre, utilisateur "collab_wifi" par défaut, rejouées sans effet', async () => {
    const racine = racineActive();
    const existante = await enregistrerFiche(RESIDENTS, { id: 'r-2', nom_resident: 'Avant' }, 'dir');
    const s = services([
      tirage({
        mutations: [
          upsert('op-1', 'r-1', 'Mme Ngoma', 'awa'),
          upsert('op-2', 'r-2', 'Après'),
          { op_uuid: 'op-3', type: 'delete', table: RESIDENTS, id: 'r-2', utilisateur: 'awa' },
          { op_uuid: 'op-4', type: 'bizarre', table: RESIDENTS },
        ],
      }),
      tirage({ mutations: [upsert('op-1', 'r-1', 'Mme Ngoma', 'awa')] }),
    ]);
    await tirerEtAppliquerMutations(racine, s);
    const table = baseLocale.tableModule(RESIDENTS);
    expect(await table.get('r-1')).toMatchObject({ nom_resident: 'Mme Ngoma', op_uuid: 'op-1', version_enregistrement: 1 });
    expect(await table.get(existante.id)).toBeUndefined();
    expect((await lireTombstones()).map((t) => t.id)).toEqual(['r-2']);
    expect((await journal()).map((l) => `${l.utilisateur} ${l.action}`)).toEqual([
      'dir CREATION',
      'awa CREATION',
      'collab_wifi MODIFICATION',
      'awa SUPPRESSION_GROUPEE',
    ]);
    expect(racine.recompterFiches).toHaveBeenCalledTimes(1);
    expect(await baseLocale.meta.get(cleLotWifi)).toBeUndefined();

    // The same operation pulled again changes nothing and is not audited, yet counts as applied.
    await tirerEtAppliquerMutations(racine, s);
    expect(await journal()).toHaveLength(4);
    expect(racine.recompterFiches).toHaveBeenCalledTimes(2);
    expect(s.pousses[1].tables).toMatchObject({ [RESIDENTS]: [{ id: 'r-1' }] });
  });

  test('les listes ouvertes sont prévenues des tables écrites par le cycle, et seulement d’elles', async () => {
    const fenetre = new EventTarget();
    vi.stubGlobal('window', fenetre);
    const signales: string[][] = [];
    const residentsRelus = vi.fn();
    const arreter = ecouterFichesModifiees(RESIDENTS, residentsRelus);
    fenetre.addEventListener(evenementFichesModifiees, (e) => signales.push((e as CustomEvent<{ tables: string[] }>).detail.tables));
    try {
      const racine = racineActive();
      const s = services([
        tirage({
          mutations: [
            upsert('op-1', 'r-1', 'Mme Ngoma'),
            { op_uuid: 'op-2', type: 'delete', table: 'pensions_facturation_ombreval', id: 'p-1' },
            upsert('op-3', 'r-3', 'M. Itoua'),
            { op_uuid: 'op-x', type: 'upsert', table: 'comptes', record: { id: 'c-1' } },
          ],
        }),
        tirage(),
        tirage({ mutations: [{ op_uuid: 'op-y', type: 'upsert', table: 'comptes', record: { id: 'c-2' } }] }),
      ]);
      await tirerEtAppliquerMutations(racine, s);
      expect(signales).toEqual([[RESIDENTS, 'pensions_facturation_ombreval']]);
      expect(residentsRelus).toHaveBeenCalledTimes(1);
      await tirerEtAppliquerMutations(racine, s);
      await tirerEtAppliquerMutations(racine, s);
      expect(signales).toHaveLength(1);
      arreter();
      signalerFichesModifiees([RESIDENTS]);
      expect(residentsRelus).toHaveBeenCalledTimes(1);
    } finally {
      arreter();
      vi.unstubAllGlobals();
    }
  });

  test('un changement rendu de nouveau et déjà appliqué n’est pas une modification : aucune liste ouverte ne se relit', async () => {
    const fenetre = new EventTarget();
    vi.stubGlobal('window', fenetre);
    const signales: string[][] = [];
    fenetre.addEventListener(evenementFichesModifiees, (e) => signales.push((e as CustomEvent<{ tables: string[] }>).detail.tables));
    try {
      const racine = racineActive();
      const serveur = serveurLan();
      // The host refuses the snapshots: the server keeps handing the changes out at every pull.
      const s = servicesSur(serveur, ['échouée', 'échouée', 'échouée']);
      // r-2 already holds the operation that comes for it (brought by a sync package, say).
      await enregistrerFiche(RESIDENTS, { id: 'r-2', op_uuid: 'op-2', nom_resident: 'Deux' }, 'dir');
      serveur.recevoir(upsert('op-1', 'r-1', 'Mme Ngoma'));
      serveur.recevoir(upsert('op-2', 'r-2', 'Deux'));
      for (let i = 0; i < 3; i++) await tirerEtAppliquerMutations(racine, s);
      expect(s.tirer).toHaveBeenCalledTimes(3);
      expect(serveur.file).toHaveLength(2);
      expect(signales).toEqual([[RESIDENTS]]);
      // Still counted as applied for the dashboard's counts.
      expect(racine.recompterFiches).toHaveBeenCalledTimes(3);
    } finally {
      vi.unstubAllGlobals();
    }
  });

  test('une table hors des cinq modules est refusée et journalisée', async () => {
    const racine = racineActive();
    const s = services([
      tirage({
        mutations: [
          { op_uuid: 'op-x', type: 'upsert', table: 'comptes', record: { id: 'c-1', role: 'proprietaire' }, utilisateur: 'awa' },
          { op_uuid: 'op-y', type: 'delete', table: 'journal', id: 'j-1' },
        ],
      }),
    ]);
    await tirerEtAppliquerMutations(racine, s);
    expect(await baseLocale.comptes.count()).toBe(0);
    expect((await journal()).map((l) => [l.utilisateur, l.action, l.cible, l.details])).toEqual([
      ['awa', 'MUTATION_WIFI_IGNOREE', 'comptes:c-1', 'op=op-x'],
      ['collab_wifi', 'MUTATION_WIFI_IGNOREE', 'journal:j-1', 'op=op-y'],
    ]);
    expect(racine.recompterFiches).not.toHaveBeenCalled();
  });

  test('un lot tiré n’est jamais perdu : une panne à mi-chemin, puis la suite au cycle suivant', async () => {
    const racine = racineActive();
    const s = services([tirage({ mutations: [upsert('op-1', 'r-1', 'Un'), upsert('op-2', 'r-2', 'Deux'), upsert('op-3', 'r-3', 'Trois')] })]);
    // The second write fails once (a full disk, a closed tab…).
    const espion = deuxiemeEcritureEnEchec();
    await tirerEtAppliquerMutations(racine, s);
    espion.mockRestore();
    expect((await baseLocale.tableModule(RESIDENTS).toArray()).map((f) => f.id)).toEqual(['r-1']);
    const enAttente = (await lireLotEnAttente()) as { mutations: { op_uuid: string }[] };
    expect(enAttente.mutations.map((m) => m.op_uuid)).toEqual(['op-2', 'op-3']);
    expect(s.pousses).toHaveLength(0);

    // The server has nothing new: the stored batch is applied, each entry once.
    await tirerEtAppliquerMutations(racine, s);
    expect((await baseLocale.tableModule(RESIDENTS).toArray()).map((f) => f.id).sort()).toEqual(['r-1', 'r-2', 'r-3']);
    expect((await journal()).filter((l) => l.action === 'CREATION')).toHaveLength(3);
    expect(await baseLocale.meta.get(cleLotWifi)).toBeUndefined();
    expect(s.pousses).toHaveLength(1);
  });

  test('comptes et invitations tirés : seulement les accès du serveur, jamais les choix du patron', async () => {
    const racine = racineActive();
    await baseLocale.comptes.bulkPut([
      { id: 'c-1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: 'a', pin_hash_hex: 'p', premier_acces: true },
      { id: 'c-2', identifiant: 'ibra', role: 'lecteur', actif: false, sel_hex: 'b', pin_hash_hex: 'q', reconnect_secret: '' },
    ] as never[]);
    await baseLocale.meta.put({
      cle: 'invitations_equipe',
      valeur: [
        { code: '111111', collaborateur_id: 'c-1', statut: 'active' },
        { code: '222222', collaborateur_id: 'c-2', statut: 'active' },
      ],
    });
    const s = services([
      tirage({
        comptes_maj: [
          { id: 'c-1', identifiant: 'awa', role: 'operateur', actif: true, sel_hex: 'n', pin_hash_hex: 'np', mot_de_passe_hash_hex: 'nm', premier_acces: false, reconnect_secret: 'r1' },
          { id: 'c-2', identifiant: 'ibra', role: 'lecteur', actif: true, sel_hex: 'b', pin_hash_hex: 'q', reconnect_secret: 'r2' },
          { id: 'c-9', identifiant: 'inconnu', role: 'proprietaire', actif: true },
        ],
        invitations_maj: [{ code: '111111', collaborateur_id: 'c-1', statut: 'consommee', lien_local: 'autre' }],
      }),
      tirage({ comptes_maj: [], invitations_maj: [] }),
    ]);
    await tirerEtAppliquerMutations(racine, s);
    const comptes = await baseLocale.comptes.toArray();
    expect(comptes).toEqual([
      { id: 'c-1', identifiant: 'awa', role: 'gestionnaire', actif: true, sel_hex: 'n', pin_hash_hex: 'np', mot_de_passe_hash_hex: 'nm', premier_acces: false, reconnect_secret: 'r1' },
      { id: 'c-2', identifiant: 'ibra', role: 'lecteur', actif: false, sel_hex: 'b', pin_hash_hex: 'q', reconnect_secret: '' },
    ]);
    expect(racine.etat.listeComptes).toHaveLength(2);
    const attendues = [
      { code: '111111', collaborateur_id: 'c-1', statut: 'consommee' },
      { code: '222222', collaborateur_id: 'c-2', statut: 'active' },
    ];
    expect((await baseLocale.meta.get('invitations_equipe'))?.valeur).toEqual(attendues);
    expect(racine.etat.invitations).toEqual(attendues);

    // Empty lists change nothing.
    await tirerEtAppliquerMutations(racine, s);
    expect((await baseLocale.meta.get('invitations_equipe'))?.valeur).toEqual(attendues);
    expect(await baseLocale.comptes.toArray()).toEqual(comptes);
  });

  test.each([
    ['un compte actif sans secret prend celui que le serveur a tiré', { actif: true }, 'tire'],
    ['un secret renouvelé ici reste (appareil retiré)', { actif: true, reconnect_secret: 'neuf' }, 'neuf'],
    ['un compte réactivé garde son nouveau secret face au vide du serveur', { actif: true, reconnect_secret: 'neuf' }, 'neuf', ''],
    ['un compte retiré ne reprend pas de secret', { actif: false, reconnect_secret: '' }, ''],
  ])('le secret de reconnexion d’un tirage : %s', (_cas, local, attendu, duServeur = 'tire') => {
    const [compte] = comptesApresTirage([{ id: 'a', ...local }], [{ id: 'a', reconnect_secret: duServeur, sel_hex: 's2' }]);
    expect(compte.reconnect_secret ?? '').toBe(attendu);
    expect(compte.sel_hex).toBe('s2');
  });

  test('fonctions de fusion', () => {
    expect(comptesApresTirage([{ id: 'a', role: 'lecteur', actif: true }], [{ id: 'a', role: 'proprietaire', sel_hex: 's' }, 'x'])).toEqual([
      { id: 'a', role: 'lecteur', actif: true, sel_hex: 's' },
    ]);
    expect(invitationsApresTirage([{ code: '1', statut: 'active' }, 'brut'], [{ code: '1', statut: 'expiree' }, { code: '1' }])).toEqual([
      { code: '1', statut: 'expiree' },
      'brut',
    ]);
  });

  test('le snapshot : tables du catalogue sans formation, invitations avec leur échéance en ms', async () => {
    const racine = racineActive();
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Réel' }, 'dir');
    await enregistrerFiche(RESIDENTS, { id: 'r-f', nom_resident: 'Formation' }, 'dir', true);
    racine.modifier({ invitations: [{ code: '1', expire_le: '2026-01-01T00:15:00.000Z' }] as never });
    const s = services([]);
    await tirerEtAppliquerMutations(racine, s);
    const snapshot = s.pousses[0] as { tables: Record<string, { id: string }[]>; invitations: unknown[]; structure: { nomOrganisme?: string } };
    expect(Object.keys(snapshot.tables)).toHaveLength(5);
    expect(snapshot.tables[RESIDENTS].map((f) => f.id)).toEqual(['r-1']);
    expect(snapshot.invitations).toEqual([{ code: '1', expire_le: '2026-01-01T00:15:00.000Z', expire_le_ms: Date.UTC(2026, 0, 1, 0, 15) }]);
  });

  test.each([
    ['aucun texte de fiche gardé (premier snapshot après un démarrage)', true],
    ['les textes des fiches gardés', false],
  ])('un changement appliqué entre deux lectures du snapshot y est nommé et présent, ou ni l’un ni l’autre : %s', async (_cas, oublier) => {
    const racine = racineActive();
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Avant' }, 'dir');
    if (oublier) oublierTextesFiches();
    else await construireSnapshotWifi(racine.lire());
    const residents = baseLocale.tableModule(RESIDENTS);
    const lire = baseLocale.meta.get.bind(baseLocale.meta);
    let glissee: Promise<unknown> | null = null;
    const espion = vi.spyOn(baseLocale.meta, 'get').mockImplementation(((cle: string) => {
      const lecture = lire(cle);
      if (cle !== cleMutationsTireesAppliquees || glissee) return lecture;
      return lecture.then((ligne) => {
        // Right after the snapshot has read the applied ids, the page applies a pulled change.
        glissee = Dexie.ignoreTransaction(() =>
          baseLocale.transaction('rw', [residents, baseLocale.journal, baseLocale.meta], async () => {
            await enregistrerFiche(RESIDENTS, { id: 'r-1', op_uuid: 'op-g', nom_resident: 'Glissée' }, 'awa');
            await ecrireMutationsTireesAppliquees([...(await lireMutationsTireesAppliquees()), 'op-g']);
          }),
        );
        return ligne;
      });
    }) as never);
    let snapshot: { tables: Record<string, Ligne[]>; mutations_tirees_appliquees: string[] };
    try {
      snapshot = JSON.parse(await construireSnapshotWifi(racine.lire()));
    } finally {
      espion.mockRestore();
    }
    await glissee;
    const etat = (s: typeof snapshot) => ({
      nommee: s.mutations_tirees_appliquees.includes('op-g'),
      presente: s.tables[RESIDENTS].some((l) => l.nom_resident === 'Glissée'),
    });
    expect([{ nommee: true, presente: true }, { nommee: false, presente: false }]).toContainEqual(etat(snapshot));
    // The next snapshot has it, named.
    expect(etat(JSON.parse(await construireSnapshotWifi(racine.lire())))).toEqual({ nommee: true, presente: true });
  });

  test('le texte du snapshot est celui de JSON.stringify sur les tables relues entières, écriture après écriture', async () => {
    const racine = racineActive();
    await baseLocale.comptes.put({ id: 'c-1', identifiant: 'awa', role: 'operateur' } as never);
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Résidence « Les Acacias »' } });
    const s = services([]);
    /** The snapshot as the whole tables, read again, give it. */
    const attendu = async () => {
      const tables: Record<string, unknown[]> = {};
      for (const module of modulesMetier) {
        tables[module.table] = (await baseLocale.tableModule(module.table).toArray()).filter((f) => f.est_formation !== true);
      }
      return JSON.stringify({
        ...s.pousses.at(-1),
        tables,
        tombstones: await lireTombstones(),
        mutations_tirees_appliquees: await lireMutationsTireesAppliquees(),
      });
    };
    const ecritures = [
      () => enregistrerFiche(RESIDENTS, { id: 'r-2', nom_resident: 'Deux \u2028 "guillemets"' }, 'dir'),
      () => enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Un', age_resident: 81 }, 'dir'),
      () => enregistrerFiche(modulesMetier[2].table, { id: 'p-1', nom_soignant: 'Kofi' }, 'dir'),
      () => supprimerFiches(RESIDENTS, ['r-2'], 'dir'),
      () => enregistrerFiche(RESIDENTS, { id: 'r-f', nom_resident: 'Formation' }, 'dir', true),
    ];
    for (const ecrire of ecritures) {
      await ecrire();
      await tirerEtAppliquerMutations(racine, s);
      expect(s.textes.at(-1)).toBe(await attendu());
    }
    expect(s.pousses).toHaveLength(ecritures.length);
  });
});

describe('la publication, à part du tirage', () => {
  test('les invitations écartées et les tirages qui échouent, sans minuterie de la boucle : le portage tire lui-même à son rythme, dit l’échec, et finit quand un tirage passe', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    try {
      const racine = racineActive();
      const s = services([new Error('Hôte occupé.'), new Error('Hôte occupé.'), tirage()]);
      // The server keeps the invitations aside until a pull goes through.
      let tirageReussi = false;
      const pousser = vi.fn(async () => ({ ok: true, revision: 1, invitations_prises: tirageReussi }));
      const instants: number[] = [];
      const tirer = async () => {
        instants.push(Date.now());
        const resultat = await s.tirer();
        tirageReussi = true;
        return resultat;
      };
      const signaux: string[] = [];
      const signaler = (attente: string, echec?: string) => signaux.push(echec === undefined ? attente : `${attente} : ${echec}`);
      const portage = porterInvitationsAuServeur(racine, { signaler }, { ...s, tirer, pousser });
      let issue: string | null = null;
      void portage.then((fin) => (issue = fin));
      for (let t = 0; t < 20_000 && issue === null; t += 50) {
        await vi.advanceTimersByTimeAsync(50);
        for (let i = 0; i < 20; i++) await new Promise((ok) => setImmediate(ok));
      }
      expect(issue).toBe('pris');
      // The failure is said from the first failed pull until one goes through; then the last push.
      expect(signaux).toEqual(['serveur', 'tirage', 'tirage : Hôte occupé', 'tirage : Hôte occupé', 'serveur']);
      // The first pull at once; after a failed one, the next comes at the loop's pace, not sooner.
      expect(instants).toHaveLength(3);
      expect(instants[2]! - instants[1]!).toBeGreaterThanOrEqual(2000);
      // One push after each pull, and the first one.
      expect(pousser).toHaveBeenCalledTimes(4);
    } finally {
      vi.useRealTimers();
    }
  });

  test.each([
    ['sans suivi, un tirage échoué du portage lui-même d’abord', false],
    ['suivi, l’attente de l’écran finie : aucun tirage à lui', true],
  ])('les invitations écartées, puis un tirage de la boucle qui ne finit jamais : le portage abandonné finit quand même (%s)', async (_cas, suivi) => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    try {
      const racine = racineActive();
      const s = services([new Error('Hôte occupé.')]);
      const tirer = vi.fn(s.tirer);
      const pousser = vi.fn(async () => ({ ok: true, revision: 1, invitations_prises: false }));
      let abandonne = false;
      const options = { abandonne: () => abandonne, ...(suivi ? { suivi: () => !abandonne } : {}) };
      const portage = porterInvitationsAuServeur(racine, options, { ...s, tirer, pousser });
      let issue: string | null = null;
      void portage.then((fin) => (issue = fin));
      await avancer(500);
      expect(tirer).toHaveBeenCalledTimes(suivi ? 0 : 1);
      // The loop's timer now pulls, and that pull never answers.
      tirer.mockImplementation(() => new Promise<never>(() => undefined));
      void tirerEtAppliquerMutations(racine, { ...s, tirer, pousser });
      await avancer(10_000);
      expect(issue).toBeNull();
      abandonne = true;
      await avancer(5_000);
      expect(issue).toBe('abandonne');
    } finally {
      vi.useRealTimers();
    }
  });

  test('le portage seulement suivi (l’attente de l’écran finie) : aucun tirage à lui ni publication après un tirage échoué de la boucle ; après un tirage passé, il publie, et finit quand le serveur prend', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
    try {
      const racine = racineActive();
      const s = services([]);
      let tirageReussi = false;
      const tirer = vi.fn(async (): Promise<ResultatTirageWifi> => {
        throw new Error('Hôte occupé.');
      });
      const pousser = vi.fn(async () => ({ ok: true, revision: 1, invitations_prises: tirageReussi }));
      const boucle = { ...s, tirer, pousser };
      const portage = porterInvitationsAuServeur(racine, { suivi: () => true }, boucle);
      let issue: string | null = null;
      void portage.then((fin) => (issue = fin));
      // No loop's timer: the followed carry pulls nothing of its own.
      await avancer(10_000);
      expect(tirer).not.toHaveBeenCalled();
      expect(pousser).toHaveBeenCalledTimes(1);
      // The loop pulls and fails: nothing to push, the server still sets the invitations aside.
      await tirerEtAppliquerMutations(racine, boucle);
      await avancer(3_000);
      expect(tirer).toHaveBeenCalledTimes(1);
      expect(pousser).toHaveBeenCalledTimes(1);
      expect(issue).toBeNull();
      // The loop's next pull goes through: the carry pushes once more, and the server takes it.
      tirer.mockImplementation(async () => {
        tirageReussi = true;
        return tirage();
      });
      await tirerEtAppliquerMutations(racine, boucle);
      await avancer(1_000);
      expect(issue).toBe('pris');
      expect(tirer).toHaveBeenCalledTimes(2);
      expect(pousser.mock.calls.length).toBeGreaterThanOrEqual(2);
      await expect(pousser.mock.results.at(-1)?.value).resolves.toMatchObject({ invitations_prises: true });
    } finally {
      vi.useRealTimers();
    }
  });

  test('un tirage pendant une publication tire et applique ; une publication à la fois, la plus récente en dernier', async () => {
    const racine = racineActive();
    const s = services([
      tirage({ mutations: [upsert('op-a', 'a', 'A')] }),
      tirage({ mutations: [upsert('op-b', 'b', 'B')] }),
      tirage({ mutations: [upsert('op-c', 'c', 'C')] }),
    ]);
    let liberer: () => void = () => undefined;
    let enVol = 0;
    let maxEnVol = 0;
    const pousser = s.pousser;
    s.pousser = vi.fn(async (texte: string) => {
      enVol += 1;
      maxEnVol = Math.max(maxEnVol, enVol);
      // The first push hangs until released, like a slow host.
      if (s.textes.length === 0) await new Promise<void>((ok) => (liberer = ok));
      await pousser(texte);
      enVol -= 1;
      return { ok: true };
    });
    const premier = tirerEtAppliquerMutations(racine, s);
    await vi.waitFor(() => expect(enVol).toBe(1));
    expect(racine.refs.tirageEnCours).toBe(false);
    // Two ticks while the first snapshot is still on its way: each pulls and applies.
    const suivants: Promise<void>[] = [];
    try {
      for (const id of ['b', 'c']) {
        suivants.push(tirerEtAppliquerMutations(racine, s));
        await vi.waitFor(async () => expect(await baseLocale.tableModule(RESIDENTS).get(id)).toBeDefined());
        await vi.waitFor(() => expect(racine.refs.tirageEnCours).toBe(false));
      }
      expect(s.tirer).toHaveBeenCalledTimes(3);
      expect(s.pousses).toHaveLength(0);
    } finally {
      liberer();
      await Promise.all([premier, ...suivants]);
    }
    // One more publication, not two, and it carries the newest state.
    expect(maxEnVol).toBe(1);
    expect(s.pousses).toHaveLength(2);
    const ids = (n: number) => (s.pousses[n].tables as Record<string, { id: string }[]>)[RESIDENTS].map((f) => f.id);
    expect(ids(0)).toEqual(['a']);
    expect(ids(1)).toEqual(['a', 'b', 'c']);
  });

  test('un cycle dont le tirage échoue attend la publication en cours avant de rendre la main', async () => {
    const racine = racineActive();
    const s = services([tirage(), new Error('hôte occupé')]);
    let liberer: () => void = () => undefined;
    const pousser = s.pousser;
    s.pousser = vi.fn(async (texte: string) => {
      await new Promise<void>((ok) => (liberer = ok));
      return pousser(texte);
    });
    const premier = tirerEtAppliquerMutations(racine, s);
    await vi.waitFor(() => expect(s.pousser).toHaveBeenCalledTimes(1));
    let fini = false;
    const second = tirerEtAppliquerMutations(racine, s).then(() => (fini = true));
    try {
      await vi.waitFor(() => expect(s.tirer).toHaveBeenCalledTimes(2));
      await new Promise((ok) => setTimeout(ok, 20));
      expect(fini).toBe(false);
    } finally {
      liberer();
      await Promise.all([premier, second]);
    }
    expect(s.pousses).toHaveLength(1);
  });
});

type Ligne = Record<string, unknown> & { id: string };
type Mutation = ReturnType<typeof upsert> | { op_uuid: string; type: 'delete'; table: string; id: string };

/**
 * The owner's LAN server as the host runs it: a collaborator's change waits in its queue, laid
 * over every snapshot taken in, until a snapshot names it applied; a pull hands out the whole
 * queue. The queue as it stood at the last accepted change is its state file (taking in a
 * snapshot does not write it): a restart reads it back and drops its head up to the last
 * operation the start snapshot names. `servies` is what a phone reads.
 */
function serveurLan() {
  const serveur = {
    file: [] as Mutation[],
    fichier: [] as Mutation[],
    tables: {} as Record<string, Ligne[]>,
    tirages: 0,
    recevoir(m: Mutation) {
      serveur.file.push(m);
      serveur.fichier = [...serveur.file];
    },
    prendreSnapshot(texte: string) {
      const snapshot = JSON.parse(texte) as { tables: Record<string, Ligne[]>; mutations_tirees_appliquees?: string[] };
      const confirmees = new Set(snapshot.mutations_tirees_appliquees ?? []);
      let tete = 0;
      serveur.file.forEach((m, i) => {
        if (confirmees.has(m.op_uuid)) tete = i + 1;
      });
      serveur.file = serveur.file.slice(tete);
      const tables = structuredClone(snapshot.tables);
      for (const m of serveur.file) {
        const lignes = (tables[m.table] ??= []);
        if (!('record' in m)) {
          tables[m.table] = lignes.filter((l) => l.id !== m.id);
          continue;
        }
        const i = lignes.findIndex((l) => l.id === m.record.id);
        if (i >= 0) lignes[i] = m.record as Ligne;
        else lignes.push(m.record as Ligne);
      }
      serveur.tables = tables;
      serveur.historique.push(serveur.servies(RESIDENTS));
    },
    /** The program started again: the queue comes back from the file, under the start snapshot. */
    redemarrer(snapshotDeDepart: string) {
      serveur.file = [...serveur.fichier];
      serveur.prendreSnapshot(snapshotDeDepart);
    },
    /** What phones read of the residents after each snapshot taken in. */
    historique: [] as string[][],
    servies: (table: string) => (serveur.tables[table] ?? []).map((l) => `${l.id}:${String(l.nom_resident)}`),
  };
  return serveur;
}

/**
 * The owner's services on that server. `publications` decides what becomes of each push in turn
 * (beyond its end, each is taken in): 'reçue', 'échouée' (the host refuses it, the server never
 * sees it) or 'en route' (it reaches the server only once `livrer` is called).
 */
function servicesSur(serveur: ReturnType<typeof serveurLan>, publications: ('reçue' | 'échouée' | 'en route')[] = []) {
  const s = services([]);
  s.tirer = vi.fn(async () => {
    serveur.tirages += 1;
    return tirage({ mutations: structuredClone(serveur.file) });
  });
  const pousser = s.pousser;
  const enRoute: (() => void)[] = [];
  s.pousser = vi.fn(async (texte: string) => {
    const sort = publications.shift() ?? 'reçue';
    if (sort === 'échouée') throw new Error('Snapshot JSON invalide : hôte occupé');
    if (sort === 'en route') await new Promise<void>((ok) => enRoute.push(ok));
    await pousser(texte);
    serveur.prendreSnapshot(texte);
    return { ok: true };
  });
  return Object.assign(s, {
    /** The pushes on their way so far reach the server, in order. */
    livrer: () => enRoute.splice(0).forEach((ok) => ok()),
    enRoute: () => enRoute.length,
  });
}

describe('chaque changement tiré, appliqué une fois et jamais caché aux téléphones', () => {
  test('un snapshot construit avant un tirage et reçu après lui ne cache pas le changement tiré', async () => {
    const racine = racineActive();
    const serveur = serveurLan();
    const s = servicesSur(serveur);
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Avant' }, 'dir');
    // The first publication is built, then its push hangs (a slow host) ...
    let liberer: () => void = () => undefined;
    const pousser = s.pousser;
    s.pousser = vi.fn(async (texte: string) => {
      if (vi.mocked(s.pousser).mock.calls.length === 1) await new Promise<void>((ok) => (liberer = ok));
      return pousser(texte);
    });
    const premier = tirerEtAppliquerMutations(racine, s);
    await vi.waitFor(() => expect(s.pousser).toHaveBeenCalledTimes(1));
    // ... while a phone's change reaches the server and the next tick pulls and applies it.
    serveur.recevoir(upsert('op-m', 'r-1', 'Modifiée par Awa'));
    const second = tirerEtAppliquerMutations(racine, s);
    await vi.waitFor(async () => expect((await baseLocale.tableModule(RESIDENTS).get('r-1'))?.nom_resident).toBe('Modifiée par Awa'));
    await vi.waitFor(() => expect(racine.refs.tirageEnCours).toBe(false));
    expect(s.tirer).toHaveBeenCalledTimes(2);

    // The snapshot built before the pull arrives now, then the next one: phones read the change
    // after each.
    liberer();
    await Promise.all([premier, second]);
    expect(s.pousses).toHaveLength(2);
    expect((s.pousses[0].tables as Record<string, Ligne[]>)[RESIDENTS].map((l) => l.nom_resident)).toEqual(['Avant']);
    expect(s.pousses[0].mutations_tirees_appliquees).toEqual([]);
    expect(serveur.historique).toEqual([['r-1:Modifiée par Awa'], ['r-1:Modifiée par Awa']]);
    // The second carries the change and names it applied: the server lets it go.
    expect(s.pousses[1].mutations_tirees_appliquees).toEqual(['op-m']);
    expect(serveur.file).toEqual([]);
  });

  test('un snapshot de la boucle construit avant un tirage part avant celui d’un nouveau code construit après : le changement tiré reste servi', async () => {
    const racine = racineActive();
    const serveur = serveurLan();
    const s = servicesSur(serveur, ['en route']);
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Avant' }, 'dir');
    const awa: Compte = { id: 'c-awa', identifiant: 'awa', nom_affiche: 'awa', nom_complet: 'Awa Diop', role: 'operateur', sel_hex: 'cc', pin_hash_hex: 'dd', actif: true, cree_le: '2026-01-02T00:00:00.000Z' };
    await baseLocale.comptes.put(awa);
    let invitationEnFile = false;
    const equipe: ServicesEquipe = {
      ...servicesEquipeNatifs,
      supportNatifDisponible: () => true,
      construireSnapshotWifi: (r) => construireSnapshotWifi(r.lire()),
      tirerEtAppliquerMutations: (r) => tirerEtAppliquerMutations(r, s),
      majSnapshotWifi: (texte) => s.pousser(texte),
      publierDansLOrdre: (travail) => {
        invitationEnFile = true;
        return enFileDePublication(travail);
      },
      porterInvitationsAuServeur: (r, options) => {
        invitationEnFile = true;
        return porterInvitationsAuServeur(r, options, s);
      },
    };
    const enCours: Promise<void>[] = [];
    try {
      // The loop's snapshot is built, then its push is on its way (a slow host) ...
      enCours.push(tirerEtAppliquerMutations(racine, s));
      await vi.waitFor(() => expect(s.pousser).toHaveBeenCalledTimes(1), { timeout: 10_000 });
      // ... while a phone's change is pulled and applied ...
      serveur.recevoir(upsert('op-m', 'r-1', 'Modifiée par Awa'));
      enCours.push(tirerEtAppliquerMutations(racine, s));
      await vi.waitFor(async () => expect((await baseLocale.tableModule(RESIDENTS).get('r-1'))?.nom_resident).toBe('Modifiée par Awa'), { timeout: 10_000 });
      await vi.waitFor(() => expect(racine.refs.tirageEnCours).toBe(false), { timeout: 10_000 });
      // ... and the owner makes a new code for Awa: its snapshot names the change applied.
      enCours.push(nouvelleInvitation(racine, awa, equipe));
      await vi.waitFor(() => expect(invitationEnFile || vi.mocked(s.pousser).mock.calls.length > 1).toBe(true), { timeout: 10_000 });
    } finally {
      s.livrer();
      await Promise.all(enCours);
    }
    expect(racine.etat.messageEquipe).toMatch(/^Nouvelle invitation 15 minutes prête pour Awa Diop/);
    // Every snapshot the server took in, in the order it took them: phones always read the change.
    expect(serveur.historique.length).toBeGreaterThanOrEqual(2);
    for (const servies of serveur.historique) expect(servies).toEqual(['r-1:Modifiée par Awa']);
    expect(serveur.file).toEqual([]);
  });

  test('les mêmes changements tirés deux fois (serveur relancé sur un fichier plus ancien) : appliqués une fois, la modification suivante reste', async () => {
    const racine = racineActive();
    const lot = [1, 2, 3, 4, 5].map((n) => upsert(`op-${n}`, `r-${n}`, `Collab ${n}`, 'awa'));
    const s = services([tirage({ mutations: lot }), tirage({ mutations: structuredClone(lot) })]);
    await tirerEtAppliquerMutations(racine, s);
    // The owner edits one of them since.
    await enregistrerFiche(RESIDENTS, { id: 'r-3', nom_resident: 'Corrigé par le patron' }, 'dir');
    await tirerEtAppliquerMutations(racine, s);
    const fiches = await baseLocale.tableModule(RESIDENTS).toArray();
    expect(fiches.find((f) => f.id === 'r-3')).toMatchObject({ nom_resident: 'Corrigé par le patron', version_enregistrement: 2 });
    expect(fiches.map((f) => f.nom_resident).sort()).toEqual(['Collab 1', 'Collab 2', 'Collab 4', 'Collab 5', 'Corrigé par le patron']);
    expect((await journal()).map((l) => l.action)).toEqual([...lot.map(() => 'CREATION'), 'MODIFICATION']);
    expect(s.pousses.at(-1)?.mutations_tirees_appliquees).toEqual(lot.map((m) => m.op_uuid));
  });

  test('une suppression tirée de nouveau ne supprime pas la fiche recréée depuis', async () => {
    const racine = racineActive();
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Un' }, 'dir');
    const suppression = { op_uuid: 'op-del', type: 'delete', table: RESIDENTS, id: 'r-1' };
    const s = services([tirage({ mutations: [suppression] }), tirage({ mutations: [suppression] })]);
    await tirerEtAppliquerMutations(racine, s);
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Revenu' }, 'dir');
    await tirerEtAppliquerMutations(racine, s);
    expect(await baseLocale.tableModule(RESIDENTS).get('r-1')).toMatchObject({ nom_resident: 'Revenu' });
  });

  test('un tirage dont la page n’a rien enregistré (fermée juste après) : le changement revient et s’applique une fois', async () => {
    const racine = racineActive();
    const serveur = serveurLan();
    const s = servicesSur(serveur);
    serveur.recevoir(upsert('op-1', 'r-1', 'Mme Ngoma'));
    // The page pulled, then closed before its database wrote anything.
    await s.tirer();
    expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(0);
    // The page opened again: its pull brings the change back.
    await tirerEtAppliquerMutations(racine, s);
    expect(await baseLocale.tableModule(RESIDENTS).get('r-1')).toMatchObject({ nom_resident: 'Mme Ngoma' });
    expect(serveur.file).toEqual([]);
    await tirerEtAppliquerMutations(racine, s);
    expect((await journal()).map((l) => l.action)).toEqual(['CREATION']);
    expect(serveur.servies(RESIDENTS)).toEqual(['r-1:Mme Ngoma']);
  });

  test('un échec d’écriture en cours de lot, puis le même lot tiré de nouveau : chaque changement une fois', async () => {
    const racine = racineActive();
    const serveur = serveurLan();
    const s = servicesSur(serveur);
    for (const n of [1, 2, 3]) serveur.recevoir(upsert(`op-${n}`, `r-${n}`, `Collab ${n}`));
    const table = baseLocale.tableModule(RESIDENTS);
    const espion = deuxiemeEcritureEnEchec();
    await tirerEtAppliquerMutations(racine, s);
    espion.mockRestore();
    expect(s.pousses).toHaveLength(0);
    expect(serveur.file).toHaveLength(3);
    // The waiting batch and the server's queue both hold them: each goes in once.
    await tirerEtAppliquerMutations(racine, s);
    expect((await table.toArray()).map((f) => f.id).sort()).toEqual(['r-1', 'r-2', 'r-3']);
    expect((await journal()).map((l) => l.action)).toEqual(['CREATION', 'CREATION', 'CREATION']);
    expect(serveur.file).toEqual([]);
  });

  test('la liste des opérations appliquées garde les plus récentes', async () => {
    const racine = racineActive();
    const anciennes = Array.from({ length: mutationsTireesGardees }, (_, i) => `ancienne-${i}`);
    await baseLocale.meta.put({ cle: 'mutations_wifi_appliquees', valeur: anciennes });
    const s = services([tirage({ mutations: [upsert('op-neuve', 'r-1', 'Un'), upsert('ancienne-5', 'r-2', 'Deux')] })]);
    await tirerEtAppliquerMutations(racine, s);
    const liste = await lireMutationsTireesAppliquees();
    expect(liste).toHaveLength(mutationsTireesGardees);
    expect(liste[0]).toBe('ancienne-1');
    expect(liste.at(-1)).toBe('op-neuve');
    expect(await baseLocale.tableModule(RESIDENTS).get('r-2')).toBeUndefined();
  });
});

/** `nombre` changes from phones: the first and the last on r-x, each of the others on its own record. */
function changementsSurRx(serveur: ReturnType<typeof serveurLan>, nombre: number) {
  for (let i = 0; i < nombre; i++) {
    const dernier = i === nombre - 1;
    serveur.recevoir(upsert(`op-${i}`, i === 0 || dernier ? 'r-x' : `r-${i}`, i === 0 ? 'ancien' : dernier ? 'nouveau' : `Collab ${i}`));
  }
}

const lignesJournal = () => baseLocale.journal.count();
const nomRx = async () => (await baseLocale.tableModule(RESIDENTS).get('r-x'))?.nom_resident;
const modifierRxEnPatron = async () =>
  enregistrerFiche(RESIDENTS, { ...(await baseLocale.tableModule(RESIDENTS).get('r-x')), nom_resident: 'patron', op_uuid: 'op-patron' }, 'dir');

describe.each([1002, 3000])('%i changements en attente tirés d’un coup', (nombre) => {
  test.each(['échouée', 'en route'] as const)(
    'première publication %s, le patron modifie r-x : le tirage suivant ne rejoue rien, sa modification reste',
    async (publication) => {
      const racine = racineActive();
      const serveur = serveurLan();
      const s = servicesSur(serveur, [publication]);
      changementsSurRx(serveur, nombre);
      const cycles: Promise<void>[] = [];
      let avant: number;
      try {
        cycles.push(tirerEtAppliquerMutations(racine, s));
        await vi.waitFor(() => expect(s.pousser).toHaveBeenCalledTimes(1), { timeout: 240_000 });
        expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(nombre - 1);
        expect(await nomRx()).toBe('nouveau');
        await modifierRxEnPatron();
        avant = await lignesJournal();
        // The server still hands every one of them out: none was named applied yet.
        cycles.push(tirerEtAppliquerMutations(racine, s));
        await vi.waitFor(() => expect(s.tirer).toHaveBeenCalledTimes(2), { timeout: 10_000 });
        await vi.waitFor(() => expect(racine.refs.tirageEnCours).toBe(false), { timeout: 240_000 });
        expect(await nomRx()).toBe('patron');
        expect(await lignesJournal()).toBe(avant);
      } finally {
        s.livrer();
        await Promise.all(cycles);
      }
      await tirerEtAppliquerMutations(racine, s);
      expect(await nomRx()).toBe('patron');
      expect(await lignesJournal()).toBe(avant);
      // The server has let them all go, and phones read the owner's edit.
      expect(serveur.file).toEqual([]);
      expect(serveur.servies(RESIDENTS)).toContain('r-x:patron');
    },
    600_000,
  );

  test.each([
    ['les snapshots reçus, les opérations confirmées puis oubliées au-delà des plus récentes', 'reçue', mutationsTireesGardees],
    ['les snapshots refusés par l’hôte', 'échouée', nombre],
  ] as const)(
    'deux tirages, %s ; le patron modifie r-x, puis le serveur relancé sur son fichier : rien ne revient',
    async (_cas, publication, gardees) => {
      const racine = racineActive();
      const serveur = serveurLan();
      const s = servicesSur(serveur, [publication, publication]);
      changementsSurRx(serveur, nombre);
      await tirerEtAppliquerMutations(racine, s);
      await tirerEtAppliquerMutations(racine, s);
      expect(await lireMutationsTireesAppliquees()).toHaveLength(gardees);
      await modifierRxEnPatron();
      const avant = await lignesJournal();

      // The file holds the whole queue as it stood at the last change it accepted.
      serveur.redemarrer(await construireSnapshotWifi(racine.lire()));
      expect(serveur.file).toEqual([]);
      await tirerEtAppliquerMutations(racine, s);
      expect(await nomRx()).toBe('patron');
      expect(await lignesJournal()).toBe(avant);
    },
    600_000,
  );
});

/** Every value the batch progress takes, in the order written; null when a batch ends. */
function suivreAvancement() {
  const valeurs: (number | null)[] = [];
  const meta = baseLocale.meta;
  const noter = (lignes: readonly { cle: string; valeur?: unknown }[]) => {
    for (const l of lignes) if (l.cle === cleAvancementLotWifi) valeurs.push(Number(l.valeur));
  };
  const put = meta.put.bind(meta);
  const bulkPut = meta.bulkPut.bind(meta);
  const bulkDelete = meta.bulkDelete.bind(meta);
  const espions = [
    vi.spyOn(meta, 'put').mockImplementation(((ligne: { cle: string; valeur: unknown }) => {
      noter([ligne]);
      return put(ligne);
    }) as never),
    vi.spyOn(meta, 'bulkPut').mockImplementation(((lignes: { cle: string; valeur: unknown }[]) => {
      noter(lignes);
      return bulkPut(lignes);
    }) as never),
    vi.spyOn(meta, 'bulkDelete').mockImplementation(((cles: string[]) => {
      if (cles.includes(cleAvancementLotWifi)) valeurs.push(null);
      return bulkDelete(cles);
    }) as never),
  ];
  return {
    valeurs,
    /** The steps where a batch's progress went back. */
    reculs: () => valeurs.flatMap((v, i) => (i > 0 && v !== null && valeurs[i - 1] !== null && v < valeurs[i - 1]! ? [[valeurs[i - 1], v]] : [])),
    fin: () => espions.forEach((e) => e.mockRestore()),
  };
}

describe('une action de l’écran Équipe pendant un long lot', () => {
  test(
    '3 000 changements, « Retirer » appuyé en cours de lot : le retrait part aussitôt, un tirage à la fois, l’avancement ne recule jamais, chaque changement une fois, le patron égal au serveur',
    async () => {
      const nombre = 3000;
      const racine = racineActive();
      const serveur = serveurLan();
      const s = servicesSur(serveur);
      const awa: Compte = { id: 'c-awa', identifiant: 'awa', nom_affiche: 'awa', nom_complet: 'Awa Diop', role: 'operateur', sel_hex: 'cc', pin_hash_hex: 'dd', actif: true, reconnect_secret: 'e'.repeat(64), cree_le: '2026-01-02T00:00:00.000Z' };
      await baseLocale.comptes.put(awa);
      let sessions = [{ token: 't-awa', compte_id: 'c-awa' }];
      // As the pulls before this batch listed it.
      racine.modifier({ etatWifiCourant: { ...racine.lire().etatWifiCourant, sessions } });
      for (let i = 0; i < nombre; i++) serveur.recevoir(upsert(`op-${i}`, `r-${i}`, `Collab ${i}`, 'binta'));

      // A pull made while a batch is stored would be a second cycle beside the one applying it.
      const tiragesPendantUnLot: number[] = [];
      const tirer = s.tirer;
      s.tirer = vi.fn(async () => {
        if (await baseLocale.meta.get(cleLotWifi)) tiragesPendantUnLot.push(vi.mocked(s.tirer).mock.calls.length);
        return { ...(await tirer()), sessions };
      });
      const etatsAuRetrait: unknown[] = [];
      const equipe: ServicesEquipe = {
        ...servicesEquipeNatifs,
        supportNatifDisponible: () => true,
        construireSnapshotWifi: (r) => construireSnapshotWifi(r.lire()),
        tirerEtAppliquerMutations: (r) => tirerEtAppliquerMutations(r, s),
        // The withdrawal's own pushes note whether a batch was being applied.
        porterComptesAuServeur: (r, options) =>
          porterComptesAuServeur(r, options, {
            ...s,
            pousser: async (texte) => {
              etatsAuRetrait.push((await baseLocale.meta.get(cleLotWifi)) ?? null);
              return s.pousser(texte);
            },
          }),
        publierDansLOrdre: (travail) => enFileDePublication(travail),
        revoquerSessionWifi: vi.fn(async (token: string) => {
          sessions = sessions.filter((session) => session.token !== token);
          return { ok: true };
        }),
      };
      const avancement = suivreAvancement();
      // The 2 s loop, ticking faster than that.
      const cycles: Promise<void>[] = [];
      const boucle = setInterval(() => cycles.push(tirerEtAppliquerMutations(racine, s)), 50);
      let retrait: Promise<void> = Promise.resolve();
      try {
        await vi.waitFor(async () => expect((await baseLocale.meta.get(cleAvancementLotWifi))?.valeur).toBeGreaterThan(300), { timeout: 120_000, interval: 20 });
        retrait = basculerAccesCollaborateur(racine, awa, equipe);
        await retrait;
        // Done while the batch is still being applied: nothing waited for it.
        expect(await baseLocale.meta.get(cleLotWifi)).toBeDefined();
        await vi.waitFor(async () => expect(await baseLocale.meta.get(cleLotWifi)).toBeUndefined(), { timeout: 240_000, interval: 50 });
      } finally {
        clearInterval(boucle);
        avancement.fin();
        await Promise.all([retrait, ...cycles]);
      }
      expect(tiragesPendantUnLot).toEqual([]);
      expect(avancement.reculs()).toEqual([]);
      expect(avancement.valeurs.filter((v) => v !== null && v > 0)).toHaveLength(nombre);
      // The withdrawal's snapshot went out in the middle of the batch; the server laid what the
      // owner had not applied yet over it, so nothing was lost (checked below).
      expect(etatsAuRetrait).toHaveLength(1);
      expect(etatsAuRetrait[0]).not.toBeNull();
      expect(racine.etat.messageEquipe).toBe("Awa Diop a été retiré de l'équipe immédiatement.");
      expect(equipe.revoquerSessionWifi).toHaveBeenCalledWith('t-awa');

      await tirerEtAppliquerMutations(racine, s);
      const lignes = await journal();
      expect(lignes.filter((l) => l.action === 'CREATION')).toHaveLength(nombre);
      expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(nombre);
      const chezLePatron = (await baseLocale.tableModule(RESIDENTS).toArray()).map((l) => `${l.id}:${String(l.nom_resident)}`);
      expect(serveur.file).toEqual([]);
      expect(serveur.servies(RESIDENTS).sort()).toEqual(chezLePatron.sort());
      expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: false, reconnect_secret: '' });
    },
    600_000,
  );
});

describe('décision sur une demande', () => {
  test('accepter : état du serveur repris, un cycle, journal et message', async () => {
    const racine = racineActive();
    racine.modifier({ compteCourant: { id: 'p', identifiant: 'patron', role: 'proprietaire' } });
    const s = services([]);
    await deciderDemande(racine, 'dem-0123456789abcdef', true, 'Awa', s);
    expect(s.decider).toHaveBeenCalledWith('dem-0123456789abcdef', true);
    expect(s.pousses).toHaveLength(1);
    expect((await journal()).map((l) => [l.utilisateur, l.action, l.cible, l.details])).toEqual([
      ['patron', 'APPROBATION_WIFI', 'Awa', 'dem-01234567'],
    ]);
    expect(racine.etat.messageEquipe).toBe("Awa est connecté à l'équipe : données et droits synchronisés.");
  });

  test('le serveur ne prend pas l’instantané qui suit : la décision est déjà au journal pendant l’attente', async () => {
    const racine = racineActive();
    const serveur = serveurLan();
    const s = servicesSur(serveur, ['en route']);
    const decision = deciderDemande(racine, 'dem-0123456789abcdef', true, 'Awa', s);
    try {
      await vi.waitFor(() => expect(s.enRoute()).toBe(1), { timeout: 5_000 });
      expect((await journal()).map((l) => l.action)).toEqual(['APPROBATION_WIFI']);
      expect(racine.etat.messageEquipe).not.toMatch(/synchronisés/);
      await vi.waitFor(() =>
        expect(racine.etat.messageEquipe).toBe(
          'Awa est accepté ; synchronisation de ses données et droits : en attente de la réponse du serveur Wi-Fi local…',
        ),
      );
    } finally {
      s.livrer();
      await decision;
    }
    expect(racine.etat.messageEquipe).toBe("Awa est connecté à l'équipe : données et droits synchronisés.");
  });

  test('le serveur ne prend jamais l’instantané : au bout du délai, le message dit ce qui reste attendu, jamais « synchronisés »', async () => {
    const racine = racineActive();
    const serveur = serveurLan();
    const s = servicesSur(serveur, ['en route']);
    try {
      await deciderDemande(racine, 'dem-0123456789abcdef', true, 'Awa', s, 600);
      expect(racine.etat.messageEquipe).toBe(
        "Awa est accepté, mais ses données et droits ne sont pas encore synchronisés : le serveur Wi-Fi local n'a pas répondu en 1 secondes. Ils le seront au prochain échange avec le serveur Wi-Fi local.",
      );
      expect((await journal()).map((l) => l.action)).toEqual(['APPROBATION_WIFI']);
    } finally {
      s.livrer();
    }
  });

  test.each([
    [
      'le tirage échoue',
      (s: ReturnType<typeof services>) => vi.mocked(s.tirer).mockRejectedValueOnce('Serveur arrêté.'),
      'la récupération des changements du serveur Wi-Fi local a échoué (Serveur arrêté)',
    ],
    [
      'la publication échoue',
      (s: ReturnType<typeof services>) => vi.mocked(s.pousser).mockRejectedValueOnce('Snapshot JSON invalide : fin inattendue.'),
      "l'envoi des données au serveur Wi-Fi local a échoué (Snapshot JSON invalide : fin inattendue)",
    ],
  ])('accepter, %s : le message dit ce qui a échoué, jamais « synchronisés » ; la décision reste au journal', async (_cas, panne, cause) => {
    const racine = racineActive();
    const s = services([]);
    panne(s);
    await deciderDemande(racine, 'dem-0123456789abcdef', true, 'Awa', s);
    expect(racine.etat.messageEquipe).toBe(
      `Awa est accepté, mais ses données et droits ne sont pas encore synchronisés : ${cause}. Ils le seront au prochain échange avec le serveur Wi-Fi local.`,
    );
    expect(s.pousses).toHaveLength(0);
    expect((await journal()).map((l) => l.action)).toEqual(['APPROBATION_WIFI']);
    // The next cycle goes through: the loop brings what the decision changed.
    await tirerEtAppliquerMutations(racine, s);
    expect(s.pousses).toHaveLength(1);
  });

  test.each([
    ['le membre actif : son secret tel que le patron le tient', { actif: true, reconnect_secret: 'b'.repeat(64) }, true, ['b'.repeat(64)]],
    ['le membre sans secret : le serveur garde le sien ou en tire un', { actif: true, reconnect_secret: '' }, true, []],
    ['le membre retiré : aucun secret remis', { actif: false, reconnect_secret: '' }, true, []],
    ['un refus : aucun secret', { actif: true, reconnect_secret: 'b'.repeat(64) }, false, []],
  ])('décider pour %s', async (_cas, compte, accepter, secret) => {
    await baseLocale.comptes.put({ id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur', ...compte } as never);
    const racine = racineEssai({
      etatWifiCourant: {
        ...etatWifiCourantInitial(),
        actif: true,
        demandes: [
          { id: 'dem-autre', collaborateur_id: 'c-autre' },
          { id: 'dem-awa', collaborateur_id: 'c-awa' },
        ],
      },
    });
    const s = services([]);
    await deciderDemande(racine, 'dem-awa', accepter, 'Awa', s);
    expect(vi.mocked(s.decider).mock.calls).toEqual([['dem-awa', accepter, ...secret]]);
  });

  /** A root whose banner offers Awa's request, Awa stored with `compte`. */
  async function racineDemandeAwa(compte: Record<string, unknown>) {
    await baseLocale.comptes.put({ id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur', ...compte } as never);
    return racineEssai({
      etatWifiCourant: { ...etatWifiCourantInitial(), actif: true, demandes: [{ id: 'dem-awa', collaborateur_id: 'c-awa', statut: 'en_attente' }] },
    });
  }
  const etatDecide = (changements: Partial<ResultatDecisionWifi>): ResultatDecisionWifi => ({ ...etatWifiCourantInitial(), actif: true, demandes: [], ...changements });
  const nonAcceptee = "Demande de Awa non acceptée : ce membre a été retiré de l'équipe.";
  const introuvable = "Demande de Awa introuvable sur le serveur Wi-Fi local : rien n'a été décidé. Ce membre doit saisir à nouveau un code à 6 chiffres.";
  const dejaAcceptee = "Demande de Awa déjà acceptée : rien n'a changé.";
  const dejaRefusee = "Demande de Awa déjà refusée : rien n'a changé.";

  test.each([
    ['accepter, le serveur refuse : le compte retiré chez lui', true, { decision: 'refusee', compte_retire: true }, nonAcceptee],
    ['accepter, le serveur ne connaît pas la demande', true, { decision: 'introuvable' }, introuvable],
    ['refuser, le serveur ne connaît pas la demande', false, { decision: 'introuvable' }, introuvable],
    ['accepter, le serveur l’avait déjà acceptée', true, { decision: 'acceptee', deja_decidee: true }, dejaAcceptee],
    ['refuser, le serveur l’avait déjà acceptée', false, { decision: 'acceptee', deja_decidee: true }, dejaAcceptee],
    ['accepter, le serveur l’avait déjà refusée', true, { decision: 'refusee', deja_decidee: true }, dejaRefusee],
    ['refuser, le serveur l’avait déjà refusée', false, { decision: 'refusee', deja_decidee: true }, dejaRefusee],
  ] as const)('%s : rien au journal, le patron lit pourquoi, la bannière suit le serveur', async (_cas, accepter, reponse, attendu) => {
    const racine = await racineDemandeAwa({ actif: true, reconnect_secret: 'b'.repeat(64) });
    const s = services([]);
    s.decider = vi.fn(async () => etatDecide(reponse));
    await deciderDemande(racine, 'dem-awa', accepter, 'Awa', s);
    expect(racine.etat.messageEquipe).toBe(attendu);
    expect(await journal()).toEqual([]);
    expect(racine.etat.etatWifiCourant.demandes).toEqual([]);
    expect(racine.etat.etatWifiCourant).not.toHaveProperty('decision');
    expect(racine.etat.etatWifiCourant).not.toHaveProperty('compte_retire');
    expect(racine.etat.etatWifiCourant).not.toHaveProperty('deja_decidee');
  });

  test('le membre retiré ici quand vient le tour de l’acceptation : le serveur reçoit d’abord les comptes du patron, puis en juge', async () => {
    const racine = await racineDemandeAwa({ actif: false, reconnect_secret: '' });
    const s = services([]);
    const ordre: string[] = [];
    vi.mocked(s.pousser).mockImplementation(async (texte: string) => {
      ordre.push(`pousser:${(JSON.parse(texte) as { comptes: { id: string; actif: boolean }[] }).comptes.find((c) => c.id === 'c-awa')?.actif}`);
      return { ok: true, revision: 1, comptes_pris: true };
    });
    s.decider = vi.fn(async (...args: unknown[]) => {
      ordre.push(`decider:${args.join(',')}`);
      return etatDecide({ decision: 'refusee', compte_retire: true });
    });
    await deciderDemande(racine, 'dem-awa', true, 'Awa', s);
    expect(ordre).toEqual(['pousser:false', 'decider:dem-awa,true']);
    expect(racine.etat.messageEquipe).toBe(nonAcceptee);
    expect(await journal()).toEqual([]);
  });

  test.each([
    ['le serveur garde des comptes plus anciens (changements à lui non tirés) : rien ne lui est demandé', { comptes_pris: false }, false],
    ['un hôte qui ne dit pas la décision : prise pour non faite', { comptes_pris: true }, true],
  ] as const)('le membre retiré ici, %s', async (_cas, reponsePoussee, decide) => {
    const racine = await racineDemandeAwa({ actif: false, reconnect_secret: '' });
    const s = services([]);
    vi.mocked(s.pousser).mockResolvedValue({ ok: true, revision: 1, ...reponsePoussee });
    await deciderDemande(racine, 'dem-awa', true, 'Awa', s);
    expect(vi.mocked(s.decider).mock.calls).toEqual(decide ? [['dem-awa', true]] : []);
    expect(racine.etat.messageEquipe).toBe(nonAcceptee);
    expect(await journal()).toEqual([]);
  });

  test('le membre retiré pendant le cycle qui suit son acceptation : jamais dit « connecté », le message du retrait reste', async () => {
    const racine = await racineDemandeAwa({ actif: true, reconnect_secret: 'b'.repeat(64) });
    const s = services([]);
    s.decider = vi.fn(async () => etatDecide({ decision: 'acceptee' }));
    vi.mocked(s.tirer).mockImplementation(async () => {
      await baseLocale.comptes.put({ ...(await baseLocale.comptes.get('c-awa')), actif: false, reconnect_secret: '' } as never);
      racine.modifier({ messageEquipe: "Awa a été retiré de l'équipe immédiatement." });
      return tirage();
    });
    await deciderDemande(racine, 'dem-awa', true, 'Awa', s);
    expect((await journal()).map((l) => l.action)).toEqual(['APPROBATION_WIFI']);
    expect(racine.etat.messageEquipe).toBe("Awa a été retiré de l'équipe immédiatement.");
  });

  test('accepter pendant qu’un instantané est en route : la décision passe après lui, avec le secret que le patron tient alors, et l’attente est dite', async () => {
    await baseLocale.comptes.put({ id: 'c-awa', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur', actif: true, reconnect_secret: 'a'.repeat(64) } as never);
    const racine = racineEssai({
      etatWifiCourant: { ...etatWifiCourantInitial(), actif: true, demandes: [{ id: 'dem-awa', collaborateur_id: 'c-awa' }] },
    });
    const s = services([]);
    let livrer: () => void = () => undefined;
    // A snapshot built before the member's device was withdrawn, which the server has not taken yet.
    const enRoute = enFileDePublication(() => new Promise<void>((ok) => (livrer = ok)));
    const decision = deciderDemande(racine, 'dem-awa', true, 'Awa', s);
    try {
      await vi.waitFor(() => expect(racine.etat.messageEquipe).toBe('Acceptation de Awa : en attente de la réponse du serveur Wi-Fi local…'), {
        timeout: 5_000,
      });
      expect(s.decider).not.toHaveBeenCalled();
      await baseLocale.comptes.put({ ...(await baseLocale.comptes.get('c-awa')), reconnect_secret: 'b'.repeat(64) } as never);
    } finally {
      livrer();
      await Promise.all([enRoute, decision]);
    }
    expect(vi.mocked(s.decider).mock.calls).toEqual([['dem-awa', true, 'b'.repeat(64)]]);
    expect(racine.etat.messageEquipe).toBe("Awa est connecté à l'équipe : données et droits synchronisés.");
  });

  test('accepter derrière un instantané qui n’arrive jamais : au bout du délai rien n’est décidé, le patron le sait, et rien n’est décidé plus tard', async () => {
    const racine = racineEssai({
      etatWifiCourant: { ...etatWifiCourantInitial(), actif: true, demandes: [{ id: 'dem-awa', collaborateur_id: 'c-awa' }] },
    });
    const s = services([]);
    let livrer: () => void = () => undefined;
    const enRoute = enFileDePublication(() => new Promise<void>((ok) => (livrer = ok)));
    await deciderDemande(racine, 'dem-awa', true, 'Awa', s, 600);
    expect(racine.etat.messageEquipe).toBe(
      "Acceptation de Awa impossible pour le moment : le serveur Wi-Fi local n'a pas répondu en 1 secondes. Appuyez de nouveau sur « Accepter » dans un instant.",
    );
    expect(racine.etat.etatWifiCourant.demandes).toHaveLength(1);
    livrer();
    await enRoute;
    await enFileDePublication(async () => undefined);
    expect(s.decider).not.toHaveBeenCalled();
    expect(await journal()).toEqual([]);
  });

  test('un double appui ne décide qu’une fois ; la décision suivante passe ensuite', async () => {
    const racine = racineActive();
    const s = services([]);
    let repondre: () => void = () => {};
    s.decider = vi.fn(
      () => new Promise<EtatServeurWifi>((ok) => (repondre = () => ok({ ...etatWifiCourantInitial(), actif: true }))),
    );
    const premiere = deciderDemande(racine, 'dem-1', true, 'Awa', s);
    await deciderDemande(racine, 'dem-1', true, 'Awa', s);
    await deciderDemande(racine, 'dem-1', false, 'Awa', s);
    expect(s.decider).toHaveBeenCalledTimes(1);
    repondre();
    await premiere;
    expect((await journal()).map((l) => l.action)).toEqual(['APPROBATION_WIFI']);
    const suivante = deciderDemande(racine, 'dem-2', false, 'Binta', s);
    repondre();
    await suivante;
    expect(s.decider).toHaveBeenCalledTimes(2);
    expect(racine.etat.messageEquipe).toBe('Demande de Binta refusée.');
  });

  test('refuser, puis une décision impossible', async () => {
    const racine = racineActive();
    const s = services([]);
    await deciderDemande(racine, 'dem-1', false, 'Awa', s);
    expect(racine.etat.messageEquipe).toBe('Demande de Awa refusée.');
    expect((await journal())[0]).toMatchObject({ utilisateur: 'proprietaire', action: 'REFUS_WIFI' });
    s.decider = vi.fn(async () => {
      throw 'Demande introuvable';
    });
    await deciderDemande(racine, 'dem-2', true, 'Awa', s);
    expect(racine.etat.messageEquipe).toBe('Impossible de traiter cette demande pour le moment.');
  });
});
