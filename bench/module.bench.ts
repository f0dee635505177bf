// Module screen benchmark in headless chromium with a real IndexedDB (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.module.config.ts
//   KESTRO_BANC_AVANT=/chemin/d/une/autre/copie npx vitest run --config bench/vitest.module.config.ts
//
// It bundles the screen's test page (e2e/ecran-module) with vite, fills one module table with
// 1,000, 10,000 and 50,000 records (KESTRO_BANC_TAILLES="1000,50000" to choose) and measures, with
// performance marks, the median of several runs of: the first rows of the list on screen after
// the screen is mounted; the whole table read (the count line shows a count); one search letter
// typed once the list is whole; a change of sort. Each measure ends when the screen's DOM has been
// updated (MutationObserver), then one frame. Then the built application: the JavaScript the page
// loads first (gzip) and the time from the start of the page load to a usable PIN field.
//
// With KESTRO_BANC_AVANT (another checkout of the repository, with its node_modules), the same
// measures run on both, one after the other in each round, so that their ratios come from the
// same moments of the machine. Goals: first rows <= 100 ms at 50,000 and first rows(50,000) /
// first rows(1,000) <= 1.5; one letter <= 50 ms at 50,000; first JavaScript <= 60 KB gzip; the
// PIN field usable <= 300 ms.
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { mkdtemp, rm } from 'node:fs/promises';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { gzipSync } from 'node:zlib';
import type { Page } from 'playwright-core';
import { build } from 'vite';
import { test } from 'vitest';
import { creerProprietaire } from '../e2e/outils/session';
import { lancerChromium, servirDossier, type ServeurStatique } from '../e2e/outils/navigateur';
import { construirePage } from '../e2e/outils/page-essai';
import { fichesBanc } from './donnees-module';

const ICI = fileURLToPath(new URL('..', import.meta.url));
const TAILLES = (process.env.KESTRO_BANC_TAILLES ?? '1000,10000,50000').split(',').map(Number);
const ESSAIS = 5;
const TABLE = 'residents_seniors_chambres';

const ms = (v: number) => `${v.toFixed(1)} ms`;
const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const charge = () => loadavg().map((l) => l.toFixed(2)).join(' ');

interface Variante {
  nom: string;
  racine: string;
  module?: ServeurStatique;
  application?: ServeurStatique;
  page?: Page;
  initialGzip?: number;
  dossiers: string[];
}

/** The JavaScript files the built page loads before anything else (scripts and module preloads), gzipped. */
function javascriptInitial(dist: string): number {
  const page = readFileSync(join(dist, 'index.html'), 'utf8');
  const chemins = [...page.matchAll(/(?:src|href)="\.?\/?(assets\/[^"]+\.js)"/g)].map((m) => m[1]);
  return chemins.reduce((total, chemin) => total + gzipSync(readFileSync(join(dist, chemin)), { level: 9 }).length, 0);
}

async function preparer(variante: Variante) {
  const pageModule = await construirePage(join(variante.racine, 'e2e/ecran-module'), 'banc-module');
  const application = await mkdtemp(join(tmpdir(), 'kestro-banc-application-'));
  variante.dossiers.push(pageModule, application);
  await build({ configFile: join(variante.racine, 'vite.config.ts'), root: join(variante.racine, 'web'), logLevel: 'warn', build: { outDir: application, emptyOutDir: true } });
  variante.initialGzip = javascriptInitial(application);
  variante.module = await servirDossier(pageModule);
  variante.application = await servirDossier(application);
}

/** Fills the test page's table with `nombre` records (not measured), the screen then remounted. */
async function remplir(page: Page, nombre: number) {
  await page.evaluate(async (t) => {
    const essai = (window as unknown as { __essai: { baseLocale: { tableModule(t: string): { clear(): Promise<void> } } } }).__essai;
    await essai.baseLocale.tableModule(t).clear();
  }, TABLE);
  const fiches = fichesBanc(nombre);
  for (let debut = 0; debut < fiches.length; debut += 5000) {
    await page.evaluate(
      async ([t, lot]) => {
        const essai = (window as unknown as { __essai: { baseLocale: { tableModule(t: string): { bulkPut(f: unknown[]): Promise<unknown> } } } }).__essai;
        await essai.baseLocale.tableModule(t).bulkPut(lot);
      },
      [TABLE, fiches.slice(debut, debut + 5000)] as const,
    );
  }
}

