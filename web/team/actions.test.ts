import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { EtatServeurWifi, ResultatTirageWifi } from '../bridge';
import {
  porterComptesAuServeur,
  porterInvitationsAuServeur,
  tirerEtAppliquerMutations,
  type ServicesBoucleProprietaire,
} from '../lan/boucle-proprietaire';
import { racineEssai } from '../session/racine-essai.test-outils';
import type { ContexteRacine, EtatApplication } from '../shell';
import { baseLocale } from '../store';
import {
  basculerAccesCollaborateur,
  basculerPartageWifi,
  copierCodeInvitation,
  envoyerInvitationWhatsApp,
  executerActionEquipe,
  inviterCollaborateur,
  nouvelleInvitation,
  prefixeEchecPartage,
  revoquerAppareilWifi,
  texteArretPartage,
  texteAutresAppareils,
  texteAutresAppareilsPin,
  textePartageActif,
  texteSansHote,
  validerCodeInvitation,
} from './actions';
import type { Compte } from './comptes';
import { creerInvitation, type InvitationEquipe } from './invitations';
import type { ServicesEquipe } from './services';

const ORIGINE = 'http://127.0.0.1:5173';
const URL_SERVEUR = 'http://192.168.1.20:47820';
const HEX64 = /^[0-9a-f]{64}$/;

const proprietaire: Compte = {
  id: 'p-1',
  identifiant: 'dir',
  nom_affiche: 'dir',
  nom_complet: 'Mme Koné',
  role: 'proprietaire',
  sel_hex: 'aa',
  pin_hash_hex: 'bb',
  actif: true,
  cree_le: '2026-01-01T00:00:00.000Z',
};

function membre(changements: Partial<Compte> = {}): Compte {
  return {
    id: 'c-awa',
    identifiant: 'awa',
    nom_affiche: 'awa',
    nom_complet: 'Awa Diop',
    role: 'operateur',
    sel_hex: 'cc',
    pin_hash_hex: 'dd',
    actif: true,
    express_wifi: true,
    reconnect_secret: 'e'.repeat(64),
    telephone_whatsapp: '+242 06 612 34 56',
    cree_le: '2026-01-02T00:00:00.000Z',
    ...changements,
  };
}

function etatServeur(changements: Partial<EtatServeurWifi> = {}): EtatServeurWifi {
  return { actif: true, ip: '192.168.1.20', port: 47820, url_base: URL_SERVEUR, sessions: [], demandes: [], revision: 3, ...changements };
}

/** The owner's loop's host commands: a pull is recorded, its snapshot goes nowhere. */
function boucleEssai(appels: string[], tirer: () => Promise<ResultatTirageWifi> = async () => tirageVide()): ServicesBoucleProprietaire {
  return {
    supportNatif: () => true,
    tirer: async () => {
      appels.push('tirage');
      return tirer();
    },
    pousser: async () => ({ ok: true }),
    decider: async () => etatServeur(),
  };
}

function tirageVide(): ResultatTirageWifi {
  return { mutations: [], comptes_maj: null as never, invitations_maj: null as never, sessions: [], demandes: [], revision: 3 };
}

/**
 * Fake services recording every call in order; the snapshot reads the database as it stands. The
 * owner's loop (`boucle`) pulls with `tirer`, by default a server that hands out nothing.
 */
function servicesEssai(changements: Partial<ServicesEquipe> = {}, tirer?: () => Promise<ResultatTirageWifi>) {
  const appels: string[] = [];
  const snapshots: { comptes: Compte[] }[] = [];
  const boucleDesServices = (racine: ContexteRacine): ServicesBoucleProprietaire => ({
    ...boucleEssai(appels, tirer ?? (async () => ({ ...tirageVide(), sessions: racine.lire().etatWifiCourant.sessions }))),
    pousser: () => services.publierDansLOrdre(async () => services.majSnapshotWifi(await services.construireSnapshotWifi(racine))),
  });
  const services: ServicesEquipe = {
    construireSnapshotWifi: vi.fn(async () => {
      const comptes = (await baseLocale.comptes.toArray()) as Compte[];
      snapshots.push({ comptes });
      appels.push('snapshot');
      return JSON.stringify({ comptes });
    }),
    tirerEtAppliquerMutations: vi.fn(async () => {
      appels.push('tirage');
    }),
    // The owner's loop itself, on a LAN server that hands out nothing; its pushes go through these
    // services' own publication.
    porterComptesAuServeur: (racine, options) => porterComptesAuServeur(racine, options, boucleDesServices(racine)),
    porterInvitationsAuServeur: (racine, options) => porterInvitationsAuServeur(racine, options, boucleDesServices(racine)),
    publierDansLOrdre: (travail) => travail(),
    supportNatifDisponible: () => true,
    demarrerServeurWifi: vi.fn(async () => {
      appels.push('demarrer');
      return etatServeur();
    }),
    arreterServeurWifi: vi.fn(async () => {
      appels.push('arreter');
      return { ok: true };
    }),
    majSnapshotWifi: vi.fn(async () => {
      appels.push('maj_snapshot');
      return { ok: true, revision: 4 };
    }),
    revoquerSessionWifi: vi.fn(async (token: string) => {
      appels.push(`revoquer:${token}`);
      return { ok: true };
    }),
    hacherPbkdf2: vi.fn(async (secret: string, sel: string) => `h(${secret}|${sel})`),
    originePage: () => ORIGINE,
    ecrirePressePapiers: vi.fn(async () => true),
    partagerSurWhatsApp: vi.fn(async () => undefined),
    maintenant: () => new Date('2026-03-02T10:00:00.000Z'),
    delaiAttenteServeurMs: 30_000,
    ...changements,
  };
  return { services, appels, snapshots, boucle: boucleDesServices };
}

const journal = () => baseLocale.journal.orderBy('horodatage').toArray();
const invitationsStockees = async () => (await baseLocale.meta.get('invitations_equipe'))?.valeur as InvitationEquipe[] | undefined;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

function racineProprietaire(partiel: Partial<EtatApplication> = {}) {
  return racineEssai({ ecranCourant: 'equipe', compteCourant: proprietaire, listeComptes: [proprietaire], ...partiel });
}

describe('partage Wi-Fi', () => {
  test('sans hôte natif : le message du navigateur, rien ne démarre', async () => {
    const { services, appels } = servicesEssai({ supportNatifDisponible: () => false });
    const racine = racineProprietaire();
    await basculerPartageWifi(racine, services);
    expect(racine.etat.messageEquipe).toBe(texteSansHote);
    expect(appels).toEqual([]);
  });

  test('démarrer : instantané et port 47820, état reçu, lien montré réécrit (rapide compris), liste stockée inchangée', async () => {
    const { services } = servicesEssai();
    const montree = creerInvitation('c-awa', 'awa', 'Awa', '', ORIGINE, true);
    const racine = racineProprietaire({ invitationCourante: montree, invitations: [montree] });
    await basculerPartageWifi(racine, services);
    expect(services.demarrerServeurWifi).toHaveBeenCalledWith(expect.stringContaining('"comptes"'), 47820);
    expect(racine.etat.etatWifiCourant).toEqual(etatServeur());
    expect(racine.etat.invitationCourante?.lien_local).toBe(`${URL_SERVEUR}/rejoindre-equipe?invite=${montree.code}&express=1`);
    expect(racine.etat.invitations[0].lien_local).toBe(montree.lien_local);
    expect(racine.etat.messageEquipe).toBe(textePartageActif);
    expect(await journal()).toMatchObject([{ utilisateur: 'dir', action: 'DEMARRAGE_WIFI_LOCAL', cible: URL_SERVEUR, details: 'actif' }]);
  });

  test('arrêter : état initial, journal, message', async () => {
    const { services } = servicesEssai();
    const racine = racineProprietaire({ etatWifiCourant: etatServeur(), compteCourant: null });
    await basculerPartageWifi(racine, services);
    expect(services.arreterServeurWifi).toHaveBeenCalled();
    expect(racine.etat.etatWifiCourant).toMatchObject({ actif: false, url_base: '', sessions: [], demandes: [] });
    expect(racine.etat.messageEquipe).toBe(texteArretPartage);
    expect(await journal()).toMatchObject([{ utilisateur: 'proprietaire', action: 'ARRET_WIFI_LOCAL', cible: 'serveur_lan', details: 'arrete' }]);
  });

  test.each([
    ['le démarrage', false, 'demarrerServeurWifi'],
    ['l’arrêt', true, 'arreterServeurWifi'],
  ] as const)('un refus de l’hôte pendant %s est dit en français ; l’état ne change pas', async (_cas, actif, commande) => {
    const { services } = servicesEssai({
      [commande]: async () => {
        throw "Impossible d'ouvrir le port Wi-Fi local : Address in use";
      },
    });
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ actif }) });
    await basculerPartageWifi(racine, services);
    expect(racine.etat.messageEquipe).toBe(`${prefixeEchecPartage}Impossible d'ouvrir le port Wi-Fi local : Address in use`);
    expect(racine.etat.etatWifiCourant.actif).toBe(actif);
    expect(await journal()).toEqual([]);
  });
});

