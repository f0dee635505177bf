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
  expect(await titre.textContent()).toMatch(/KESTRO|Bienvenue|Tableau de bord|Configuration/);
  expect(await page.locator('html').getAttribute('lang')).toBe('fr');
});
