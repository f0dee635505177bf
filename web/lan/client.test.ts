import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { installerStockagesMemoire, type StockageMemoire } from '../session/faux-stockage.test-outils';
import {
  connecterWifi,
  deconnecterWifi,
  detecterModeDemarrage,
  envoyerMutationWifi,
  libelleAppareil,
  lireSnapshotWifi,
  lireStatutDemande,
  localiserMaitre,
  memoriserJetonWifi,
  reconnecterWifi,
  rejoindreEquipe,
  tailleMaxCorpsWifi,
  texteMutationTropVolumineuse,
  urlApiWifi,
} from './client';
import { differee, installerFauxMaitre, json, page } from './faux-maitre.test-outils';
import { analyserSaisieInvitation } from './invitation';
import {
  ajouterFileHorsLigne,
  filtrerFileHorsLigne,
  lireFileHorsLigne,
  lireReconnexionWifi,
  lireUrlMaitre,
  memoriserReconnexionWifi,
  memoriserUrlMaitre,
  type MutationWifi,
} from './stockage';
import { definirEnvironnementWifi, environnementWifi } from './transport';

let stockage: { local: StockageMemoire; session: StockageMemoire };

beforeEach(() => {
  stockage = installerStockagesMemoire();
});
afterEach(() => definirEnvironnementWifi());

const enregistrement = { identifiant: 'awa', reconnect_secret: 'ab'.repeat(32), master_url: 'http://192.168.1.20:47820' };

describe('analyserSaisieInvitation', () => {
  test.each([
    ['lien complet', 'http://192.168.1.20:47820/rejoindre-equipe?invite=123456&express=1', '123456', 'http://192.168.1.20:47820'],
    ['lien https, paramètre en capitales', ' HTTPS://10.0.0.7:47821/rejoindre-equipe?INVITE=654321 ', '654321', 'https://10.0.0.7:47821'],
    ['lien sans chemin', 'http://127.0.0.1:47820?invite=000042', '000042', 'http://127.0.0.1:47820'],
    ['nom .local', 'http://poste-patron.local:47820/rejoindre-equipe?invite=111111', '111111', 'http://poste-patron.local:47820'],
    ['lien-local', 'http://169.254.3.4:47820/rejoindre-equipe?invite=222222', '222222', 'http://169.254.3.4:47820'],
    ['172.31 est privé', 'http://172.31.0.1:47820/?invite=333333', '333333', 'http://172.31.0.1:47820'],
    // Any other address is read for its code only.
    ['adresse publique', 'http://203.0.113.9:47820/rejoindre-equipe?invite=444444', '444444', ''],
    ['172.32 n’est pas privé', 'http://172.32.0.1:47820/?invite=555555', '555555', ''],
    ['nom public', 'https://exemple.com/rejoindre-equipe?invite=666666', '666666', ''],
    ['identifiants dans le lien', 'http://x@192.168.1.2:47820/?invite=777777', '777777', ''],
    ['chiffres espacés', ' 12 34 56 ', '123456', ''],
    // Seven digits do not match the parameter: the first six digits of the whole text are taken.
    ['invite à sept chiffres', 'http://192.168.1.20:47820/rejoindre-equipe?invite=1234567', '192168', ''],
    ['trop peu de chiffres', 'code 12', '12', ''],
    ['texte vide', '', '', ''],
  ])('%s', (_cas, texte, code, base) => {
    expect(analyserSaisieInvitation(texte)).toEqual({ code, baseDetectee: base });
  });
});

describe('stockage du collaborateur', () => {
  test('file hors ligne : une entrée par op_uuid, la plus récente en dernier', () => {
    const m = (op: string, id: string): MutationWifi => ({ op_uuid: op, type: 'delete', table: 't', id, cree_le: 'x' });
    ajouterFileHorsLigne(m('a', '1'));
    ajouterFileHorsLigne(m('b', '2'));
    expect(ajouterFileHorsLigne(m('a', '3')).map((e) => `${e.op_uuid}${e.id}`)).toEqual(['b2', 'a3']);
    expect(filtrerFileHorsLigne((e) => e.op_uuid !== 'b')).toEqual([m('a', '3')]);
    stockage.local.setItem('kestro-wifi-offline-queue', '{pas du json');
    expect(lireFileHorsLigne()).toEqual([]);
  });

  test('enregistrement de reconnexion : valide seulement complet ; il marque le mode et l’adresse', () => {
    stockage.local.setItem('kestro-wifi-reconnect-v2', JSON.stringify({ identifiant: 'awa', reconnect_secret: '' }));
    expect(lireReconnexionWifi()).toBeNull();
    memoriserReconnexionWifi(enregistrement);
    expect(lireReconnexionWifi()).toEqual(enregistrement);
    expect(stockage.local.getItem('kestro-wifi-mode-secondaire')).toBe('1');
    expect(lireUrlMaitre()).toBe('http://192.168.1.20:47820');
    memoriserReconnexionWifi(null);
    expect(lireReconnexionWifi()).toBeNull();
    expect(lireUrlMaitre()).toBe('http://192.168.1.20:47820');
    memoriserUrlMaitre('  http://10.0.0.2:47820///  ');
    expect(lireUrlMaitre()).toBe('http://10.0.0.2:47820');
    memoriserUrlMaitre('  ');
    expect(stockage.local.getItem('kestro-wifi-master-url')).toBeNull();
  });
});

