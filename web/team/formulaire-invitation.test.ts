import { describe, expect, test } from 'vitest';
import {
  identifiantDepuisNom,
  invitationSurServeur,
  lireFormulaireInvitation,
  numeroWhatsAppInvitation,
  texteIdentifiantExistant,
  texteModePersonnaliseIncomplet,
  texteNomManquant,
  urlBaseEquipe,
  type ChampsInvitation,
  type LectureInvitation,
} from './formulaire-invitation';

const comptes = (...identifiants: string[]) => identifiants.map((identifiant) => ({ identifiant }));

describe('identifiantDepuisNom', () => {
  test.each([
    ['Awa Diop', [], 'awa_diop'],
    ['  Éloïse N’Guessan-Koné ', [], 'eloise_n_guessan_kon'], // 20 characters kept
    ['Ÿ', [], 'y'],
    ['éèê !!! ---', [], 'eee'],
    ['^^ ¨¨ ~~ !!', [], 'equipier'],
    ['', [], 'equipier'],
    ['Awa Diop', ['awa_diop'], 'awa_diop_2'],
    ['Awa Diop', ['AWA_DIOP', 'awa_diop_2'], 'awa_diop_3'],
    ['!!!', ['equipier'], 'equipier_2'],
    ['abcdefghijklmnopqrstuvwxyzabcd', [], 'abcdefghijklmnopqrst'],
    ['abcdefghijklmnopqrstuvwxyzabcd', ['abcdefghijklmnopqrst'], 'abcdefghijklmnopqrst_2'],
    ['Jean _ Paul', [], 'jean_paul'],
  ])('%j parmi %j : %s', (nom, pris, attendu) => {
    expect(identifiantDepuisNom(nom, comptes(...pris))).toBe(attendu);
  });
});

describe('lireFormulaireInvitation', () => {
  const vide = { inviteNom: '', inviteIdentifiant: '', inviteMotDePasse: '', invitePin: '' };
  test.each<[string, Partial<ChampsInvitation> & { pris?: string[] }, LectureInvitation]>([
    ['nom vide', { inviteNom: '   ' }, { ok: false, erreur: texteNomManquant }],
    ['mode rapide : le nom suffit', { inviteNom: ' Awa Diop ' }, { ok: true, personnalise: false, nomComplet: 'Awa Diop', identifiant: 'awa_diop' }],
    ['deux invitations du même nom en mode rapide', { inviteNom: 'Awa Diop', pris: ['awa_diop'] }, { ok: true, personnalise: false, nomComplet: 'Awa Diop', identifiant: 'awa_diop_2' }],
    ['un PIN seul passe en mode personnalisé et demande le reste', { inviteNom: 'Awa', invitePin: '123456' }, { ok: false, erreur: texteModePersonnaliseIncomplet }],
    ['mot de passe de 5 caractères', { inviteNom: 'Awa', inviteIdentifiant: 'awa', inviteMotDePasse: 'abcde', invitePin: '123456' }, { ok: false, erreur: texteModePersonnaliseIncomplet }],
    ['PIN de 5 chiffres', { inviteNom: 'Awa', inviteIdentifiant: 'awa', inviteMotDePasse: 'abcdef', invitePin: '12345' }, { ok: false, erreur: texteModePersonnaliseIncomplet }],
    ['PIN avec une lettre', { inviteNom: 'Awa', inviteIdentifiant: 'awa', inviteMotDePasse: 'abcdef', invitePin: '12345a' }, { ok: false, erreur: texteModePersonnaliseIncomplet }],
    ['mot de passe de 6 blancs accepté', { inviteNom: 'Awa', inviteIdentifiant: ' AWA.K ', inviteMotDePasse: '      ', invitePin: '123456' }, { ok: true, personnalise: true, nomComplet: 'Awa', identifiant: 'awa.k', motDePasse: '      ', pin: '123456' }],
    ['identifiant déjà pris (sans la casse)', { inviteNom: 'Awa', inviteIdentifiant: 'Dir', inviteMotDePasse: 'secret', invitePin: '123456', pris: ['dir'] }, { ok: false, erreur: texteIdentifiantExistant }],
  ])('%s', (_cas, { pris = [], ...champs }, attendu) => {
    expect(lireFormulaireInvitation({ ...vide, ...champs }, comptes(...pris))).toEqual(attendu);
  });
});

describe('adresse des invitations', () => {
  test.each([
    [{ actif: true, url_base: 'http://192.168.1.20:47820' }, 'http://192.168.1.20:47820'],
    [{ actif: false, url_base: 'http://192.168.1.20:47820' }, 'http://127.0.0.1:5173'],
    [{ actif: true, url_base: '' }, 'http://127.0.0.1:5173'],
    [null, 'http://127.0.0.1:5173'],
  ])('état %j : %s', (etat, base) => {
    expect(urlBaseEquipe(etat, 'http://127.0.0.1:5173')).toBe(base);
  });

  test('au démarrage du partage, le lien montré passe sur le serveur ; une invitation rapide le reste', () => {
    const normale = { code: '123456', express: false, lien_local: 'http://127.0.0.1:5173/rejoindre-equipe?invite=123456' };
    const rapide = { code: '654321', express: true, lien_local: 'http://127.0.0.1:5173/rejoindre-equipe?invite=654321&express=1' };
    expect(invitationSurServeur(normale, 'http://10.0.0.4:47821/').lien_local).toBe('http://10.0.0.4:47821/rejoindre-equipe?invite=123456');
    expect(invitationSurServeur(rapide, 'http://10.0.0.4:47821').lien_local).toBe(
      'http://10.0.0.4:47821/rejoindre-equipe?invite=654321&express=1',
    );
    expect(rapide.lien_local).toContain('127.0.0.1');
  });
});

describe('numéro WhatsApp de l’invitation', () => {
  test.each([
    ['+242 06 612 34 56', '+242', '+242 06 612 34 56'],
    ['+242', '+242', ''],
    [' +242 ', '+242', ''],
    ['', '+242', ''],
    ['+221', '+242', '+221'],
    [undefined, '+242', ''],
  ])('%j (indicatif %s) : %j', (numero, indicatif, attendu) => {
    expect(numeroWhatsAppInvitation(numero, indicatif)).toBe(attendu);
  });
});
