// Test and benchmark pages: bundled with vite into a fresh temporary folder, then served on loopback.
import { cp, mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { build } from 'vite';
import { servirDossier, type ServeurStatique } from './navigateur';

const WEB = fileURLToPath(new URL('../../web/', import.meta.url));

/** Bundles the page whose index.html is in `racine` into a new folder `kestro-<nom>-…`, returned. */
export async function construirePage(racine: string, nom: string): Promise<string> {
  const sortie = await mkdtemp(join(tmpdir(), `kestro-${nom}-`));
  try {
    await build({
      configFile: false,
      root: racine,
      base: './',
      logLevel: 'warn',
      publicDir: false,
      oxc: { jsx: { runtime: 'automatic', importSource: 'preact' } },
      // Minified like the application; pdfmake's chunk is large by nature, no warning for it.
      build: { outDir: sortie, emptyOutDir: true, target: 'es2020', minify: true, chunkSizeWarningLimit: 4000 },
    });
  } catch (erreur) {
    await rm(sortie, { recursive: true, force: true });
    throw erreur;
  }
  return sortie;
}

/**
 * Builds the application itself, as scripts/build.sh does, into a new folder `kestro-<nom>-…`
 * (returned), with the given build settings (environment variables) set while it builds.
 */
export async function construireApplication(nom: string, reglages: Record<string, string>): Promise<string> {
  const sortie = await mkdtemp(join(tmpdir(), `kestro-${nom}-`));
  const avant = Object.fromEntries(Object.keys(reglages).map((cle) => [cle, process.env[cle]]));
  Object.assign(process.env, reglages);
  try {
    await build({
      configFile: fileURLToPath(new URL('../../vite.config.ts', import.meta.url)),
      root: WEB,
      mode: 'production',
      logLevel: 'warn',
      build: { outDir: sortie, emptyOutDir: true, chunkSizeWarningLimit: 4000 },
    });
  } catch (erreur) {
    await rm(sortie, { recursive: true, force: true });
    throw erreur;
  } finally {
    for (const [cle, valeur] of Object.entries(avant)) {
      if (valeur === undefined) delete process.env[cle];
      else process.env[cle] = valeur;
    }
  }
  return sortie;
}

export interface OptionsPage {
  /** The application's icons, which screens load by path as in the built application. */
  icones?: boolean;
  /** The application's logo (favicon.svg), loaded by path too. */
  logo?: boolean;
}

export interface PageServie extends ServeurStatique {
  /** The built page's folder; `fermer` stops serving and removes it. */
  dossier: string;
}

/** Builds the page, adds the files it loads by path, and serves it on 127.0.0.1. */
export async function servirPage(racine: string, nom: string, options: OptionsPage = {}): Promise<PageServie> {
  const dossier = await construirePage(racine, nom);
  const retirer = () => rm(dossier, { recursive: true, force: true });
  let serveur: ServeurStatique;
  try {
    if (options.icones) await cp(join(WEB, 'icones'), join(dossier, 'icones'), { recursive: true, filter: (f) => !f.endsWith('.tsx') });
    if (options.logo) await cp(join(WEB, 'public', 'favicon.svg'), join(dossier, 'favicon.svg'));
    serveur = await servirDossier(dossier);
  } catch (erreur) {
    await retirer();
    throw erreur;
  }
  return {
    dossier,
    url: serveur.url,
    async fermer() {
      await serveur.fermer();
      await retirer();
    },
  };
}