describe('adresses et appareil', () => {
  test('urlApiWifi : relative sous le marqueur, sinon préfixée par la base mémorisée', () => {
    installerFauxMaitre({ marqueur: false });
    expect(urlApiWifi('/api/wifi/info')).toBe('/api/wifi/info');
    memoriserUrlMaitre('http://10.0.0.2:47820');
    expect(urlApiWifi('/api/wifi/info')).toBe('http://10.0.0.2:47820/api/wifi/info');
    installerFauxMaitre({ marqueur: true });
    expect(urlApiWifi('/api/wifi/info')).toBe('/api/wifi/info');
  });

  test.each([
    ['Mozilla/5.0 (Linux; ANDROID 14)', 'Téléphone Android'],
    ['Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)', 'iPhone / iPad'],
    ['Mozilla/5.0 (Windows NT 10.0; Win64)', 'Ordinateur Windows'],
    ['Mozilla/5.0 (Macintosh; Intel Mac OS X)', 'Ordinateur Mac'],
    ['curl/8', 'Appareil collaborateur'],
  ])('libelleAppareil « %s »', (agent, libelle) => {
    installerFauxMaitre({ agent });
    expect(libelleAppareil()).toBe(libelle);
  });
});

describe('localiserMaitre', () => {
  test('une base mémorisée qui ne répond pas, puis une page HTML, puis la découverte', async () => {
    const maitre = installerFauxMaitre();
    memoriserUrlMaitre('http://192.168.1.9:47820');
    maitre.repondre('GET', 'http://192.168.1.9:47820/api/wifi/info', 'reseau');
    maitre.repondre('GET', '/api/wifi/info', page());
    const sondes: string[] = [];
    definirEnvironnementWifi({
      envoyer: (await import('./transport')).environnementWifi().envoyer,
      decouvrir: async (pkg, code) => {
        sondes.push(`${pkg}|${code}`);
        return { ok: true, url_base: 'http://192.168.1.30:47820' };
      },
      marqueurPage: () => false,
      supportNatif: () => false,
    });
    expect(await localiserMaitre('123456')).toBe(true);
    expect(maitre.requetes.map((r) => [r.url, r.delaiMs])).toEqual([
      ['http://192.168.1.9:47820/api/wifi/info', 900],
      ['/api/wifi/info', undefined],
    ]);
    expect(sondes).toEqual(['com.kestro.ombreval|123456']);
    expect(lireUrlMaitre()).toBe('http://192.168.1.30:47820');
  });

  test('la page du poste patron suffit ; sinon rien trouvé', async () => {
    let maitre = installerFauxMaitre({ marqueur: true });
    expect(await localiserMaitre()).toBe(true);
    expect(maitre.requetes).toEqual([]);
    maitre = installerFauxMaitre();
    maitre.repondre('GET', '/api/wifi/info', json(200, { mode_principal: true }));
    expect(await localiserMaitre()).toBe(true);
    installerFauxMaitre();
    expect(await localiserMaitre()).toBe(false);
  });
});

describe('detecterModeDemarrage', () => {
  test('dans l’hôte, le marqueur seul ne compte pas ; le mode mémorisé oui', async () => {
    installerFauxMaitre({ natif: true, marqueur: true });
    expect(await detecterModeDemarrage()).toEqual({ estSecondaire: false });
    stockage.local.setItem('kestro-wifi-mode-secondaire', '1');
    const maitre = installerFauxMaitre({ natif: true });
    maitre.repondre('GET', '/api/wifi/info', 'reseau');
    expect(await detecterModeDemarrage()).toEqual({ estSecondaire: true, inviteParam: '' });
  });

  test('une page sans aucun signe est un poste indépendant, sans requête', async () => {
    const maitre = installerFauxMaitre();
    expect(await detecterModeDemarrage()).toEqual({ estSecondaire: false });
    expect(maitre.requetes).toEqual([]);
  });

  test('le lien d’invitation servi par le poste patron : secondaire, avec ce que le patron annonce', async () => {
    const maitre = installerFauxMaitre({ marqueur: true, adresse: { chemin: '/rejoindre-equipe', recherche: '?invite=%20123456&express=1' } });
    maitre.repondre('GET', '/api/wifi/info', json(200, { mode_principal: true, app_nom: 'K', app_version: '2.2.0', structure_nom: 'Les Palmiers', revision: 4 }));
    expect(await detecterModeDemarrage()).toEqual({
      estSecondaire: true,
      app_nom: 'K',
      app_version: '2.2.0',
      structure_nom: 'Les Palmiers',
      revision: 4,
      inviteParam: '123456',
    });
  });

  test.each([
    ['statut en échec : les signes de la page', json(404, {}), true],
    ['page HTML : le mode mémorisé seul', page(), false],
    ['JSON sans mode_principal : les signes de la page', json(200, { ok: true }), true],
    ['réseau absent : les signes de la page', 'reseau' as const, true],
  ])('%s', async (_cas, reponse, attendu) => {
    const maitre = installerFauxMaitre({ adresse: { chemin: '/rejoindre-equipe', recherche: '' } });
    maitre.repondre('GET', '/api/wifi/info', reponse);
    expect(await detecterModeDemarrage()).toEqual({ estSecondaire: attendu, inviteParam: '' });
  });
});

