import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { etatServeurWifiDefaut } from '../bridge';
import { structureParDefaut } from '../settings';
import { baseLocale } from '../store';
import { ficheEssai } from '../store/fiche-essai.test-outils';
import { brancherClientCollaborateur, type ClientCollaborateur } from './client-collaborateur';
import { demarrerSession, lireEtatCollaborateur, lireEtatProprietaire, type ServicesDemarrage } from './demarrage';
import { installerStockagesMemoire, type StockageMemoire } from './faux-stockage.test-outils';
import { empreinteAppareil, idCourtAppareil } from './identifiants-appareil';
import { cleJetonWifi, cleSessionUid } from './memoire-session';
import { racineEssai } from './racine-essai.test-outils';

const TEXTE_DEMARRAGE = 'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.';

function servicesEssai(natif = false): ServicesDemarrage & { etatServeurWifi: ReturnType<typeof vi.fn> } {
  return {
    lireSourceAppareil: async () => 'APP-essai',
    supportNatifDisponible: () => natif,
    etatServeurWifi: vi.fn(async () => ({ ...etatServeurWifiDefaut, actif: true, url_base: 'http://192.168.1.5:47820' })),
  };
}

const compte = (id: string, identifiant: string, actif = true, role = 'operateur') => ({
  id,
  identifiant,
  nom_affiche: identifiant,
  nom_complet: identifiant,
  role,
  sel_hex: '00',
  pin_hash_hex: '00',
  actif,
  cree_le: '2026-01-01T00:00:00.000Z',
});

let session: StockageMemoire;

