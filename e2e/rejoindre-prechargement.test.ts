// The page a staff phone opens on the owner's LAN address, and the owner's window beside it.
// On a slow link the phone's page itself asks for what the join screen needs (its script and styles,
// the icons it shows, the owner's information) as soon as the page is read, instead of one after the
// other once the application script has run; and the application uses those answers rather than
// asking again. The page loads from the server's root on whatever path below "/rejoindre-equipe/" it
// is opened. The window's page, which never opens on the join screen, asks for none of it.
import { readFile } from 'node:fs/promises';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, expect, test } from 'vitest';
import { demarrerPosteEquipe, lienTelephone, type PosteEquipe } from './outils/equipe';
import { DOSSIER_DIST } from './outils/navigateur';

let poste: PosteEquipe;
// What the owner's window wrote to its console, from before its page loaded.
const consoleFenetre: string[] = [];

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: (page) => page.on('console', (m) => consoleFenetre.push(m.text())) });
});

const PRECHARGE_INUTILE = /preloaded using link preload but not used/;

/** The paths `page` asks for through its preload links while `charger` runs. */
async function demandesEnAvance(page: Page, charger: () => Promise<unknown>): Promise<string[]> {
  const cdp = await page.context().newCDPSession(page);
  const chemins: string[] = [];
  cdp.on('Network.requestWillBeSent', (e: { request: { url: string; isLinkPreload?: boolean } }) => {
    if (e.request.isLinkPreload) chemins.push(new URL(e.request.url).pathname);
  });
  await cdp.send('Network.enable');
  try {
    await charger();
    return chemins;
  } finally {
    await cdp.detach();
  }
}

