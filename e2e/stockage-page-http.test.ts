// The store in real chromium, in a secure page (loopback) and in a page served over plain http
// under a LAN-like host name, as staff phones get it: no crypto.subtle, no randomUUID there.
import { pbkdf2Sync } from 'node:crypto';
import { readFile } from 'node:fs/promises';
import { extname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { lancerChromium, type Navigateur } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';

const PAGE = fileURLToPath(new URL('./pages/stockage/', import.meta.url));
const ORIGINE_LAN = 'http://residence-kestro.lan:47820';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let serveur: PageServie;
let chrome: Navigateur;

beforeAll(async () => {
  serveur = await servirPage(PAGE, 'essai-stockage');
  chrome = await lancerChromium();
  // The LAN host name never reaches the network: its requests are answered from the built page.
  await chrome.contexte.route(`${ORIGINE_LAN}/**`, async (route) => {
    const chemin = new URL(route.request().url()).pathname.replace(/^\/+/, '') || 'index.html';
    const type = extname(chemin) === '.js' ? 'text/javascript' : 'text/html';
    await route.fulfill({ status: 200, contentType: type, body: await readFile(join(serveur.dossier, chemin)) });
  });
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

async function executer(url: string) {
  const page = await chrome.contexte.newPage();
  await page.goto(url);
  await page.waitForFunction(() => 'essaiStockage' in window);
  const resultat = await page.evaluate(() => window.essaiStockage.executer());
  await page.close();
  return resultat;
}

test('page sécurisée et page servie en http donnent les mêmes empreintes, et le stockage fonctionne dans les deux', async () => {
  const securisee = await executer(serveur.url);
  const http = await executer(`${ORIGINE_LAN}/`);
  expect(securisee).toMatchObject({ contexteSecurise: true, webCrypto: true, randomUUID: true });
  expect(http).toMatchObject({ contexteSecurise: false, webCrypto: false, randomUUID: false });
  // Without Web Crypto the hashes run in workers served like the page's other files.
  expect(http.scriptTravailleur).toBe(true);
  expect(securisee.scriptTravailleur).toBe(false);
  for (const r of [securisee, http]) {
    expect(r.uuid).toMatch(UUID_V4);
    expect(r.sha256).toBe('37c9656d07b8c2a6daafd64c25f25c45fef4e5a8fbbe04174c3432b5cfb5f316');
    // Node's crypto.pbkdf2Sync('1234', salt, 600000, 32, 'sha256').
    expect(r.pbkdf2).toBe('91d8c5ee08baa388beb6a7a3dc28f7954545651efef819d00cfe5fea3e8c217c');
    expect(r.pbkdf2Ensemble).toEqual(
      ['135790', 'Mot de passe éàç€ 😀', '', 'x'.repeat(100)].map((secret) =>
        pbkdf2Sync(secret, Buffer.from('a1b2c3d4e5f60718293a4b5c6d7e8f90', 'hex'), 1000, 32, 'sha256').toString('hex'),
      ),
    );
    expect(r.version).toBe(1);
    expect(r.rejoueeIdentique).toBe(true);
    expect(r.chaine).toEqual({ intact: true, total: 2 });
  }
});