beforeEach(async () => {
  ({ session } = installerStockagesMemoire());
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

afterEach(() => brancherClientCollaborateur(null));

describe('démarrage de l’appareil maître', () => {
  test('sans compte : ni compte courant ni verrou, quoi que retienne la session (l’assistant s’affiche)', async () => {
    const changements = await lireEtatProprietaire(servicesEssai(), 'b');
    expect(changements.listeComptes).toEqual([]);
    expect(changements).not.toHaveProperty('compteCourant');
    expect(changements).not.toHaveProperty('sessionVerrouillee');
  });

  test('le compte retenu par la session et actif se rouvre sans PIN', async () => {
    await baseLocale.comptes.bulkAdd([compte('a', 'dir', true, 'proprietaire'), compte('b', 'zoe')]);
    const changements = await lireEtatProprietaire(servicesEssai(), 'b');
    expect(changements.compteCourant).toMatchObject({ id: 'b' });
    expect(changements.sessionVerrouillee).toBe(false);
    expect(changements.listeComptes?.map((c) => c.id)).toEqual(['a', 'b']);
  });

  test.each([
    ['aucun compte retenu', ''],
    ['un compte retenu révoqué depuis', 'b'],
    ['un compte retenu disparu', 'zzz'],
  ])('%s : verrou sur le premier compte lu avec le texte de démarrage', async (_cas, uid) => {
    await baseLocale.comptes.bulkAdd([compte('b', 'zoe', false), compte('a', 'dir', true, 'proprietaire')]);
    const changements = await lireEtatProprietaire(servicesEssai(), uid);
    expect(changements.compteCourant).toMatchObject({ id: 'a' });
    expect(changements.sessionVerrouillee).toBe(true);
    expect(changements.raisonVerrouillage).toBe(TEXTE_DEMARRAGE);
  });

  test('paramètres partiels complétés par les valeurs par défaut, indicatif WhatsApp du pays enregistré', async () => {
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Les Filaos', paysCode: 'SN' } });
    const changements = await lireEtatProprietaire(servicesEssai(), '');
    expect(changements.structure).toEqual({ ...structureParDefaut, nomOrganisme: 'Les Filaos', paysCode: 'SN' });
    expect(changements.inviteWhatsapp).toBe('+221 ');
  });

  test.each([
    ['un code hors liste', { paysCode: 'FR' }, '+242 '],
    ['sans code', { nomOrganisme: 'X' }, '+242 '],
  ])('%s donne l’indicatif du Congo', async (_cas, valeur, attendu) => {
    await baseLocale.parametres.put({ cle: 'structure', valeur });
    expect((await lireEtatProprietaire(servicesEssai(), '')).inviteWhatsapp).toBe(attendu);
  });

  test('sans paramètres ni invitations valables, rien n’est changé', async () => {
    await baseLocale.meta.put({ cle: 'invitations_equipe', valeur: { code: '123456' } });
    const changements = await lireEtatProprietaire(servicesEssai(), '');
    expect(changements).not.toHaveProperty('structure');
    expect(changements).not.toHaveProperty('inviteWhatsapp');
    expect(changements).not.toHaveProperty('invitations');
  });

  test('les invitations enregistrées, le nom court de l’appareil, et l’état du serveur local seulement en natif', async () => {
    const invitations = [{ code: '123456', statut: 'active' }];
    await baseLocale.meta.put({ cle: 'invitations_equipe', valeur: invitations });
    const navigateur = servicesEssai(false);
    const sansNatif = await lireEtatProprietaire(navigateur, '');
    expect(sansNatif.invitations).toEqual(invitations);
    expect(sansNatif.idCourtCetAppareil).toBe(idCourtAppareil(await empreinteAppareil('APP-essai')));
    expect(navigateur.etatServeurWifi).not.toHaveBeenCalled();
    expect(sansNatif).not.toHaveProperty('etatWifiCourant');

    const natif = servicesEssai(true);
    const avecNatif = await lireEtatProprietaire(natif, '');
    expect(avecNatif.etatWifiCourant).toMatchObject({ actif: true, url_base: 'http://192.168.1.5:47820' });
  });

  test('la séquence complète lit la session du navigateur, compte les fiches puis marque l’application prête', async () => {
    await baseLocale.comptes.add(compte('a', 'dir', true, 'proprietaire'));
    const fiche = (id: string, est_formation: boolean) => ficheEssai(id, { est_formation });
    await baseLocale.tableModule('residents_seniors_chambres').bulkPut([fiche('r1', false), fiche('r2', false), fiche('r3', true)]);
    session.setItem(cleSessionUid, 'a');
    const racine = racineEssai();
    await demarrerSession(racine, servicesEssai());
    expect(racine.etat).toMatchObject({ applicationPrete: true, sessionVerrouillee: false, modeSecondaire: false });
    expect(racine.etat.compteCourant).toMatchObject({ id: 'a' });
    // Counted in the start-up's own read, training records left out: no second count.
    expect(racine.etat.compteursModules).toEqual({ module1: 2, module2: 0, module3: 0, module4: 0, module5: 0 });
    expect(racine.recompterFiches).not.toHaveBeenCalled();
  });

  test('une base d’avant l’index des listes : le store compte avant que l’application soit prête', async () => {
    const racine = racineEssai();
    const lireBase = async () => ({ comptes: [compte('a', 'dir', true, 'proprietaire')], parametre: undefined, meta: undefined, compteurs: null });
    await demarrerSession(racine, { ...servicesEssai(), lireBase });
    expect(racine.recompterFiches).toHaveBeenCalledTimes(1);
    expect(racine.etat).toMatchObject({ applicationPrete: true, sessionVerrouillee: true });
  });
});

describe('démarrage d’un appareil collaborateur', () => {
  function clientEssai(partiel: Partial<ClientCollaborateur>): ClientCollaborateur {
    return {
      detecterModeDemarrage: async () => ({ estSecondaire: true, structure_nom: 'Les Filaos', inviteParam: '' }),
      lireReconnexionWifi: () => null,
      reconnecterWifi: vi.fn(async () => ({ ok: false, erreur: 'Hors du réseau.' })),
      lireSnapshotWifi: vi.fn(async () => ({ ok: false })),
      deconnecterWifi: vi.fn(async () => undefined),
      ...partiel,
    };
  }
  const mode = { estSecondaire: true };
  const racine = racineEssai();

  test('le jeton renouvelé pendant la lecture de l’instantané est celui qui est gardé', async () => {
    session.setItem(cleJetonWifi, 'ancien');
    const client = clientEssai({
      lireSnapshotWifi: vi.fn(async () => {
        session.setItem(cleJetonWifi, 'nouveau');
        return {
          ok: true,
          compte: { id: 'c', identifiant: 'zoe', role: 'operateur' },
          structure: { nomOrganisme: 'Les Filaos' },
          tables: { residents: [{ id: 1 }, { id: 2 }] },
        };
      }),
    });
    const changements = await lireEtatCollaborateur(client, mode, racine.compterDepuisTables);
    expect(client.lireSnapshotWifi).toHaveBeenCalledWith('ancien');
    expect(changements).toMatchObject({
      modeSecondaire: true,
      jetonWifi: 'nouveau',
      connecteWifi: true,
      compteCourant: { identifiant: 'zoe' },
      structure: { ...structureParDefaut, nomOrganisme: 'Les Filaos' },
      tablesExternes: { residents: [{ id: 1 }, { id: 2 }] },
      compteursModules: { residents: 2 },
      messageSecondaire: '',
    });
  });

  test('sans jeton, la reconnexion en donne un ; une révocation montre son texte ; hors réseau, rien', async () => {
    const reconnecte = clientEssai({
      lireReconnexionWifi: () => ({ identifiant: 'zoe', reconnect_secret: 'x' }),
      reconnecterWifi: vi.fn(async () => ({ ok: true, token: 'jeton-r' })),
      lireSnapshotWifi: vi.fn(async () => ({ ok: true, compte: { id: 'c', identifiant: 'zoe', role: 'operateur' } })),
    });
    expect(await lireEtatCollaborateur(reconnecte, mode, racine.compterDepuisTables)).toMatchObject({ jetonWifi: 'jeton-r' });
    expect(reconnecte.lireSnapshotWifi).toHaveBeenCalledWith('jeton-r');

    const revoque = clientEssai({
      lireReconnexionWifi: () => ({ identifiant: 'zoe', reconnect_secret: 'x' }),
      reconnecterWifi: vi.fn(async () => ({ ok: false, revoque: true, erreur: 'Session révoquée.' })),
    });
    const apresRevocation = await lireEtatCollaborateur(revoque, mode, racine.compterDepuisTables);
    expect(apresRevocation.messageSecondaire).toBe('Session révoquée.');
    expect(revoque.lireSnapshotWifi).not.toHaveBeenCalled();

    const horsReseau = clientEssai({ lireReconnexionWifi: () => ({ identifiant: 'zoe', reconnect_secret: 'x' }) });
    expect((await lireEtatCollaborateur(horsReseau, mode, racine.compterDepuisTables)).messageSecondaire).toBe('');
  });

  test('un instantané refusé oublie le jeton et montre son texte', async () => {
    session.setItem(cleJetonWifi, 'perime');
    const client = clientEssai({ lireSnapshotWifi: vi.fn(async () => ({ ok: false, revoque: true, erreur: 'Révoqué.' })) });
    const changements = await lireEtatCollaborateur(client, mode, racine.compterDepuisTables);
    expect(session.getItem(cleJetonWifi)).toBeNull();
    expect(changements.messageSecondaire).toBe('Révoqué.');
    expect(changements).not.toHaveProperty('compteCourant');
  });

  test('avec un client branché qui dit « collaborateur », aucune étape du maître ne tourne', async () => {
    await baseLocale.comptes.add(compte('a', 'dir', true, 'proprietaire'));
    brancherClientCollaborateur(clientEssai({}));
    const racineCollab = racineEssai();
    await demarrerSession(racineCollab, servicesEssai());
    expect(racineCollab.etat).toMatchObject({ applicationPrete: true, modeSecondaire: true, compteCourant: null, listeComptes: [] });
    expect(racineCollab.recompterFiches).not.toHaveBeenCalled();
  });
});

describe('démarrage branché sur la racine', () => {
  test('une base locale illisible fait échouer la séquence : la racine l’annonce au lieu de charger sans fin', async () => {
    const { raccordsSession } = await import('./raccords');
    const lecture = vi.spyOn(indexedDB, 'open').mockImplementation(() => {
      throw new Error('base illisible');
    });
    const racine = racineEssai();
    try {
      await expect(raccordsSession.demarrage(racine)).rejects.toThrow('base illisible');
      expect(racine.etat.applicationPrete).toBe(false);
    } finally {
      lecture.mockRestore();
    }
  });
});
