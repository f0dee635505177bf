// Sync packages between two devices in real chromium (two isolated profiles): export, import,
// merge, the summary line, and the conflict dialog settling a record changed on both.
import { fileURLToPath } from 'node:url';
import type { BrowserContext, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { lancerChromiumProfils, type NavigateurProfils } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';
import { lireTable } from './outils/base-page';

const RESIDENTS = 'residents_seniors_chambres';

let serveur: PageServie;
let chrome: NavigateurProfils;

beforeAll(async () => {
  serveur = await servirPage(fileURLToPath(new URL('./paquets-sync/', import.meta.url)), 'paquets-sync', { icones: true });
  chrome = await lancerChromiumProfils(2);
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

async function ouvrirAppareil(profil: BrowserContext, appareil: string): Promise<Page> {
  const page = await profil.newPage();
  page.setDefaultTimeout(15_000);
  await page.goto(`${serveur.url}?appareil=${appareil}`);
  await page.locator('.kestro-dashboard').waitFor();
  return page;
}

const messageModule = (page: Page) => page.getByTestId('message-info-module');
const messageEquipe = (page: Page) => page.getByTestId('message-equipe');

async function creerResident(page: Page, numero: string, nom: string): Promise<void> {
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-num_resident').fill(numero);
  await page.getByTestId('champ-nom_resident').fill(nom);
  await page.getByTestId('champ-famille_referente').fill('Fille aînée');
  await page.getByTestId('champ-age_resident').fill('82');
  await page.getByTestId('champ-forfait_mensuel').fill('250 000');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => messageModule(page).textContent()).toContain('Enregistrement créé avec succès.');
}

/** Renames the only resident of the list. */
async function renommerResident(page: Page, nom: string): Promise<void> {
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('modifier-ligne-module1').click();
  await page.getByTestId('champ-nom_resident').fill(nom);
  await page.getByRole('button', { name: 'Mettre à jour' }).click();
  await expect.poll(() => messageModule(page).textContent()).toContain('Modifications enregistrées.');
}

async function exporter(page: Page): Promise<string> {
  await page.getByTestId('nav-equipe').click();
  const [telechargement] = await Promise.all([page.waitForEvent('download'), page.getByTestId('btn-exporter-paquet-sync').click()]);
  expect(telechargement.suggestedFilename()).toMatch(/^sync-qmv-\d{13}\.json$/);
  await expect.poll(() => messageEquipe(page).textContent()).toContain('Paquet de synchronisation exporté (incluant 0 suppression(s)).');
  return telechargement.path();
}

async function importer(page: Page, chemin: string): Promise<void> {
  await page.getByTestId('nav-equipe').click();
  await page.getByTestId('input-importer-paquet-sync').setInputFiles(chemin);
}

/** The device's residents and journal, read straight from the browser database. */
async function lireBase(page: Page): Promise<{ residents: Record<string, unknown>[]; journal: Record<string, unknown>[] }> {
  return { residents: await lireTable(page, RESIDENTS), journal: await lireTable(page, 'journal') };
}

describe('paquets de synchronisation entre deux appareils', () => {
  test('A exporte, B importe, modifie et exporte, A importe : résumé, dialogue de conflit, version reçue gardée', async () => {
    const a = await ouvrirAppareil(chrome.profils[0]!, 'QMV-0000000A');
    const b = await ouvrirAppareil(chrome.profils[1]!, 'QMV-0000000B');

    await creerResident(a, 'CH-01', 'Maman Hélène Ngoma');
    const paquetA = await exporter(a);

    await importer(b, paquetA);
    await expect.poll(() => messageEquipe(b).textContent()).toBe(
      'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    await renommerResident(b, 'Maman Hélène Ngoma-Loemba');
    await creerResident(b, 'CH-02', 'Papa Joseph Mabiala');
    const paquetB = await exporter(b);

    // Meanwhile A changed the same resident: both are at version 2, with different names.
    await renommerResident(a, 'Maman Hélène Ngoma (chambre 1)');
    await importer(a, paquetB);
    await expect.poll(() => messageEquipe(a).textContent()).toBe(
      'Synchronisation : 1 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.',
    );

    const dialogue = a.getByTestId('modal-conflits-sync');
    await dialogue.waitFor();
    // The browser's back gesture puts the decision off: the dialog closes, nothing is written,
    // the screen stays; importing the package again brings the conflict back, alone.
    await a.goBack();
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(() => a.getByTestId('ecran-equipe').count()).toBe(1);
    expect((await lireBase(a)).residents.find((r) => r.num_resident === 'CH-01')?.nom_resident).toBe('Maman Hélène Ngoma (chambre 1)');
    await importer(a, paquetB);
    await expect.poll(() => messageEquipe(a).textContent()).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 1 conflit(s) à arbitrer.',
    );
    await dialogue.waitFor();
    // The dialog holds the focus; Escape puts the decision off as "Reporter" does, and the next
    // import brings the conflict back.
    await expect.poll(() => dialogue.evaluate((d) => d.contains(document.activeElement))).toBe(true);
    await a.keyboard.press('Escape');
    await dialogue.waitFor({ state: 'detached' });
    expect((await lireBase(a)).residents.find((r) => r.num_resident === 'CH-01')?.nom_resident).toBe('Maman Hélène Ngoma (chambre 1)');
    await importer(a, paquetB);
    await dialogue.waitFor();
    await expect.poll(() => dialogue.getAttribute('role')).toBe('dialog');
    await expect.poll(() => dialogue.getAttribute('aria-label')).toBe('Résolution de conflit de synchronisation');
    await expect.poll(() => dialogue.locator('h2').textContent()).toBe('Conflit de synchronisation (1 restant)');
    const [resident] = (await lireBase(a)).residents.filter((r) => r.num_resident === 'CH-01');
    const id = String(resident!.id);
    await expect.poll(() => dialogue.textContent()).toContain(`Module : Résidents Seniors, Chambres & Niveau d'Autonomie · Fiche ${id.slice(0, 12)}`);
    await expect.poll(() => dialogue.locator('.kestro-badge.orange').textContent()).toBe('Conflit paquet local (.json)');
    await expect.poll(() => dialogue.locator('th').allTextContents()).toEqual(['Champ', 'Ma version locale (v2)', 'Version distante / Maître (v2)']);
    // Only the field that truly differs is highlighted, even though the stamps and operation ids differ too.
    const differentes = dialogue.locator('tr.differente');
    await expect.poll(() => differentes.count()).toBe(1);
    await expect.poll(() => differentes.locator('td').allTextContents()).toEqual([
      'Nom complet du résident',
      'Maman Hélène Ngoma (chambre 1)',
      'Maman Hélène Ngoma-Loemba',
    ]);
    await expect.poll(() => differentes.evaluate((tr) => getComputedStyle(tr).backgroundColor)).toBe('rgba(217, 119, 6, 0.12)');

    await dialogue.getByTestId('conflit-prendre-distant').click();
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(() => messageEquipe(a).textContent()).toBe(`Conflit résolu sur ${id.slice(0, 10)} (version distante appliquée).`);

    const base = await lireBase(a);
    expect(base.residents.map((r) => [r.num_resident, r.nom_resident, r.version_enregistrement]).sort()).toEqual([
      ['CH-01', 'Maman Hélène Ngoma-Loemba', 3],
      ['CH-02', 'Papa Joseph Mabiala', 1],
    ]);
    expect(base.journal.filter((l) => String(l.action).startsWith('CONFLIT_')).map((l) => [l.utilisateur, l.action, l.cible, l.details])).toEqual([
      ['patron', 'CONFLIT_RESOLU_DISTANT', `${RESIDENTS}:${id}`, 'version=3'],
    ]);

    // The same package again: B's record is now older than the settled one, nothing to decide.
    await importer(a, paquetB);
    await expect.poll(() => messageEquipe(a).textContent()).toBe(
      'Synchronisation : 0 ajouté(s), 0 mis à jour, 0 supprimé(s), 0 conflit(s) à arbitrer.',
    );
    await expect.poll(() => a.getByTestId('modal-conflits-sync').count()).toBe(0);
  }, 120_000);
});
