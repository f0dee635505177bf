// Test helpers: serve dist/ on loopback and drive Debian's chromium headless through playwright-core.
import { createServer, type Server } from 'node:http';
import { readFile, mkdtemp, rm } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { tmpdir } from 'node:os';
import { chromium, type Browser, type BrowserContext } from 'playwright-core';

export const DOSSIER_DIST = new URL('../../dist/', import.meta.url).pathname;

const TYPES: Record<string, string> = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
  '.ico': 'image/x-icon',
  '.json': 'application/json',
  '.woff2': 'font/woff2',
};

export interface ServeurStatique {
  url: string;
  fermer(): Promise<void>;
}

/** Serves a folder on 127.0.0.1 (a free port); unknown paths answer index.html, like the host. */
export async function servirDossier(dossier = DOSSIER_DIST): Promise<ServeurStatique> {
  const serveur: Server = createServer(async (req, res) => {
    const chemin = decodeURIComponent(new URL(req.url ?? '/', 'http://x').pathname);
    const relatif = normalize(chemin).replace(/^([/\\])+/, '');
    if (relatif.startsWith('..')) {
      res.writeHead(404).end('Not Found');
      return;
    }
    const fichier = relatif === '' ? 'index.html' : relatif;
    try {
      const octets = await readFile(join(dossier, fichier));
      res.writeHead(200, { 'content-type': TYPES[extname(fichier)] ?? 'application/octet-stream' }).end(octets);
    } catch {
      const page = await readFile(join(dossier, 'index.html'));
      res.writeHead(200, { 'content-type': TYPES['.html'] }).end(page);
    }
  });
  await new Promise<void>((ok) => serveur.listen(0, '127.0.0.1', ok));
  const adresse = serveur.address();
  const port = typeof adresse === 'object' && adresse ? adresse.port : 0;
  return {
    url: `http://127.0.0.1:${port}/`,
    // The browser may keep a connection open (kept alive, or opened ahead of a request): closing
    // waits for none of them, or a test that closes its own server could wait without end.
    fermer: () =>
      new Promise<void>((ok) => {
        serveur.close(() => ok());
        serveur.closeAllConnections();
      }),
  };
}

export interface Navigateur {
  contexte: BrowserContext;
  fermer(): Promise<void>;
}

const CHEMIN_CHROMIUM = process.env.KESTRO_CHROMIUM ?? '/usr/bin/chromium';
export const ARGUMENTS_CHROMIUM = [
  '--headless',
  '--no-sandbox',
  '--disable-gpu',
  '--disable-quic',
  '--no-first-run',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
];

/** Starts headless chromium on a fresh profile, with no background network traffic. */
export async function lancerChromium(options: { largeur?: number; hauteur?: number } = {}): Promise<Navigateur> {
  const profil = await mkdtemp(join(tmpdir(), 'kestro-chromium-'));
  const contexte = await chromium.launchPersistentContext(profil, {
    executablePath: CHEMIN_CHROMIUM,
    headless: true,
    args: ARGUMENTS_CHROMIUM,
    viewport: { width: options.largeur ?? 1200, height: options.hauteur ?? 800 },
    locale: 'fr-FR',
  });
  return {
    contexte,
    async fermer() {
      await contexte.close();
      await rm(profil, { recursive: true, force: true });
    },
  };
}

export interface NavigateurProfils {
  navigateur: Browser;
  /** One isolated profile each (own storage, own database), as two devices would have. */
  profils: BrowserContext[];
  fermer(): Promise<void>;
}

/** One headless chromium holding several isolated profiles, for flows between devices. */
export async function lancerChromiumProfils(nombre: number, options: { largeur?: number; hauteur?: number } = {}): Promise<NavigateurProfils> {
  const navigateur = await chromium.launch({ executablePath: CHEMIN_CHROMIUM, headless: true, args: ARGUMENTS_CHROMIUM });
  const profils: BrowserContext[] = [];
  for (let i = 0; i < nombre; i++) {
    profils.push(
      await navigateur.newContext({
        viewport: { width: options.largeur ?? 1200, height: options.hauteur ?? 800 },
        locale: 'fr-FR',
        acceptDownloads: true,
      }),
    );
  }
  return { navigateur, profils, fermer: () => navigateur.close() };
}
