import { describe, expect, test } from 'vitest';
import {
  ajouterInvitation,
  codeDepuisTirage,
  creerInvitation,
  entierCryptographique,
  genererCodeInvitation,
  lienInvitation,
  lireInvitationsStockees,
  texteInvitationWhatsApp,
  verifierInvitation,
  type InvitationEquipe,
} from './invitations';

const CREATION = new Date('2026-03-02T10:00:00.000Z');

function invitation(changements: Partial<InvitationEquipe> = {}): InvitationEquipe {
  return { ...creerInvitation('c-1', 'awa', 'Awa Diop', '', 'http://192.168.1.20:47820', false, CREATION, () => '123456'), ...changements };
}

describe('code d’invitation', () => {
  test.each([
    [7, '000007'],
    [4_294_967_295, '967295'],
    [0, '000000'],
    [999_999, '999999'],
    [1_000_000, '000000'],
  ])('tirage %i : %s', (tirage, code) => {
    expect(codeDepuisTirage(tirage)).toBe(code);
    expect(genererCodeInvitation(() => tirage)).toBe(code);
  });

  test('la source par défaut est la source cryptographique de la plateforme', () => {
    const codes = new Set(Array.from({ length: 50 }, () => genererCodeInvitation()));
    for (const code of codes) expect(code).toMatch(/^\d{6}$/);
    expect(codes.size).toBeGreaterThan(40);
  });
});

describe('entier tiré sans biais (PIN d’une invitation rapide)', () => {
  test('les bornes sont atteintes et un tirage au-delà du dernier tour complet est refait', () => {
    expect(entierCryptographique(100_000, 999_999, () => 0)).toBe(100_000);
    expect(entierCryptographique(100_000, 999_999, () => 899_999)).toBe(999_999);
    const tirages = [0xffff_ffff, 5];
    expect(entierCryptographique(100_000, 999_999, () => tirages.shift()!)).toBe(100_005);
  });

  test('source par défaut : six chiffres de 100000 à 999999', () => {
    for (let i = 0; i < 100; i++) {
      const pin = entierCryptographique(100_000, 999_999);
      expect(pin).toBeGreaterThanOrEqual(100_000);
      expect(pin).toBeLessThanOrEqual(999_999);
    }
  });
});

describe('creerInvitation', () => {
  test('15 minutes de validité, lien vers le serveur, statut "active"', () => {
    expect(invitation()).toEqual({
      code: '123456',
      collaborateur_id: 'c-1',
      identifiant: 'awa',
      nom_complet: 'Awa Diop',
      telephone_whatsapp: '',
      lien_local: 'http://192.168.1.20:47820/rejoindre-equipe?invite=123456',
      cree_le: '2026-03-02T10:00:00.000Z',
      expire_le: '2026-03-02T10:15:00.000Z',
      expire_le_ms: Date.parse('2026-03-02T10:15:00.000Z'),
      express: false,
      statut: 'active',
    });
  });

  test.each([
    ['http://10.0.0.5:47820/', false, 'http://10.0.0.5:47820/rejoindre-equipe?invite=000042'],
    ['http://10.0.0.5:47820///', true, 'http://10.0.0.5:47820/rejoindre-equipe?invite=000042&express=1'],
    ['http://127.0.0.1:5173', true, 'http://127.0.0.1:5173/rejoindre-equipe?invite=000042&express=1'],
  ])('base %j, rapide %s', (base, express, lien) => {
    expect(lienInvitation(base, '000042', express)).toBe(lien);
    expect(creerInvitation('c', 'i', 'n', '', base, express, CREATION, () => '000042').lien_local).toBe(lien);
  });
});