describe('rejoindre, demande et connexion', () => {
  test('un lien collé est mémorisé avant toute requête, puis le code est présenté', async () => {
    const maitre = installerFauxMaitre();
    maitre.repondre('GET', 'http://192.168.1.20:47820/api/wifi/info', json(200, { mode_principal: true }));
    maitre.repondre('POST', 'http://192.168.1.20:47820/api/wifi/rejoindre', json(404, { ok: false, erreur: 'Code introuvable.' }));
    const reponse = await rejoindreEquipe('http://192.168.1.20:47820/rejoindre-equipe?invite=123456&express=1', 'Téléphone Android');
    expect(reponse).toEqual({ ok: false, erreur: 'Code introuvable.' });
    expect(maitre.corps(1)).toEqual({ code: '123456', device_label: 'Téléphone Android' });
  });

  test('sans poste patron ni base : rien n’est envoyé', async () => {
    const maitre = installerFauxMaitre();
    expect(await rejoindreEquipe('123456', 'x')).toEqual({
      ok: false,
      erreur: 'Aucun poste patron détecté : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.',
    });
    expect(maitre.requetes.filter((r) => r.methode === 'POST')).toEqual([]);
  });

  test('une réponse qui n’est pas du JSON fait échouer l’appel', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/rejoindre', page(405));
    await expect(rejoindreEquipe('123456', 'x')).rejects.toThrow();
  });

  test('demande acceptée : jeton et reconnexion mémorisés ; en attente : rien', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserUrlMaitre('http://192.168.1.20:47820');
    maitre.repondre(
      'GET',
      '/api/wifi/statut-demande',
      json(200, { ok: true, statut: 'en_attente' }),
      json(200, { ok: true, statut: 'acceptee', token: 'jeton1', reconnect_secret: 's'.repeat(64), compte: { identifiant: 'awa' } }),
    );
    await lireStatutDemande('dem-a b');
    expect(maitre.requetes[0].url).toBe('/api/wifi/statut-demande?demande_id=dem-a%20b');
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBeNull();
    await lireStatutDemande('dem-a b');
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('jeton1');
    expect(lireReconnexionWifi()).toEqual({ identifiant: 'awa', reconnect_secret: 's'.repeat(64), master_url: 'http://192.168.1.20:47820' });
  });

  test('connexion : identifiant normalisé, hachages faits ici, personnalisation du premier accès', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/login', json(200, { ok: true, token: 'j2', compte: { identifiant: 'awa' } }));
    await connecterWifi({
      identifiant: '  AWA ',
      selHex: 'aa',
      pin: '111111',
      motDePasse: 'initial',
      codeInvite: '123456',
      nouveauPin: '222222',
      nouveauMotDePasse: 'secret7',
      deviceLabel: 'Téléphone Android',
    });
    const corps = maitre.corps(0);
    expect(corps.identifiant).toBe('awa');
    expect(corps.pin_hash_hex).toBe('h(111111,aa)');
    expect(corps.mot_de_passe_hash_hex).toBe('h(initial,aa)');
    expect(corps.code_invite).toBe('123456');
    expect(corps.nouveau_sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(corps.nouveau_pin_hash_hex).toBe(`h(222222,${corps.nouveau_sel_hex})`);
    expect(corps.nouveau_mdp_hash_hex).toBe(`h(secret7,${corps.nouveau_sel_hex})`);
    expect(JSON.stringify(corps)).not.toMatch(/111111"|222222"|secret7"|initial"/);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('j2');
  });

  test('les hachages d’une connexion partent ensemble : le premier accès en lance quatre avant la fin du premier', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/login', json(200, { ok: true, token: 'j3', compte: { identifiant: 'awa' } }));
    const enCours: Array<() => void> = [];
    let maxSimultanes = 0;
    definirEnvironnementWifi({
      ...environnementWifi(),
      hacher: (secret, sel) =>
        new Promise((resoudre) => {
          enCours.push(() => resoudre(`h(${secret},${sel})`));
          maxSimultanes = Math.max(maxSimultanes, enCours.length);
        }),
    });
    const connexion = connecterWifi({
      identifiant: 'awa',
      selHex: 'aa',
      pin: '111111',
      motDePasse: 'initial',
      nouveauPin: '222222',
      nouveauMotDePasse: 'secret7',
      deviceLabel: 'x',
    });
    await new Promise((ok) => setTimeout(ok, 0));
    expect(maxSimultanes).toBe(4);
    expect(maitre.requetes).toHaveLength(0);
    for (const terminer of enCours.reverse()) terminer();
    await connexion;
    expect(maitre.corps(0).pin_hash_hex).toBe('h(111111,aa)');
    expect(maitre.corps(0).nouveau_mdp_hash_hex).toBe(`h(secret7,${String(maitre.corps(0).nouveau_sel_hex)})`);
  });

  test('un nouveau PIN qui n’a pas six chiffres laisse les trois nouveaux champs vides', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/login', json(400, { ok: false, erreur: 'Premier accès…' }));
    await connecterWifi({ identifiant: 'awa', selHex: 'aa', pin: '111111', nouveauPin: '12345', nouveauMotDePasse: 'secret7', deviceLabel: 'x' });
    const corps = maitre.corps(0);
    expect([corps.nouveau_sel_hex, corps.nouveau_pin_hash_hex, corps.nouveau_mdp_hash_hex, corps.mot_de_passe_hash_hex]).toEqual(['', '', '', '']);
  });

  test('la vraie dérivation PBKDF2 : le condensat attendu du PIN', async () => {
    definirEnvironnementWifi();
    const { pbkdf2Sync } = await import('node:crypto');
    const attendu = pbkdf2Sync('123456', Buffer.from('00112233445566778899aabbccddeeff', 'hex'), 600000, 32, 'sha256').toString('hex');
    expect(await environnementWifi().hacher('123456', '00112233445566778899aabbccddeeff')).toBe(attendu);
  });
});

