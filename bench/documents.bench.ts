// Documents benchmark in headless chromium (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.documents.config.ts
//
// It bundles bench/documents-page with vite as the application is built, serves it on 127.0.0.1
// and measures, median of 5: the first use of the PDF generator (the engine's chunk, then the
// generator and its fonts, each time in a fresh page), and a warm render of a 1,000-row landscape
// list to base64 (beside a 100-row list in the same run). Goals: first use <= 500 ms, 1,000 rows
// <= 1.5 s.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { lancerChromium } from '../e2e/outils/navigateur';
import { servirPage } from '../e2e/outils/page-essai';

const PAGE = fileURLToPath(new URL('./documents-page/', import.meta.url));
const ESSAIS = 5;

const mediane = (valeurs: number[]) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)];
const ms = (v: number) => `${v.toFixed(0)} ms`;

test('banc des documents A4', async () => {
  const serveur = await servirPage(PAGE, 'banc-documents');
  const chrome = await lancerChromium();
  try {
    const moteur: number[] = [];
    const generateur: number[] = [];
    for (let i = 0; i < ESSAIS; i += 1) {
      const page = await chrome.contexte.newPage();
      await page.goto(`${serveur.url}?essai=${i}`);
      await page.waitForFunction(() => 'bancDocuments' in window);
      const r = await page.evaluate(() => window.bancDocuments.premierUsage());
      moteur.push(r.moteurMs);
      generateur.push(r.generateurMs);
      await page.close();
    }
    const page = await chrome.contexte.newPage();
    await page.goto(serveur.url);
    await page.waitForFunction(() => 'bancDocuments' in window);
    await page.evaluate(() => window.bancDocuments.rendu(10));
    const mille: number[] = [];
    const cent: number[] = [];
    let octets = 0;
    for (let i = 0; i < ESSAIS; i += 1) {
      const r = await page.evaluate(() => window.bancDocuments.rendu(1000));
      mille.push(r.ms);
      octets = r.octets;
      cent.push((await page.evaluate(() => window.bancDocuments.rendu(100))).ms);
    }
    const premier = mediane(moteur) + mediane(generateur);
    console.log(
      [
        'Banc des documents A4 (chromium headless, médiane de 5)',
        `charge de la machine : ${execFileSync('uptime', { encoding: 'utf8' }).trim()}`,
        `premier usage : moteur ${ms(mediane(moteur))} + générateur et polices ${ms(mediane(generateur))} = ${ms(premier)} (objectif <= 500 ms)`,
        `rendu à chaud, liste paysage 1 000 lignes : ${ms(mediane(mille))} (objectif <= 1 500 ms), PDF de ${(octets / 1024).toFixed(0)} Kio`,
        `rendu à chaud, liste paysage 100 lignes : ${ms(mediane(cent))} ; rapport 1 000 / 100 = ${(mediane(mille) / mediane(cent)).toFixed(2)}`,
      ].join('\n'),
    );
  } finally {
    await chrome.fermer();
    await serveur.fermer();
  }
});
