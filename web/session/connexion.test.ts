import { describe, expect, test, vi } from 'vitest';
import { hacherPbkdf2 } from '../store';
import {
  comptesProposes,
  etatPin,
  identifiantInitial,
  messagesConnexion,
  texteStatutPin,
  verifierConnexion,
  type CompteVerifiable,
} from './connexion';

function compte(identifiant: string, role: string, actif: boolean, extra: Partial<CompteVerifiable> = {}): CompteVerifiable {
  return { id: `id-${identifiant}`, identifiant, role, actif, nom_complet: identifiant.toUpperCase(), ...extra };
}

describe('comptes proposés', () => {
  const comptes = [
    compte('zoe', 'operateur', true),
    compte('émile', 'gestionnaire', true),
    compte('bruno', 'lecteur', false),
    compte('Adèle', 'operateur', true),
    compte('dir', 'proprietaire', true),
  ];

  test('les comptes actifs, le Propriétaire d’abord puis par identifiant dans l’ordre local', () => {
    expect(comptesProposes(comptes).map((c) => c.identifiant)).toEqual(['dir', 'Adèle', 'émile', 'zoe']);
    expect(identifiantInitial(comptes)).toBe('dir');
  });

  test('sans compte actif : le premier compte donné ; sans compte : rien', () => {
    expect(identifiantInitial([compte('bruno', 'lecteur', false), compte('dir', 'proprietaire', false)])).toBe('bruno');
    expect(identifiantInitial([])).toBe('');
  });
});

describe('vérification du PIN', () => {
  const sel = '00112233445566778899aabbccddeeff';
  const hacherEssai = (pin: string, selHex: string) => Promise.resolve(`h(${pin},${selHex})`);
  const proprietaire = compte('Dir', 'proprietaire', true, { sel_hex: sel, pin_hash_hex: `h(246810,${sel})` });
  const revoque = compte('ancien', 'operateur', false, { sel_hex: sel, pin_hash_hex: `h(111111,${sel})` });
  const comptes = [proprietaire, revoque];

  test.each([
    ['   ', '246810', messagesConnexion.identifiantVide],
    ['dir', '24681', messagesConnexion.pinIncomplet],
    ['dir', '', messagesConnexion.pinIncomplet],
    ['inconnu', '246810', messagesConnexion.introuvable],
    ['ancien', '111111', messagesConnexion.revoque],
    // The order of the checks: an empty identifier wins over a short PIN.
    ['', '1', messagesConnexion.identifiantVide],
  ])('identifiant %j et PIN %j : refusé avant tout hachage', async (identifiant, pin, erreur) => {
    const hacher = vi.fn(hacherEssai);
    await expect(verifierConnexion(identifiant, pin, comptes, hacher)).resolves.toEqual({ ok: false, erreur, pinRefuse: false });
    expect(hacher).not.toHaveBeenCalled();
  });

  test('un PIN erroné est refusé comme tel ; le bon PIN ouvre le compte, quelle que soit la casse de l’identifiant', async () => {
    await expect(verifierConnexion('dir', '135799', comptes, hacherEssai)).resolves.toEqual({
      ok: false,
      erreur: 'Code PIN incorrect. Veuillez réessayer.',
      pinRefuse: true,
    });
    await expect(verifierConnexion('  DIR ', '246810', comptes, hacherEssai)).resolves.toEqual({ ok: true, compte: proprietaire });
  });

  test('un hachage qui échoue ne lève pas et n’ouvre rien', async () => {
    const resultat = await verifierConnexion('dir', '246810', comptes, () => Promise.reject(new Error('crypto')));
    expect(resultat).toMatchObject({ ok: false, pinRefuse: false });
  });

  test('avec le vrai PBKDF2 : le PIN haché avec le sel du compte', async () => {
    const vrai = compte('dir', 'proprietaire', true, { sel_hex: sel, pin_hash_hex: await hacherPbkdf2('246810', sel, 1000) });
    const hacher = (pin: string, selHex: string) => hacherPbkdf2(pin, selHex, 1000);
    await expect(verifierConnexion('dir', '246810', [vrai], hacher)).resolves.toMatchObject({ ok: true });
    await expect(verifierConnexion('dir', '246811', [vrai], hacher)).resolves.toMatchObject({ ok: false, pinRefuse: true });
  });
});

describe('points et ligne d’état', () => {
  test.each([
    [false, 0, 'vide'],
    [false, 3, 'saisie'],
    [true, 0, 'erreur'],
    [true, 2, 'erreur'],
  ] as const)('refusé %s, %i chiffres : %s', (refuse, chiffres, attendu) => {
    expect(etatPin(refuse, chiffres)).toBe(attendu);
  });

  test.each([
    [true, true, 6, 'Vérification sécurisée…'],
    [false, true, 0, 'Code PIN erroné — saisissez vos 6 chiffres'],
    [false, false, 0, 'Saisissez vos 6 chiffres'],
    [false, false, 1, 'Saisie en cours : 1 / 6 chiffres'],
    [false, false, 5, 'Saisie en cours : 5 / 6 chiffres'],
    [false, false, 6, '6 / 6 chiffres saisis — prêt à déverrouiller'],
  ])('vérification %s, refusé %s, %i chiffres', (verification, refuse, chiffres, texte) => {
    expect(texteStatutPin(verification, refuse, chiffres)).toBe(texte);
  });
});