describe('reconnexion', () => {
  test('sans enregistrement : rien n’est envoyé', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    expect(await reconnecterWifi()).toEqual({ ok: false, erreur: 'Aucune session enregistrée.' });
    expect(maitre.requetes).toEqual([]);
  });

  test('401 : jeton et enregistrement oubliés, mode et adresse gardés', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserReconnexionWifi(enregistrement);
    stockage.session.setItem('kestro-wifi-secondary-token', 'ancien');
    maitre.repondre('POST', '/api/wifi/reconnexion', json(401, { ok: false, revoque: true, erreur: 'Révoquée.' }));
    expect(await reconnecterWifi()).toEqual({ ok: false, revoque: true, erreur: 'Révoquée.' });
    expect(lireReconnexionWifi()).toBeNull();
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBeNull();
    expect(stockage.local.getItem('kestro-wifi-mode-secondaire')).toBe('1');
    expect(lireUrlMaitre()).toBe('http://192.168.1.20:47820');
  });

  test('succès : nouveau jeton, enregistrement gardé ; hors réseau : rien d’oublié', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }), 'reseau');
    expect((await reconnecterWifi()).token).toBe('neuf');
    expect(maitre.corps(0)).toEqual({ identifiant: 'awa', reconnect_secret: enregistrement.reconnect_secret, device_label: 'Téléphone Android' });
    expect(await reconnecterWifi()).toEqual({ ok: false, erreur: 'Hors du réseau.' });
    expect(lireReconnexionWifi()).toEqual(enregistrement);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('neuf');
  });
});

describe('la réponse d’une reconnexion qui arrive après que la page a changé de session', () => {
  const bintaEnregistrement = { identifiant: 'binta', reconnect_secret: 'cd'.repeat(32), master_url: '' };
  // What happened on the page while the reply was on its way: Awa signed out, or Binta signed in
  // after her, or (another tab) Binta's record stored in Awa's place.
  const pendant: [string, () => Promise<void>, string | null][] = [
    ['« Déconnexion »', () => deconnecterWifi('vieux'), null],
    [
      '« Déconnexion » puis Binta connectée par son PIN',
      async () => {
        await deconnecterWifi('vieux');
        await connecterWifi({ identifiant: 'binta', selHex: 'ab', pin: '123456', deviceLabel: 'x' });
      },
      'j-binta',
    ],
  ];

  const reponses = {
    acceptée: json(200, { ok: true, token: 'j-awa-tardif' }),
    refusée: json(401, { ok: false, revoque: true, erreur: 'Révoquée.' }),
  };
  test.each((['acceptée', 'refusée'] as const).flatMap((issue) => pendant.map(([cas, agir, jeton]) => [issue, cas, agir, jeton] as const)))(
    '%s après %s : aucun jeton gardé ni personne de déconnecté ; acceptée, la session ouverte pour elle est fermée chez le patron ; refusée, seul l’enregistrement d’Awa est oublié',
    async (issue, _cas, agir, jetonApres) => {
      const maitre = installerFauxMaitre({ marqueur: true });
      memoriserJetonWifi('vieux');
      memoriserReconnexionWifi(enregistrement);
      const reconnexion = differee(reponses[issue]);
      maitre.repondre('POST', '/api/wifi/reconnexion', reconnexion.reponse);
      maitre.repondre('POST', '/api/wifi/login', json(200, { ok: true, token: 'j-binta', compte: { identifiant: 'binta' } }));
      maitre.repondre('POST', '/api/wifi/logout', json(200, { ok: true }));
      const reponse = reconnecterWifi();
      await expect.poll(() => maitre.requetes.some((r) => r.url.endsWith('/reconnexion'))).toBe(true);
      await agir();
      reconnexion.lacher();
      expect(await reponse).toMatchObject({ ok: false, sessionQuittee: true, ...(issue === 'refusée' ? { revoque: true } : {}) });
      expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe(jetonApres);
      const fermees = issue === 'acceptée' ? ['Bearer vieux', 'Bearer j-awa-tardif'] : ['Bearer vieux'];
      await expect.poll(() => maitre.requetes.filter((r) => r.url.endsWith('/logout')).map((r) => r.entetes.Authorization)).toEqual(fermees);
      // Accepted, Awa's record stays, for her next time on this phone.
      expect(lireReconnexionWifi()).toEqual(issue === 'acceptée' ? enregistrement : null);
    },
  );

  test.each([
    ['de Binta', bintaEnregistrement],
    ['d’Awa avec un nouveau secret (un nouveau code)', { ...enregistrement, reconnect_secret: 'ef'.repeat(32) }],
  ])('refusée ou acceptée pendant qu’un autre onglet a gardé l’enregistrement %s : il reste', async (_cas, autre) => {
    for (const reponseReconnexion of [json(401, { ok: false, revoque: true }), json(200, { ok: true, token: 'neuf' })]) {
      const maitre = installerFauxMaitre({ marqueur: true });
      memoriserJetonWifi('vieux');
      memoriserReconnexionWifi(enregistrement);
      const reconnexion = differee(reponseReconnexion);
      maitre.repondre('POST', '/api/wifi/reconnexion', reconnexion.reponse);
      const reponse = reconnecterWifi();
      await expect.poll(() => maitre.requetes.length).toBe(1);
      memoriserReconnexionWifi(autre);
      reconnexion.lacher();
      await reponse;
      expect(lireReconnexionWifi()).toEqual(autre);
    }
  });

  test('la lecture de l’instantané dont la reconnexion revient trop tard ne dit pas la session révoquée, et n’envoie rien sous le jeton tardif', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    memoriserReconnexionWifi(enregistrement);
    const reconnexion = differee(json(200, { ok: true, token: 'j-awa-tardif' }));
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session expirée.' }), json(200, { ok: true }));
    maitre.repondre('POST', '/api/wifi/reconnexion', reconnexion.reponse);
    maitre.repondre('POST', '/api/wifi/logout', json(200, { ok: true }));
    const lecture = lireSnapshotWifi('vieux', 'awa');
    await expect.poll(() => maitre.requetes.some((r) => r.url.endsWith('/reconnexion'))).toBe(true);
    memoriserJetonWifi('j-binta');
    reconnexion.lacher();
    expect((await lecture).revoque).toBeUndefined();
    expect(maitre.requetes.filter((r) => r.url.endsWith('/snapshot')).map((r) => r.entetes.Authorization)).toEqual(['Bearer vieux']);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('j-binta');
  });
});