describe('partage Wi-Fi : un démarrage qui ne répond pas', () => {
  test('l’attente finit au bout du délai avec sa cause ; un démarrage qui répond ensuite est montré, une fois', async () => {
    let repondre: (etat: EtatServeurWifi) => void = () => undefined;
    const { services } = servicesEssai({
      demarrerServeurWifi: vi.fn(() => new Promise<EtatServeurWifi>((ok) => (repondre = ok))),
      delaiAttenteServeurMs: 50,
    });
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ actif: false, url_base: '' }) });
    await basculerPartageWifi(racine, services);
    expect(racine.etat.messageEquipe).toBe(`${prefixeEchecPartage}le serveur Wi-Fi local n'a pas répondu en 0 secondes`);
    expect(racine.etat.etatWifiCourant.actif).toBe(false);
    expect(await journal()).toEqual([]);
    repondre(etatServeur());
    await vi.waitFor(() => expect(racine.etat.messageEquipe).toBe(textePartageActif));
    expect(racine.etat.etatWifiCourant).toEqual(etatServeur());
    expect(await journal()).toMatchObject([{ action: 'DEMARRAGE_WIFI_LOCAL', cible: URL_SERVEUR }]);
  });
});

describe('inviter un collaborateur', () => {
  test('mode rapide : compte express avec secret, serveur démarré sans un mot, lien rapide, journal, champs vidés', async () => {
    const { services, appels } = servicesEssai();
    const racine = racineProprietaire({
      etatWifiCourant: etatServeur({ actif: false, url_base: '' }),
      inviteNom: ' Awa Diop ',
      inviteRole: 'gestionnaire',
      inviteWhatsapp: ' +242 06 612 34 56 ',
      inviteReseau: 'Résidence',
    });
    await inviterCollaborateur(racine, services);

    const [compte] = (await baseLocale.comptes.toArray()) as Compte[];
    expect(compte).toMatchObject({
      identifiant: 'awa_diop',
      nom_affiche: 'awa_diop',
      nom_complet: 'Awa Diop',
      role: 'gestionnaire',
      actif: true,
      premier_acces: false,
      express_wifi: true,
      telephone_whatsapp: '+242 06 612 34 56',
      cree_le: '2026-03-02T10:00:00.000Z',
    });
    expect(compte.mot_de_passe_hash_hex).toBeUndefined();
    expect(compte.reconnect_secret).toMatch(HEX64);
    expect(compte.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    // The hidden PIN: six digits from 100000, hashed with the account's salt.
    const [[pin, sel]] = vi.mocked(services.hacherPbkdf2).mock.calls;
    expect(Number(pin)).toBeGreaterThanOrEqual(100_000);
    expect(Number(pin)).toBeLessThanOrEqual(999_999);
    expect(sel).toBe(compte.sel_hex);

    const invitation = racine.etat.invitationCourante!;
    expect(invitation).toMatchObject({
      collaborateur_id: compte.id,
      identifiant: 'awa_diop',
      express: true,
      statut: 'active',
      lien_local: `${URL_SERVEUR}/rejoindre-equipe?invite=${invitation.code}&express=1`,
    });
    expect(await invitationsStockees()).toEqual([invitation]);
    expect(racine.etat.invitations).toEqual([invitation]);
    // Started silently (the account already in the snapshot), then the invitation pushed.
    expect(appels).toEqual(['snapshot', 'demarrer', 'snapshot', 'maj_snapshot']);
    expect(racine.etat.etatWifiCourant.actif).toBe(true);
    expect(racine.etat).toMatchObject({ inviteNom: '', inviteIdentifiant: '', inviteMotDePasse: '', invitePin: '' });
    expect(racine.etat).toMatchObject({ inviteWhatsapp: ' +242 06 612 34 56 ', inviteRole: 'gestionnaire', inviteReseau: 'Résidence' });
    expect(racine.etat.listeComptes).toEqual([compte]);
    expect(await journal()).toMatchObject([{ utilisateur: 'dir', action: 'AJOUT_COLLABORATEUR', cible: 'awa_diop', details: 'gestionnaire' }]);
    expect(racine.etat.messageEquipe).toBe(
      `Invitation prête pour Awa Diop : code ${invitation.code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`,
    );
  });

  test('mode personnalisé : premier accès, PIN et mot de passe hachés avec le sel, sans secret ni marque rapide', async () => {
    const { services } = servicesEssai();
    const racine = racineProprietaire({
      etatWifiCourant: etatServeur(),
      inviteNom: 'Paul',
      inviteIdentifiant: ' Paul.M ',
      inviteMotDePasse: 'secret1',
      invitePin: '246810',
    });
    await inviterCollaborateur(racine, services);
    const [compte] = (await baseLocale.comptes.toArray()) as Compte[];
    expect(compte).toMatchObject({
      identifiant: 'paul.m',
      role: 'operateur',
      premier_acces: true,
      express_wifi: false,
      pin_hash_hex: `h(246810|${compte.sel_hex})`,
      mot_de_passe_hash_hex: `h(secret1|${compte.sel_hex})`,
    });
    expect(compte.reconnect_secret).toBeUndefined();
    const code = racine.etat.invitationCourante!.code;
    expect(racine.etat.invitationCourante!.lien_local).toBe(`${URL_SERVEUR}/rejoindre-equipe?invite=${code}`);
    expect(services.demarrerServeurWifi).not.toHaveBeenCalled();
    expect(racine.etat.messageEquipe).toBe(`Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`);
  });

  type Action = (racine: ReturnType<typeof racineProprietaire>, services: ServicesEquipe) => Promise<void>;
  const inviter: Action = (racine, services) => inviterCollaborateur(racine, services);
  const nouveauCode: Action = (racine, services) => nouvelleInvitation(racine, membre(), services);
  const demarrages: [string, () => Promise<EtatServeurWifi>][] = [
    [
      'refusé (port pris)',
      async () => {
        throw "Impossible d'ouvrir le port Wi-Fi local : Address in use";
      },
    ],
    ['sans réponse dans le délai', () => new Promise<EtatServeurWifi>(() => undefined)],
  ];
  const actions = [
    ['« Inviter un collaborateur »', inviter, 'Invitation pour Awa Diop', ' (valable 15 minutes)'],
    ['« Nouveau code »', nouveauCode, 'Nouvelle invitation 15 minutes pour Awa Diop', ''],
  ] as const;
  test.each(actions.flatMap(([nom, action, debut, duree]) => demarrages.map(([cas, demarrer]) => [nom, cas, action, debut, duree, demarrer] as const)))(
    '%s, aucun serveur Wi-Fi local (démarrage silencieux %s) : le code montré sur l’origine de la page, jamais « prête », avec ce qu’il faut pour qu’un téléphone l’utilise',
    async (_nom, _cas, action, debut, duree, demarrer) => {
    const { services } = servicesEssai({ demarrerServeurWifi: vi.fn(demarrer), delaiAttenteServeurMs: 50 });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ actif: false, url_base: '' }), inviteNom: 'Awa Diop' });
    await action(racine, services);
    const invitation = racine.etat.invitationCourante!;
    expect(invitation.lien_local.startsWith(`${ORIGINE}/rejoindre-equipe?invite=`)).toBe(true);
    expect((await invitationsStockees())![0]).toEqual(invitation);
    expect(services.majSnapshotWifi).not.toHaveBeenCalled();
    expect(racine.etat.messageEquipe).toBe(
      `${debut} : code ${invitation.code}${duree}. Le partage Wi-Fi local n'est pas démarré : un téléphone ne pourra utiliser ce code qu'une fois le partage activé (« Activer le partage Wi-Fi local »).`,
    );
    },
  );

  test('sans hôte natif (aperçu navigateur), l’invitation reste dite prête : aucun serveur à démarrer', async () => {
    const { services } = servicesEssai({ supportNatifDisponible: () => false });
    const racine = racineProprietaire({ inviteNom: 'Awa' });
    await inviterCollaborateur(racine, services);
    expect(services.demarrerServeurWifi).not.toHaveBeenCalled();
    expect(racine.etat.messageEquipe).toMatch(/^Invitation prête pour Awa/);
  });

  test('formulaire refusé : le message, les champs gardés, rien d’écrit', async () => {
    const { services } = servicesEssai();
    const racine = racineProprietaire({ inviteNom: 'Awa', invitePin: '123456' });
    await inviterCollaborateur(racine, services);
    expect(racine.etat.messageEquipe).toMatch(/^En mode accès personnalisé/);
    expect(racine.etat.invitePin).toBe('123456');
    expect(await baseLocale.comptes.count()).toBe(0);
    expect(await journal()).toEqual([]);
  });

  test('nouveau code pour un membre : son numéro, son mode, tête de liste, pas de journal', async () => {
    const { services } = servicesEssai();
    const ancienne = creerInvitation('c-awa', 'awa', 'Awa Diop', '', URL_SERVEUR, true);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur(), invitations: [ancienne] });
    await nouvelleInvitation(racine, membre(), services);
    const invitation = racine.etat.invitationCourante!;
    expect(invitation).toMatchObject({ collaborateur_id: 'c-awa', express: true, telephone_whatsapp: '+242 06 612 34 56' });
    expect((await invitationsStockees())!.map((i) => i.code)).toEqual([invitation.code, ancienne.code]);
    expect(services.majSnapshotWifi).toHaveBeenCalled();
    expect(racine.etat.messageEquipe).toBe(`Nouvelle invitation 15 minutes prête pour Awa Diop : code ${invitation.code}.`);
    expect(await journal()).toEqual([]);
  });
});

