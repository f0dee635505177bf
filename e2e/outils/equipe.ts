// Staff accounts and invitations as the team screen stores them, and the wait for the owner's
// loop to have published them to the LAN server, for the tests and benchmarks of staff phones.
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { chromium, type Browser, type CDPSession, type Page } from 'playwright-core';
import { lancerHote, relierHote, type HoteSansFenetre, type OptionsHote } from './hote';
import { ARGUMENTS_CHROMIUM, DOSSIER_DIST, servirDossier, type ServeurStatique } from './navigateur';
import { creerProprietaire } from './session';

/** PBKDF2-SHA-256 of a PIN or password, as the application stores it (hex). */
export function hacherSecret(secret: string, selHex: string): string {
  return pbkdf2Sync(secret, Buffer.from(selHex, 'hex'), 600000, 32, 'sha256').toString('hex');
}

/** A collaborator account; with a password, a first access unless `premierAcces` is false. */
export function compteEquipe(
  identifiant: string,
  nomComplet: string,
  role: string,
  pin: string,
  options: { motDePasse?: string; premierAcces?: boolean; express?: boolean } = {},
) {
  const sel = randomBytes(16).toString('hex');
  return {
    id: randomUUID(),
    identifiant,
    nom_affiche: identifiant,
    nom_complet: nomComplet,
    role,
    sel_hex: sel,
    pin_hash_hex: hacherSecret(pin, sel),
    ...(options.motDePasse ? { mot_de_passe_hash_hex: hacherSecret(options.motDePasse, sel) } : {}),
    ...(options.motDePasse && options.premierAcces !== false ? { premier_acces: true } : {}),
    ...(options.express ? { express_wifi: true, reconnect_secret: randomBytes(32).toString('hex') } : {}),
    actif: true,
    cree_le: new Date().toISOString(),
  };
}

/** A live invitation of `code` for `compte`, its link on `urlMaitre`. */
export function invitationEquipe(
  code: string,
  compte: { id: string; identifiant: string; nom_complet: string },
  urlMaitre: string,
  express = false,
) {
  const maintenant = Date.now();
  return {
    code,
    collaborateur_id: compte.id,
    identifiant: compte.identifiant,
    nom_complet: compte.nom_complet,
    telephone_whatsapp: '',
    lien_local: `${urlMaitre}/rejoindre-equipe?invite=${code}${express ? '&express=1' : ''}`,
    cree_le: new Date(maintenant).toISOString(),
    expire_le: new Date(maintenant + 900_000).toISOString(),
    expire_le_ms: maintenant + 900_000,
    express,
    statut: 'active',
  };
}

/**
 * Waits until the LAN server serves the account's salt: the owner's loop publishes the accounts
 * with its next snapshot, and until then the salt route answers that the identifier is unknown.
 */
export async function attendreComptePublie(urlMaitre: string, compte: { identifiant: string; sel_hex: string }, delaiMs: number): Promise<void> {
  const limite = Date.now() + delaiMs;
  const selServi = async () => {
    const reponse = await fetch(`${urlMaitre}/api/wifi/salt?identifiant=${encodeURIComponent(compte.identifiant)}`);
    return ((await reponse.json()) as { sel_hex?: string }).sel_hex;
  };
  while ((await selServi()) !== compte.sel_hex) {
    if (Date.now() > limite) throw new Error("Les comptes n'ont pas atteint le serveur du patron.");
    await new Promise((ok) => setTimeout(ok, 200));
  }
}

/** The owner's device sharing its data: the host, its LAN server's address, chromium, the owner's page. */
export interface PosteEquipe {
  hote: HoteSansFenetre;
  urlMaitre: string;
  serveurPage: ServeurStatique;
  navigateur: Browser;
  patron: Page;
  fermer(): Promise<void>;
}

/**
 * Starts the host with LAN sharing on before the owner's page starts (its start-up reads the
 * running server), then chromium and the owner's page, signed up as "Résidence Les Palmiers".
 * `surPage` sees the owner's page before it loads; `argumentsChromium` are added to the usual ones;
 * `hote` starts the host (its environment).
 */
export async function demarrerPosteEquipe(
  options: { argumentsChromium?: string[]; surPage?: (page: Page) => void; hote?: OptionsHote } = {},
): Promise<PosteEquipe> {
  const hote = await lancerHote(options.hote);
  const etat = JSON.parse((await hote.invoquer('demarrer_serveur_wifi', { port: 47820, snapshotJson: '{}' })) ?? '{}') as { port: number };
  const serveurPage = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  const navigateur = await chromium.launch({
    executablePath: process.env.KESTRO_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [...ARGUMENTS_CHROMIUM, ...(options.argumentsChromium ?? [])],
  });
  const contextePatron = await navigateur.newContext({ viewport: { width: 1200, height: 800 }, locale: 'fr-FR' });
  await relierHote(contextePatron, hote);
  const patron = await contextePatron.newPage();
  options.surPage?.(patron);
  await patron.goto(serveurPage.url);
  await creerProprietaire(patron, { nomOrganisme: 'Résidence Les Palmiers' });
  return {
    hote,
    urlMaitre: `http://127.0.0.1:${etat.port}`,
    serveurPage,
    navigateur,
    patron,
    async fermer() {
      await navigateur.close();
      await serveurPage.fermer();
      await hote.fermer();
    },
  };
}

/** A staff phone's Wi-Fi link on the page behind `cdp`: 150 ms of latency, 200,000 bytes/s each way. */
export async function lienTelephone(cdp: CDPSession): Promise<void> {
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false,
    latency: 150,
    downloadThroughput: 200_000,
    uploadThroughput: 200_000,
  });
}
