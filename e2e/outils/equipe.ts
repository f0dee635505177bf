// Staff accounts and invitations as the team screen stores them, and the wait for the owner's
// loop to have published them to the LAN server, for the tests and benchmarks of staff phones.
import { pbkdf2Sync, randomBytes, randomUUID } from 'node:crypto';
import { chromium, type Browser, type CDPSession, type Page } from 'playwright-core';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { configApplication } from '../../web/catalogue';
import { dossiersSous, lancerHote, relierHote, type HoteSansFenetre, type OptionsHote } from './hote';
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

/**
 * What the tests start the LAN server with before the owner's page exists: like the page's own
 * snapshot, it names the application and its package, so the server reads and writes the
 * application's state file (`<LOCALAPPDATA>/KESTRO/<package>/wifi_state.json`) from its start on.
 * A start naming no package would read the default package's file instead, and the page's next
 * publication would then overwrite the application's file with what that one held.
 */
export const snapshotDemarrageEquipe = JSON.stringify({
  app_nom: configApplication.nom,
  app_version: configApplication.version,
  identifiant_paquet: configApplication.identifiantPaquet,
});

/** The application's LAN state file under a host's LOCALAPPDATA. */
export function fichierEtatWifi(local: string): string {
  return join(local, 'KESTRO', configApplication.identifiantPaquet, 'wifi_state.json');
}

/** Starts the LAN server of `hote` as the tests' owner's device does; gives its address. */
export async function demarrerServeurEquipe(hote: HoteSansFenetre): Promise<string> {
  const etat = JSON.parse((await hote.invoquer('demarrer_serveur_wifi', { port: 47820, snapshotJson: snapshotDemarrageEquipe })) ?? '{}') as {
    port: number;
  };
  return `http://127.0.0.1:${etat.port}`;
}

/** The owner's device sharing its data: the host, its LAN server's address, chromium, the owner's page. */
export interface PosteEquipe {
  readonly hote: HoteSansFenetre;
  readonly urlMaitre: string;
  serveurPage: ServeurStatique;
  navigateur: Browser;
  patron: Page;
  /**
   * The host stops (killed at once with `tuer`, as by a power cut) and starts again on the same
   * folders, its LAN server started as before; the owner's pages are relayed to the new one.
   * `hote` and `urlMaitre` then name the new host and its server's address.
   */
  relancerHote(options?: { tuer?: boolean }): Promise<void>;
  fermer(): Promise<void>;
}

/**
 * Starts the host with LAN sharing on before the owner's page starts (its start-up reads the
 * running server), then chromium and the owner's page, signed up as "Résidence Les Palmiers".
 * `surPage` sees the owner's page before it loads; `argumentsChromium` are added to the usual ones;
 * `hote` starts the host (its environment); `surCommande` is told of each command of the owner's
 * pages that the host carried out (answered without a failure), with its reply.
 */
export async function demarrerPosteEquipe(
  options: {
    argumentsChromium?: string[];
    surPage?: (page: Page) => void;
    hote?: Omit<OptionsHote, 'dossiers'>;
    surCommande?: (commande: string, args: unknown, reponse: string | null) => void;
  } = {},
): Promise<PosteEquipe> {
  const racine = await mkdtemp(join(tmpdir(), 'kestro-poste-'));
  const dossiers = dossiersSous(racine);
  const hote = await lancerHote({ ...options.hote, dossiers });
  const urlMaitre = await demarrerServeurEquipe(hote);
  const serveurPage = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  const navigateur = await chromium.launch({
    executablePath: process.env.KESTRO_CHROMIUM ?? '/usr/bin/chromium',
    headless: true,
    args: [...ARGUMENTS_CHROMIUM, ...(options.argumentsChromium ?? [])],
  });
  const contextePatron = await navigateur.newContext({ viewport: { width: 1200, height: 800 }, locale: 'fr-FR' });
  let courant = { hote, urlMaitre };
  // The pages' commands go to whichever host runs now.
  await relierHote(contextePatron, {
    ...hote,
    invoquer: async (commande, args) => {
      const reponse = await courant.hote.invoquer(commande, args);
      options.surCommande?.(commande, args, reponse);
      return reponse;
    },
  });
  const patron = await contextePatron.newPage();
  options.surPage?.(patron);
  await patron.goto(serveurPage.url);
  await creerProprietaire(patron, { nomOrganisme: 'Résidence Les Palmiers' });
  return {
    get hote() {
      return courant.hote;
    },
    get urlMaitre() {
      return courant.urlMaitre;
    },
    serveurPage,
    navigateur,
    patron,
    async relancerHote({ tuer = false } = {}) {
      if (tuer) courant.hote.processus.kill('SIGKILL');
      await courant.hote.fermer();
      const suivant = await lancerHote({ ...options.hote, dossiers });
      courant = { hote: suivant, urlMaitre: await demarrerServeurEquipe(suivant) };
    },
    async fermer() {
      await navigateur.close();
      await serveurPage.fermer();
      await courant.hote.fermer();
      await rm(racine, { recursive: true, force: true });
    },
  };
}