describe('snapshot', () => {
  test('403 traité comme 401 : une reconnexion, une reprise avec le nouveau jeton', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('GET', '/api/wifi/snapshot', json(403, { ok: false, erreur: 'non' }), json(200, { ok: true, revision: 3 }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }));
    expect(await lireSnapshotWifi('vieux')).toEqual({ ok: true, revision: 3 });
    expect(maitre.requetes.map((r) => r.entetes.Authorization).filter(Boolean)).toEqual(['Bearer vieux', 'Bearer neuf']);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('neuf');
  });

  test.each([
    ['sans enregistrement : le message du refus', false, [] as unknown[], 'Session expirée.'],
    ['reconnexion révoquée : son message', true, [json(401, { ok: false, revoque: true, erreur: 'Plus d’accès.' })], 'Plus d’accès.'],
    ['reprise refusée : le premier message', true, [json(200, { ok: true, token: 'neuf' })], 'Session expirée.'],
  ])('%s', async (_cas, avecEnregistrement, reconnexions, message) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    if (avecEnregistrement) memoriserReconnexionWifi(enregistrement);
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session expirée.' }), json(401, { ok: false }));
    if (reconnexions.length) maitre.repondre('POST', '/api/wifi/reconnexion', ...(reconnexions as never[]));
    expect(await lireSnapshotWifi('vieux')).toEqual({ ok: false, revoque: true, erreur: message });
  });

  test('hors réseau ou réponse illisible : le texte hors réseau, sans révocation', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('GET', '/api/wifi/snapshot', 'reseau', page(200));
    const attendu = {
      ok: false,
      erreur: "Hors du réseau : vos saisies sont gardées sur cet appareil et s'enverront dès le retour sur le Wi-Fi du patron.",
    };
    expect(await lireSnapshotWifi('j')).toEqual(attendu);
    expect(await lireSnapshotWifi('j')).toEqual(attendu);
  });
});

