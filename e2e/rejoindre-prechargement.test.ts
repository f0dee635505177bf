// A staff phone opening the owner's LAN address on a slow link: the page itself asks for what the
// join screen needs (its script and styles, the icons it shows, the owner's information) as soon as
// the page is read, instead of one after the other once the application script has run; and the
// application uses those answers rather than asking again.
import { afterAll, beforeAll, expect, test } from 'vitest';
import { demarrerPosteEquipe, lienTelephone, type PosteEquipe } from './outils/equipe';

let poste: PosteEquipe;

beforeAll(async () => {
  poste = await demarrerPosteEquipe();
});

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
    await expect.poll(() => page.getByTestId('onglet-rejoindre-invite').locator('img').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    await expect.poll(() => page.locator('img.kestro-rejoindre-icone').evaluate((img: HTMLImageElement) => img.complete && img.naturalWidth > 0)).toBe(true);
    // The join screen's own styles are applied.
    await expect.poll(() => page.locator('.kestro-rejoindre-wrap').evaluate((e) => getComputedStyle(e).maxWidth)).toBe('500px');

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