describe('un code dit prêt seulement quand le serveur le tient', () => {
  type Action = (racine: ReturnType<typeof racineProprietaire>, services: ServicesEquipe) => Promise<void>;
  const cas: [string, Action, (code: string) => string][] = [
    [
      '« Nouveau code »',
      (racine, services) => nouvelleInvitation(racine, membre(), services),
      (code) => `Nouvelle invitation 15 minutes prête pour Awa Diop : code ${code}.`,
    ],
    [
      '« Inviter un collaborateur »',
      (racine, services) => {
        racine.modifier({ inviteNom: 'Awa Diop' });
        return inviterCollaborateur(racine, services);
      },
      (code) => `Invitation prête pour Awa Diop : code ${code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`,
    ],
  ];

  test.each(cas)('%s, le serveur écarte d’abord les invitations (un code présenté juste avant) : un tirage, un nouvel envoi, puis le code montré et dit prêt', async (_cas, action, prete) => {
    const { services, appels } = servicesEssai();
    const reponses = [false, true];
    let montreeAvantPrise: unknown = 'non lue';
    vi.mocked(services.majSnapshotWifi).mockImplementation(async () => {
      appels.push('maj_snapshot');
      const prise = reponses.shift() ?? true;
      if (!prise) montreeAvantPrise = racine.etat.invitationCourante;
      return { ok: true, revision: 5, comptes_pris: true, invitations_prises: prise };
    });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const ancienne = creerInvitation('c-awa', 'awa', 'Awa Diop', '', URL_SERVEUR, true);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur(), invitations: [ancienne], invitationCourante: ancienne });
    await action(racine, services);
    expect(montreeAvantPrise).toEqual(ancienne);
    expect(appels).toEqual(['snapshot', 'maj_snapshot', 'tirage', 'snapshot', 'maj_snapshot']);
    const invitation = racine.etat.invitationCourante!;
    expect(invitation.code).not.toBe(ancienne.code);
    expect(racine.etat.messageEquipe).toBe(prete(invitation.code));
  });

  test('« Nouveau code », le serveur ne prend jamais les invitations : au bout du délai, le code montré sans « prête », avec ce qui manque', async () => {
    const { services } = servicesEssai({ delaiAttenteServeurMs: 300 });
    vi.mocked(services.majSnapshotWifi).mockResolvedValue({ ok: true, revision: 5, invitations_prises: false });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur() });
    await nouvelleInvitation(racine, membre(), services);
    const code = racine.etat.invitationCourante!.code;
    expect((await invitationsStockees())!.map((i) => i.code)).toEqual([code]);
    // Whichever the carry waited for last: the server's reply, or the pull of its own changes.
    expect(racine.etat.messageEquipe).toMatch(
      new RegExp(
        `^Nouvelle invitation 15 minutes pour Awa Diop : code ${code}\\. Le serveur Wi-Fi local ne l'a pas encore reçue : (le serveur Wi-Fi local n'a pas répondu|les modifications reçues des collaborateurs n'ont pas fini d'être enregistrées) en 0 secondes\\. Le code y sera reconnu dès qu'il l'aura reçue\\.$`,
      ),
    );
  });
});

