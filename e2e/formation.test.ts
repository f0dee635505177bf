// Training, certificates and help in real chromium with the real host: practice in training mode,
// evaluations, a certificate saved as PDF through the windowless host, the help screen's links,
// and the certificate's printable page.
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { htmlTitreFormation } from '../web/training/titres';
import { lireTable } from './outils/base-page';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { entrerDansApplication } from './outils/session';

const RESIDENTS = 'residents_seniors_chambres';
/** Position of the right option of q1..q5, the same for every module. */
const BONNES = [0, 1, 1, 0, 1];

let serveur: ServeurStatique;
let chrome: Navigateur;
let hote: HoteSansFenetre;
let page: Page;

beforeAll(async () => {
  hote = await lancerHote();
  serveur = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium();
  await relierHote(chrome.contexte, hote);
  page = await chrome.contexte.newPage();
  await page.goto(serveur.url);
  await entrerDansApplication(page, { nomOrganisme: 'Les Flamboyants' });
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  await hote?.fermer();
});

const ecran = () => page.getByTestId('ecran-formation');
const carte = (moduleId: string) => page.getByTestId(`carte-formation-${moduleId}`);

async function ouvrirFormation() {
  await page.getByTestId('nav-formation').click();
  await ecran().waitFor();
}

/** Answers the open quiz with the first `bonnes` answers right and submits it. */
async function repondre(bonnes: number) {
  const quiz = page.getByTestId('quiz-formation');
  for (const [rang, bonne] of BONNES.entries()) {
    const choix = rang < bonnes ? bonne : (bonne + 1) % 3;
    await quiz.locator(`input[name="q${rang + 1}"][value="${choix}"]`).check();
  }
  await page.getByTestId('soumettre-quiz-formation').click();
}

