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
//   password and PIN, until the banner says "Connecté" (the time spent typing is left out);
// - daily sign-in: identifier, password and PIN submitted until "Connecté";
// and, in the same run, the daily sign-in of a page served on 127.0.0.1 (a secure context, where
// the hashes run in Web Crypto). Goals: 1.5 s, 4 s, 3 s.
//
// With KESTRO_BANC_HOTE_AVANT (another build of the host, from before a change), that host's LAN
// server is started too and the join screen is measured on both, one after the other in each
// round, so that the two figures come from the same moments of the machine.
import { execSync } from 'node:child_process';
import type { Browser, BrowserContext, Page } from 'playwright-core';
import { test } from 'vitest';
import { ecrireTable } from '../e2e/outils/base-page';
import { lancerHote } from '../e2e/outils/hote';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, invitationEquipe, lienTelephone } from '../e2e/outils/equipe';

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

// The banner shows "Mise à jour en cours" while the first snapshot loads: the clock stops at "Connecté".
const attendreConnecte = (page: Page) =>
  page.getByTestId('statut-wifi-secondaire').filter({ hasText: /^Connecté/ }).waitFor({ timeout: 60_000 });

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
      const etat = JSON.parse((await hoteAvant.invoquer('demarrer_serveur_wifi', { port: 47820, snapshotJson: '{}' })) ?? '{}') as { port: number };
      urlAvant = `http://${NOM_LAN}:${etat.port}`;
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
    for (let i = 0; i < TOURS_CONNEXION; i++) {
      const t = await telephone(navigateur);
      await t.page.goto(`${urlLan}/rejoindre-equipe?invite=${codes[i]}`);
      await t.page.getByTestId('wifi-input-code').waitFor();
      let debut = Date.now();
      await t.page.getByTestId('btn-verifier-invitation-wifi').click();
      await t.page.getByTestId('bloc-personnalisation-premier-acces').waitFor({ timeout: 60_000 });
      let attente = Date.now() - debut;
      await t.page.getByTestId('wifi-login-mdp').fill('depart1');
      await t.page.getByTestId('wifi-login-pin').fill('111111');
      await t.page.getByTestId('wifi-new-mdp').fill(`perso-${i}-mdp`);
      await t.page.getByTestId('wifi-new-mdp-confirm').fill(`perso-${i}-mdp`);
      await t.page.getByTestId('wifi-new-pin').fill('246813');
      await t.page.getByTestId('wifi-new-pin-confirm').fill('246813');
      debut = Date.now();
      await t.page.getByTestId('btn-connexion-collaborateur-wifi').click();
      await attendreConnecte(t.page);
      attente += Date.now() - debut;
      premierAcces.push(attente);
      await t.contexte.close();
    }

    // 3. Daily sign-in, on the LAN address (no Web Crypto) and on 127.0.0.1 (Web Crypto).
    const connexionQuotidienne = async (url: string) => {
      const mesures: number[] = [];
      for (let i = 0; i < TOURS_CONNEXION; i++) {
        const t = await telephone(navigateur);
        await t.page.goto(`${url}/rejoindre-equipe`);
        await t.page.getByTestId('onglet-connexion-directe').click();
        await t.page.getByTestId('wifi-login-identifiant').fill('awa');
        await t.page.getByTestId('wifi-login-mdp').fill('awa-perso');
        await t.page.getByTestId('wifi-login-pin').fill('135790');
        const debut = Date.now();
        await t.page.getByTestId('btn-connexion-collaborateur-wifi').click();
        await attendreConnecte(t.page);
        mesures.push(Date.now() - debut);
        await t.contexte.close();
      }
      return mesures;
    };
    const quotidienneLan = await connexionQuotidienne(urlLan);
    const quotidienneWebCrypto = await connexionQuotidienne(urlLoopback);

    const charge = execSync('uptime').toString().trim();
    const ligne = (nom: string, mesures: number[], but: string) =>
      `  ${nom.padEnd(58)} ${s(mediane(mesures)).padStart(8)}  (but ${but} ; ${mesures.map((m) => (m / 1000).toFixed(2)).join(' / ')})`;
    console.log(
      [
        `Téléphone : 360 x 640, échelle 2, tactile, processeur 4x plus lent, 150 ms, 200 000 o/s ; page ${securise ? 'sécurisée' : 'non sécurisée (sans Web Crypto)'}`,
        ligne('Écran pour rejoindre utilisable (cache vide)', ecran, '≤ 1,5 s'),
        `  ${'  octets reçus pour cet écran'.padEnd(58)} ${String(octetsEcran).padStart(8)}`,
        ...(ecranAvant.length ? [ligne("  même écran, hôte d'avant (KESTRO_BANC_HOTE_AVANT)", ecranAvant, '—')] : []),
        ligne('Premier accès (code + PIN + nouveaux codes) → « Connecté »', premierAcces, '≤ 4 s'),
        ligne('Connexion quotidienne (identifiant + mot de passe + PIN)', quotidienneLan, '≤ 3 s'),
        ligne('  même connexion, page sur 127.0.0.1 (Web Crypto)', quotidienneWebCrypto, '—'),
        `  rapport connexion sans / avec Web Crypto : ${(mediane(quotidienneLan) / mediane(quotidienneWebCrypto)).toFixed(2)}`,
        `Charge : ${charge}`,
      ].join('\n'),
    );
  } finally {
    await hoteAvant?.fermer();
    await poste.fermer();
  }
});