describe('le serveur écarte les invitations ou les comptes et les tirages du patron échouent', () => {
  // The clock is the test's: the owner's timer, the waits and their messages; the database keeps its own pace.
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  });
  afterEach(() => {
    vi.useRealTimers();
  });

  const echec = "la récupération des changements du serveur Wi-Fi local a échoué (Hôte occupé)";
  type Action = (racine: ReturnType<typeof racineProprietaire>, services: ServicesEquipe) => Promise<void>;

  /**
   * `ms` of the test's clock by 50 ms steps, each one letting the database work, until `assez`
   * says so; every new text of the team's message is noted in `messages`.
   */
  async function avancer(racine: ReturnType<typeof racineProprietaire>, ms: number, messages: string[], assez: () => boolean = () => false) {
    for (let t = 0; t < ms && !assez(); t += 50) {
      await vi.advanceTimersByTimeAsync(50);
      for (let i = 0; i < 20; i++) await new Promise((ok) => setImmediate(ok));
      const texte = racine.etat.messageEquipe;
      if (texte && messages[messages.length - 1] !== texte) messages.push(texte);
    }
  }

  test.each([
    [
      '« Nouveau code », les invitations écartées (un code présenté juste avant)',
      { comptes_pris: true, invitations_prises: false },
      ((racine, services) => nouvelleInvitation(racine, membre(), services)) as Action,
      'Nouveau code pour Awa Diop',
      (code: string) =>
        `Nouvelle invitation 15 minutes pour Awa Diop : code ${code}. Le serveur Wi-Fi local ne l'a pas encore reçue : ${echec}. Le code y sera reconnu dès qu'il l'aura reçue.`,
    ],
    [
      '« Retirer » un membre, les comptes écartés (un premier accès juste avant)',
      { comptes_pris: false },
      ((racine, services) => basculerAccesCollaborateur(racine, membre(), services)) as Action,
      'Awa Diop est retiré sur cet appareil ; coupure de ses appareils connectés',
      () =>
        `Awa Diop est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : ${echec}. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.`,
    ],
  ])('%s : une publication après chaque tirage de la boucle, le tirage échoué dit pendant l’attente et à sa fin', async (_cas, reponse, action, debut, fin) => {
    let tirages = 0;
    const { services, appels, boucle } = servicesEssai({ delaiAttenteServeurMs: 30_000 }, async () => {
      tirages += 1;
      throw 'Hôte occupé.';
    });
    vi.mocked(services.majSnapshotWifi).mockImplementation(async () => {
      appels.push('maj_snapshot');
      return { ok: true, revision: 5, ...reponse };
    });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    // Awa has a device connected: the withdrawal's words are about it.
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: [{ token: 't-awa', compte_id: 'c-awa' }] }) });
    // The owner's timer, every 2 s while sharing is on.
    const minuterie = setInterval(() => void tirerEtAppliquerMutations(racine, boucle(racine)), 2000);
    const publications = () => appels.filter((a) => a === 'maj_snapshot').length;
    const messages: string[] = [];
    let fini = false;
    const enCours = action(racine, services).finally(() => (fini = true));
    try {
      await avancer(racine, 31_000, messages, () => fini);
      await enCours;
    } finally {
      clearInterval(minuterie);
    }
    expect(fini).toBe(true);
    // 30 s of waiting: about one pull every 2 s of the loop, and one publication after each.
    expect(tirages).toBeGreaterThanOrEqual(10);
    expect(tirages).toBeLessThanOrEqual(18);
    expect(publications()).toBeGreaterThanOrEqual(10);
    expect(publications()).toBeLessThanOrEqual(tirages + 1);
    // Said while it waits, from the first failed pull on: that failure, unchanged until the end;
    // never the server's silence, as it answered every time.
    const attenteEchec = `${debut} : ${echec} ; nouvel essai à chaque échange avec le serveur Wi-Fi local…`;
    const dite = messages.indexOf(attenteEchec);
    expect(dite, messages.join('\n')).toBeGreaterThanOrEqual(0);
    expect(messages.slice(dite)).toEqual([attenteEchec, fin(racine.etat.invitationCourante?.code ?? '')]);
    expect(messages.join('\n')).not.toMatch(/n'a pas répondu/);
  });

  /**
   * A server that sets the owner's lists aside until a pull goes through, with the owner's pulls
   * refused until `panne` ends; the owner's loop pulls every 2 s. The sessions the server hands out
   * are those the owner holds.
   */
  async function tiragesEnPanne(etatInitial: EtatServeurWifi) {
    const serveur = { panne: true, ecartes: true, tiragesPasses: 0 };
    const racine = racineProprietaire({ etatWifiCourant: etatInitial });
    const { services, appels, boucle } = servicesEssai({}, async () => {
      if (serveur.panne) throw 'Hôte occupé.';
      serveur.tiragesPasses += 1;
      serveur.ecartes = false;
      return { ...tirageVide(), sessions: racine.lire().etatWifiCourant.sessions };
    });
    vi.mocked(services.majSnapshotWifi).mockImplementation(async () => {
      appels.push('maj_snapshot');
      return { ok: true, revision: 5, comptes_pris: !serveur.ecartes, invitations_prises: !serveur.ecartes };
    });
    const minuterie = setInterval(() => void tirerEtAppliquerMutations(racine, boucle(racine)), 2000);
    return { serveur, racine, services, appels, arreter: () => clearInterval(minuterie) };
  }

  const sessionsAwa = [
    { token: 't-awa-1', compte_id: 'c-awa' },
    { token: 't-paul', compte_id: 'c-paul' },
    { token: 't-awa-2', compte_id: 'c-awa' },
  ];
  const nouveauCode = `Nouvelle invitation 15 minutes pour Awa Diop : code CODE. Le serveur Wi-Fi local ne l'a pas encore reçue : ${echec}. Le code y sera reconnu dès qu'il l'aura reçue.`;

  type ActionCompte = (racine: ReturnType<typeof racineProprietaire>, services: ServicesEquipe, compte: Compte) => Promise<void>;
  const nouveauCodeDe: ActionCompte = (racine, services, compte) => nouvelleInvitation(racine, compte, services);
  const basculerAcces: ActionCompte = (racine, services, compte) => basculerAccesCollaborateur(racine, compte, services);

  test.each<[string, Compte, typeof sessionsAwa, ActionCompte, string, string, string[]]>([
    [
      '« Nouveau code »',
      membre(),
      sessionsAwa,
      nouveauCodeDe,
      nouveauCode,
      'Nouvelle invitation 15 minutes prête pour Awa Diop : code CODE.',
      [],
    ],
    [
      '« Retirer » un membre connecté sur deux appareils',
      membre(),
      sessionsAwa,
      basculerAcces,
      `Awa Diop est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : ${echec}. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.`,
      "Awa Diop a été retiré de l'équipe immédiatement.",
      ['revoquer:t-awa-1', 'revoquer:t-awa-2'],
    ],
    [
      '« Retirer » un membre sans appareil connecté',
      membre(),
      [{ token: 't-paul', compte_id: 'c-paul' }],
      basculerAcces,
      `Awa Diop est retiré sur cet appareil, mais le partage Wi-Fi n'a pas pu être mis à jour : ${echec}.`,
      "Awa Diop a été retiré de l'équipe immédiatement.",
      [],
    ],
    [
      '« Réactiver » un membre',
      membre({ actif: false, reconnect_secret: '' }),
      [],
      basculerAcces,
      `Accès de Awa Diop réactivé sur cet appareil, mais le partage Wi-Fi n'a pas pu être mis à jour : ${echec}.`,
      'Accès de Awa Diop réactivé.',
      [],
    ],
  ])('%s, l’attente finie sur le tirage échoué : une fois un tirage passé et le changement pris, le message dit ce que dit le cas sans panne', async (_cas, compte, sessions, action, renonce, fait, revoquees) => {
    await baseLocale.comptes.bulkPut([proprietaire, compte]);
    const { serveur, racine, services, appels, arreter } = await tiragesEnPanne(etatServeur({ sessions }));
    const texte = (modele: string) => modele.replace('CODE', racine.etat.invitationCourante?.code ?? '');
    const messages: string[] = [];
    let fini = false;
    const enCours = action(racine, services, compte).finally(() => (fini = true));
    try {
      await avancer(racine, 31_000, messages, () => fini);
      await enCours;
      // The wait gave up on the failed pull: what it said is true then, and nothing is cut yet.
      expect(racine.etat.messageEquipe).toBe(texte(renonce));
      expect(messages.join('\n')).not.toMatch(/Nouvelle invitation 15 minutes prête|immédiatement|réactivé\./);
      expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual([]);
      serveur.panne = false;
      await avancer(racine, 10_000, messages, () => racine.etat.messageEquipe !== texte(renonce) && serveur.tiragesPasses > 0);
      await avancer(racine, 2_000, messages);
    } finally {
      arreter();
    }
    expect(serveur.tiragesPasses).toBeGreaterThan(0);
    expect(racine.etat.messageEquipe).toBe(texte(fait));
    expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual(revoquees);
    expect(racine.etat.etatWifiCourant.sessions.filter((s) => revoquees.includes(`revoquer:${(s as { token: string }).token}`))).toEqual([]);
    expect(messages.slice(messages.indexOf(texte(renonce)))).toEqual([texte(renonce), texte(fait)]);
  });

  test.each<[string, ActionCompte, string]>([
    ['« Nouveau code »', nouveauCodeDe, nouveauCode],
    [
      '« Retirer »',
      basculerAcces,
      `Awa Diop est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : ${echec}. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.`,
    ],
  ])('%s, l’attente finie sur le tirage échoué : un autre message dit depuis, ou le partage arrêté puis relancé, ne sont jamais remplacés, rien n’est coupé', async (_cas, action, renonce) => {
    type Ensuite = (racine: ReturnType<typeof racineProprietaire>, services: ServicesEquipe) => Promise<void>;
    const ensuites: [Ensuite, string][] = [
      [
        async (racine, services) => {
          racine.modifier({ codeAValider: '12' });
          await validerCodeInvitation(racine, services);
        },
        "Saisissez le code d'invitation à 6 chiffres.",
      ],
      [
        async (racine, services) => {
          await basculerPartageWifi(racine, services);
          await basculerPartageWifi(racine, services);
        },
        textePartageActif,
      ],
    ];
    for (const [ensuite, dit] of ensuites) {
      await Promise.all(baseLocale.tables.map((t) => t.clear()));
      await baseLocale.comptes.bulkPut([proprietaire, membre()]);
      const { serveur, racine, services, appels, arreter } = await tiragesEnPanne(etatServeur({ sessions: sessionsAwa }));
      const messages: string[] = [];
      let fini = false;
      const enCours = action(racine, services, membre()).finally(() => (fini = true));
      try {
        await avancer(racine, 31_000, messages, () => fini);
        await enCours;
        expect(racine.etat.messageEquipe).toBe(renonce.replace('CODE', racine.etat.invitationCourante?.code ?? ''));
        await ensuite(racine, services);
        expect(racine.etat.messageEquipe).toBe(dit);
        serveur.panne = false;
        await avancer(racine, 10_000, messages);
      } finally {
        arreter();
      }
      // Pulls went through and the server holds the owner's lists again; the owner's last word stays.
      expect(serveur.tiragesPasses).toBeGreaterThan(0);
      expect(racine.etat.messageEquipe).toBe(dit);
      expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual([]);
    }
  });
});

