import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { brancherClientCollaborateur, type ClientCollaborateur } from './client-collaborateur';
import { installerStockagesMemoire, type StockageMemoire } from './faux-stockage.test-outils';
import {
  cleJetonWifi,
  cleModeSecondaire,
  cleReconnexionWifi,
  cleSessionUid,
  cleUrlMaitre,
} from './memoire-session';
import {
  expirerSession,
  ouvrirSessionDeverrouillee,
  ouvrirSessionWifi,
  passerEnModeSecondaire,
  quitterModeSecondaire,
  verrouillerSession,
} from './operations';
import { racineEssai } from './racine-essai.test-outils';

const proprietaire = { id: 'a', identifiant: 'dir', role: 'proprietaire', nom_complet: 'Awa Diop' };
const collegue = { id: 'c', identifiant: 'zoe', role: 'operateur' };

let local: StockageMemoire;
let session: StockageMemoire;

function clientEssai(): ClientCollaborateur & { deconnecterWifi: ReturnType<typeof vi.fn> } {
  return {
    detecterModeDemarrage: async () => ({ estSecondaire: true }),
    lireReconnexionWifi: () => null,
    reconnecterWifi: async () => ({ ok: false }),
    lireSnapshotWifi: async () => ({ ok: false }),
    deconnecterWifi: vi.fn(async () => undefined),
    resynchroniserSecondaire: vi.fn(async () => undefined),
  };
}

beforeEach(() => {
  ({ local, session } = installerStockagesMemoire());
});
afterEach(() => brancherClientCollaborateur(null));

describe('ouvrir une session', () => {
  test('déverrouiller retient le compte pour cet onglet et ouvre le tableau de bord', () => {
    const racine = racineEssai({ sessionVerrouillee: true, raisonVerrouillage: 'x', ecranCourant: 'journal' });
    ouvrirSessionDeverrouillee(racine, proprietaire);
    expect(session.getItem(cleSessionUid)).toBe('a');
    expect(racine.refs.derniereActivite).toBeGreaterThan(0);
    expect(racine.etat).toMatchObject({
      compteCourant: proprietaire,
      sessionVerrouillee: false,
      raisonVerrouillage: '',
      ecranCourant: 'accueil',
    });
  });

  test('une réponse d’équipe sans jeton ou sans compte ne fait rien ; acceptée, elle ouvre et resynchronise', () => {
    const client = clientEssai();
    brancherClientCollaborateur(client);
    const racine = racineEssai({ modeSecondaire: true, messageSecondaire: 'ancien' });
    ouvrirSessionWifi(racine, { ok: true, compte: collegue });
    ouvrirSessionWifi(racine, { ok: true, token: 'j' });
    expect(racine.etat.compteCourant).toBeNull();

    ouvrirSessionWifi(racine, { ok: true, token: 'j', compte: collegue, structure: { nomOrganisme: 'Les Filaos' } });
    expect(racine.etat).toMatchObject({
      jetonWifi: 'j',
      connecteWifi: true,
      compteCourant: collegue,
      messageSecondaire: '',
      ecranCourant: 'accueil',
      structure: { nomOrganisme: 'Les Filaos', paysCode: 'CG' },
    });
    expect(client.resynchroniserSecondaire).toHaveBeenCalledWith(racine, 'j');
  });
});

describe('mode collaborateur', () => {
  test('passer en mode collaborateur le mémorise et montre l’écran pour rejoindre, même depuis un maître verrouillé', () => {
    const racine = racineEssai({ compteCourant: proprietaire, sessionVerrouillee: true, messageSecondaire: 'x' });
    passerEnModeSecondaire(racine);
    expect(local.getItem(cleModeSecondaire)).toBe('1');
    expect(racine.etat).toMatchObject({ modeSecondaire: true, modeDemarrage: { estSecondaire: true }, messageSecondaire: '' });
    expect(Object.keys(racine.etat.modeDemarrage)).toEqual(['estSecondaire']);
  });

  test('le quitter oublie le mode, la reconnexion, l’adresse et le jeton, mais garde la file hors ligne', () => {
    local.setItem(cleModeSecondaire, '1');
    local.setItem(cleReconnexionWifi, '{"identifiant":"zoe","reconnect_secret":"x"}');
    local.setItem(cleUrlMaitre, 'http://192.168.1.5:47820');
    local.setItem('kestro-wifi-offline-queue', '[]');
    session.setItem(cleJetonWifi, 'j');
    const racine = racineEssai({ modeSecondaire: true, jetonWifi: 'j', compteCourant: proprietaire, sessionVerrouillee: true });
    quitterModeSecondaire(racine);
    expect([cleModeSecondaire, cleReconnexionWifi, cleUrlMaitre].map((c) => local.getItem(c))).toEqual([null, null, null]);
    expect(session.getItem(cleJetonWifi)).toBeNull();
    expect(local.getItem('kestro-wifi-offline-queue')).toBe('[]');
    // Back to the lock screen of the owner's device that was locked before the switch.
    expect(racine.etat).toMatchObject({ modeSecondaire: false, jetonWifi: '', sessionVerrouillee: true, compteCourant: proprietaire });
  });
});

