// A staff phone in the field, against the real host's LAN server (run on demand, prints figures):
//
//   npx vitest run --config bench/vitest.telephone.config.ts
//
// The phone profile: 360 x 640, device scale 2, touch, CPU 4x slower (Emulation.setCPUThrottlingRate),
// link at 150 ms latency and 200,000 bytes/s each way (Network.emulateNetworkConditions), empty
// cache for every measure. The phone opens the owner's LAN address under a LAN host name that
// resolves to this machine, so its page is not a secure context (no Web Crypto), as on a real
// Wi-Fi. It measures, median of several runs:
// - join screen usable: from the navigation to the code field shown and taking input;
// - first access: code submitted, then the sign-in with the initial password and PIN and the new
//   password and PIN, until the phone's module list shows the owner's data (the time spent typing
//   is left out);
// - daily sign-in: identifier, password and PIN submitted until the module list shows the owner's data;
// and, in the same run, the daily sign-in of a page served on 127.0.0.1 (a secure context, where
// the hashes run in Web Crypto). Goals: 1.5 s, 4 s, 3 s. The owner's device holds the example
// records of the five modules; beside each sign-in figure, the same sign-ins timed to the first
// "Connecté" of the banner, which shows before the owner's data have even been asked for.
//
// With KESTRO_BANC_HOTE_AVANT (another build of the host, from before a change), that host's LAN
// server is started too and the join screen is measured on both, one after the other in each
// round, so that the two figures come from the same moments of the machine.
import { execSync } from 'node:child_process';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { test } from 'vitest';
import { ecrireTable } from '../e2e/outils/base-page';
import { lancerHote } from '../e2e/outils/hote';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, demarrerServeurEquipe, invitationEquipe, lienTelephone } from '../e2e/outils/equipe';

const NOM_LAN = 'residence-kestro.lan';
const TOURS_ECRAN = 7;
const TOURS_CONNEXION = 5;
const AGENT_ANDROID = 'Mozilla/5.0 (Linux; Android 13; SM-A145F) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';

const mediane = (v: number[]) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const s = (ms: number) => `${(ms / 1000).toFixed(2)} s`;

const compte = (identifiant: string, motDePasse: string, pin: string, premierAcces: boolean) =>
  compteEquipe(identifiant, `Agent ${identifiant}`, 'operateur', pin, { motDePasse, premierAcces });

interface Telephone {
  contexte: BrowserContext;
  page: Page;
  octets: () => number;
}

/** A fresh phone (empty cache), slowed as the profile says before its first request. */
async function telephone(navigateur: Browser): Promise<Telephone> {
  const contexte = await navigateur.newContext({
    viewport: { width: 360, height: 640 },
    deviceScaleFactor: 2,
    isMobile: true,
    hasTouch: true,
    userAgent: AGENT_ANDROID,
    locale: 'fr-FR',
  });
  const page = await contexte.newPage();
  const cdp = await contexte.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', { rate: 4 });
  await lienTelephone(cdp);
  let octets = 0;
  cdp.on('Network.loadingFinished', (e: { encodedDataLength: number }) => {
    octets += e.encodedDataLength;
  });
  return { contexte, page, octets: () => octets };
}

/** The counts of the dashboard's module list, module by module ("…" while the owner's data are on their way). */
const comptesModules = (page: Page) => page.locator('.kestro-quick-mod-btn .kestro-badge').allTextContents();

/**
 * The two clocks of a sign-in started at `debut`, in ms: until the banner first says "Connecté"
 * (it does before the first snapshot is asked for: then "Mise à jour en cours", then "Connecté"
 * again), and until the module list shows `attendus`, the owner's counts: what the member waits for.
 */
async function attendreDonnees(page: Page, debut: number, attendus: string[]): Promise<{ connecte: number; donnees: number }> {
  const [connecte, donnees] = await Promise.all([
    page
      .getByTestId('statut-wifi-secondaire')
      .filter({ hasText: /^Connecté/ })
      .waitFor({ timeout: 60_000 })
      .then(() => Date.now() - debut),
    page
      .waitForFunction(
        (liste) => JSON.stringify([...document.querySelectorAll('.kestro-quick-mod-btn .kestro-badge')].map((b) => b.textContent)) === liste,
        JSON.stringify(attendus),
        { timeout: 60_000, polling: 50 },
      )
      .then(() => Date.now() - debut),
  ]);
  return { connecte, donnees };
}

