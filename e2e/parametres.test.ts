// Settings, encrypted backup and audit journal in real chromium: the organisation's name greets on
// the dashboard, a backup written by the page is read by node:crypto and restored after the data
// are lost, a WebP logo is stored as PNG, an altered journal row is found, and from the keyboard
// the messages of a backup and a restore take the focus in view and give it back.
import { execFileSync } from 'node:child_process';
import { createDecipheriv, pbkdf2Sync } from 'node:crypto';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { modulesMetier } from '../web/catalogue';
import { ecrireTable, lireTable } from './outils/base-page';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { selecteursDeFichiers } from './outils/selecteurs-fichiers';
import { entrerDansApplication } from './outils/session';

const DELAI_CRYPTO = 60_000;
const PHRASE = 'Ombreval 2026 !';

let serveur: ServeurStatique;
let chrome: Navigateur;
let page: Page;
let dossier: string;
const incidents: string[] = [];

beforeAll(async () => {
  serveur = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium();
  dossier = await mkdtemp(join(tmpdir(), 'kestro-e2e-sauvegarde-'));
  page = await chrome.contexte.newPage();
  page.on('pageerror', (e) => incidents.push(e.message));
  page.on('console', (m) => {
    if (m.type() === 'error') incidents.push(m.text());
  });
  await page.goto(serveur.url);
  await entrerDansApplication(page, { identifiant: 'directrice' }, DELAI_CRYPTO);
  await page.getByTestId('charger-exemples-accueil').click();
  await page.getByTestId('kpi-total-fiches').getByText('15').waitFor();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  if (dossier) await rm(dossier, { recursive: true, force: true });
});

async function ouvrirParametres() {
  await page.getByTestId('bouton-parametres').click();
  await page.getByTestId('ecran-parametres').waitFor();
}

async function tablesModules(): Promise<Record<string, Record<string, unknown>[]>> {
  const tables: Record<string, Record<string, unknown>[]> = {};
  for (const m of modulesMetier) {
    tables[m.table] = (await lireTable(page, m.table)).sort((a, b) => String(a.id).localeCompare(String(b.id)));
  }
  return tables;
}