/** A staff phone's Wi-Fi link on the page behind `cdp`: 150 ms of latency unless told, 200,000 bytes/s each way. */
export async function lienTelephone(cdp: CDPSession, latenceMs = 150): Promise<void> {
  await cdp.send('Network.enable');
  await cdp.send('Network.emulateNetworkConditions', {
    offline: false,
    latency: latenceMs,
    downloadThroughput: 200_000,
    uploadThroughput: 200_000,
  });
}

/** A request to the LAN API as a staff device makes it: a GET without `corps`, else a JSON POST. */
export async function appelApiWifi(
  urlMaitre: string,
  chemin: string,
  jeton: string,
  corps?: unknown,
): Promise<{ statut: number; json: Record<string, unknown> }> {
  const reponse = await fetch(`${urlMaitre}${chemin}`, {
    method: corps === undefined ? 'GET' : 'POST',
    headers: { ...(corps === undefined ? {} : { 'Content-Type': 'application/json' }), ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}) },
    body: corps === undefined ? undefined : JSON.stringify(corps),
  });
  return { statut: reponse.status, json: (await reponse.json()) as Record<string, unknown> };
}

/**
 * A member signs in from a staff device (identifier and PIN hashed on the device), its first access
 * included (`nouveau`: the new salt, PIN and password it chooses then), the device named `appareil`;
 * gives the server's answer.
 */
export function connecterMembre(
  urlMaitre: string,
  compte: { identifiant: string; pin_hash_hex: string; mot_de_passe_hash_hex?: string },
  nouveau: { sel: string; pin: string; motDePasse: string } | null = null,
  appareil = 'Téléphone Android',
) {
  return appelApiWifi(urlMaitre, '/api/wifi/login', '', {
    identifiant: compte.identifiant,
    pin_hash_hex: compte.pin_hash_hex,
    mot_de_passe_hash_hex: compte.mot_de_passe_hash_hex ?? '',
    code_invite: '',
    nouveau_sel_hex: nouveau?.sel ?? '',
    nouveau_pin_hash_hex: nouveau ? hacherSecret(nouveau.pin, nouveau.sel) : '',
    nouveau_mdp_hash_hex: nouveau ? hacherSecret(nouveau.motDePasse, nouveau.sel) : '',
    device_label: appareil,
  });
}

/** A staff device opens a session with a member's reconnection secret; gives the server's answer. */
export function reconnecterMembre(urlMaitre: string, identifiant: string, secret: string) {
  return appelApiWifi(urlMaitre, '/api/wifi/reconnexion', '', { identifiant, reconnect_secret: secret, device_label: 'Téléphone Android' });
}

/**
 * The host commands `commande` of the owner's pages held on their way to the host (a server that does
 * not answer them), from now until let through; counts those held.
 */
export function retenirCommande(hote: HoteSansFenetre, commande: string) {
  const invoquer = hote.invoquer;
  let liberer: () => void = () => undefined;
  const retenue = new Promise<void>((ok) => (liberer = ok));
  let retenues = 0;
  hote.invoquer = async (nom, args) => {
    if (nom === commande) {
      retenues += 1;
      await retenue;
    }
    return invoquer(nom, args);
  };
  return {
    retenues: () => retenues,
    laisserPasser() {
      hote.invoquer = invoquer;
      liberer();
    },
  };
}

/**
 * The host commands `commande` of the owner's pages refused with `erreur` (a host that fails them),
 * from now until let through; counts those refused.
 */
export function refuserCommande(hote: HoteSansFenetre, commande: string, erreur: string) {
  const invoquer = hote.invoquer;
  let refusees = 0;
  hote.invoquer = async (nom, args) => {
    if (nom !== commande) return invoquer(nom, args);
    refusees += 1;
    throw erreur;
  };
  return {
    refusees: () => refusees,
    laisserPasser() {
      hote.invoquer = invoquer;
    },
  };
}