describe('formation', () => {
  test('practise in module 1, pass it, save its certificate as PDF through the host; fail then pass module 2', async () => {
    await ouvrirFormation();
    await expect.poll(() => carte('module1').locator('.kestro-badge').textContent()).toBe('À commencer');

    // Practice: a record written in training mode stays apart from the real ones.
    await carte('module1').getByRole('button', { name: "S'entraîner en mode formation" }).click();
    await page.locator('.kestro-banner-formation').waitFor();
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-num_resident').fill('CH-ESSAI');
    await page.getByTestId('champ-nom_resident').fill('Résident fictif');
    await page.getByTestId('champ-famille_referente').fill('Fils');
    await page.getByTestId('champ-age_resident').fill('80');
    await page.getByTestId('champ-forfait_mensuel').fill('100 000');
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(async () => (await lireTable(page, RESIDENTS)).map((f) => f.est_formation)).toEqual([true]);
    await page.getByRole('button', { name: 'Revenir au mode opérationnel' }).click();
    await expect.poll(() => page.locator('.kestro-banner-formation').count()).toBe(0);
    // Back in operational mode the residents' list is empty again: the training record is not there.
    await page.getByTestId('nav-module1').click();
    const moduleResidents = page.getByTestId('module-module1');
    await moduleResidents.getByText('Aucun élément enregistré dans').waitFor();
    await expect.poll(() => moduleResidents.textContent()).not.toContain('CH-ESSAI');

    await ouvrirFormation();
    await expect.poll(() => carte('module1').textContent()).toContain("Fiches d'entraînement créées : 1");

    // An incomplete quiz is refused; a full one with 4 right answers passes with 16/20.
    await page.getByTestId('evaluer-module1').click();
    await page.getByTestId('soumettre-quiz-formation').click();
    await page.getByRole('status').getByText("Répondez à l'ensemble des 5 questions avant de valider votre évaluation.").waitFor();
    await repondre(4);
    await expect.poll(() => page.getByRole('status').textContent()).toContain(': 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !');
    await expect.poll(() => carte('module1').locator('.kestro-badge').textContent()).toBe('Réussi');
    const [ligne] = await lireTable(page, 'formation');
    expect(ligne).toMatchObject({ module_id: 'module1', etat: 'reussi', note: 16 });
    const reference = String(ligne?.reference);
    expect(reference).toMatch(/^CERT-QMV-MODULE1-\d{4}$/);

    // The certificate in the viewer, then saved as PDF by the host into Documents.
    await page.getByTestId('certificat-module1').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await feuille.waitFor();
    await expect.poll(() => feuille.textContent()).toContain(String(ligne?.apprenant_id));
    await page.getByTestId('apercu-telecharger-pdf').click();
    const dossier = join(hote.dossiers.profil, 'Documents', 'KESTRO Ombreval Pro');
    const nom = `Certificat-KESTRO-${reference}.pdf`;
    await expect.poll(() => existsSync(join(dossier, nom)), { timeout: 30_000 }).toBe(true);
    await expect.poll(() => page.getByTestId('visualiseur-a4-interne').textContent()).toContain('Fichier enregistré dans');
    const texte = execFileSync('pdftotext', ['-enc', 'UTF-8', join(dossier, nom), '-'], { encoding: 'utf8' }).replace(/\s+/g, ' ');
    expect(texte).toContain(String(ligne?.apprenant_id));
    expect(texte).toContain(reference);
    expect(texte).toContain('« Résidents Seniors, Chambres & Niveau d\'Autonomie »');
    expect(texte).toContain(`Délivré le : ${String(ligne?.date_delivrance)}`);
    expect(readdirSync(dossier)).toContain(nom);
    await page.getByTestId('fermer-apercu').click();

    // Module 2: a failed attempt keeps its reference; the later pass keeps it too.
    await page.getByTestId('evaluer-module2').click();
    await repondre(2);
    await expect.poll(() => page.getByRole('status').textContent()).toContain(
      'Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.',
    );
    await expect.poll(() => carte('module2').locator('.kestro-badge').textContent()).toBe('À reprendre');
    await expect.poll(() => page.getByTestId('certificat-module2').count()).toBe(0);
    const echec = (await lireTable(page, 'formation')).find((l) => l.module_id === 'module2');
    await page.getByTestId('evaluer-module2').click();
    await repondre(5);
    // The result is saved before the card changes: wait for it rather than read the card at once.
    await expect.poll(() => page.getByRole('status').textContent()).toContain(': 20/20 (5/5 bonnes réponses).');
    await expect.poll(() => carte('module2').locator('.kestro-badge').textContent()).toBe('Réussi');
    const reussite = (await lireTable(page, 'formation')).find((l) => l.module_id === 'module2');
    expect(reussite).toMatchObject({ note: 20, etat: 'reussi', reference: echec?.reference });
    await expect.poll(() => ecran().textContent()).toContain('Progression : 2 module(s) réussi(s) sur 5');
  }, 180_000);

  test("the help screen's links reach the module, training and updates screens; the about screen shows the publisher", async () => {
    const aide = page.getByTestId('ecran-aide');
    const ouvrirAide = async () => {
      await page.getByTestId('nav-aide').click();
      await aide.waitFor();
    };
    await ouvrirAide();
    // No support number is configured: the header says nothing about one.
    await expect.poll(() => aide.locator('.kestro-aide-entete').textContent()).toContain('Guide pas-à-pas disponible sans Internet');
    await expect.poll(() => aide.locator('.kestro-aide-entete').textContent()).not.toContain('WhatsApp');
    await aide.getByRole('button', { name: /Résidents/ }).first().click();
    await aide.getByRole('button', { name: /^Ouvrir Résidents/ }).click();
    await page.getByTestId('ajouter-module1').waitFor();
    await ouvrirAide();
    await aide.getByRole('button', { name: 'Ouvrir la Formation' }).click();
    await ecran().waitFor();
    await ouvrirAide();
    await aide.getByRole('button', { name: 'Ouvrir Mises à jour & Nouveautés' }).click();
    await page.getByTestId('ecran-mises-a-jour').waitFor();

    await ouvrirAide();
    await page.getByTestId('btn-pdf-aide').click();
    await expect.poll(() => page.getByTestId('apercu-feuille-a4').textContent()).toContain('Travail 100 % hors ligne');
    await page.getByTestId('fermer-apercu').click();

    await page.getByTestId('nav-apropos').click();
    const apropos = page.getByTestId('ecran-apropos');
    await apropos.waitFor();
    await expect.poll(() => apropos.textContent()).toContain('Éditeur officiel');
    await expect.poll(() => apropos.textContent()).toContain('Portail officiel :');
    await expect.poll(() => apropos.textContent()).not.toContain('(WhatsApp)');
    await page.getByTestId('btn-apropos-mises-a-jour').click();
    await page.getByTestId('ecran-mises-a-jour').waitFor();
  }, 120_000);

  test('the printable page of a certificate runs no script and shows a name holding markup as typed', async () => {
    const nom = 'Awa <img src=x onerror="window.__pris=1"> & <b>fils</b>';
    const html = htmlTitreFormation({
      typeTitre: 'certificat',
      moduleNom: 'Soins',
      note: 16,
      dateReussite: '13/12/2026',
      dateDelivrance: '13/12/2026',
      reference: 'CERT-QMV-MODULE2-0001',
      apprenant: nom,
    });
    const imprimable = await chrome.contexte.newPage();
    await imprimable.setContent(html);
    await expect.poll(() => imprimable.locator('script').count()).toBe(0);
    await expect.poll(() => imprimable.locator('.apprenant').textContent()).toBe(nom);
    await expect.poll(() => imprimable.locator('.apprenant *').count()).toBe(0);
    await expect.poll(() => imprimable.evaluate(() => (window as unknown as { __pris?: number }).__pris)).toBeUndefined();
    await expect.poll(() => imprimable.locator('h1').textContent()).toBe('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    await imprimable.close();
  });
});