describe('retirer et réactiver un membre', () => {
  const sessions = [
    { token: 't-awa-1', compte_id: 'c-awa' },
    { token: 't-paul', compte_id: 'c-paul' },
    { token: 't-awa-2', compte_id: 'c-awa' },
  ];

  test('retrait : stocké inactif sans secret et journalisé avant tout envoi, puis instantané, puis toutes ses sessions révoquées', async () => {
    const { services, appels, snapshots } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    vi.mocked(services.majSnapshotWifi).mockImplementation(async () => {
      // Kept on this device before anything waits on the server; no pull is held meanwhile.
      expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: false, reconnect_secret: '' });
      expect((await journal()).map((l) => l.action)).toEqual(['REVOCATION_COLLAB']);
      expect(racine.refs.tirageEnCours).toBe(false);
      appels.push('maj_snapshot');
      return { ok: true, revision: 5, comptes_pris: true };
    });
    await basculerAccesCollaborateur(racine, membre(), services);
    expect(appels).toEqual(['snapshot', 'maj_snapshot', 'revoquer:t-awa-1', 'revoquer:t-awa-2', 'tirage']);
    expect(snapshots[0].comptes.find((c) => c.id === 'c-awa')).toMatchObject({ actif: false, reconnect_secret: '' });
    expect(racine.etat.etatWifiCourant.sessions).toEqual([{ token: 't-paul', compte_id: 'c-paul' }]);
    expect(await journal()).toMatchObject([{ action: 'REVOCATION_COLLAB', cible: 'awa', details: 'operateur' }]);
    expect(racine.etat.messageEquipe).toBe("Awa Diop a été retiré de l'équipe immédiatement.");
  });

  test.each([
    ['sans point final', 'Snapshot JSON invalide : fin inattendue'],
    ['terminée par un point', 'Snapshot JSON invalide : fin inattendue.'],
  ])('retrait : l’envoi de l’instantané échoue (%s) → dit en français, sessions non révoquées, jamais « retiré immédiatement »', async (_cas, refus) => {
    const { services, appels } = servicesEssai({
      majSnapshotWifi: async () => {
        throw refus;
      },
    });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    await basculerAccesCollaborateur(racine, membre(), services);
    expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual([]);
    expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: false });
    expect(racine.etat.messageEquipe).toBe(
      "Awa Diop est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : Snapshot JSON invalide : fin inattendue. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.",
    );
    expect(racine.etat.listeComptes.find((c) => c.id === 'c-awa')).toMatchObject({ actif: false });
    expect((await journal()).map((l) => l.action)).toEqual(['REVOCATION_COLLAB']);
  });

  test('retrait, une révocation échoue : dit en français', async () => {
    const { services } = servicesEssai({
      revoquerSessionWifi: async () => {
        throw 'Hôte arrêté';
      },
    });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    await basculerAccesCollaborateur(racine, membre(), services);
    expect(racine.etat.messageEquipe).toMatch(/n'ont pas pu être coupés : Hôte arrêté\. Arrêtez/);
  });

  test('un cycle en cours (un long lot) ne retarde pas le retrait : le serveur le prend aussitôt, aucun tirage de plus', async () => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    let finirTirage: () => void = () => undefined;
    const tirageLong = () => new Promise<ResultatTirageWifi>((ok) => (finirTirage = () => ok(tirageVide())));
    const cycle = tirerEtAppliquerMutations(racine, boucleEssai(appels, tirageLong));
    await vi.waitFor(() => expect(appels).toEqual(['tirage']));
    try {
      await basculerAccesCollaborateur(racine, membre(), services);
      // The last pull is the withdrawal's own cycle (here a fake that always records one).
      expect(appels).toEqual(['tirage', 'snapshot', 'maj_snapshot', 'revoquer:t-awa-1', 'revoquer:t-awa-2', 'tirage']);
      expect(racine.etat.messageEquipe).toBe("Awa Diop a été retiré de l'équipe immédiatement.");
    } finally {
      finirTirage();
      await cycle;
    }
  });

  test('le serveur écarte les comptes (changements de comptes non tirés) : l’écran dit ce qui est attendu, puis un tirage après le cycle en cours, et le retrait passe', async () => {
    const { services, appels } = servicesEssai();
    const reponses = [false, true];
    vi.mocked(services.majSnapshotWifi).mockImplementation(async () => {
      appels.push('maj_snapshot');
      return { ok: true, revision: 5, comptes_pris: reponses.shift() ?? true };
    });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    let finirTirage: () => void = () => undefined;
    const tirageLong = () =>
      new Promise<ResultatTirageWifi>((ok) => {
        finirTirage = () => {
          appels.push('fin du tirage en cours');
          ok({ ...tirageVide(), sessions });
        };
      });
    const cycle = tirerEtAppliquerMutations(racine, boucleEssai(appels, tirageLong));
    await vi.waitFor(() => expect(appels).toEqual(['tirage']));
    const retrait = basculerAccesCollaborateur(racine, membre(), services);
    try {
      await vi.waitFor(
        () =>
          expect(racine.etat.messageEquipe).toBe(
            "Awa Diop est retiré sur cet appareil ; coupure de ses appareils connectés : en attente de la fin de l'enregistrement des modifications reçues des collaborateurs…",
          ),
        { timeout: 5_000 },
      );
      expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual([]);
    } finally {
      finirTirage();
      await Promise.all([cycle, retrait]);
    }
    expect(appels).toEqual([
      'tirage',
      'snapshot',
      'maj_snapshot',
      'fin du tirage en cours',
      // One more pull after the one under way; its cycle pushes nothing new, the carry pushes again.
      'tirage',
      'snapshot',
      'maj_snapshot',
      'revoquer:t-awa-1',
      'revoquer:t-awa-2',
      'tirage',
    ]);
    expect(racine.etat.messageEquipe).toBe("Awa Diop a été retiré de l'équipe immédiatement.");
    expect((await journal()).map((l) => l.action)).toEqual(['REVOCATION_COLLAB']);
  });

  test('le serveur ne répond pas : l’écran dit ce qui est attendu, les tirages continuent, et l’attente finit par l’échec dit, le retrait gardé ici ; sa réponse venue ensuite, le retrait est dit fait et ses appareils coupés', async () => {
    let repondre: () => void = () => undefined;
    const { services, appels } = servicesEssai({ delaiAttenteServeurMs: 1500 });
    vi.mocked(services.majSnapshotWifi).mockImplementation(() => new Promise((ok) => (repondre = () => ok({ ok: true, revision: 5 }))));
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    const retrait = basculerAccesCollaborateur(racine, membre(), services);
    let cycle = Promise.resolve();
    try {
      await vi.waitFor(
        () =>
          expect(racine.etat.messageEquipe).toBe(
            'Awa Diop est retiré sur cet appareil ; coupure de ses appareils connectés : en attente de la réponse du serveur Wi-Fi local…',
          ),
        { timeout: 5_000 },
      );
      // The staff's changes keep coming: a tick of the loop pulls (its own snapshot waits its turn);
      // the server still holds Awa's sessions.
      cycle = tirerEtAppliquerMutations(racine, boucleEssai(appels, async () => ({ ...tirageVide(), sessions })));
      await vi.waitFor(() => expect(appels).toEqual(['snapshot', 'tirage']));
      await retrait;
      expect(racine.etat.messageEquipe).toBe(
        "Awa Diop est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : le serveur Wi-Fi local n'a pas répondu en 2 secondes. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.",
      );
      expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual([]);
      expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: false, reconnect_secret: '' });
      expect((await journal()).map((l) => l.action)).toEqual(['REVOCATION_COLLAB']);
    } finally {
      repondre();
      await cycle;
    }
    // The server takes the withdrawal after all: its devices are cut then, and the screen says it done.
    await vi.waitFor(() => expect(racine.etat.messageEquipe).toBe("Awa Diop a été retiré de l'équipe immédiatement."), { timeout: 5_000 });
    expect(appels.filter((a) => a.startsWith('revoquer'))).toEqual(['revoquer:t-awa-1', 'revoquer:t-awa-2']);
    expect(racine.etat.etatWifiCourant.sessions).toEqual([{ token: 't-paul', compte_id: 'c-paul' }]);
    expect((await journal()).map((l) => l.action)).toEqual(['REVOCATION_COLLAB']);
  });

  test.each([
    ['Awa a des appareils connectés', true, 'Awa Diop est retiré sur cet appareil ; coupure de ses appareils connectés'],
    ['Awa n’a aucun appareil connecté', false, 'Awa Diop est retiré sur cet appareil ; mise à jour du partage Wi-Fi'],
  ])('pendant que le serveur tarde, les mots du retrait parlent de ses appareils seulement quand la liste en montre : %s', async (_cas, avecAppareils, debut) => {
    let repondre: () => void = () => undefined;
    const { services } = servicesEssai({ delaiAttenteServeurMs: 1500 });
    vi.mocked(services.majSnapshotWifi).mockImplementation(() => new Promise((ok) => (repondre = () => ok({ ok: true, revision: 5 }))));
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const autres = sessions.filter((s) => s.compte_id !== 'c-awa');
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: avecAppareils ? sessions : autres }) });
    const retrait = basculerAccesCollaborateur(racine, membre(), services);
    try {
      await vi.waitFor(() => expect(racine.etat.messageEquipe).toBe(`${debut} : en attente de la réponse du serveur Wi-Fi local…`), { timeout: 5_000 });
    } finally {
      repondre();
      await retrait;
    }
  });

  test('le partage arrêté pendant l’attente la termine : le message de l’arrêt reste, le retrait gardé ici', async () => {
    let repondre: () => void = () => undefined;
    const { services } = servicesEssai();
    vi.mocked(services.majSnapshotWifi).mockImplementation(() => new Promise((ok) => (repondre = () => ok({ ok: true, revision: 5 }))));
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    const retrait = basculerAccesCollaborateur(racine, membre(), services);
    try {
      await vi.waitFor(() => expect(racine.etat.messageEquipe).toMatch(/en attente de la réponse du serveur Wi-Fi local/), { timeout: 5_000 });
      await basculerPartageWifi(racine, services);
      await retrait;
    } finally {
      repondre();
    }
    expect(racine.etat.messageEquipe).toBe(texteArretPartage);
    expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: false });
    expect((await journal()).map((l) => l.action)).toEqual(['REVOCATION_COLLAB', 'ARRET_WIFI_LOCAL']);
  });

  test('le journal refuse sa ligne : le membre reste actif avec son secret, rien ne part vers l’hôte, et le message le dit', async () => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    const panne = vi.spyOn(baseLocale.journal, 'add').mockRejectedValueOnce(new Error('disque plein'));
    try {
      await basculerAccesCollaborateur(racine, membre(), services);
    } finally {
      panne.mockRestore();
    }
    expect(await baseLocale.comptes.get('c-awa')).toEqual(membre());
    expect(await journal()).toEqual([]);
    expect(appels).toEqual([]);
    expect(racine.etat.messageEquipe).toBe("Impossible de modifier l'accès de Awa Diop : disque plein");
  });

  test('une ligne appuyée alors que le membre est déjà retiré ne fait rien de plus', async () => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre({ actif: false, reconnect_secret: '' })]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions }) });
    await basculerAccesCollaborateur(racine, membre(), services);
    expect(appels).toEqual([]);
    expect(await journal()).toEqual([]);
    expect(racine.etat.listeComptes.find((c) => c.id === 'c-awa')).toMatchObject({ actif: false });
  });

  test.each([
    ['sans secret : il en reçoit un neuf', membre({ actif: false, reconnect_secret: '' }), HEX64],
    ['avec son secret : il le garde', membre({ actif: false, reconnect_secret: 'f'.repeat(64) }), /^f{64}$/],
  ])('réactivation %s', async (_cas, compte, secret) => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, compte]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur() });
    await basculerAccesCollaborateur(racine, compte, services);
    const stocke = (await baseLocale.comptes.get('c-awa')) as Compte;
    expect(stocke.actif).toBe(true);
    expect(stocke.reconnect_secret).toMatch(secret);
    expect(appels).toEqual(['snapshot', 'maj_snapshot', 'tirage']);
    expect(await journal()).toMatchObject([{ action: 'REACTIVATION_COLLAB', cible: 'awa' }]);
    expect(racine.etat.messageEquipe).toBe('Accès de Awa Diop réactivé.');
  });

  test('partage arrêté : stocké et journalisé, rien vers l’hôte', async () => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire();
    await basculerAccesCollaborateur(racine, membre(), services);
    expect(appels).toEqual([]);
    expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: false, reconnect_secret: '' });
    expect(racine.etat.messageEquipe).toBe("Awa Diop a été retiré de l'équipe immédiatement.");
  });

  test('jamais le compte du propriétaire', async () => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.put(proprietaire);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur() });
    await basculerAccesCollaborateur(racine, proprietaire, services);
    expect(appels).toEqual([]);
    expect(await baseLocale.comptes.get('p-1')).toEqual(proprietaire);
    expect(racine.etat.messageEquipe).toBe('');
  });
});

