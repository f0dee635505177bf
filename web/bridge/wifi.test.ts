import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  arreterServeurWifi,
  deciderDemandeWifi,
  decouvrirMaitreWifi,
  demarrerServeurWifi,
  etatServeurWifi,
  etatServeurWifiDefaut,
  majSnapshotWifi,
  revoquerSessionWifi,
  tirerMutationsWifi,
  requeteMaitreWifi,
} from './index';
import { installerAndroid, installerHote } from './faux-arrieres.test-outils';

afterEach(() => vi.unstubAllGlobals());

const ETAT_ACTIF = {
  actif: true,
  demandes: [],
  ip: '192.168.1.20',
  port: 47820,
  revision: 3,
  sessions: [{ token: 't', nom: 'Awa' }],
  url_base: 'http://192.168.1.20:47820',
};
const TIRAGE = { comptes_maj: [], demandes: [], invitations_maj: [], mutations: [{ op_id: 'o1' }], revision: 4, sessions: [] };

describe('dans un simple navigateur', () => {
  test('chaque opération répond sa valeur fixe, sans erreur', async () => {
    vi.stubGlobal('location', { origin: 'http://192.168.1.20:47820' });
    expect(await demarrerServeurWifi('{}')).toEqual({ ...etatServeurWifiDefaut, url_base: 'http://192.168.1.20:47820' });
    expect(await demarrerServeurWifi('{}')).toMatchObject({ actif: false, ip: '127.0.0.1', port: 47820, sessions: [], revision: 0 });
    expect(await arreterServeurWifi()).toEqual({ ok: true });
    expect(await etatServeurWifi()).toEqual({ actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], demandes: [], revision: 0 });
    expect(await majSnapshotWifi('{}')).toEqual({ ok: false, revision: 0 });
    expect(await deciderDemandeWifi('d1', true)).toEqual(etatServeurWifiDefaut);
    expect(await decouvrirMaitreWifi('com.kestro.ombreval', '123456')).toEqual({ ok: false });
    expect(await tirerMutationsWifi()).toEqual({ mutations: [], sessions: [], revision: 0 });
    expect(await revoquerSessionWifi('t')).toEqual({ ok: true });
  });

  test("l'état par défaut a une liste de demandes vide et ne se laisse pas modifier par un appelant", async () => {
    expect(etatServeurWifiDefaut.demandes).toEqual([]);
    const etat = await etatServeurWifi();
    etat.sessions.push('x');
    etat.demandes?.push('y');
    expect(await etatServeurWifi()).toMatchObject({ sessions: [], demandes: [] });
  });
});