interface Mesures {
  premieres: number;
  complete: number;
  lettre: number;
  tri: number;
}

/** One round on the test page: remount, first rows, whole table, one letter, one sort change. */
function mesurerUnTour(page: Page): Promise<Mesures> {
  return page.evaluate(async (table) => {
    const racine = document.getElementById('root')!;
    const attendre = (condition: () => boolean) =>
      new Promise<void>((ok, echec) => {
        if (condition()) return ok();
        const delai = setTimeout(() => {
          obs.disconnect();
          echec(new Error('le DOM attendu n’est jamais venu'));
        }, 60_000);
        const obs = new MutationObserver(() => {
          if (condition()) {
            clearTimeout(delai);
            obs.disconnect();
            ok();
          }
        });
        obs.observe(racine, { childList: true, subtree: true, characterData: true, attributes: true });
      });
    const image = () => new Promise<void>((ok) => requestAnimationFrame(() => ok()));
    const lignes = () => document.querySelectorAll('[data-testid="liste-module1"] tbody tr');
    const compte = () => document.querySelector('.kestro-mod-compte')?.textContent ?? '';
    const premiere = () => lignes()[0]?.children[1]?.textContent ?? '';
    const saisir = (texte: string) => {
      const champ = document.querySelector<HTMLInputElement>('[data-testid="recherche-module1"]')!;
      champ.value = texte;
      champ.dispatchEvent(new Event('input', { bubbles: true }));
    };
    const essai = (window as unknown as { __essai: { semer(t: string, f: unknown[]): Promise<void> } }).__essai;
    // Opening: remount the screen (sowing nothing does, as a change of module would).
    const avant = lignes()[0];
    const debut = performance.now();
    void essai.semer(table, []);
    await attendre(() => {
      const l = lignes();
      return l.length > 0 && l[0] !== avant;
    });
    await image();
    const premieres = performance.now() - debut;
    await attendre(() => /élément/.test(compte()));
    await image();
    const complete = performance.now() - debut;
    // One letter, typed a moment after the whole list is there, as a person would.
    await new Promise((ok) => setTimeout(ok, 400));
    const avantRecherche = compte();
    const t0 = performance.now();
    saisir('k');
    await attendre(() => compte() !== avantRecherche);
    await image();
    const lettre = performance.now() - t0;
    saisir('');
    await attendre(() => compte() === avantRecherche);
    await image();
    // Sort change: click the first column's header.
    const avantTri = premiere();
    const t1 = performance.now();
    document.querySelector<HTMLElement>('[data-testid="liste-module1"] thead th:nth-child(2)')!.click();
    await attendre(() => premiere() !== avantTri);
    await image();
    const tri = performance.now() - t1;
    // Back to the opening sort for the next round (the screen remembers it).
    const avantRetour = premiere();
    document.querySelector<HTMLElement>('[data-testid="liste-module1"] thead th:nth-child(3)')!.click();
    await attendre(() => premiere() !== avantRetour);
    return { premieres, complete, lettre, tri };
  }, TABLE);
}