describe('envoi d’une mutation', () => {
  const mutation: MutationWifi = { op_uuid: 'op1', type: 'upsert', table: 't', record: { id: 'r1' }, base_version: 2, cree_le: 'x' };

  test('corps : les membres de la mutation puis force', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, record: { id: 'r1' }, revision: 5 }));
    expect(await envoyerMutationWifi('j', mutation)).toEqual({ ok: true, record: { id: 'r1' }, revision: 5 });
    expect(maitre.requetes[0].corps).toBe(JSON.stringify({ ...mutation, force: false }));
    expect(maitre.requetes[0].entetes.Authorization).toBe('Bearer j');
  });

  test.each([
    ['403 : refus de rôle, sans reconnexion', json(403, { ok: false, erreur: 'Rôle Lecteur.' }), { ok: false, erreur: 'Rôle Lecteur.' }],
    [
      '409 : conflit avec la fiche du patron',
      json(409, { ok: false, conflit: true, erreur: 'Conflit.', current: { id: 'r1', version_enregistrement: 4 }, revision: 9 }),
      { ok: false, conflit: true, current: { id: 'r1', version_enregistrement: 4 }, revision: 9, erreur: 'Conflit.' },
    ],
    ['401 sans enregistrement : révoqué aussitôt', json(401, { ok: false }), { ok: false, revoque: true, erreur: 'Votre session a été révoquée par le patron.' }],
    ['texte brut (405) : hors ligne', page(405), { ok: false, horsLigne: true, erreur: 'Hors du réseau : votre saisie est enregistrée localement et partira dès le retour du Wi-Fi.' }],
    ['réseau absent : hors ligne', 'reseau' as const, { ok: false, horsLigne: true, erreur: 'Hors du réseau : votre saisie est enregistrée localement et partira dès le retour du Wi-Fi.' }],
    ['400 : la réponse telle quelle', json(400, { ok: false, erreur: 'Type de mutation inconnu.' }), { ok: false, erreur: 'Type de mutation inconnu.' }],
    [
      '413 : trop volumineuse, un refus avec le message du patron, jamais gardée ici pour être renvoyée',
      json(413, { ok: false, erreur: 'Modification trop volumineuse : rien n\u2019a été enregistré.' }),
      { ok: false, erreur: 'Modification trop volumineuse : rien n\u2019a été enregistré.' },
    ],
    [
      '503 : non enregistrée chez le patron, gardée ici comme hors ligne, avec le message du patron',
      json(503, { ok: false, erreur: 'Enregistrement impossible sur l\u2019appareil du propriétaire.' }),
      { ok: false, horsLigne: true, nonEnregistre: true, statut: 503, erreur: 'Enregistrement impossible sur l\u2019appareil du propriétaire.' },
    ],
    [
      '500 : le patron n’a pas pu lire la requête, gardée ici, jamais comptée comme refusée',
      json(500, { ok: false, erreur: 'Requête reçue incomplète.' }),
      { ok: false, horsLigne: true, nonEnregistre: true, statut: 500, erreur: 'Requête reçue incomplète.' },
    ],
    [
      '408 : gardée ici',
      json(408, { ok: false, erreur: 'Requête trop lente.' }),
      { ok: false, horsLigne: true, nonEnregistre: true, statut: 408, erreur: 'Requête trop lente.' },
    ],
    [
      '504 en texte brut : gardée ici, avec le texte hors réseau',
      { status: 504, typeContenu: 'text/plain', texte: 'Gateway Timeout' },
      { ok: false, horsLigne: true, nonEnregistre: true, statut: 504, erreur: 'Hors du réseau : votre saisie est enregistrée localement et partira dès le retour du Wi-Fi.' },
    ],
  ])('%s', async (_cas, reponse, attendu) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', reponse);
    expect(await envoyerMutationWifi('j', mutation)).toEqual(attendu);
    expect(maitre.requetes.filter((r) => r.url.includes('reconnexion'))).toEqual([]);
  });

  test('401 guéri par une reconnexion : le même corps renvoyé avec le nouveau jeton', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('j');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'x' }), json(200, { ok: true, idempotent: true, revision: 2 }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }));
    expect(await envoyerMutationWifi('j', mutation, true)).toEqual({ ok: true, idempotent: true, revision: 2 });
    const envois = maitre.requetes.filter((r) => r.url.endsWith('/mutate'));
    expect(envois.map((r) => r.corps)).toEqual([JSON.stringify({ ...mutation, force: true }), JSON.stringify({ ...mutation, force: true })]);
    expect(envois[1].entetes.Authorization).toBe('Bearer neuf');
  });

  test('401 guéri par une reconnexion, la reprise tombe sur un patron qui ne peut pas la prendre (503) : gardée ici, pas de révocation', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('j');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'x' }), json(503, { ok: false, erreur: 'Occupé.' }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }));
    expect(await envoyerMutationWifi('j', mutation)).toEqual({ ok: false, horsLigne: true, nonEnregistre: true, statut: 503, erreur: 'Occupé.' });
  });

  test('401 pour une session que la page a quittée (déconnexion, autre membre connecté) : ni reconnexion ni reprise', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserReconnexionWifi(enregistrement);
    for (const jetonDeLaPage of ['', 'celui-de-binta']) {
      memoriserJetonWifi(jetonDeLaPage || null);
      maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session terminée.' }));
      maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session terminée.' }));
      expect(await envoyerMutationWifi('j-awa', mutation, false, 'awa')).toEqual({ ok: false, revoque: true, erreur: 'Session terminée.' });
      expect(await lireSnapshotWifi('j-awa', 'awa')).toEqual({ ok: false, revoque: true, erreur: 'Session terminée.' });
      // The session open now stays as it is.
      expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe(jetonDeLaPage || null);
    }
    expect(maitre.requetes.filter((r) => r.url.endsWith('/reconnexion'))).toEqual([]);
    expect(lireReconnexionWifi()).toEqual(enregistrement);
  });

  test('au-delà de 4 Mio, refusée ici comme le patron la refuserait (413), sans rien envoyer ; 4 Mio tout juste partent', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 1 }));
    const avecTexte = (octets: number): MutationWifi => {
      const vide = { ...mutation, record: { id: 'r1', observations: '' } };
      const base = new TextEncoder().encode(JSON.stringify({ ...vide, force: false })).length;
      // "é" takes two bytes: the limit counts bytes, not characters.
      const reste = octets - base;
      return { ...mutation, record: { id: 'r1', observations: 'é'.repeat(Math.floor(reste / 2)) + 'a'.repeat(reste % 2) } };
    };
    expect(await envoyerMutationWifi('j', avecTexte(tailleMaxCorpsWifi + 1))).toEqual({ ok: false, erreur: texteMutationTropVolumineuse, statut: 413 });
    expect(maitre.requetes).toEqual([]);
    expect(await envoyerMutationWifi('j', avecTexte(tailleMaxCorpsWifi))).toEqual({ ok: true, revision: 1 });
    expect(new TextEncoder().encode(maitre.requetes[0].corps).length).toBe(tailleMaxCorpsWifi);
  });
});