describe("avec l'hôte", () => {
  // Each operation: how it is called, the host's command and arguments, its JSON answer and what the caller gets.
  const cas = [
    ['demarrerServeurWifi', () => demarrerServeurWifi('{"a":1}', 0), 'demarrer_serveur_wifi', { port: 0, snapshotJson: '{"a":1}' }, JSON.stringify(ETAT_ACTIF), ETAT_ACTIF],
    ['demarrerServeurWifi (port par défaut)', () => demarrerServeurWifi('{}'), 'demarrer_serveur_wifi', { port: 47820, snapshotJson: '{}' }, JSON.stringify(ETAT_ACTIF), ETAT_ACTIF],
    ['arreterServeurWifi', () => arreterServeurWifi(), 'arreter_serveur_wifi', {}, null, { ok: true }],
    ['etatServeurWifi', () => etatServeurWifi(), 'etat_serveur_wifi', {}, JSON.stringify(ETAT_ACTIF), ETAT_ACTIF],
    ['majSnapshotWifi', () => majSnapshotWifi('{"b":2}'), 'maj_snapshot_wifi', { snapshotJson: '{"b":2}' }, '{"ok":true,"revision":9}', { ok: true, revision: 9 }],
    ['deciderDemandeWifi', () => deciderDemandeWifi('dem-1', false), 'decider_demande_wifi', { demandeId: 'dem-1', accepter: false }, JSON.stringify(ETAT_ACTIF), ETAT_ACTIF],
    ['deciderDemandeWifi (secret du patron)', () => deciderDemandeWifi('dem-1', true, 'ab'.repeat(32)), 'decider_demande_wifi', { demandeId: 'dem-1', accepter: true, reconnectSecret: 'ab'.repeat(32) }, JSON.stringify(ETAT_ACTIF), ETAT_ACTIF],
    ['decouvrirMaitreWifi', () => decouvrirMaitreWifi('com.kestro.ombreval'), 'decouvrir_maitre_wifi', { pkg: 'com.kestro.ombreval', code: '' }, '{"ok":true,"pkg":"com.kestro.ombreval","structure_nom":"Les Acacias","url_base":"http://10.0.0.2:47820"}', { ok: true, pkg: 'com.kestro.ombreval', structure_nom: 'Les Acacias', url_base: 'http://10.0.0.2:47820' }],
    ['tirerMutationsWifi', () => tirerMutationsWifi(), 'tirer_mutations_wifi', {}, JSON.stringify(TIRAGE), TIRAGE],
    ['revoquerSessionWifi', () => revoquerSessionWifi('tok'), 'revoquer_session_wifi', { token: 'tok' }, null, { ok: true }],
  ] as const;

  test.each(cas)('%s', async (_nom, appeler, commande, args, reponse, attendu) => {
    const { appels } = installerHote({ [commande]: () => reponse });
    const plugin = {
      startWifiServer: vi.fn(), stopWifiServer: vi.fn(), wifiServerStatus: vi.fn(), updateWifiSnapshot: vi.fn(),
      decideWifiJoinRequest: vi.fn(), discoverWifiMaster: vi.fn(), pullWifiMutations: vi.fn(), revokeWifiSession: vi.fn(),
    };
    installerAndroid(plugin);
    expect(await appeler()).toEqual(attendu);
    expect(appels).toEqual([{ commande, args }]);
    for (const methode of Object.values(plugin)) expect(methode).not.toHaveBeenCalled();
  });

  // The owner's actions pass the host's French text to the caller, and are not retried on the plugin.
  test.each([
    ['demarrerServeurWifi', () => demarrerServeurWifi('{}'), 'demarrer_serveur_wifi', 'Aucun port libre entre 47820 et 47839.'],
    ['arreterServeurWifi', () => arreterServeurWifi(), 'arreter_serveur_wifi', 'État du serveur indisponible.'],
    ['majSnapshotWifi', () => majSnapshotWifi('{'), 'maj_snapshot_wifi', 'Snapshot JSON invalide : EOF while parsing an object at line 1 column 1'],
    ['deciderDemandeWifi', () => deciderDemandeWifi('x', true), 'decider_demande_wifi', 'Demande introuvable.'],
    ['tirerMutationsWifi', () => tirerMutationsWifi(), 'tirer_mutations_wifi', 'Serveur arrêté.'],
    ['revoquerSessionWifi', () => revoquerSessionWifi('t'), 'revoquer_session_wifi', 'Session introuvable.'],
  ])("%s rejette avec le texte de l'hôte", async (_nom, appeler, commande, texte) => {
    installerHote({
      [commande]: () => {
        throw texte;
      },
    });
    const plugin = { startWifiServer: vi.fn(), stopWifiServer: vi.fn(), updateWifiSnapshot: vi.fn(), decideWifiJoinRequest: vi.fn(), pullWifiMutations: vi.fn(), revokeWifiSession: vi.fn() };
    installerAndroid(plugin);
    await expect(appeler()).rejects.toBe(texte);
    for (const methode of Object.values(plugin)) expect(methode).not.toHaveBeenCalled();
  });

  test.each([
    ['majSnapshotWifi', () => majSnapshotWifi('{}'), 'maj_snapshot_wifi', '{"ok":tru'],
    ['tirerMutationsWifi', () => tirerMutationsWifi(), 'tirer_mutations_wifi', '[]'],
    ['demarrerServeurWifi', () => demarrerServeurWifi('{}'), 'demarrer_serveur_wifi', null],
  ])('%s rejette une réponse qui ne se lit pas comme un objet JSON', async (_nom, appeler, commande, reponse) => {
    installerHote({ [commande]: () => reponse });
    await expect(appeler()).rejects.toMatch(/^Réponse illisible du service natif/);
  });

  test.each([
    ['en échec', () => { throw 'Verrou du serveur indisponible.'; }],
    ['illisible', () => 'pas du json'],
  ])("etatServeurWifi %s se lit comme un serveur arrêté", async (_cas, reponse) => {
    installerHote({ etat_serveur_wifi: reponse });
    expect(await etatServeurWifi()).toEqual({ actif: false, ip: '127.0.0.1', port: 47820, url_base: '', sessions: [], demandes: [], revision: 0 });
  });

  test('decouvrirMaitreWifi en échec se lit comme « pas trouvé »', async () => {
    installerHote({
      decouvrir_maitre_wifi: () => {
        throw 'Découverte interrompue : délai dépassé';
      },
    });
    expect(await decouvrirMaitreWifi('com.kestro.ombreval', '000111')).toEqual({ ok: false });
  });
});