test('banc du téléphone du personnel', async () => {
  // The LAN name reaches this machine's loopback and nothing else.
  const poste = await demarrerPosteEquipe({ argumentsChromium: [`--host-resolver-rules=MAP ${NOM_LAN} 127.0.0.1`] });
  const { navigateur, patron, urlMaitre: urlLoopback } = poste;
  const urlLan = urlLoopback.replace('127.0.0.1', NOM_LAN);
  const cheminAvant = process.env.KESTRO_BANC_HOTE_AVANT;
  let hoteAvant: Awaited<ReturnType<typeof lancerHote>> | null = null;
  try {
    // Inside the try: a host from before that fails to start still lets the owner's device close.
    if (cheminAvant) hoteAvant = await lancerHote({ chemin: cheminAvant });
    // The owner's records, which a phone's module list shows once they are in.
    await patron.getByTestId('charger-exemples-accueil').click();
    await patron.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached', timeout: 60_000 });
    const attendus = await comptesModules(patron);
    if (attendus.some((n) => !/^[1-9]\d*$/.test(n))) throw new Error(`exemples du patron : ${attendus.join(' / ')}`);
    const quotidien = compte('awa', 'awa-perso', '135790', false);
    const premiers = Array.from({ length: TOURS_CONNEXION }, (_, i) => compte(`agent${i}`, 'depart1', '111111', true));
    await ecrireTable(patron, 'comptes', [quotidien, ...premiers]);
    const codes = premiers.map((_, i) => String(700000 + i));
    await ecrireTable(patron, 'meta', [
      { cle: 'invitations_equipe', valeur: premiers.map((c, i) => invitationEquipe(codes[i], c, urlLan)) },
    ]);
    await attendreComptePublie(urlLoopback, quotidien, 60_000);

    // 1. The join screen, empty cache (and the same on the host from before, when given).
    let urlAvant = '';
    if (hoteAvant) {
      urlAvant = (await demarrerServeurEquipe(hoteAvant)).replace('127.0.0.1', NOM_LAN);
    }
    const ecranUtilisable = async (url: string) => {
      const t = await telephone(navigateur);
      const debut = Date.now();
      await t.page.goto(`${url}/rejoindre-equipe?invite=123456`, { waitUntil: 'commit' });
      const champ = t.page.getByTestId('wifi-input-code');
      await champ.waitFor();
      await champ.fill('654321');
      const duree = Date.now() - debut;
      await t.page.waitForLoadState('networkidle');
      const mesure = { duree, octets: t.octets(), securise: await t.page.evaluate(() => window.isSecureContext) };
      await t.contexte.close();
      return mesure;
    };
    const ecran: number[] = [];
    const ecranAvant: number[] = [];
    let octetsEcran = 0;
    let securise: boolean | null = null;
    for (let i = 0; i < TOURS_ECRAN; i++) {
      const mesure = await ecranUtilisable(urlLan);
      ecran.push(mesure.duree);
      octetsEcran = mesure.octets;
      securise = mesure.securise;
      if (urlAvant) ecranAvant.push((await ecranUtilisable(urlAvant)).duree);
    }

    // 2. First access: the code, then the initial and the new credentials.
    const premierAcces: number[] = [];
    const premierAccesConnecte: number[] = [];
    for (let i = 0; i < TOURS_CONNEXION; i++) {
      const t = await telephone(navigateur);
      await t.page.goto(`${urlLan}/rejoindre-equipe?invite=${codes[i]}`);
      await t.page.getByTestId('wifi-input-code').waitFor();
      let debut = Date.now();
      await t.page.getByTestId('btn-verifier-invitation-wifi').click();
      await t.page.getByTestId('bloc-personnalisation-premier-acces').waitFor({ timeout: 60_000 });
      const attente = Date.now() - debut;
      await t.page.getByTestId('wifi-login-mdp').fill('depart1');
      await t.page.getByTestId('wifi-login-pin').fill('111111');
      await t.page.getByTestId('wifi-new-mdp').fill(`perso-${i}-mdp`);
      await t.page.getByTestId('wifi-new-mdp-confirm').fill(`perso-${i}-mdp`);
      await t.page.getByTestId('wifi-new-pin').fill('246813');
      await t.page.getByTestId('wifi-new-pin-confirm').fill('246813');
      debut = Date.now();
      await t.page.getByTestId('btn-connexion-collaborateur-wifi').click();
      const { connecte, donnees } = await attendreDonnees(t.page, debut, attendus);
      premierAcces.push(attente + donnees);
      premierAccesConnecte.push(attente + connecte);
      await t.contexte.close();
    }

    // 3. Daily sign-in, on the LAN address (no Web Crypto) and on 127.0.0.1 (Web Crypto).
    const connexionQuotidienne = async (url: string) => {
      const mesures: number[] = [];
      const connectes: number[] = [];
      for (let i = 0; i < TOURS_CONNEXION; i++) {
        const t = await telephone(navigateur);
        await t.page.goto(`${url}/rejoindre-equipe`);
        await t.page.getByTestId('onglet-connexion-directe').click();
        await t.page.getByTestId('wifi-login-identifiant').fill('awa');
        await t.page.getByTestId('wifi-login-mdp').fill('awa-perso');
        await t.page.getByTestId('wifi-login-pin').fill('135790');
        const debut = Date.now();
        await t.page.getByTestId('btn-connexion-collaborateur-wifi').click();
        const { connecte, donnees } = await attendreDonnees(t.page, debut, attendus);
        mesures.push(donnees);
        connectes.push(connecte);
        await t.contexte.close();
      }
      return { mesures, connectes };
    };
    const quotidienneLan = await connexionQuotidienne(urlLan);
    const quotidienneWebCrypto = await connexionQuotidienne(urlLoopback);

    const charge = execSync('uptime').toString().trim();
    const ligne = (nom: string, mesures: number[], but: string) =>
      `  ${nom.padEnd(68)} ${s(mediane(mesures)).padStart(8)}  (but ${but} ; ${mesures.map((m) => (m / 1000).toFixed(2)).join(' / ')})`;
    console.log(
      [
        `Téléphone : 360 x 640, échelle 2, tactile, processeur 4x plus lent, 150 ms, 200 000 o/s ; page ${securise ? 'sécurisée' : 'non sécurisée (sans Web Crypto)'}`,
        ligne('Écran pour rejoindre utilisable (cache vide)', ecran, '≤ 1,5 s'),
        `  ${'  octets reçus pour cet écran'.padEnd(68)} ${String(octetsEcran).padStart(8)}`,
        ...(ecranAvant.length ? [ligne("  même écran, hôte d'avant (KESTRO_BANC_HOTE_AVANT)", ecranAvant, '—')] : []),
        `Patron : ${attendus.join(' / ')} fiches par module (exemples)`,
        ligne('Premier accès (code + PIN + nouveaux codes) → données montrées', premierAcces, '≤ 4 s'),
        ligne('  même premier accès, jusqu’au premier « Connecté »', premierAccesConnecte, '—'),
        ligne('Connexion quotidienne (identifiant + mot de passe + PIN) → données', quotidienneLan.mesures, '≤ 3 s'),
        ligne('  même connexion, jusqu’au premier « Connecté »', quotidienneLan.connectes, '—'),
        ligne('  même connexion, page sur 127.0.0.1 (Web Crypto) → données', quotidienneWebCrypto.mesures, '—'),
        `  rapport connexion sans / avec Web Crypto : ${(mediane(quotidienneLan.mesures) / mediane(quotidienneWebCrypto.mesures)).toFixed(2)}`,
        `Charge : ${charge}`,
      ].join('\n'),
    );
  } finally {
    await hoteAvant?.fermer();
    await poste.fermer();
  }
});