describe('paramètres, sauvegarde et journal', () => {
  test('le nom de l’organisation enregistré salue sur le tableau de bord et reste après rechargement', async () => {
    await ouvrirParametres();
    await page.getByTestId('param-nom-org').fill('Résidence Les Flamboyants');
    await page.getByTestId('btn-sauver-structure').click();
    await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain(
      'Identité et préférences documentaires enregistrées.',
    );
    await page.getByTestId('nav-accueil').click();
    await expect.poll(() => page.locator('.kestro-dashboard-titre').textContent()).toBe('Tableau de bord — Résidence Les Flamboyants');
    await page.reload();
    await entrerDansApplication(page, {}, DELAI_CRYPTO);
    await expect.poll(() => page.locator('.kestro-dashboard-titre').textContent()).toBe('Tableau de bord — Résidence Les Flamboyants');
  });

  test('sauvegarde lue par node:crypto, données perdues, restauration : les mêmes fiches', async () => {
    const avant = await tablesModules();
    await ouvrirParametres();
    await page.getByTestId('btn-exporter-sauvegarde').click();
    await page.getByTestId('input-phrase-sauvegarde').fill('court');
    await page.getByTestId('confirmer-sauvegarde').click();
    await page.getByText('La phrase secrète doit contenir au moins 6 caractères.').waitFor();
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    const [telechargement] = await Promise.all([
      page.waitForEvent('download', { timeout: DELAI_CRYPTO }),
      page.getByTestId('confirmer-sauvegarde').click(),
    ]);
    expect(telechargement.suggestedFilename()).toMatch(/^qmv-sauvegarde-\d{13}\.kestro\.json$/);
    const chemin = join(dossier, telechargement.suggestedFilename());
    await telechargement.saveAs(chemin);
    await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain('Sauvegarde chiffrée AES-256-GCM créée.');
    await expect.poll(() => page.getByTestId('modal-sauvegarde').count()).toBe(0);

    // What chromium's Web Crypto wrote, opened by node:crypto alone.
    const texte = await readFile(chemin, 'utf8');
    const enveloppe = JSON.parse(texte);
    expect(texte).toBe(JSON.stringify(enveloppe, null, 2));
    const cle = pbkdf2Sync(Buffer.from(PHRASE), Buffer.from(enveloppe.sel), enveloppe.iterations, 32, 'sha256');
    const donnees = Buffer.from(enveloppe.donnees);
    const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(enveloppe.iv));
    dechiffreur.setAuthTag(donnees.subarray(-16));
    const contenu = JSON.parse(Buffer.concat([dechiffreur.update(donnees.subarray(0, -16)), dechiffreur.final()]).toString('utf8'));
    expect(enveloppe.iterations).toBe(600000);
    expect(contenu.structure.nomOrganisme).toBe('Résidence Les Flamboyants');

    // The records are lost…
    for (const m of modulesMetier) await ecrireTable(page, m.table, avant[m.table], true);
    expect(Object.values(await tablesModules()).every((t) => t.length === 0)).toBe(true);

    // …a wrong passphrase changes nothing…
    await page.getByTestId('input-restaurer-sauvegarde').setInputFiles(chemin);
    await page.getByTestId('input-phrase-sauvegarde').fill('pas la bonne phrase');
    await page.getByTestId('confirmer-sauvegarde').click();
    await page.getByText('Phrase secrète incorrecte ou fichier de sauvegarde invalide.').waitFor({ timeout: DELAI_CRYPTO });
    expect(Object.values(await tablesModules()).every((t) => t.length === 0)).toBe(true);

    // …and the right one brings every record back as it was.
    await page.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
    await page.getByTestId('confirmer-sauvegarde').click();
    await expect
      .poll(() => page.getByTestId('message-parametres').textContent(), { timeout: DELAI_CRYPTO })
      .toBe('Sauvegarde restaurée : 5 module(s), 15 fiche(s).Fermer');
    await expect.poll(() => tablesModules()).toEqual(avant);
    await page.getByTestId('nav-module1').click();
    const premier = avant[modulesMetier[0].table][0].nom_resident as string;
    await page.getByText(premier).first().waitFor();
  });

  test('un logo WebP est enregistré en PNG', async () => {
    const webp = await page.evaluate(() => {
      const toile = document.createElement('canvas');
      toile.width = 1600;
      toile.height = 400;
      const g = toile.getContext('2d')!;
      g.fillStyle = '#1D3F91';
      g.fillRect(0, 0, 1600, 400);
      g.fillStyle = '#E8A808';
      g.fillRect(200, 100, 400, 200);
      return toile.toDataURL('image/webp');
    });
    expect(webp.startsWith('data:image/webp')).toBe(true);
    await ouvrirParametres();
    await page.getByTestId('input-visuel-logo').setInputFiles({
      name: 'logo.webp',
      mimeType: 'image/webp',
      buffer: Buffer.from(webp.slice(webp.indexOf(',') + 1), 'base64'),
    });
    await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain('Visuel importé et activé pour vos documents A4.');
    const ligne = (await lireTable(page, 'parametres')).find((l) => l.cle === 'structure');
    const structure = ligne?.valeur as Record<string, unknown>;
    expect(structure.afficherLogo).toBe(true);
    expect(String(structure.logoDataUrl).startsWith('data:image/png;base64,')).toBe(true);
    const taille = await page.evaluate(async (source) => {
      const image = new Image();
      image.src = source;
      await image.decode();
      return [image.naturalWidth, image.naturalHeight];
    }, String(structure.logoDataUrl));
    expect(taille).toEqual([1000, 250]);
    await page.getByAltText('Aperçu logo').waitFor();
  });

  test('la synthèse du tableau de bord s’ouvre et son PDF porte le logo converti', async () => {
    await page.getByTestId('nav-accueil').click();
    await page.getByTestId('btn-pdf-synthese-accueil').click();
    const visualiseur = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : Rapport de synthèse — Résidence Les Flamboyants' });
    await visualiseur.waitFor();
    const [telechargement] = await Promise.all([
      page.waitForEvent('download', { timeout: DELAI_CRYPTO }),
      page.getByTestId('apercu-telecharger-pdf').click(),
    ]);
    expect(telechargement.suggestedFilename()).toBe('Synthese-qmv-portrait.pdf');
    const chemin = join(dossier, telechargement.suggestedFilename());
    await telechargement.saveAs(chemin);
    // Read by poppler: one page, the title, and the logo as an embedded image.
    expect(execFileSync('pdfinfo', [chemin], { encoding: 'utf8' })).toMatch(/Pages:\s+1/);
    expect(execFileSync('pdftotext', [chemin, '-'], { encoding: 'utf8' })).toContain('TOTAL GÉNÉRAL');
    const images = execFileSync('pdfimages', ['-list', chemin], { encoding: 'utf8' }).trim().split('\n').slice(2);
    expect(images.length).toBeGreaterThanOrEqual(1);
    await page.getByTestId('fermer-apercu').click();
    await expect.poll(() => visualiseur.count()).toBe(0);
  });

  test('l’orientation des états récapitulatifs se choisit dans les paramètres', async () => {
    await ouvrirParametres();
    await page.getByTestId('param-tab-orientation').click();
    await page.getByTestId('bloc-orientation-parametres').waitFor();
    await expect.poll(() => page.locator('#param-identite').count()).toBe(0);
    await page.getByTestId('param-orientation-liste-portrait').click();
    await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain(
      'Orientation des états récapitulatifs enregistrée : Portrait.',
    );
    await page.getByTestId('btn-reset-orientation').click();
    await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain('Orientations recommandées rétablies');
  });

  test('le journal montre une chaîne intacte, puis l’index d’une ligne modifiée dans IndexedDB', async () => {
    await page.getByTestId('nav-journal').click();
    await page.getByTestId('ecran-journal').waitFor();
    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(() => page.getByTestId('resultat-journal').textContent()).toMatch(/^Chaîne SHA-256 intacte \(\d+ entrées\)\.$/);
    const lignes = (await lireTable(page, 'journal')).sort((a, b) =>
      a.horodatage === b.horodatage ? String(a.id).localeCompare(String(b.id)) : String(a.horodatage).localeCompare(String(b.horodatage)),
    );
    expect(lignes.length).toBeGreaterThan(3);
    await ecrireTable(page, 'journal', [{ ...lignes[2], utilisateur: 'intrus' }]);
    await page.getByTestId('btn-verifier-journal').click();
    await expect.poll(() => page.getByTestId('resultat-journal').textContent()).toBe("Anomalie détectée à l'index 2.");
    // Opened again, the screen shows the rows as stored, the altered one included.
    await page.getByTestId('nav-journal').click();
    await page.getByText('intrus').waitFor();
    await expect.poll(() => page.getByTestId('btn-copier-hash-journal').count()).toBe(Math.min(80, lignes.length));
    await page.getByTestId('btn-pdf-journal').click();
    await page.getByRole('dialog', { name: "Visualiseur PDF A4 : Journal d'audit chaîné SHA-256" }).waitFor();
    await page.getByTestId('fermer-apercu').click();
    expect(incidents).toEqual([]);
  });
});

