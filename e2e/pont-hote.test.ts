// The bridge in a real browser: without a host it downloads files itself; with the page's
// invoker relayed to the real host (windowless channel), files land in Documents and the
// host's refusals reach the page in French.
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { mkdtemp, rm, writeFile, readFile } from 'node:fs/promises';
import { join } from 'node:path';
import { tmpdir } from 'node:os';
import { build } from 'vite';
import type { Page } from 'playwright-core';
import { lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';

const PONT = new URL('../web/bridge/index.ts', import.meta.url).pathname;

// The test page: the bridge's public functions, reachable from page.evaluate.
const PAGE_HTML = `<!doctype html>
<html lang="fr"><head><meta charset="utf-8"><title>Banc du pont</title></head>
<body><p id="etat">chargement</p><script type="module" src="./entree.ts"></script></body></html>`;
const ENTREE = `import * as pont from ${JSON.stringify(PONT)};
(window as unknown as { pont: typeof pont }).pont = pont;
document.getElementById('etat')!.textContent = 'prêt';
`;

type Pont = typeof import('../web/bridge/index');
declare global {
  interface Window {
    pont: Pont;
  }
}

let dossierSource: string;
let dossierPage: string;
let serveur: ServeurStatique;
let chrome: Navigateur;

beforeAll(async () => {
  dossierSource = await mkdtemp(join(tmpdir(), 'kestro-banc-pont-src-'));
  dossierPage = await mkdtemp(join(tmpdir(), 'kestro-banc-pont-'));
  await writeFile(join(dossierSource, 'index.html'), PAGE_HTML);
  await writeFile(join(dossierSource, 'entree.ts'), ENTREE);
  await build({
    configFile: false,
    root: dossierSource,
    base: './',
    logLevel: 'warn',
    publicDir: false,
    build: { outDir: dossierPage, emptyOutDir: true, target: 'es2020' },
  });
  serveur = await servirDossier(dossierPage);
  chrome = await lancerChromium();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  for (const dossier of [dossierSource, dossierPage]) if (dossier) await rm(dossier, { recursive: true, force: true });
});

async function ouvrirBanc(): Promise<Page> {
  const page = await chrome.contexte.newPage();
  await page.goto(serveur.url);
  await page.locator('#etat', { hasText: 'prêt' }).waitFor();
  return page;
}

/** Bytes 0-255 repeated, past one 32 KiB slice: every byte value crosses the bridge. */
function octetsEssai(taille = 70_000): Buffer {
  const octets = Buffer.alloc(taille);
  for (let i = 0; i < taille; i++) octets[i] = (i * 7 + (i >> 8)) & 0xff;
  return octets;
}

describe('dans un simple navigateur', () => {
  test('un fichier enregistré est téléchargé avec ses octets exacts, sous son nom', async () => {
    const page = await ouvrirBanc();
    expect(await page.evaluate(() => window.pont.plateformeNative())).toBe('web');
    const octets = octetsEssai();
    const [telechargement, resultat] = await Promise.all([
      page.waitForEvent('download'),
      page.evaluate(
        (liste) => window.pont.enregistrerFichierLocal('résidents-mars.bin', 'application/octet-stream', window.pont.octetsVersBase64(new Uint8Array(liste))),
        Array.from(octets),
      ),
    ]);
    expect(resultat).toEqual({ ok: true, chemin: 'résidents-mars.bin', message: 'Fichier « résidents-mars.bin » téléchargé.' });
    expect(telechargement.suggestedFilename()).toBe('résidents-mars.bin');
    const chemin = await telechargement.path();
    expect(Buffer.compare(await readFile(chemin!), octets)).toBe(0);
    await page.close();
  });

  test("l'identifiant du navigateur survit au rechargement de la page", async () => {
    const page = await ouvrirBanc();
    const premier = await page.evaluate(() => window.pont.lireSourceAppareil());
    expect(premier).toMatch(/^APP-[0-9a-f-]{36}$/);
    await page.reload();
    await page.locator('#etat', { hasText: 'prêt' }).waitFor();
    expect(await page.evaluate(() => window.pont.lireSourceAppareil())).toBe(premier);
    expect(await page.evaluate(() => localStorage.getItem('kestro-device-id'))).toBe(premier);
    await page.close();
  });
});
