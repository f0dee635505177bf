// The module documents through the whole application in chromium, with the real host relayed:
// a record sheet previewed in the A4 viewer, the back step closing the viewer first, and its
// PDF saved by the host under the Documents folder.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { entrerDansApplication } from './outils/session';
import { ecrireTable } from './outils/base-page';

const TABLE = 'residents_seniors_chambres';
const NOM = 'Mme Thérèse Ngoma';

let serveur: ServeurStatique;
let chrome: Navigateur;
let hote: HoteSansFenetre;

beforeAll(async () => {
  hote = await lancerHote();
  serveur = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium({ largeur: 1280, hauteur: 900 });
  await relierHote(chrome.contexte, hote);
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  await hote?.fermer();
});

/** Adds a record to the module's table with the page's own IndexedDB, as a sync would. */
const semer = (page: Page, ligne: Record<string, unknown>) => ecrireTable(page, TABLE, [ligne]);

const retour = (page: Page) => page.evaluate(() => window.dispatchEvent(new Event('kestro-back')));

describe('module documents in the application', () => {
  test('preview a record sheet, back closes the viewer first, then save its PDF through the host', async () => {
    const page = await chrome.contexte.newPage();
    await page.goto(serveur.url);
    await entrerDansApplication(page, { nomOrganisme: 'Résidence Ombreval' });
    await semer(page, {
      id: 'e2e-resident-0001',
      num_resident: 'CH-12',
      date_entree: '02/03/2025',
      nom_resident: NOM,
      niveau_autonomie: 'Autonome',
      famille_referente: 'M. Ngoma fils',
      age_resident: 84,
      forfait_mensuel: 185000,
      statut: 'Actif',
      observations: 'Régime sans sel <strict> & suivi tensionnel',
      est_formation: false,
      version_enregistrement: 1,
      modifie_le: new Date().toISOString(),
    });
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('module-module1').waitFor();
    await page.getByTestId('recherche-module1').fill('Thérèse');
    await page.getByRole('button', { name: 'Ouvrir' }).first().click();
    await page.getByTestId('fiche-module1').waitFor();

    await page.getByTestId('apercu-fiche-module1').click();
    const feuille = page.getByTestId('apercu-feuille-a4');
    await feuille.waitFor();
    // Kept for a look by eye: the structure is asserted below.
    await page.screenshot({ path: join(tmpdir(), 'kestro-apercu-fiche.png') });
    await expect.poll(() => feuille.locator('h1').innerText()).toBe('RÉSIDENT SENIOR');
    await expect.poll(() => feuille.getAttribute('data-orientation')).toBe('portrait');
    const entete = page.getByTestId('doc-a4-header-3col');
    await expect.poll(() => entete.innerText()).toContain('Résidence Ombreval');
    await expect.poll(() => entete.innerText()).toContain('Réf. : CH-12');
    const boites = page.getByTestId('doc-a4-fiche-structuree').locator('.kestro-doc-a4-boite');
    await expect.poll(() => boites.count()).toBe(9);
    await expect.poll(() => boites.allInnerTexts()).toEqual(
      expect.arrayContaining([expect.stringContaining(NOM), expect.stringContaining('Régime sans sel <strict> & suivi tensionnel')]),
    );
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 1 sur 1');
    await expect.poll(() => feuille.locator('.kestro-doc-a4-sign-single').innerText()).toContain('Signature et cachet');

    // One back step closes the viewer only; the record sheet stays.
    await retour(page);
    await expect.poll(() => page.getByTestId('apercu-feuille-a4').count()).toBe(0);
    await expect.poll(() => page.getByTestId('fiche-module1').isVisible()).toBe(true);

    // Landscape is remembered for record sheets, and the saved PDF is a real A4 landscape file.
    await page.getByTestId('apercu-fiche-module1').click();
    await page.getByTestId('orientation-apercu-landscape').click();
    await expect.poll(() => feuille.getAttribute('data-orientation')).toBe('landscape');
    await page.getByTestId('apercu-telecharger-pdf').click();
    const statut = page.locator('.kestro-doc-v-status');
    await expect.poll(() => statut.textContent(), { timeout: 60_000 }).toMatch(/^Fichier enregistré dans : .*\.pdf \(Paysage \(A4 horizontal\)\)$/);
    const chemin = /^Fichier enregistré dans : (.*\.pdf) \(/.exec((await statut.textContent())!)![1];
    expect(chemin.startsWith(join(hote.dossiers.profil, 'Documents'))).toBe(true);
    expect(chemin).toMatch(/module1-landscape-\d+\.pdf$/);
    expect(existsSync(chemin)).toBe(true);
    expect(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' })).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    const texte = execFileSync('pdftotext', ['-layout', chemin, '-'], { encoding: 'utf8' });
    expect(texte).toContain('RÉSIDENT SENIOR');
    expect(texte).toContain(NOM);
    expect(texte).toContain('Réf. : CH-12');

    // The status is the viewer's while it is open; closing it leaves the screen as it was.
    await page.getByTestId('fermer-apercu').click();
    await expect.poll(() => page.getByTestId('fiche-module1').isVisible()).toBe(true);
    await expect.poll(() => page.evaluate(() => localStorage.getItem('kestro-doc-orientation-v1'))).toContain('"fiche":"landscape"');
    await page.close();
  });
});
