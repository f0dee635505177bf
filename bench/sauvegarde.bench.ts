// Backup benchmark in headless chromium with real IndexedDB and Web Crypto (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.sauvegarde.config.ts
//
// With 10,000 records: the encrypted backup (read + derive + encrypt + serialise + save) and the
// restore (read the file + derive + decrypt + check + write), median of 3, the file size and the
// page's peak JS heap (sampled every 20 ms over the DevTools protocol); the export's steps, with the
// file serialisation beside JSON.stringify(…, null, 2); and opening the journal screen over a
// 10,000-row journal (median of 5). Goals: backup and restore <= 3 s each, journal <= 200 ms.
// Beside them, in the same run: the backup's floor in this file format (plain read, derive,
// encrypt, numbers written from the bytes; goal: backup <= 1.5x it), and the restore's database
// step over a database that differs by a few records (goal <= 1.5 s) and onto an empty device,
// beside the same records put raw into IndexedDB with this schema (goal <= 1.2x).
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
    const planchers: number[] = [];
    const restaurations: number[] = [];
    let picSauvegarde = 0;
    let picRestauration = 0;
    let octets = 0;
    for (let i = 0; i < 3; i++) {
      const s = await avecPic(() => page.evaluate(() => window.bancSauvegarde.sauvegarde()));
      sauvegardes.push(s.resultat.ms);
      planchers.push((await page.evaluate(() => window.bancSauvegarde.plancherSauvegarde())).ms);
      octets = s.resultat.octets;
      picSauvegarde = Math.max(picSauvegarde, s.pic);
      const r = await avecPic(() => page.evaluate(() => window.bancSauvegarde.restauration()));
      restaurations.push(r.resultat.ms);
      picRestauration = Math.max(picRestauration, r.pic);
    }
    const e = await page.evaluate(() => window.bancSauvegarde.etapes());
    const bases: { presqueEgale: number; appareilVide: number; plancherVide: number; lignes: number }[] = [];
    for (let i = 0; i < 2; i++) bases.push(await page.evaluate(() => window.bancSauvegarde.restaurationBase(30)));
    const b = {
      presqueEgale: mediane(bases.map((x) => x.presqueEgale)),
      appareilVide: mediane(bases.map((x) => x.appareilVide)),
      plancherVide: mediane(bases.map((x) => x.plancherVide)),
    };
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
        `plancher de la sauvegarde (lecture toArray, dérivation + chiffrement, nombres écrits depuis les octets) médiane ${ms(mediane(planchers))}  (${planchers.map(ms).join(', ')})  rapport ${(mediane(sauvegardes) / mediane(planchers)).toFixed(2)} (objectif <= 1.5)`,
        `restauration médiane ${ms(mediane(restaurations))}  (${restaurations.map(ms).join(', ')})  pic du tas ${mo(picRestauration)}  (objectif <= 3 s)`,
        `restaurerSauvegarde de ${bases[0].lignes} fiches sur une base qui en diffère de 30 : médiane ${ms(b.presqueEgale)}  (${bases.map((x) => ms(x.presqueEgale)).join(', ')})  (objectif <= 1500 ms)`,
        `restaurerSauvegarde sur un appareil vide : médiane ${ms(b.appareilVide)}  (${bases.map((x) => ms(x.appareilVide)).join(', ')}) contre IndexedDB brute avec ce schéma ${ms(b.plancherVide)}  (${bases.map((x) => ms(x.plancherVide)).join(', ')}) : rapport ${(b.appareilVide / b.plancherVide).toFixed(2)} (objectif <= 1.2)`,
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
