// Sync package benchmark in headless chromium with a real IndexedDB (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.paquets.config.ts
//
// Import of a package of 10,000 records into a device holding 10,000 (half equal with their keys
// in another order, a quarter newer, a quarter conflicting): median of 3, goal <= 3 s; beside it
// the bare minimum (parse, read the tables, write the newer records) measured in the same run.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { lancerChromium } from '../e2e/outils/navigateur';
import { servirPage } from '../e2e/outils/page-essai';

const PAGE = fileURLToPath(new URL('./paquets-page/', import.meta.url));

interface Mesure {
  import: number;
  brut: number;
  essais: number[];
  message: string;
  conflits: number;
  octets: number;
}

test('banc des paquets de synchronisation', async () => {
  const serveur = await servirPage(PAGE, 'banc-paquets');
  const chrome = await lancerChromium();
  try {
    const page = await chrome.contexte.newPage();
    await page.goto(serveur.url);
    await page.waitForFunction(() => 'bancPaquets' in window);
    const m = await page.evaluate(() => (window as unknown as { bancPaquets: { importer(n: number): Promise<Mesure> } }).bancPaquets.importer(10_000));
    console.log(
      [
        'Banc des paquets de synchronisation (chromium, IndexedDB réelle)',
        `charge de la machine : ${execFileSync('uptime').toString().trim()}`,
        `paquet de 10 000 fiches (${(m.octets / 1e6).toFixed(1)} Mo) dans 10 000 fiches locales`,
        `importerPaquetSync   médiane de 3 : ${m.import.toFixed(0)} ms  (essais ${m.essais.map((e) => e.toFixed(0)).join(', ')} ms ; objectif <= 3000 ms)`,
        `minimum (lecture, JSON.parse, écriture des plus récentes) : ${m.brut.toFixed(0)} ms  rapport ${(m.import / m.brut).toFixed(2)}`,
        `résumé : ${m.message}  (${m.conflits} conflits en attente)`,
      ].join('\n'),
    );
  } finally {
    await chrome.fermer();
    await serveur.fermer();
  }
});