describe('avec le plugin Android seul', () => {
  test("les réponses de données viennent du membre json, les autres passent telles quelles", async () => {
    const plugin = {
      startWifiServer: vi.fn(async () => ({ json: JSON.stringify(ETAT_ACTIF) })),
      stopWifiServer: vi.fn(async () => ({ ok: true, arrete: true })),
      wifiServerStatus: vi.fn(async () => ({ json: JSON.stringify(ETAT_ACTIF) })),
      updateWifiSnapshot: vi.fn(async () => ({ json: '{"ok":true,"revision":2}' })),
      decideWifiJoinRequest: vi.fn(async () => ({ json: JSON.stringify(ETAT_ACTIF) })),
      discoverWifiMaster: vi.fn(async () => ({ json: '{"ok":false}' })),
      pullWifiMutations: vi.fn(async () => ({ json: JSON.stringify(TIRAGE) })),
      revokeWifiSession: vi.fn(async () => ({ ok: true })),
    };
    installerAndroid(plugin);
    expect(await demarrerServeurWifi('{}', 47821)).toEqual(ETAT_ACTIF);
    expect(plugin.startWifiServer).toHaveBeenCalledWith({ port: 47821, snapshotJson: '{}' });
    expect(await arreterServeurWifi()).toEqual({ ok: true, arrete: true });
    expect(await etatServeurWifi()).toEqual(ETAT_ACTIF);
    expect(await majSnapshotWifi('{"s":1}')).toEqual({ ok: true, revision: 2 });
    expect(plugin.updateWifiSnapshot).toHaveBeenCalledWith({ snapshotJson: '{"s":1}' });
    expect(await deciderDemandeWifi('d', true)).toEqual(ETAT_ACTIF);
    expect(plugin.decideWifiJoinRequest).toHaveBeenCalledWith({ demandeId: 'd', accepter: true });
    await deciderDemandeWifi('d', true, 'cd'.repeat(32));
    expect(plugin.decideWifiJoinRequest).toHaveBeenLastCalledWith({ demandeId: 'd', accepter: true, reconnectSecret: 'cd'.repeat(32) });
    expect(await decouvrirMaitreWifi('p', 'c')).toEqual({ ok: false });
    expect(plugin.discoverWifiMaster).toHaveBeenCalledWith({ pkg: 'p', code: 'c' });
    expect(await tirerMutationsWifi()).toEqual(TIRAGE);
    expect(await revoquerSessionWifi('tok')).toEqual({ ok: true });
    expect(plugin.revokeWifiSession).toHaveBeenCalledWith({ token: 'tok' });
  });

  test('une méthode absente donne la valeur du navigateur', async () => {
    installerAndroid({ saveFile: vi.fn() });
    expect(await tirerMutationsWifi()).toEqual({ mutations: [], sessions: [], revision: 0 });
    expect(await majSnapshotWifi('{}')).toEqual({ ok: false, revision: 0 });
  });

  test("une erreur du plugin atteint l'appelant pour les actions du propriétaire, pas pour l'état ni la découverte", async () => {
    const panne = new Error('Wi-Fi désactivé');
    installerAndroid({
      startWifiServer: async () => { throw panne; },
      pullWifiMutations: async () => ({ json: 'tronqué' }),
      wifiServerStatus: async () => { throw panne; },
      discoverWifiMaster: async () => ({}),
    });
    await expect(demarrerServeurWifi('{}')).rejects.toBe(panne);
    await expect(tirerMutationsWifi()).rejects.toMatch(/JSON invalide/);
    expect((await etatServeurWifi()).actif).toBe(false);
    expect(await decouvrirMaitreWifi('p')).toEqual({ ok: false });
  });
});

describe('relais des requêtes d’une copie collaboratrice par l’hôte', () => {
  test('avec l’hôte : la commande, ses arguments et la réponse lue', async () => {
    const { appels } = installerHote({
      requete_maitre_wifi: () => '{"corps":"{\\"ok\\":true}","status":200,"type":"application/json; charset=utf-8"}',
    });
    expect(
      await requeteMaitreWifi({ methode: 'POST', url: 'http://192.168.1.20:47820/api/wifi/login', entetes: { 'Content-Type': 'application/json' }, corps: '{}', delaiMs: 900.4 }),
    ).toEqual({ status: 200, type: 'application/json; charset=utf-8', corps: '{"ok":true}' });
    expect(appels).toEqual([
      {
        commande: 'requete_maitre_wifi',
        args: { methode: 'POST', url: 'http://192.168.1.20:47820/api/wifi/login', entetes: { 'Content-Type': 'application/json' }, corps: '{}', delaiMs: 900 },
      },
    ]);
  });

  test('un poste injoignable rejette avec le texte de l’hôte ; sans hôte, rien n’est relayé', async () => {
    installerHote({
      requete_maitre_wifi: () => {
        throw 'Poste patron injoignable.';
      },
    });
    await expect(requeteMaitreWifi({ methode: 'GET', url: 'http://10.0.0.2/api/wifi/info', entetes: {} })).rejects.toBe('Poste patron injoignable.');
    vi.unstubAllGlobals();
    installerAndroid({ startWifiServer: vi.fn() });
    expect(await requeteMaitreWifi({ methode: 'GET', url: 'http://10.0.0.2/api/wifi/info', entetes: {} })).toBeNull();
  });
});
