// Store benchmark in headless chromium with a real IndexedDB (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.store.config.ts
//
// It bundles bench/store-page with vite into a temporary folder, serves it on 127.0.0.1 and
// measures: enregistrerFiche of 1,000 new records (median and p95, beside a plain put of the same
// record plus one journal add in one transaction; goal ratio <= 1.5), restaurerSauvegarde of
// 10,000 records, and verifierChaineJournal over 10,000 rows.
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { lancerChromium } from '../e2e/outils/navigateur';
import { servirPage } from '../e2e/outils/page-essai';

const PAGE = fileURLToPath(new URL('./store-page/', import.meta.url));

const ms = (v: number) => `${v.toFixed(2)} ms`;

test('banc du stockage local', async () => {
  const serveur = await servirPage(PAGE, 'banc-stockage');
  const chrome = await lancerChromium();
  try {
    const page = await chrome.contexte.newPage();
    await page.goto(serveur.url);
    await page.waitForFunction(() => 'bancStockage' in window);

    const e = await page.evaluate(() => window.bancStockage.ecritures(1000));
    const r = await page.evaluate(() => window.bancStockage.restauration(10_000));
    const v = await page.evaluate(() => window.bancStockage.verification(10_000));

    const lignes = [
      'Banc du stockage local (chromium, IndexedDB réelle)',
      `enregistrerFiche x1000      médiane ${ms(e.enregistrerFiche.mediane)}  p95 ${ms(e.enregistrerFiche.p95)}  total ${ms(e.enregistrerFiche.total)}`,
      `put + journal.add x1000     médiane ${ms(e.putEtJournal.mediane)}  p95 ${ms(e.putEtJournal.p95)}  total ${ms(e.putEtJournal.total)}`,
      `rapport médiane ${(e.enregistrerFiche.mediane / e.putEtJournal.mediane).toFixed(2)}  p95 ${(e.enregistrerFiche.p95 / e.putEtJournal.p95).toFixed(2)}  (objectif <= 1.5)`,
      `restaurerSauvegarde ${r.lignes} fiches : ${ms(r.ms)}`,
      `verifierChaineJournal ${v.total} lignes : ${ms(v.ms)} (intacte : ${v.intact})`,
    ];
    console.log(lignes.join('\n'));
  } finally {
    await chrome.fermer();
    await serveur.fermer();
  }
});