describe('révoquer un appareil', () => {
  const session = { token: '0123456789abcdef'.repeat(4), compte_id: 'c-awa', identifiant: 'awa', device_label: 'Téléphone' };

  test('nouveau secret stocké, journal et ligne retirée avant toute attente ; session révoquée aussitôt, puis le secret porté au serveur', async () => {
    const { services, appels, snapshots } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: [session] }) });
    const action = revoquerAppareilWifi(racine, session.token, 'awa (Téléphone)', services);
    await vi.waitFor(() => expect(appels).toContain(`revoquer:${session.token}`));
    expect(appels[0]).toBe(`revoquer:${session.token}`);
    await action;
    expect(appels).toEqual([`revoquer:${session.token}`, 'snapshot', 'maj_snapshot']);
    const secret = ((await baseLocale.comptes.get('c-awa')) as Compte).reconnect_secret;
    expect(secret).toMatch(HEX64);
    expect(secret).not.toBe('e'.repeat(64));
    expect(snapshots[0].comptes.find((c) => c.id === 'c-awa')!.reconnect_secret).toBe(secret);
    expect(await baseLocale.comptes.get('c-awa')).toMatchObject({ actif: true });
    expect(racine.etat.etatWifiCourant.sessions).toEqual([]);
    expect(await journal()).toMatchObject([
      { action: 'REVOCATION_APPAREIL_WIFI', cible: 'awa (Téléphone)', details: '0123456789' },
    ]);
    expect(racine.etat.messageEquipe).toBe(
      "Appareil « awa (Téléphone) » déconnecté et révoqué immédiatement. Les autres appareils de ce membre devront rejoindre l'équipe à nouveau avec un nouveau code.",
    );
  });

  test('le journal refuse sa ligne : le secret n’est pas renouvelé non plus, rien ne part vers l’hôte, et le message le dit', async () => {
    const { services, appels } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: [session] }) });
    const panne = vi.spyOn(baseLocale.journal, 'add').mockRejectedValueOnce(new Error('disque plein'));
    try {
      await revoquerAppareilWifi(racine, session.token, 'awa (Téléphone)', services);
    } finally {
      panne.mockRestore();
    }
    expect(((await baseLocale.comptes.get('c-awa')) as Compte).reconnect_secret).toBe('e'.repeat(64));
    expect(await journal()).toEqual([]);
    expect(appels).toEqual([]);
    expect(racine.etat.etatWifiCourant.sessions).toEqual([session]);
    expect(racine.etat.messageEquipe).toBe("Impossible de révoquer l'appareil « awa (Téléphone) » : disque plein");
  });

  test('un membre qui se connecte avec son code PIN : le message dit que ses autres appareils restent connectés, pas qu’il faut un nouveau code', async () => {
    const { services } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire, membre({ express_wifi: false })]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: [session] }) });
    await revoquerAppareilWifi(racine, session.token, 'awa (Téléphone)', services);
    expect(racine.etat.messageEquipe).toBe(`Appareil « awa (Téléphone) » déconnecté et révoqué immédiatement.${texteAutresAppareilsPin}`);
    expect(texteAutresAppareilsPin).not.toMatch(/nouveau code/);
    expect(((await baseLocale.comptes.get('c-awa')) as Compte).reconnect_secret).not.toBe('e'.repeat(64));
  });

  test('une session dont le compte n’est pas sur cet appareil : journalisée et coupée, aucun secret touché, rien dit des autres appareils', async () => {
    const { services } = servicesEssai();
    await baseLocale.comptes.bulkPut([proprietaire]);
    const inconnue = { ...session, compte_id: 'c-absent' };
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: [inconnue] }) });
    await revoquerAppareilWifi(racine, inconnue.token, 'awa (Téléphone)', services);
    expect(await baseLocale.comptes.toArray()).toEqual([proprietaire]);
    expect(await journal()).toMatchObject([{ action: 'REVOCATION_APPAREIL_WIFI', cible: 'awa (Téléphone)' }]);
    expect(racine.etat.messageEquipe).toBe('Appareil « awa (Téléphone) » déconnecté et révoqué immédiatement.');
  });

  // What the host leaves unanswered is let go at the end of the case, and so is what the case's
  // services are asked only after it has ended (a busy machine can start a push after the case's
  // 50 ms wait): the owner's publication queue is shared by the cases.
  let lacher: () => void = () => undefined;
  function tenirSansReponse(): () => Promise<never> {
    let lache = false;
    const rejets: (() => void)[] = [];
    lacher = () => {
      lache = true;
      rejets.splice(0).forEach((rejeter) => rejeter());
    };
    return () =>
      new Promise<never>((_ok, ko) => {
        const rejeter = () => ko(new Error('lâché'));
        if (lache) rejeter();
        else rejets.push(rejeter);
      });
  }
  afterEach(() => lacher());

  const parCode = membre();
  // Signs in with identifier and PIN: the renewed secret blocks no reconnection of hers.
  const parPin = membre({ express_wifi: false });
  test.each([
    [
      'la révocation refusée par l’hôte',
      parCode,
      () => ({ revoquerSessionWifi: async () => Promise.reject('Hôte arrêté.') }),
      "Appareil « awa (Téléphone) » révoqué sur cet appareil, mais le serveur Wi-Fi local ne l'a pas encore coupé : Hôte arrêté. Arrêtez puis réactivez le partage Wi-Fi pour le déconnecter.",
    ],
    [
      'la révocation sans réponse',
      parCode,
      (sansReponse: () => Promise<never>) => ({ revoquerSessionWifi: sansReponse, delaiAttenteServeurMs: 50 }),
      "Appareil « awa (Téléphone) » révoqué sur cet appareil, mais le serveur Wi-Fi local ne l'a pas encore coupé : le serveur Wi-Fi local n'a pas répondu en 0 secondes. Arrêtez puis réactivez le partage Wi-Fi pour le déconnecter.",
    ],
    [
      'l’instantané jamais pris',
      parCode,
      (sansReponse: () => Promise<never>) => ({ majSnapshotWifi: sansReponse, delaiAttenteServeurMs: 50 }),
      "Appareil « awa (Téléphone) » déconnecté, mais sa reconnexion n'a pas pu être bloquée : le serveur Wi-Fi local n'a pas répondu en 0 secondes. Elle le sera dès que le serveur Wi-Fi local aura répondu.",
    ],
    [
      'l’instantané jamais pris, un membre qui se connecte avec son code PIN',
      parPin,
      (sansReponse: () => Promise<never>) => ({ majSnapshotWifi: sansReponse, delaiAttenteServeurMs: 50 }),
      "Appareil « awa (Téléphone) » déconnecté, mais le partage Wi-Fi n'a pas pu être mis à jour : le serveur Wi-Fi local n'a pas répondu en 0 secondes. Il le sera dès que le serveur Wi-Fi local aura répondu.",
    ],
  ] as const)('%s : le retrait reste fait ici, journal et ligne compris, et le message dit ce qui manque', async (_cas, compte, changements, attendu) => {
    const { services } = servicesEssai(changements(tenirSansReponse()) as Partial<ServicesEquipe>);
    await baseLocale.comptes.bulkPut([proprietaire, compte]);
    const racine = racineProprietaire({ etatWifiCourant: etatServeur({ sessions: [session] }) });
    await revoquerAppareilWifi(racine, session.token, 'awa (Téléphone)', services);
    expect(racine.etat.messageEquipe).toBe(attendu + (compte === parPin ? texteAutresAppareilsPin : texteAutresAppareils));
    // A member who signs in with her PIN: nothing says a reconnection of hers is (or will be) blocked.
    if (compte === parPin) expect(racine.etat.messageEquipe).not.toMatch(/reconnexion|bloqu/);
    expect(racine.etat.etatWifiCourant.sessions).toEqual([]);
    expect(((await baseLocale.comptes.get('c-awa')) as Compte).reconnect_secret).not.toBe('e'.repeat(64));
    expect(await journal()).toMatchObject([{ action: 'REVOCATION_APPAREIL_WIFI', cible: 'awa (Téléphone)' }]);
  });
});

