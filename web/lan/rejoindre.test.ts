import { describe, expect, test } from 'vitest';
import { erreurAvantConnexion, erreurAvantEnvoi, erreurConnexion, issueCode, issueStatut, type ChampsConnexion } from './rejoindre';

describe('réponse au code', () => {
  test('invitation rapide : attente de l’accord, avec le nom et l’organisation', () => {
    expect(
      issueCode({ ok: true, attente_approbation: true, demande_id: 'dem-1', identifiant: 'awa', nom_complet: '', structure_nom: 'Les Palmiers' }),
    ).toEqual({
      type: 'attente',
      demandeId: 'dem-1',
      nom: 'awa',
      structureNom: 'Les Palmiers',
      info: "Demande envoyée. Demandez au patron d'appuyer sur Accepter sur son écran.",
    });
  });

  test.each([
    [{ ok: true, identifiant: 'awa', nom_complet: 'Awa', sel_hex: 'aa', a_mot_de_passe: true, premier_acces: true }, 'Invitation validée pour Awa. Personnalisez maintenant votre mot de passe et votre code secret.', true],
    [{ ok: true, identifiant: 'awa', sel_hex: 'aa' }, 'Invitation validée pour awa. Saisissez vos accès.', false],
  ])('identifiants remis : formulaire de connexion', (reponse, info, premier) => {
    const issue = issueCode(reponse);
    expect(issue).toMatchObject({ type: 'connexion', identifiant: 'awa', selHex: 'aa', premierAcces: premier, info });
  });

  test.each([
    [{ ok: false, erreur: 'Cette invitation a été annulée.' }, 'Cette invitation a été annulée.'],
    [{ ok: false }, 'Code à 6 chiffres refusé : vérifiez le code affiché chez le patron.'],
    [{ ok: true, identifiant: 'awa' }, "Code d'invitation refusé par le poste patron."],
    // A quick reply without its request id cannot be followed.
    [{ ok: true, attente_approbation: true }, "Code d'invitation refusé par le poste patron."],
  ])('refus %#', (reponse, message) => {
    expect(issueCode(reponse)).toEqual({ type: 'erreur', message });
  });
});

describe('suivi de la demande', () => {
  test.each([
    [{ ok: true, statut: 'acceptee', token: 't', compte: { identifiant: 'awa' } }, { type: 'connecte' }],
    [{ ok: true, statut: 'acceptee' }, { type: 'attendre' }],
    [{ ok: true, statut: 'en_attente' }, { type: 'attendre' }],
    [{ ok: false, statut: 'en_attente' }, { type: 'attendre' }],
    [{ ok: false, statut: 'refusee', erreur: 'Non.' }, { type: 'refus', message: 'Non.' }],
    [{ ok: false, statut: 'refusee' }, { type: 'refus', message: 'Le patron a refusé cette demande : rapprochez-vous de lui si besoin.' }],
    // Expired request (404) or withdrawn account (403): no status, final.
    [{ ok: false, erreur: 'Demande expirée : saisissez à nouveau un code à 6 chiffres.' }, { type: 'refus', message: 'Demande expirée : saisissez à nouveau un code à 6 chiffres.' }],
    [{ ok: false, erreur: 'Ce compte a été retiré par le patron.' }, { type: 'refus', message: 'Ce compte a été retiré par le patron.' }],
  ])('%j', (reponse, issue) => {
    expect(issueStatut(reponse)).toEqual(issue);
  });
});

describe('contrôles de la connexion', () => {
  test.each([
    ['  ', '123456', 'Saisissez votre identifiant collaborateur.'],
    ['awa', '12345', 'Saisissez votre code PIN à 6 chiffres.'],
    ['awa', '12345a', 'Saisissez votre code PIN à 6 chiffres.'],
    ['awa', '123456', ''],
  ])('identifiant %j, PIN %j', (identifiant, pin, message) => {
    expect(erreurAvantConnexion(identifiant, pin)).toBe(message);
  });

  const base: ChampsConnexion = {
    aMotDePasse: true,
    premierAcces: true,
    pin: '111111',
    motDePasse: 'initial',
    nouveauMotDePasse: 'secret7',
    confirmationMotDePasse: 'secret7',
    nouveauPin: '222222',
    confirmationPin: '222222',
  };
  test.each([
    [{ motDePasse: '' }, 'Saisissez votre mot de passe.'],
    [{ nouveauMotDePasse: 'abc', confirmationMotDePasse: 'abc' }, 'Votre nouveau mot de passe personnel doit contenir au moins 6 caractères.'],
    [{ confirmationMotDePasse: 'autre12' }, 'La confirmation du nouveau mot de passe ne correspond pas.'],
    [{ nouveauMotDePasse: 'initial', confirmationMotDePasse: 'initial' }, 'Choisissez un mot de passe différent du mot de passe initial.'],
    [{ nouveauPin: '22222', confirmationPin: '22222' }, 'Votre nouveau PIN personnel doit comporter exactement 6 chiffres.'],
    [{ confirmationPin: '333333' }, 'La confirmation du nouveau PIN ne correspond pas.'],
    [{ nouveauPin: '111111', confirmationPin: '111111' }, 'Choisissez un PIN personnel différent du PIN initial.'],
    // An account without a password: its check is skipped, and so is the "different" rule.
    [{ aMotDePasse: false, motDePasse: '', nouveauMotDePasse: 'initial', confirmationMotDePasse: 'initial' }, ''],
    // Outside the first access only the password counts.
    [{ premierAcces: false, nouveauMotDePasse: '', nouveauPin: '' }, ''],
    [{}, ''],
  ])('%j', (changements, message) => {
    expect(erreurAvantEnvoi({ ...base, ...changements })).toBe(message);
  });

  test('réponse de connexion', () => {
    expect(erreurConnexion({ ok: true, token: 't', compte: {} })).toBe('');
    expect(erreurConnexion({ ok: true, token: 't' })).toBe('Connexion refusée par le poste patron.');
    expect(erreurConnexion({ ok: false, erreur: 'Code PIN incorrect.' })).toBe('Code PIN incorrect.');
  });
});
