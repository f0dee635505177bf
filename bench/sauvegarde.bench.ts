// Backup benchmark in headless chromium with real IndexedDB and Web Crypto (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.sauvegarde.config.ts
//
// With 10,000 records: the encrypted backup (read + derive + encrypt + serialise + save) and the
// restore (read the file + derive + decrypt + check + write), median of 3, the file size and the
// page's peak JS heap (sampled every 20 ms over the DevTools protocol); the export's steps, with the
// file serialisation beside JSON.stringify(…, null, 2); and opening the journal screen over a
// 10,000-row journal (median of 5). Goals: backup and restore <= 3 s each, journal <= 200 ms.
import { execFileSync } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { lancerChromium } from '../e2e/outils/navigateur';
import { servirPage } from '../e2e/outils/page-essai';

const PAGE = fileURLToPath(new URL('./sauvegarde-page/', import.meta.url));
const FICHES = 10_000;

const ms = (v: number) => `${v.toFixed(0)} ms`;
const mo = (octets: number) => `${(octets / 1_048_576).toFixed(1)} Mo`;
const mediane = (valeurs: number[]) => [...valeurs].sort((a, b) => a - b)[Math.floor(valeurs.length / 2)];

test('banc de la sauvegarde chiffrée', async () => {
  const serveur = await servirPage(PAGE, 'banc-sauvegarde');
  const chrome = await lancerChromium();
  try {
    const page = await chrome.contexte.newPage();
    await page.goto(serveur.url);
    await page.waitForFunction(() => 'bancSauvegarde' in window);
    const cdp = await chrome.contexte.newCDPSession(page);
    await cdp.send('Performance.enable');
    const tas = async () => {
      const { metrics } = await cdp.send('Performance.getMetrics');
      return metrics.find((m) => m.name === 'JSHeapUsedSize')?.value ?? 0;
    };
    /** Runs a page step while sampling the heap; gives its result and the peak seen. */
    const avecPic = async <T>(etape: () => Promise<T>): Promise<{ resultat: T; pic: number }> => {
      let pic = await tas();
      let fini = false;
      const echantillons = (async () => {
        while (!fini) {
          pic = Math.max(pic, await tas());
          await new Promise((ok) => setTimeout(ok, 20));
        }
      })();
      try {
        return { resultat: await etape(), pic };
      } finally {
        fini = true;
        await echantillons;
      }
    };

    const rempli = await page.evaluate((n) => window.bancSauvegarde.remplir(n), FICHES);
    const sauvegardes: number[] = [];
    const restaurations: number[] = [];
    let picSauvegarde = 0;
    let picRestauration = 0;
    let octets = 0;
    for (let i = 0; i < 3; i++) {
      const s = await avecPic(() => page.evaluate(() => window.bancSauvegarde.sauvegarde()));
      sauvegardes.push(s.resultat.ms);
      octets = s.resultat.octets;
      picSauvegarde = Math.max(picSauvegarde, s.pic);
      const r = await avecPic(() => page.evaluate(() => window.bancSauvegarde.restauration()));
      restaurations.push(r.resultat.ms);
      picRestauration = Math.max(picRestauration, r.pic);
    }
    const e = await page.evaluate(() => window.bancSauvegarde.etapes());
    const journal: number[] = [];
    let lignes = 0;
    for (let i = 0; i < 5; i++) {
      const o = await page.evaluate(() => window.bancSauvegarde.ouvertureJournal());
      journal.push(o.ms);
      lignes = o.lignes;
    }

    console.log(
      [
        `Banc de la sauvegarde chiffrée (chromium, IndexedDB et Web Crypto réelles) — ${rempli.fiches} fiches, ${rempli.journal} lignes de journal`,
        `charge de la machine : ${execFileSync('uptime', { encoding: 'utf8' }).trim()}`,
        `sauvegarde  médiane ${ms(mediane(sauvegardes))}  (${sauvegardes.map(ms).join(', ')})  fichier ${mo(octets)}  pic du tas ${mo(picSauvegarde)}  (objectif <= 3 s)`,
        `restauration médiane ${ms(mediane(restaurations))}  (${restaurations.map(ms).join(', ')})  pic du tas ${mo(picRestauration)}  (objectif <= 3 s)`,
        `étapes de la sauvegarde : lecture ${ms(e.lecture)}, dérivation + chiffrement ${ms(e.chiffrement)}, écriture du fichier ${ms(e.serialisation)}, base64 ${ms(e.base64)}`,
        `écriture du fichier octet par octet ${ms(e.serialisation)} contre JSON.stringify(…, null, 2) + encodage ${ms(e.serialisationJson)} : rapport ${(e.serialisation / e.serialisationJson).toFixed(2)}, octets identiques : ${e.identiques}`,
        `ouverture de l'écran journal (${lignes} lignes affichées sur ${rempli.journal}) médiane ${ms(mediane(journal))}  (${journal.map((v) => v.toFixed(1)).join(', ')} ms)  (objectif <= 200 ms)`,
      ].join('\n'),
    );
  } finally {
    await chrome.fermer();
    await serveur.fermer();
  }
});