describe('vérifier un code à la main', () => {
  const maintenant = new Date('2026-03-02T10:00:00.000Z');
  const invitation = (code: string, changements: Partial<InvitationEquipe> = {}) => ({
    ...creerInvitation('c-awa', 'awa', 'Awa Diop', '', URL_SERVEUR, false, maintenant, () => code),
    ...changements,
  });

  test.each([
    ['12345', "Saisissez le code d'invitation à 6 chiffres."],
    ['999999', "Aucun code d'invitation correspondant trouvé sur cet appareil maître."],
    ['222222', 'Cette invitation a déjà été utilisée.'],
  ])('code %j : %s', async (code, attendu) => {
    const { services } = servicesEssai();
    const racine = racineProprietaire({ codeAValider: code, invitations: [invitation('222222', { statut: 'consommee' })] });
    await validerCodeInvitation(racine, services);
    expect(racine.etat.messageEquipe).toBe(attendu);
    expect(racine.etat.codeAValider).toBe(code);
    expect(await journal()).toEqual([]);
  });

  test('valide : toutes les invitations de ce code consommées et stockées, journal au nom de l’invité', async () => {
    const { services } = servicesEssai();
    const liste = [invitation('111111'), invitation('333333'), invitation('111111', { identifiant: 'awa2' })];
    const racine = racineProprietaire({ codeAValider: ' 111111', invitations: liste });
    await validerCodeInvitation(racine, services);
    expect(racine.etat.invitations.map((i) => i.statut)).toEqual(['consommee', 'active', 'consommee']);
    expect(await invitationsStockees()).toEqual(racine.etat.invitations);
    expect(await journal()).toMatchObject([{ utilisateur: 'awa', action: 'INVITATION_VALIDEE', cible: '111111', details: '15min_ok' }]);
    expect(racine.etat.codeAValider).toBe('');
    expect(racine.etat.messageEquipe).toBe(
      'Invitation 111111 vérifiée et validée pour Awa Diop (awa). Ce collaborateur peut se connecter.',
    );
    // Checked twice: now refused as used.
    racine.modifier({ codeAValider: '111111' });
    await validerCodeInvitation(racine, services);
    expect(racine.etat.messageEquipe).toBe('Cette invitation a déjà été utilisée.');
  });
});