/** The join screen drawn whole: its code field, its icons and its own styles. */
async function attendreEcranRejoindre(page: Page): Promise<void> {
  await page.getByTestId('ecran-rejoindre-equipe').waitFor();
  await expect.poll(() => page.getByTestId('onglet-rejoindre-invite').locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
  await expect.poll(() => page.locator('img.kestro-rejoindre-icone').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
  await expect.poll(() => page.locator('.kestro-rejoindre-wrap').evaluate((e) => getComputedStyle(e).maxWidth)).toBe('500px');
}

afterAll(async () => {
  await poste?.fermer();
});

test('la page demande d’emblée le script, les styles, les icônes et les informations de l’écran pour rejoindre, une seule fois', async () => {
  const contexte = await poste.navigateur.newContext({ viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true });
  try {
    const page = await contexte.newPage();
    const cdp = await contexte.newCDPSession(page);
    // The network's events in the order they happen: each request sent, each answer received whole.
    const evenements: { envoi: boolean; id: string; chemin?: string }[] = [];
    cdp.on('Network.requestWillBeSent', (e: { requestId: string; request: { url: string } }) => {
      if (e.request.url.startsWith('http')) evenements.push({ envoi: true, id: e.requestId, chemin: new URL(e.request.url).pathname });
    });
    cdp.on('Network.loadingFinished', (e: { requestId: string }) => evenements.push({ envoi: false, id: e.requestId }));
    // A phone's link: every answer comes late, so a request made by the running script shows as such.
    await lienTelephone(cdp);
    await page.goto(`${poste.urlMaitre}/rejoindre-equipe?invite=123456`);
    await expect.poll(() => page.getByTestId('wifi-input-code').inputValue()).toBe('123456');
    await attendreEcranRejoindre(page);

    const envois = (motif: RegExp) => evenements.filter((e) => e.envoi && motif.test(e.chemin ?? ''));
    // The application script can run only once it has arrived whole: what the page asks for before
    // that moment does not wait for it.
    const [script] = envois(/^\/assets\/index-[\w-]+\.js$/);
    const arriveeScript = evenements.findIndex((e) => !e.envoi && e.id === script?.id);
    expect(arriveeScript).toBeGreaterThan(0);
    const attendus: [string, RegExp][] = [
      ['script de l’écran', /^\/assets\/EcranRejoindreEquipe-[\w-]+\.js$/],
      ['styles de l’écran', /^\/assets\/EcranRejoindreEquipe-[\w-]+\.css$/],
      ['informations du poste patron', /^\/api\/wifi\/info$/],
      ['icône « equipe »', /^\/icones\/equipe\.svg$/],
      ['icône « cadenas »', /^\/icones\/cadenas\.svg$/],
      // The application's icon, also the page's icon, which the browser asks for again on its own.
      ['icône de l’application', /^\/favicon\.svg$/],
    ];
    for (const [nom, motif] of attendus) {
      const demandes = envois(motif);
      expect(demandes.length, nom).toBeGreaterThan(0);
      expect(evenements.indexOf(demandes[0]), nom).toBeLessThan(arriveeScript);
      // Once: the application took the answer the page already had.
      if (nom !== 'icône de l’application') expect(demandes, nom).toHaveLength(1);
    }
  } finally {
    await contexte.close();
  }
});

test('sous « /rejoindre-equipe/ », à toute profondeur, la page se charge depuis la racine du poste patron et montre l’écran pour rejoindre', async () => {
  const cas = [
    { chemin: '/rejoindre-equipe/abc', code: '' },
    { chemin: '/rejoindre-equipe/abc/def/?invite=123456', code: '123456' },
    { chemin: '/rejoindre-equipe/equipe.html', code: '' },
  ];
  for (const { chemin, code } of cas) {
    const contexte = await poste.navigateur.newContext({ viewport: { width: 360, height: 640 }, isMobile: true, hasTouch: true });
    try {
      const page = await contexte.newPage();
      const demandes: string[] = [];
      page.on('request', (requete) => demandes.push(new URL(requete.url()).pathname));
      await page.goto(`${poste.urlMaitre}${chemin}`);
      await attendreEcranRejoindre(page);
      await expect.poll(() => page.getByTestId('wifi-input-code').inputValue(), { message: chemin }).toBe(code);
      // Below the page's own path, only the page was asked for: its files came from the root.
      expect(demandes.filter((d) => d.startsWith('/rejoindre-equipe/')), chemin).toEqual([new URL(chemin, poste.urlMaitre).pathname]);
      expect(demandes.some((d) => /^\/assets\/index-[\w-]+\.js$/.test(d)), chemin).toBe(true);
    } finally {
      await contexte.close();
    }
  }
});

test('les préchargements de l’écran pour rejoindre sont dans la page du poste patron et pas dans celle de la fenêtre', async () => {
  const precharges = (page: string) => [...page.matchAll(/<link rel="(?:modulepreload|preload)"[^>]*>/g)].map((m) => m[0]);
  // The window's page is the built page as the program embeds it; the phones' page, the LAN server's.
  const fenetre = await readFile(join(process.env.KESTRO_DIST ?? DOSSIER_DIST, 'index.html'), 'utf8');
  const telephone = await (await fetch(`${poste.urlMaitre}/rejoindre-equipe/abc`)).text();
  expect(precharges(fenetre)).toEqual([]);
  const attendus = [
    /rel="modulepreload" crossorigin href="\.\/assets\/EcranRejoindreEquipe-[\w-]+\.js"/,
    /rel="preload" as="style" crossorigin href="\.\/assets\/EcranRejoindreEquipe-[\w-]+\.css"/,
    /rel="preload" as="image" href="\.\/favicon\.svg"/,
    /rel="preload" as="image" href="\.\/icones\/equipe\.svg"/,
    /rel="preload" as="image" href="\.\/icones\/cadenas\.svg"/,
    /rel="preload" as="fetch" crossorigin href="\/api\/wifi\/info"/,
  ];
  const liens = precharges(telephone);
  expect(liens).toHaveLength(attendus.length);
  attendus.forEach((motif, i) => expect(liens[i]).toMatch(motif));
  // Otherwise the same page: its base at the server's root, the preloads and the marker aside.
  const sansAjouts = telephone
    .replace(/\n\s*<base href="\/" \/>/, '')
    .replace(/\n\s*<link rel="(?:modulepreload|preload)"[^>]*>/g, '')
    .replace('<meta name="kestro-wifi-host" content="1" />', '');
  expect(sansAjouts).toBe(fenetre);

  // In chromium: the window's page asks for nothing ahead, and so is never warned about what it
  // asked for. A page holding the join screen's preloads without opening that screen (the phones'
  // page read as a plain file from the window's folder) asks for them, and is warned about them a
  // few seconds after it loaded.
  const fenetreAvance = await demandesEnAvance(poste.patron, async () => {
    await poste.patron.reload();
    await poste.patron.locator('.kestro-dashboard').waitFor();
  });
  expect(fenetreAvance).toEqual([]);
  const contexte = await poste.navigateur.newContext({ viewport: { width: 1200, height: 800 } });
  try {
    const temoin = await contexte.newPage();
    const consoleTemoin: string[] = [];
    temoin.on('console', (m) => consoleTemoin.push(m.text()));
    const temoinAvance = await demandesEnAvance(temoin, () => temoin.goto(`${poste.serveurPage.url}index-wifi.html`));
    expect(temoinAvance).toContain('/api/wifi/info');
    await expect.poll(() => consoleTemoin.some((m) => PRECHARGE_INUTILE.test(m)), { timeout: 30_000 }).toBe(true);
  } finally {
    await contexte.close();
  }
  expect(consoleFenetre.filter((m) => PRECHARGE_INUTILE.test(m))).toEqual([]);
});