describe('verrouiller', () => {
  test('à la main sur le maître : session oubliée, tiroirs fermés, thème gardé pour le compte, compte conservé', () => {
    session.setItem(cleSessionUid, 'a');
    const racine = racineEssai({ compteCourant: proprietaire, theme: 'sombre', menuModulesOuvert: true, menuPlusOuvert: true });
    verrouillerSession(racine);
    expect(session.getItem(cleSessionUid)).toBeNull();
    expect(local.getItem('kestro-theme-a')).toBe('sombre');
    expect(racine.etat).toMatchObject({
      raisonVerrouillage: 'Session verrouillée manuellement.',
      sessionVerrouillee: true,
      menuModulesOuvert: false,
      menuPlusOuvert: false,
      compteCourant: proprietaire,
    });
  });

  test('automatiquement : ni thème enregistré ni tiroirs fermés', () => {
    session.setItem(cleSessionUid, 'a');
    const racine = racineEssai({ compteCourant: proprietaire, theme: 'sombre', menuPlusOuvert: true });
    expirerSession(racine, "Verrouillage automatique après 15 minutes d'inactivité.");
    expect(session.getItem(cleSessionUid)).toBeNull();
    expect(local.getItem('kestro-theme-a')).toBeNull();
    expect(racine.etat).toMatchObject({
      raisonVerrouillage: "Verrouillage automatique après 15 minutes d'inactivité.",
      sessionVerrouillee: true,
      menuPlusOuvert: true,
    });
  });

  test.each([
    ['le bouton', (r: ReturnType<typeof racineEssai>) => verrouillerSession(r), "Vous avez été déconnecté de l'équipe."],
    [
      'l’inactivité',
      (r: ReturnType<typeof racineEssai>) => expirerSession(r, "Session Wi-Fi expirée après 5 minutes d'inactivité."),
      "Session Wi-Fi expirée après 5 minutes d'inactivité.",
    ],
  ])('un appareil collaborateur fermé par %s reste en mode collaborateur et prévient le maître', (_cas, fermer, message) => {
    const client = clientEssai();
    brancherClientCollaborateur(client);
    local.setItem(cleModeSecondaire, '1');
    const racine = racineEssai({
      modeSecondaire: true,
      jetonWifi: 'j',
      compteCourant: collegue,
      tablesExternes: { residents: [] },
    });
    fermer(racine);
    expect(client.deconnecterWifi.mock.calls).toEqual([['j']]);
    expect(local.getItem(cleModeSecondaire)).toBe('1');
    expect(racine.etat).toMatchObject({
      modeSecondaire: true,
      jetonWifi: '',
      compteCourant: null,
      tablesExternes: {},
      messageSecondaire: message,
      sessionVerrouillee: false,
    });
  });

  test.each([
    // A timed read was refused, the page reconnected (T2 stored) and reads again under T2: the
    // root still shows T1 until that read ends.
    ['pendant la relecture qui suit une reconnexion', 'j1', 'j2', [['j2'], ['j1']]],
    ['le jeton de la page déjà pris par la racine', 'j2', 'j2', [['j2']]],
    ['aucun jeton gardé dans l’onglet', 'j1', null, [['j1']]],
  ] as const)('« Déconnexion » %s : le patron est prévenu pour le jeton que la page tient', (_cas, racineJeton, stocke, appels) => {
    const client = clientEssai();
    brancherClientCollaborateur(client);
    if (stocke) session.setItem(cleJetonWifi, stocke);
    const racine = racineEssai({ modeSecondaire: true, jetonWifi: racineJeton, compteCourant: collegue });
    verrouillerSession(racine);
    expect(client.deconnecterWifi.mock.calls).toEqual(appels);
    expect(session.getItem(cleJetonWifi)).toBeNull();
    expect(racine.etat.jetonWifi).toBe('');
  });
});