describe('une session renouvelée par la reconnexion d’une autre requête', () => {
  const mutation: MutationWifi = { op_uuid: 'op1', type: 'upsert', table: 't', record: { id: 'r1' }, base_version: 2, cree_le: 'x' };
  const jetonsDes = (maitre: ReturnType<typeof installerFauxMaitre>, fin: string) =>
    maitre.requetes.filter((r) => r.url.endsWith(fin)).map((r) => r.entetes.Authorization);

  test('la lecture s’est reconnectée pendant que l’enregistrement partait sous l’ancien jeton : il repart sous le nouveau, sans autre reconnexion ni révocation', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    memoriserReconnexionWifi(enregistrement);
    // The read's retry under the new token is slow: the save goes, and is refused, meanwhile.
    const relecture = differee(json(200, { ok: true, revision: 4 }));
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session expirée.' }), relecture.reponse);
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }));
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session révoquée par le Propriétaire.' }), json(200, { ok: true, revision: 5 }));
    const lecture = lireSnapshotWifi('vieux', 'awa');
    await expect.poll(() => jetonsDes(maitre, '/snapshot')).toEqual(['Bearer vieux', 'Bearer neuf']);
    expect(await envoyerMutationWifi('vieux', mutation, false, 'awa')).toEqual({ ok: true, revision: 5 });
    relecture.lacher();
    expect(await lecture).toEqual({ ok: true, revision: 4 });
    expect(jetonsDes(maitre, '/mutate')).toEqual(['Bearer vieux', 'Bearer neuf']);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/reconnexion'))).toHaveLength(1);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('neuf');
  });

  test('deux refus du même jeton pendant que la reconnexion est en route : une seule reconnexion, les deux repartent sous le nouveau jeton', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    memoriserReconnexionWifi(enregistrement);
    const reconnexion = differee(json(200, { ok: true, token: 'neuf' }));
    maitre.repondre('POST', '/api/wifi/reconnexion', reconnexion.reponse);
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false }), json(200, { ok: true, revision: 4 }));
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false }), json(200, { ok: true, revision: 5 }));
    const lecture = lireSnapshotWifi('vieux', 'awa');
    const envoi = envoyerMutationWifi('vieux', mutation, false, 'awa');
    await expect.poll(() => maitre.requetes.map((r) => r.url).filter((u) => !u.endsWith('/reconnexion')).length).toBe(2);
    reconnexion.lacher();
    expect(await Promise.all([lecture, envoi])).toEqual([
      { ok: true, revision: 4 },
      { ok: true, revision: 5 },
    ]);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/reconnexion'))).toHaveLength(1);
    expect(jetonsDes(maitre, '/mutate')).toEqual(['Bearer vieux', 'Bearer neuf']);
  });

  test('le jeton renouvelé est refusé à son tour : une reconnexion de plus, puis l’envoi', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false }), json(200, { ok: true, revision: 4 }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }), json(200, { ok: true, token: 'tout-neuf' }));
    expect(await lireSnapshotWifi('vieux', 'awa')).toEqual({ ok: true, revision: 4 });
    // 'neuf' ended on the owner's device too (an idle end): the save made under 'vieux' goes under the newest.
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false }), json(401, { ok: false }), json(200, { ok: true, revision: 6 }));
    expect(await envoyerMutationWifi('vieux', mutation, false, 'awa')).toEqual({ ok: true, revision: 6 });
    expect(jetonsDes(maitre, '/mutate')).toEqual(['Bearer vieux', 'Bearer neuf', 'Bearer tout-neuf']);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('tout-neuf');
  });

  test.each([
    ['réseau absent', 'reseau' as const],
    ['erreur du poste patron', json(500, { ok: false, erreur: 'Aléa indisponible.' })],
  ])('la reconnexion reste sans réponse (%s) : ni révocation ni oubli ; l’enregistrement reste à envoyer, la lecture dit hors réseau', async (_cas, reponseReconnexion) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('vieux');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('POST', '/api/wifi/reconnexion', reponseReconnexion);
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session expirée.' }));
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session expirée.' }));
    expect(await envoyerMutationWifi('vieux', mutation, false, 'awa')).toEqual({
      ok: false,
      horsLigne: true,
      erreur: 'Hors du réseau : votre saisie est enregistrée localement et partira dès le retour du Wi-Fi.',
    });
    expect(await lireSnapshotWifi('vieux', 'awa')).toEqual({
      ok: false,
      erreur: "Hors du réseau : vos saisies sont gardées sur cet appareil et s'enverront dès le retour sur le Wi-Fi du patron.",
    });
    expect(lireReconnexionWifi()).toEqual(enregistrement);
    expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBe('vieux');
  });
});