describe('au clavier seul, le focus reste en vue', () => {
  const TAILLES = [
    [1366, 768],
    [360, 640],
  ] as const;
  const ouvrirSelecteurAvec = selecteursDeFichiers(() => page);

  /** What has the focus: its test id, else its text. */
  const focusActuel = () =>
    page.evaluate(() => {
      const e = document.activeElement;
      return !e || e === document.body ? '(page)' : (e.getAttribute('data-testid') ?? (e.textContent ?? '').trim());
    });

  /** Whether the focused element shows whole in the window, its focus ring too (2 px, 2 px away). */
  const focusEnVue = () =>
    page.evaluate(() => {
      const e = document.activeElement;
      if (!e || e === document.body) return false;
      const r = e.getBoundingClientRect();
      return r.height > 0 && r.top >= 4 && r.bottom <= window.innerHeight - 4;
    });

  /** The passphrase typed in the dialog, which Enter submits; waits until the dialog has gone. */
  async function soumettrePhrase(avant?: () => Promise<unknown>) {
    await expect.poll(focusActuel).toBe('input-phrase-sauvegarde');
    await page.keyboard.type(PHRASE);
    await Promise.all([avant?.(), page.keyboard.press('Enter')]);
    await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached', timeout: DELAI_CRYPTO });
  }

  /** The message, which starts with `debut`, has the focus, shows whole and says it is a status. */
  async function lireMessage(debut: string) {
    const message = page.getByTestId('message-parametres');
    await expect.poll(() => message.textContent()).toContain(debut);
    await expect.poll(() => message.getAttribute('role')).toBe('status');
    await expect.poll(focusActuel).toBe('message-parametres');
    await expect.poll(focusEnVue).toBe(true);
  }

  /** From the message, Tab and Enter on its "Fermer": the focus goes back to `bouton`, in view. */
  async function fermerMessage(bouton: string) {
    await page.keyboard.press('Tab');
    await expect.poll(focusActuel).toBe('Fermer');
    await page.keyboard.press('Enter');
    await expect.poll(() => page.getByTestId('message-parametres').count()).toBe(0);
    await expect.poll(focusActuel).toBe(bouton);
    await expect.poll(focusEnVue).toBe(true);
  }

  /** Space on "Restaurer sauvegarde" (focused), the file chosen, the passphrase typed and Enter. */
  async function restaurer(fichier: string) {
    await expect.poll(focusActuel).toBe('Restaurer sauvegarde');
    await (await ouvrirSelecteurAvec('Space')).setFiles(fichier);
    await soumettrePhrase();
  }

  test.each(TAILLES)(
    'à %i × %i : après l’export puis après la restauration, le message a le focus en vue et « Fermer » le rend au bouton, en vue',
    async (largeur, hauteur) => {
      await page.setViewportSize({ width: 1366, height: 768 });
      await ouvrirParametres();
      await page.setViewportSize({ width: largeur, height: hauteur });
      const fichier = join(dossier, `clavier-${largeur}.kestro.json`);

      await page.getByTestId('btn-exporter-sauvegarde').focus();
      await page.keyboard.press('Enter');
      await soumettrePhrase(async () => {
        const telechargement = await page.waitForEvent('download', { timeout: DELAI_CRYPTO });
        await telechargement.saveAs(fichier);
      });
      await lireMessage('Sauvegarde chiffrée AES-256-GCM créée.');
      await fermerMessage('btn-exporter-sauvegarde');

      await page.keyboard.press('Tab');
      await restaurer(fichier);
      const restauree = 'Sauvegarde restaurée : 5 module(s), 15 fiche(s).';
      await lireMessage(restauree);
      // Again, the message still shown: the same words come as a new message, with the focus.
      await page.getByRole('button', { name: 'Restaurer sauvegarde' }).focus();
      await restaurer(fichier);
      await lireMessage(restauree);
      await fermerMessage('Restaurer sauvegarde');
      await page.setViewportSize({ width: 1366, height: 768 });
    },
    3 * DELAI_CRYPTO,
  );
});