describe('verifierInvitation', () => {
  const expiration = Date.parse('2026-03-02T10:15:00.000Z');
  test.each<[string, Partial<InvitationEquipe>, string, number, string | null]>([
    ['active, bon code', {}, '123456', expiration - 60_000, null],
    ['à l’instant exact de l’expiration', {}, '123456', expiration, null],
    ['une milliseconde après', {}, '123456', expiration + 1, 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.'],
    ['code tapé avec des blancs', {}, '  123456 \t', expiration, null],
    ['mauvais code', {}, '123457', expiration, "Code d'invitation incorrect."],
    ['annulée', { statut: 'annulee' }, '123456', expiration, 'Cette invitation a été annulée.'],
    ['consommée', { statut: 'consommee' }, '123456', expiration, 'Cette invitation a déjà été utilisée.'],
    ['consommée et expirée : déjà utilisée', { statut: 'consommee' }, '123456', expiration + 1, 'Cette invitation a déjà été utilisée.'],
    ['annulée avec un mauvais code : annulée', { statut: 'annulee' }, '000000', expiration, 'Cette invitation a été annulée.'],
    ['réservée, dans les temps', { statut: 'reservee' }, '123456', expiration, null],
    ['"expiree" mais dans les temps', { statut: 'expiree' }, '123456', expiration, null],
    ['réservée, hors délai', { statut: 'reservee' }, '123456', expiration + 1, 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.'],
    ['expirée avec un mauvais code : expirée', {}, '999999', expiration + 1, 'Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.'],
  ])('%s', (_cas, changements, code, instant, raison) => {
    const resultat = verifierInvitation(invitation(changements), code, new Date(instant));
    expect(resultat).toEqual(raison === null ? { valide: true } : { valide: false, raison });
  });

  test('vérifier deux fois le même code donne la même réponse (la vérification ne change rien)', () => {
    const inv = invitation();
    const avant = structuredClone(inv);
    expect(verifierInvitation(inv, '123456', CREATION)).toEqual({ valide: true });
    expect(verifierInvitation(inv, '123456', CREATION)).toEqual({ valide: true });
    expect(inv).toEqual(avant);
  });
});

describe('liste des invitations', () => {
  test('la nouvelle en tête, 30 au plus : la 31e fait tomber la plus ancienne', () => {
    let liste: InvitationEquipe[] = [];
    for (let i = 1; i <= 31; i++) liste = ajouterInvitation(liste, invitation({ code: String(i).padStart(6, '0') }));
    expect(liste).toHaveLength(30);
    expect(liste[0].code).toBe('000031');
    expect(liste[29].code).toBe('000002');
  });

  test('lecture du stockage : seules les entrées objets avec un code texte comptent', () => {
    const bonne = invitation();
    expect(lireInvitationsStockees([bonne, null, 'x', { code: 5 }, [], { code: '654321' }])).toEqual([bonne, { code: '654321' }]);
    expect(lireInvitationsStockees(undefined)).toEqual([]);
    expect(lireInvitationsStockees({ code: '123456' })).toEqual([]);
  });
});

describe('texteInvitationWhatsApp', () => {
  test('neuf lignes, le code et l’heure d’expiration locale', () => {
    const inv = invitation();
    const heure = new Date(inv.expire_le).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit' });
    expect(texteInvitationWhatsApp('KESTRO Ombreval Pro', inv, 'Wi-Fi Équipe', 'Mme Koné').split('\n')).toEqual([
      "*KESTRO | Rejoindre l'équipe en 3 gestes*",
      '',
      'Bonjour *Awa Diop*,',
      '',
      'Votre accès collaborateur à *KESTRO Ombreval Pro* est prêt.',
      '',
      '*1.* Connectez votre appareil à *Wi-Fi Équipe*.',
      `*2.* Ouvrez *KESTRO Ombreval Pro*, touchez *Rejoindre mon équipe* et tapez le code à 6 chiffres : *123456* (valable 15 minutes jusqu'à ${heure}).`,
      '*3.* Mme Koné appuie sur *Accepter* sur son écran : vos données sont immédiatement synchronisées.',
    ]);
    expect(heure).toMatch(/^\d{2}:\d{2}$/);
  });

  test('sans nom de réseau, l’étape 1 parle du même Wi-Fi ; le message ne porte pas le lien', () => {
    const texte = texteInvitationWhatsApp('K', invitation(), '', 'P');
    expect(texte.split('\n')[6]).toBe('*1.* Connectez votre appareil à *le même Wi-Fi ou le partage de connexion du patron*.');
    expect(texte).not.toContain('rejoindre-equipe');
  });
});