describe('le membre d’une modification gardée', () => {
  const awa = { id: 'c-awa', identifiant: 'awa', nom: 'Awa Diallo' };
  const gardee: MutationWifi = {
    op_uuid: 'op1',
    type: 'upsert',
    table: 't',
    record: { id: 'r1' },
    cree_le: 'x',
    auteur: awa,
    echec_serveur: { statut: 500, fois: 2 },
  };

  test('ce que le téléphone garde à côté (son membre, ses échecs) ne part jamais chez le patron', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 5 }));
    await envoyerMutationWifi('j', gardee);
    expect(maitre.requetes[0].corps).toBe(JSON.stringify({ op_uuid: 'op1', type: 'upsert', table: 't', record: { id: 'r1' }, cree_le: 'x', force: false }));
  });

  test.each([
    ['l’enregistrement de reconnexion est celui d’un autre membre : aucune reconnexion, session refusée', 'binta', 0],
    ['c’est celui du membre de la modification : une reconnexion, puis la reprise', 'AWA', 1],
  ])('401, %s', async (_cas, identifiantAttendu, reconnexions) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserJetonWifi('j');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session révoquée par le Propriétaire.' }), json(200, { ok: true, revision: 2 }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'neuf' }));
    const reponse = await envoyerMutationWifi('j', gardee, false, identifiantAttendu);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/reconnexion'))).toHaveLength(reconnexions);
    expect(reponse).toEqual(reconnexions ? { ok: true, revision: 2 } : { ok: false, revoque: true, erreur: 'Session révoquée par le Propriétaire.' });
    // Reading the snapshot follows the same rule.
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session révoquée par le Propriétaire.' }));
    memoriserJetonWifi('j');
    memoriserReconnexionWifi(enregistrement);
    const avant = maitre.requetes.length;
    await lireSnapshotWifi('j', identifiantAttendu);
    expect(maitre.requetes.slice(avant).filter((r) => r.url.endsWith('/reconnexion'))).toHaveLength(reconnexions);
  });

  test('le patron dit le membre retiré : la réponse le dit, et sa reconnexion refusée marque ses modifications gardées', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    ajouterFileHorsLigne(gardee);
    ajouterFileHorsLigne({ ...gardee, op_uuid: 'op2', auteur: { id: 'c-binta', identifiant: 'binta', nom: 'Binta' } });
    memoriserJetonWifi('j');
    memoriserReconnexionWifi(enregistrement);
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session révoquée par le Propriétaire.', compte_retire: true }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(401, { ok: false, revoque: true, erreur: 'Révoqué.', compte_retire: true }));
    expect(await envoyerMutationWifi('j', gardee, false, 'awa')).toEqual({
      ok: false,
      revoque: true,
      erreur: 'Session révoquée par le Propriétaire.',
      compteRetire: true,
    });
    expect(lireFileHorsLigne().map((m) => [m.op_uuid, m.auteur?.retire === true])).toEqual([
      ['op1', true],
      ['op2', false],
    ]);
    // A refusal that does not say so marks nothing.
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session expirée.' }));
    expect(await lireSnapshotWifi('j', 'awa')).toEqual({ ok: false, revoque: true, erreur: 'Session expirée.' });
  });
});

test('chaque requête au poste patron finit après 15 s sans rien recevoir ; la sonde de l’adresse mémorisée garde ses 900 ms en tout', async () => {
  const maitre = installerFauxMaitre({ marqueur: false });
  memoriserUrlMaitre('http://192.168.1.20:47820');
  maitre.repondre('GET', 'http://192.168.1.20:47820/api/wifi/info', json(200, { ok: true }));
  maitre.repondre('GET', 'http://192.168.1.20:47820/api/wifi/snapshot', json(200, { ok: true }));
  maitre.repondre('POST', 'http://192.168.1.20:47820/api/wifi/mutate', json(200, { ok: true }));
  maitre.repondre('POST', 'http://192.168.1.20:47820/api/wifi/login', json(200, { ok: false }));
  await lireSnapshotWifi('j');
  await envoyerMutationWifi('j', { op_uuid: 'o', type: 'delete', table: 't', id: 'x', cree_le: 'x' });
  await connecterWifi({ identifiant: 'awa', selHex: 'ab', pin: '123456', deviceLabel: 'x' });
  await localiserMaitre();
  await deconnecterWifi('j');
  expect(maitre.requetes.map((r) => [r.url.replace('http://192.168.1.20:47820', ''), r.inactiviteMs, r.delaiMs])).toEqual([
    ['/api/wifi/snapshot', 15_000, undefined],
    ['/api/wifi/mutate', 15_000, undefined],
    ['/api/wifi/login', 15_000, undefined],
    ['/api/wifi/info', 15_000, 900],
    ['/api/wifi/logout', 15_000, undefined],
  ]);
});

test('déconnexion : le jeton est oublié même quand le patron ne répond pas', async () => {
  const maitre = installerFauxMaitre({ marqueur: true });
  memoriserReconnexionWifi(enregistrement);
  stockage.session.setItem('kestro-wifi-secondary-token', 'j');
  maitre.repondre('POST', '/api/wifi/logout', 'reseau');
  await deconnecterWifi('j');
  expect(stockage.session.getItem('kestro-wifi-secondary-token')).toBeNull();
  expect(lireReconnexionWifi()).toEqual(enregistrement);
  expect(maitre.requetes[0].entetes).toEqual({ Authorization: 'Bearer j' });
});