test('banc de l’écran module et du premier écran', async () => {
  const variantes: Variante[] = [{ nom: 'cette copie', racine: ICI, dossiers: [] }];
  if (process.env.KESTRO_BANC_AVANT) variantes.push({ nom: 'KESTRO_BANC_AVANT', racine: process.env.KESTRO_BANC_AVANT, dossiers: [] });
  const lignes: string[] = [];
  const dire = (ligne: string) => {
    lignes.push(ligne);
    console.log(ligne);
  };
  const chrome = await lancerChromium({ largeur: 1280, hauteur: 900 });
  try {
    for (const v of variantes) await preparer(v);
    dire(`Banc de l'écran module (chromium, IndexedDB réelle, ${ESSAIS} essais ; charge au départ ${charge()}; uptime: ${execFileSync('uptime').toString().trim()})`);
    for (const v of variantes) {
      v.page = await chrome.contexte.newPage();
      await v.page.goto(`${v.module!.url}?module=module1`);
      await v.page.waitForFunction(() => '__essai' in window);
    }
    const premieresParTaille = new Map<string, Map<number, number>>();
    for (const taille of TAILLES) {
      for (const v of variantes) await remplir(v.page!, taille);
      console.log(`${taille} fiches écrites (charge ${charge()})`);
      const resultats = new Map<string, Mesures[]>(variantes.map((v) => [v.nom, []]));
      // Each round measures every copy in turn: the same moments of the machine for both.
      for (let i = 0; i < ESSAIS; i += 1) {
        for (const v of variantes) {
          // The page measured is the one in front: a page behind gets no animation frames.
          await v.page!.bringToFront();
          resultats.get(v.nom)!.push(await mesurerUnTour(v.page!));
        }
      }
      dire(`— ${taille} fiches (charge ${charge()})`);
      for (const v of variantes) {
        const m = resultats.get(v.nom)!;
        const med = (cle: keyof Mesures) => mediane(m.map((x) => x[cle]));
        if (!premieresParTaille.has(v.nom)) premieresParTaille.set(v.nom, new Map());
        premieresParTaille.get(v.nom)!.set(taille, med('premieres'));
        dire(
          `  ${v.nom.padEnd(18)} premières lignes ${ms(med('premieres'))}   table entière ${ms(med('complete'))}   ` +
            `une lettre ${ms(med('lettre'))}   changement de tri ${ms(med('tri'))}   (premières lignes : ${m.map((x) => ms(x.premieres)).join(', ')})`,
        );
      }
      if (variantes.length === 2) {
        const [a, b] = variantes.map((v) => resultats.get(v.nom)!);
        const rapport = (cle: keyof Mesures) => (mediane(b.map((x) => x[cle])) / mediane(a.map((x) => x[cle]))).toFixed(1);
        dire(`  rapport ${variantes[1].nom} / ${variantes[0].nom} : premières lignes ${rapport('premieres')}×, une lettre ${rapport('lettre')}×`);
      }
    }
    const grande = Math.max(...TAILLES);
    const petite = Math.min(...TAILLES);
    for (const v of variantes) {
      const p = premieresParTaille.get(v.nom)!;
      dire(`${v.nom}: premières lignes(${grande}) / premières lignes(${petite}) = ${(p.get(grande)! / p.get(petite)!).toFixed(2)}`);
    }
    for (const v of variantes) await v.page!.close();

    // The built application: the first JavaScript, and the PIN field of a locked profile.
    for (const v of variantes) {
      const page = await chrome.contexte.newPage();
      await page.goto(v.application!.url);
      await creerProprietaire(page);
      await page.close();
    }
    const pin = new Map<string, number[]>(variantes.map((v) => [v.nom, []]));
    for (let i = 0; i < ESSAIS; i += 1) {
      for (const v of variantes) {
        // A new page is a new browsing session: it opens locked.
        const page = await chrome.contexte.newPage();
        await page.addInitScript(() => {
          new MutationObserver((_m, obs) => {
            const champ = document.querySelector<HTMLInputElement>('[data-testid="login-pin"]');
            if (champ && !champ.disabled) {
              (window as unknown as { __pin: number }).__pin = performance.now();
              obs.disconnect();
            }
          }).observe(document, { childList: true, subtree: true, attributes: true });
        });
        await page.goto(v.application!.url);
        await page.waitForFunction(() => '__pin' in window);
        pin.get(v.nom)!.push(await page.evaluate(() => (window as unknown as { __pin: number }).__pin));
        await page.close();
      }
    }
    dire(`— application construite (charge ${charge()})`);
    for (const v of variantes) {
      const t = pin.get(v.nom)!;
      dire(
        `  ${v.nom.padEnd(18)} JavaScript initial ${(v.initialGzip! / 1024).toFixed(1)} Ko gzip   champ PIN utilisable ${ms(mediane(t))} après le début du chargement (${t.map(ms).join(', ')})`,
      );
    }
    console.log(`\nRésumé\n${lignes.join('\n')}`);
  } finally {
    await chrome.fermer();
    for (const v of variantes) {
      await v.module?.fermer();
      await v.application?.fermer();
      for (const d of v.dossiers) await rm(d, { recursive: true, force: true });
    }
  }
});
