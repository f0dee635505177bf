// The session in real chromium, from an empty profile: set-up wizard, reopening within the same
// browsing session, the lock screen and the inactivity lock with a fake clock.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { deverrouiller, entrerDansApplication, PIN_PROPRIETAIRE_ESSAI } from './outils/session';
import { ecrireTable, lireTable } from './outils/base-page';

const DELAI_HACHAGE = 60_000;

let serveur: ServeurStatique;
let chrome: Navigateur;

beforeAll(async () => {
  serveur = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

/** Script errors and policy violations seen by the pages of this file. */
const incidents: string[] = [];

async function nouvelOnglet(): Promise<Page> {
  const page = await chrome.contexte.newPage();
  page.on('pageerror', (e) => incidents.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error' || /Content Security Policy/i.test(m.text())) incidents.push(m.text());
  });
  await page.goto(serveur.url);
  return page;
}

const ecranConnexion = (page: Page) => page.getByTestId('ecran-connexion');
const tableauDeBord = (page: Page) => page.locator('.kestro-dashboard');

describe('premier démarrage puis sessions', () => {
  let page: Page;

  test("un profil vide montre l'assistant, dont le brouillon survit au rechargement sans le PIN", async () => {
    page = await nouvelOnglet();
    await expect.poll(() => page.getByTestId('champ-identifiant').inputValue()).toBe('proprietaire');
    await page.getByTestId('champ-identifiant').fill('  Directrice  ');
    await page.getByTestId('champ-pin').fill('12a34');
    // Letters are dropped as they are typed.
    await expect.poll(() => page.getByTestId('champ-pin').inputValue()).toBe('1234');
    await page.getByTestId('champ-pays').selectOption('SN');
    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    await page.locator('#init-org').fill('Résidence Les Filaos');
    await page.locator('#init-sign').fill('Awa Diop');
    await page.locator('#init-fonc').fill('');

    // Submitting from step 2 with a short PIN is refused, back on step 1 at the PIN field.
    await page.getByTestId('bouton-creer-proprietaire').click();
    await expect.poll(() => page.locator('.kestro-error').textContent()).toBe(
      'Le code PIN doit comporter exactement 6 chiffres.',
    );
    await expect.poll(() => page.evaluate(() => document.activeElement?.id)).toBe('init-pin');

    await page.getByRole('button', { name: 'Configurer ma structure' }).click();
    await page.locator('#init-org').waitFor();
    await page.reload();
    await page.locator('#init-org').waitFor();
    await expect.poll(() => page.locator('#init-org').inputValue()).toBe('Résidence Les Filaos');
    await expect.poll(() => page.locator('#init-sign').inputValue()).toBe('Awa Diop');
    const brouillon = await page.evaluate(() => localStorage.getItem('kestro-assistant-draft-v1'));
    expect(JSON.parse(brouillon ?? '{}')).toEqual({
      etape: 2,
      identifiant: '  Directrice  ',
      nomOrganisme: 'Résidence Les Filaos',
      paysCode: 'SN',
      villeSignature: '',
      signataireNom: 'Awa Diop',
      signataireFonction: '',
    });
    await page.getByRole('button', { name: 'Précédent' }).click();
    await expect.poll(() => page.getByTestId('champ-pin').inputValue()).toBe('');
    await expect.poll(() => page.getByTestId('champ-identifiant').inputValue()).toBe('  Directrice  ');
  });

  test("l'assistant crée le compte, les paramètres et la ligne d'initialisation puis ouvre le tableau de bord", async () => {
    await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE_ESSAI);
    await page.getByTestId('bouton-creer-proprietaire').click();
    await tableauDeBord(page).waitFor({ timeout: DELAI_HACHAGE });
    await expect.poll(() => page.locator('.kestro-dashboard-titre').textContent()).toBe(
      'Tableau de bord — Résidence Les Filaos',
    );

    const comptes = await lireTable(page, 'comptes');
    expect(comptes).toHaveLength(1);
    const [compte] = comptes;
    expect(Object.keys(compte).sort()).toEqual(
      ['actif', 'cree_le', 'id', 'identifiant', 'nom_affiche', 'nom_complet', 'pin_hash_hex', 'role', 'sel_hex'].sort(),
    );
    expect(compte).toMatchObject({
      identifiant: 'Directrice',
      nom_affiche: 'Directrice',
      nom_complet: 'Awa Diop',
      role: 'proprietaire',
      actif: true,
    });
    expect(compte.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(compte.pin_hash_hex).toMatch(/^[0-9a-f]{64}$/);
    expect(compte.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    const [parametre] = await lireTable(page, 'parametres');
    expect(parametre).toEqual({
      cle: 'structure',
      valeur: {
        nomOrganisme: 'Résidence Les Filaos',
        niveaux: [],
        paysCode: 'SN',
        devise: 'FCFA',
        mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
        villeSignature: '',
        signataireTitre: '',
        signataireNom: 'Awa Diop',
        signataireFonction: 'Le Responsable',
        afficherLogo: false,
        apposerSignature: false,
        apposerCachet: false,
      },
    });
    const journal = await lireTable(page, 'journal');
    expect(journal).toHaveLength(1);
    expect(journal[0]).toMatchObject({
      utilisateur: 'Directrice',
      action: 'INITIALISATION',
      cible: 'appareil_maitre',
      details: 'Résidence Les Filaos',
    });

    const stockage = await page.evaluate(() => ({
      uid: sessionStorage.getItem('kestro-session-uid'),
      brouillon: localStorage.getItem('kestro-assistant-draft-v1'),
    }));
    expect(stockage).toEqual({ uid: compte.id, brouillon: null });
  });

  test('un rechargement dans le même onglet garde la session ouverte, un nouvel onglet montre le verrou', async () => {
    await page.reload();
    await tableauDeBord(page).waitFor();
    await expect.poll(() => ecranConnexion(page).count()).toBe(0);

    const autre = await nouvelOnglet();
    await ecranConnexion(autre).waitFor();
    await expect.poll(() => autre.locator('.kestro-auth-raison').textContent()).toBe(
      'Saisissez votre code PIN à 6 chiffres pour accéder à vos données locales.',
    );
    // One active account: a text input holding its identifier.
    await expect.poll(() => autre.getByTestId('login-identifiant').evaluate((e) => e.tagName)).toBe('INPUT');
    await expect.poll(() => autre.getByTestId('login-identifiant').inputValue()).toBe('Directrice');
    await autre.close();
  });

  test('un PIN erroné vide la saisie et passe les points au rouge ; le bon PIN au clavier tactile ouvre la session', async () => {
    const autre = await nouvelOnglet();
    await ecranConnexion(autre).waitFor();
    // The PIN field has the focus: typing goes straight into it.
    const focalise = () => autre.evaluate(() => document.activeElement?.getAttribute('data-testid'));
    await expect.poll(focalise).toBe('login-pin');
    const points = autre.locator('.kestro-pin-dots');
    const ok = autre.getByTestId('clavier-pin-tactile').getByRole('button', { name: 'OK' });
    await expect.poll(() => points.getAttribute('data-pin-state')).toBe('vide');

    // Too short: OK stays disabled, the submit button answers with its check.
    for (const chiffre of '135') await autre.getByTestId('clavier-pin-tactile').getByRole('button', { name: chiffre, exact: true }).click();
    await expect.poll(() => points.getAttribute('data-pin-state')).toBe('saisie');
    await expect.poll(() => autre.locator('.kestro-pin-dot.filled').count()).toBe(3);
    await expect.poll(() => ok.isDisabled()).toBe(true);
    await autre.getByTestId('bouton-deverrouiller').click();
    await expect.poll(() => autre.getByRole('alert').textContent()).toBe('Saisissez votre code PIN personnel à 6 chiffres.');

    // The identifier is compared without case; the PIN is wrong.
    await autre.getByTestId('login-identifiant').fill('DIRECTRICE');
    await autre.getByTestId('login-pin').fill('135799');
    await autre.getByTestId('bouton-deverrouiller').click();
    await autre.getByRole('alert').filter({ hasText: 'Code PIN incorrect. Veuillez réessayer.' }).waitFor({ timeout: DELAI_HACHAGE });
    await expect.poll(() => points.getAttribute('data-pin-state')).toBe('erreur');
    await expect.poll(() => autre.getByTestId('login-pin').inputValue()).toBe('');
    await expect.poll(() => autre.getByTestId('login-pin').getAttribute('aria-invalid')).toBe('true');
    await expect.poll(() => autre.locator('.kestro-pin-status').textContent()).toBe('Code PIN erroné — saisissez vos 6 chiffres');

    // The next digit clears the refusal.
    const clavier = autre.getByTestId('clavier-pin-tactile');
    await clavier.getByRole('button', { name: PIN_PROPRIETAIRE_ESSAI[0], exact: true }).click();
    await expect.poll(() => autre.getByRole('alert').count()).toBe(0);
    await expect.poll(() => points.getAttribute('data-pin-state')).toBe('saisie');
    await clavier.getByRole('button', { name: 'Effacer le dernier chiffre' }).click();
    await expect.poll(() => points.getAttribute('data-pin-state')).toBe('vide');
    for (const chiffre of PIN_PROPRIETAIRE_ESSAI) await clavier.getByRole('button', { name: chiffre, exact: true }).click();
    await expect.poll(() => autre.locator('.kestro-pin-status').textContent()).toBe('6 / 6 chiffres saisis — prêt à déverrouiller');
    await ok.click();
    await tableauDeBord(autre).waitFor({ timeout: DELAI_HACHAGE });
    await expect.poll(() => autre.evaluate(() => sessionStorage.getItem('kestro-session-uid'))).toMatch(/^[0-9a-f-]{36}$/);

    // The lock button locks by hand and forgets the open session.
    await autre.getByTestId('bouton-verrouiller').click();
    await ecranConnexion(autre).waitFor();
    await expect.poll(() => autre.locator('.kestro-auth-raison').textContent()).toBe('Session verrouillée manuellement.');
    await expect.poll(focalise).toBe('login-pin');
    await autre.keyboard.type('24');
    await expect.poll(() => autre.getByTestId('login-pin').inputValue()).toBe('24');
    await expect.poll(() => autre.evaluate(() => sessionStorage.getItem('kestro-session-uid'))).toBeNull();
    await autre.close();
  });

  test('le verrou se montre et accepte le PIN sans attendre le code de la base, qui vient derrière', async () => {
    const autre = await chrome.contexte.newPage();
    // The database code's file is held back until the lock screen has taken the PIN.
    let relacher = () => {};
    const retenue = new Promise<void>((ok) => {
      relacher = ok;
    });
    let demandes = 0;
    await autre.route(/\/assets\/base-[^/]*\.js$/, async (route) => {
      demandes += 1;
      await retenue;
      await route.continue();
    });
    await autre.goto(serveur.url);
    await ecranConnexion(autre).waitFor();
    await expect.poll(() => autre.getByTestId('login-identifiant').inputValue()).toBe('Directrice');
    await autre.getByTestId('login-pin').fill(PIN_PROPRIETAIRE_ESSAI);
    await autre.getByTestId('bouton-deverrouiller').click();
    await expect.poll(() => demandes).toBeGreaterThan(0);
    relacher();
    await tableauDeBord(autre).waitFor({ timeout: DELAI_HACHAGE });
    await autre.close();
  });

  test('avec plusieurs comptes actifs, une liste : le Propriétaire d’abord, les comptes révoqués absents', async () => {
    const autres = [
      { id: 'b-zoe', identifiant: 'zoe', nom_affiche: 'zoe', nom_complet: 'Zoé Mabiala', role: 'operateur', sel_hex: '00', pin_hash_hex: '00', actif: true, cree_le: '2026-01-01T00:00:00.000Z' },
      { id: 'a-ancien', identifiant: 'ancien', nom_affiche: 'ancien', nom_complet: 'Ancien', role: 'gestionnaire', sel_hex: '00', pin_hash_hex: '00', actif: false, cree_le: '2026-01-01T00:00:00.000Z' },
    ];
    await ecrireTable(page, 'comptes', autres);
    const autre = await nouvelOnglet();
    await ecranConnexion(autre).waitFor();
    const liste = autre.getByTestId('login-identifiant');
    await expect.poll(() => liste.evaluate((e) => e.tagName)).toBe('SELECT');
    await expect.poll(() => liste.locator('option').allTextContents()).toEqual(['Awa Diop (Directrice)', 'Zoé Mabiala (zoe)']);
    await expect.poll(() => liste.inputValue()).toBe('Directrice');
    await autre.close();
    await ecrireTable(page, 'comptes', autres, true);
  });

  test('aucune erreur de script ni de politique de sécurité sur ces écrans', () => {
    expect(incidents).toEqual([]);
  });
});

describe('verrouillage par inactivité (horloge simulée)', () => {
  async function ongletOuvertAvecHorloge(): Promise<Page> {
    const page = await chrome.contexte.newPage();
    await page.clock.install();
    await page.goto(serveur.url);
    await ecranConnexion(page).waitFor();
    await deverrouiller(page);
    return page;
  }

  test('900 s sans saisie verrouillent au contrôle suivant des 15 s, pas avant', async () => {
    const page = await ongletOuvertAvecHorloge();
    await page.clock.runFor(885_000);
    await expect.poll(() => tableauDeBord(page).count()).toBe(1);
    await page.clock.runFor(15_000);
    await ecranConnexion(page).waitFor();
    await expect.poll(() => page.locator('.kestro-auth-raison').textContent()).toBe(
      "Verrouillage automatique après 15 minutes d'inactivité.",
    );
    await expect.poll(() => page.evaluate(() => sessionStorage.getItem('kestro-session-uid'))).toBeNull();
    await page.close();
  });

  test('une saisie repousse le verrouillage ; 14 minutes en arrière-plan juste après ne verrouillent pas', async () => {
    const page = await ongletOuvertAvecHorloge();
    await page.clock.runFor(600_000);
    await page.keyboard.press('Shift');
    const definirVisibilite = (etat: 'hidden' | 'visible') =>
      page.evaluate((valeur) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => valeur });
        document.dispatchEvent(new Event('visibilitychange'));
      }, etat);
    await definirVisibilite('hidden');
    await page.clock.runFor(14 * 60_000);
    await definirVisibilite('visible');
    await expect.poll(() => tableauDeBord(page).count()).toBe(1);
    await expect.poll(() => ecranConnexion(page).count()).toBe(0);
    // Without further input the limit, counted from the last key, still applies (at most one
    // check late).
    await page.clock.runFor(60_000 + 15_000);
    await ecranConnexion(page).waitFor();
    await page.close();
  });
});

describe('création du compte', () => {
  test('un double clic sur « Créer le compte et démarrer » ne crée qu’un seul compte Propriétaire', async () => {
    const vierge = await lancerChromium();
    try {
      const page = await vierge.contexte.newPage();
      await page.goto(serveur.url);
      await page.getByTestId('champ-pin').fill(PIN_PROPRIETAIRE_ESSAI);
      await page.getByTestId('bouton-creer-proprietaire').dblclick();
      await tableauDeBord(page).waitFor({ timeout: DELAI_HACHAGE });
      const comptes = await lireTable(page, 'comptes');
      expect(comptes.map((c) => c.identifiant)).toEqual(['proprietaire']);
      await expect.poll(() => lireTable(page, 'journal')).toHaveLength(1);

      // The shared helper finds its way in from the lock screen and from an open session.
      const verrouillee = await vierge.contexte.newPage();
      await verrouillee.goto(serveur.url);
      await entrerDansApplication(verrouillee);
      await verrouillee.reload();
      await entrerDansApplication(verrouillee);
      await expect.poll(() => tableauDeBord(verrouillee).count()).toBe(1);
    } finally {
      await vierge.fermer();
    }
  });
});
