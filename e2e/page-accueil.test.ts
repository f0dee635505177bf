import { afterAll, beforeAll, expect, test } from 'vitest';
import { lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';

let serveur: ServeurStatique;
let chrome: Navigateur;

beforeAll(async () => {
  serveur = await servirDossier();
  chrome = await lancerChromium();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

test("la page construite s'ouvre avec son titre et un titre visible en français", async () => {
  const page = await chrome.contexte.newPage();
  await page.goto(serveur.url);
  expect(await page.title()).toBe('KESTRO Ombreval Pro — Application hors ligne KESTRO');
  const titre = page.locator('h1, h2').first();
  await titre.waitFor({ state: 'visible' });
  await expect.poll(() => titre.textContent()).toMatch(/KESTRO|Bienvenue|Tableau de bord|Configuration/);
  await expect.poll(() => page.locator('html').getAttribute('lang')).toBe('fr');
});

test('le manifeste en ligne (objet JSON vide) est lu par chromium sans erreur', async () => {
  const page = await chrome.contexte.newPage();
  const messages: string[] = [];
  page.on('console', (message) => messages.push(message.text()));
  await page.goto(serveur.url);
  await page.locator('h1, h2').first().waitFor({ state: 'visible' });
  const href = await page.locator('link[rel="manifest"]').getAttribute('href');
  expect(href).toMatch(/^data:application\/manifest\+json,/);
  expect(JSON.parse(decodeURIComponent(href!.slice(href!.indexOf(',') + 1)))).toEqual({});

  const cdp = await chrome.contexte.newCDPSession(page);
  const manifeste = (await cdp.send('Page.getAppManifest')) as { url: string; errors: unknown[]; data?: string };
  expect(manifeste.url).toBe(href);
  expect(manifeste.errors).toEqual([]);
  expect(JSON.parse(manifeste.data ?? '')).toEqual({});
  expect(messages.filter((m) => m.startsWith('Manifest'))).toEqual([]);
});