describe('copier et envoyer l’invitation', () => {
  test('copie réussie ou refusée', async () => {
    const invitation = creerInvitation('c', 'awa', 'Awa', '', URL_SERVEUR, false, new Date(), () => '048213');
    const { services } = servicesEssai();
    const racine = racineProprietaire({ invitationCourante: invitation });
    await copierCodeInvitation(racine, services);
    expect(services.ecrirePressePapiers).toHaveBeenCalledWith('048213');
    expect(racine.etat.messageEquipe).toBe('Code à 6 chiffres copié dans le presse-papiers.');
    const refus = servicesEssai({ ecrirePressePapiers: async () => false });
    await copierCodeInvitation(racine, refus.services);
    expect(racine.etat.messageEquipe).toBe('Copie impossible sur cet appareil : notez le code 048213.');
  });

  test.each([
    ['+242 06 612 34 56', '+242 06 612 34 56'],
    ['+242', ''],
    ['', ''],
  ])('WhatsApp au numéro %j → destinataire %j, jamais un numéro par défaut', async (numero, destinataire) => {
    const invitation = creerInvitation('c', 'awa', 'Awa Diop', numero, URL_SERVEUR, false, new Date(), () => '048213');
    const { services } = servicesEssai();
    const racine = racineProprietaire({ invitationCourante: invitation, inviteReseau: 'Résidence' });
    await envoyerInvitationWhatsApp(racine, services);
    const [[texte, telephone]] = vi.mocked(services.partagerSurWhatsApp).mock.calls;
    expect(telephone).toBe(destinataire);
    expect(texte).toContain('*048213*');
    expect(texte).toContain('*Résidence*');
    expect(texte).toContain('*3.* Mme Koné appuie sur *Accepter*');
  });
});

describe('les instantanés de l’écran Équipe', () => {
  test.each([
    ['une invitation, serveur démarré sans un mot', false, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => inviterCollaborateur(r, s)],
    ['une invitation, partage actif', true, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => inviterCollaborateur(r, s)],
    ['un nouveau code, serveur démarré sans un mot', false, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => nouvelleInvitation(r, membre(), s)],
    ['un nouveau code, partage actif', true, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => nouvelleInvitation(r, membre(), s)],
    ['le partage activé', false, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => basculerPartageWifi(r, s)],
    ['un retrait', true, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => basculerAccesCollaborateur(r, membre(), s)],
    ['un appareil révoqué', true, (r: ReturnType<typeof racineProprietaire>, s: ServicesEquipe) => revoquerAppareilWifi(r, 't-awa', 'awa (Téléphone)', s)],
  ])('%s : chaque instantané est construit et remis au serveur à son tour dans la file des publications', async (_cas, actif, action) => {
    let dansLaFile = false;
    const horsFile: string[] = [];
    const { services, appels } = servicesEssai();
    const { construireSnapshotWifi, majSnapshotWifi, demarrerServeurWifi } = services;
    Object.assign(services, {
      publierDansLOrdre: async <T,>(travail: () => Promise<T>) => {
        dansLaFile = true;
        try {
          return await travail();
        } finally {
          dansLaFile = false;
        }
      },
      construireSnapshotWifi: async (racine: Parameters<typeof construireSnapshotWifi>[0]) => {
        if (!dansLaFile) horsFile.push('snapshot');
        return construireSnapshotWifi(racine);
      },
      majSnapshotWifi: async (texte: string) => {
        if (!dansLaFile) horsFile.push('maj_snapshot');
        return majSnapshotWifi(texte);
      },
      demarrerServeurWifi: async (texte: string, port?: number) => {
        if (!dansLaFile) horsFile.push('demarrer');
        return demarrerServeurWifi(texte, port);
      },
    });
    await baseLocale.comptes.bulkPut([proprietaire, membre()]);
    const racine = racineProprietaire({
      etatWifiCourant: etatServeur({ actif, sessions: [{ token: 't-awa', compte_id: 'c-awa' }] }),
      inviteNom: 'Binta',
    });
    await action(racine, services);
    expect(appels.filter((a) => a === 'maj_snapshot' || a === 'demarrer')).not.toEqual([]);
    expect(horsFile).toEqual([]);
  });
});

describe('une action de l’équipe à la fois, une par intention', () => {
  afterEach(() => vi.restoreAllMocks());

  /** Presses in turn, the clock at `ms`; each action ends when told; gives what ran. */
  function scenario() {
    const racine = racineProprietaire();
    let horloge = 0;
    vi.spyOn(performance, 'now').mockImplementation(() => horloge);
    const lancees: string[] = [];
    const fins: (() => void)[] = [];
    return {
      racine,
      lancees,
      a(ms: number) {
        horloge = ms;
      },
      presser(intention: string, echoue = false) {
        return executerActionEquipe(racine, intention, () => {
          lancees.push(intention);
          return new Promise<void>((ok, ko) => fins.push(() => (echoue ? ko(new Error('refus')) : ok())));
        }).catch(() => undefined);
      },
      async finir() {
        fins.splice(0).forEach((f) => f());
        await new Promise((ok) => setTimeout(ok, 0));
      },
    };
  }

  test('pendant une action, tout autre appui ne fait rien ; les boutons de l’équipe restent occupés jusqu’à sa fin', async () => {
    const s = scenario();
    void s.presser('acces:c-awa');
    expect(s.racine.etat.actionEquipeEnCours).toBe(true);
    s.a(2_000);
    void s.presser('code:c-awa');
    void s.presser('acces:c-awa');
    expect(s.lancees).toEqual(['acces:c-awa']);
    await s.finir();
    expect(s.racine.etat.actionEquipeEnCours).toBe(false);
    void s.presser('code:c-awa');
    expect(s.lancees).toEqual(['acces:c-awa', 'code:c-awa']);
    await s.finir();
  });

  test.each([
    ['le même bouton 40 ms après, l’action finie : la même intention', 'acces:c-awa', 40, false],
    ['le même bouton 600 ms après : une nouvelle', 'acces:c-awa', 600, true],
    ['un autre bouton 40 ms après : une nouvelle', 'code:c-awa', 40, true],
  ])('%s', async (_cas, seconde, ms, lancee) => {
    const s = scenario();
    void s.presser('acces:c-awa');
    await s.finir();
    s.a(ms);
    void s.presser(seconde);
    expect(s.lancees).toEqual(lancee ? ['acces:c-awa', seconde] : ['acces:c-awa']);
    await s.finir();
  });

  test('une action qui échoue libère la place', async () => {
    const s = scenario();
    void s.presser('inviter', true);
    await s.finir();
    expect(s.racine.etat.actionEquipeEnCours).toBe(false);
    s.a(600);
    void s.presser('inviter');
    expect(s.lancees).toEqual(['inviter', 'inviter']);
    await s.finir();
  });
});
