// Module screen benchmark in headless chromium with a real IndexedDB (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.module.config.ts
//
// It bundles the screen's test page (e2e/ecran-module) with vite, fills one module table with
// 10,000 records and measures, with performance marks, the median of several runs of: opening the
// list (read of the table and first display), typing one search letter, and changing the sort.
// Each measure ends when the screen's DOM has been updated (MutationObserver), then one frame.
// The letter is typed 400 ms after the list appeared, as a person would.
// Goal: <= 100 ms each.
import { rm } from 'node:fs/promises';
import { fileURLToPath } from 'node:url';
import { test } from 'vitest';
import { construirePageBanc } from './page-banc';
import { lancerChromium, servirDossier } from '../e2e/outils/navigateur';

const PAGE = fileURLToPath(new URL('../e2e/ecran-module/', import.meta.url));
const NOMBRE = 10_000;
const ESSAIS = 7;

const ms = (v: number) => `${v.toFixed(1)} ms`;

test('banc de l’écran module', async () => {
  const sortie = await construirePageBanc(PAGE, 'module');
  const serveur = await servirDossier(sortie);
  const chrome = await lancerChromium({ largeur: 1280, hauteur: 900 });
  try {
    const page = await chrome.contexte.newPage();
    await page.goto(`${serveur.url}?module=module1`);
    await page.waitForFunction(() => '__essai' in window);

    // Fill the table directly (the setup is not what is measured).
    await page.evaluate(async (nombre) => {
      const essai = (window as unknown as { __essai: { baseLocale: { tableModule(t: string): { clear(): Promise<void>; bulkPut(f: unknown[]): Promise<unknown> } } } }).__essai;
      const table = essai.baseLocale.tableModule('residents_seniors_chambres');
      await table.clear();
      const prenoms = ['Hélène', 'Paul', 'Agathe', 'Roger', 'Firmin', 'Élodie', 'Marc', 'Odile', 'Jeanne', 'Didier'];
      const noms = ['Ngoma', 'Loemba', 'Ebaka', 'Samba', 'Nkaya', 'Mavoungou', 'Oyono', 'Kimpa', 'Bouity', 'Mampouya'];
      const statuts = ['Résident permanent actif', 'En séjour convalescence', 'Sortie temporaire en famille', 'Suivi hospitalier ponctuel'];
      const fiches = [];
      for (let i = 0; i < nombre; i += 1) {
        const stamp = new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString();
        fiches.push({
          id: crypto.randomUUID(),
          op_uuid: crypto.randomUUID(),
          version_enregistrement: 1 + (i % 4),
          cree_le: stamp,
          modifie_le: stamp,
          est_exemple: false,
          est_formation: false,
          num_resident: `CH-${String(i).padStart(5, '0')}`,
          date_entree: `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/${2000 + (i % 26)}`,
          nom_resident: `${prenoms[i % 10]} ${noms[Math.floor(i / 10) % 10]} ${i}`,
          niveau_autonomie: 'Autonomie partielle (aide toilette / marche)',
          famille_referente: `Famille ${noms[(i * 7) % 10]} · +242 06 000 ${String(i).padStart(4, '0')}`,
          age_resident: 65 + (i % 35),
          forfait_mensuel: 150000 + (i % 50) * 5000,
          statut: statuts[i % 4],
          observations: 'Régime hyposodé, marche quotidienne assistée avec canne, appel familial le dimanche.',
        });
      }
      await table.bulkPut(fiches);
    }, NOMBRE);

    const mesures = await page.evaluate(async (essais) => {
      const racine = document.getElementById('root')!;
      const attendre = (condition: () => boolean) =>
        new Promise<void>((ok, echec) => {
          if (condition()) return ok();
          const delai = setTimeout(() => {
            obs.disconnect();
            echec(new Error('le DOM attendu n’est jamais venu'));
          }, 20_000);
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
      async function mesurer(nom: string, action: () => void, condition: () => boolean): Promise<number> {
        performance.mark(`${nom}-debut`);
        action();
        await attendre(condition);
        await image();
        performance.mark(`${nom}-fin`);
        return performance.measure(nom, `${nom}-debut`, `${nom}-fin`).duration;
      }
      const lignes = () => document.querySelectorAll('[data-testid="liste-module1"] tbody tr');
      const compte = () => document.querySelector('.kestro-mod-compte')?.textContent ?? '';
      const premiere = () => lignes()[0]?.children[1]?.textContent ?? '';
      const recherche = () => document.querySelector<HTMLInputElement>('[data-testid="recherche-module1"]')!;
      const saisir = (texte: string) => {
        const champ = recherche();
        champ.value = texte;
        champ.dispatchEvent(new Event('input', { bubbles: true }));
      };
      const ouverture: number[] = [];
      const lettre: number[] = [];
      const tri: number[] = [];
      // Sowing nothing remounts the screen, as a change of module would.
      const essai = (window as unknown as { __essai: { semer(t: string, f: unknown[]): Promise<void> } }).__essai;
      for (let i = 0; i < essais; i += 1) {
        // Opening: remount the screen (a fresh read of the table) until its rows are drawn.
        const avant = lignes()[0];
        ouverture.push(
          await mesurer(`ouverture-${i}`, () => void essai.semer('residents_seniors_chambres', []), () => {
            const l = lignes();
            return l.length > 0 && l[0] !== avant;
          }),
        );
        // One letter in the search box, typed a moment after the list appeared (nobody types within
        // the same frame; the screen prepares its search texts in that moment).
        await new Promise((ok) => setTimeout(ok, 400));
        const avantRecherche = compte();
        lettre.push(await mesurer(`lettre-${i}`, () => saisir('k'), () => compte() !== avantRecherche));
        saisir('');
        await attendre(() => compte() === avantRecherche);
        await image();
        // Sort change: click the first column's header.
        const avantTri = premiere();
        tri.push(
          await mesurer(`tri-${i}`, () => document.querySelector<HTMLElement>('[data-testid="liste-module1"] thead th:nth-child(2)')!.click(), () => premiere() !== avantTri),
        );
      }
      return { ouverture, lettre, tri, lignes: lignes().length, compte: compte() };
    }, ESSAIS);

    // Breakdown of one opening and one letter, step by step, on the same data.
    const detail = await page.evaluate(async () => {
      type F = Record<string, unknown>;
      const essai = (window as unknown as {
        __essai: {
          baseLocale: { tableModule(t: string): { toArray(): Promise<F[]> } };
          etapes: {
            config: { champs: unknown[] };
            filtrerFiches(f: F[], s: unknown, filtre: string, r: string): F[];
            ordonnerVisibles(f: F[], c: unknown[], col: string, sens: string): { premieres(n: number): F[]; toutes(): F[] };
            ordreDeChargement(f: F[]): F[];
            trierFiches(f: F[], c: unknown[], col: string, sens: string): F[];
            lireTableModule(t: string): Promise<F[]>;
          };
        };
      }).__essai;
      const { etapes } = essai;
      const chrono = async <T,>(f: () => T | Promise<T>): Promise<[T, number]> => {
        const t = performance.now();
        const r = await f();
        return [r, performance.now() - t];
      };
      const [, lectureSimple] = await chrono(() => essai.baseLocale.tableModule('residents_seniors_chambres').toArray());
      // The screen's own read: four key ranges asked for at once.
      const [toutes, lecture] = await chrono(() => etapes.lireTableModule('residents_seniors_chambres'));
      // What the first display needs: the first slice in display order, without sorting the rest.
      const [, tTete] = await chrono(() => etapes.ordonnerVisibles(toutes, etapes.config.champs, 'nom_resident', 'asc').premieres(60));
      const [, tTout] = await chrono(() => etapes.ordonnerVisibles(toutes, etapes.config.champs, 'nom_resident', 'asc').toutes());
      const [ordre, tChargement] = await chrono(() => etapes.ordreDeChargement(toutes));
      const [, tTri] = await chrono(() => etapes.trierFiches(ordre, etapes.config.champs, 'nom_resident', 'asc'));
      const [, tFroid] = await chrono(() => etapes.filtrerFiches(ordre, undefined, 'TOUS', 'k'));
      const [, tChaud] = await chrono(() => etapes.filtrerFiches(ordre, undefined, 'TOUS', 'ka'));
      return { lectureSimple, lecture, tTete, tTout, tChargement, tTri, tFroid, tChaud };
    });

    const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
    console.log(
      [
        `Banc de l'écran module (chromium, IndexedDB réelle, ${NOMBRE} fiches, ${ESSAIS} essais, objectif <= 100 ms)`,
        `ouverture de la liste   médiane ${ms(mediane(mesures.ouverture))}   essais ${mesures.ouverture.map(ms).join(', ')}`,
        `une lettre de recherche médiane ${ms(mediane(mesures.lettre))}   essais ${mesures.lettre.map(ms).join(', ')}`,
        `changement de tri       médiane ${ms(mediane(mesures.tri))}   essais ${mesures.tri.map(ms).join(', ')}`,
        `à la fin : ${mesures.compte}, ${mesures.lignes} lignes dessinées`,
        `détail : lecture IndexedDB en une requête ${ms(detail.lectureSimple)}, en quatre plages ${ms(detail.lecture)}, ` +
          `60 premières lignes par nom ${ms(detail.tTete)}, ordre entier par nom ${ms(detail.tTout)}, ` +
          `ordre de chargement ${ms(detail.tChargement)}, tri par nom ${ms(detail.tTri)}, ` +
          `recherche à froid ${ms(detail.tFroid)}, recherche suivante ${ms(detail.tChaud)}`,
      ].join('\n'),
    );
  } finally {
    await chrome.fermer();
    await serveur.fermer();
    await rm(sortie, { recursive: true, force: true });
  }
});
