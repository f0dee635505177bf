// The team screen in real chromium, relayed to the real host (`--sans-fenetre`) whose LAN server
// listens on loopback. The owner turns sharing on and invites a member; the invitation's QR Code
// decodes to the link; a phone (plain HTTP from this test, over a real socket) joins with the
// code, the owner accepts from the banner, the session is listed and revoked, and after that the
// phone's reconnection is refused by the server; with sharing's start refused by the host, a new
// code is shown but never said ready. Steps run in order and share the devices.
import { execFileSync } from 'node:child_process';
import { readdirSync } from 'node:fs';
import { join } from 'node:path';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { lireQrCode } from '../web/team/lecture-qr.test-outils';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { creerProprietaire } from './outils/session';
import { lireTable } from './outils/base-page';
import { refuserCommande } from './outils/equipe';

const DELAI = 30_000;

let hote: HoteSansFenetre;
let serveur: ServeurStatique;
let chrome: Navigateur;
let patron: Page;
const incidents: string[] = [];

/** What the phone keeps between steps. */
const telephone = { code: '', lien: '', urlLocale: '', demandeId: '', token: '', secret: '', identifiant: '' };

/** The phone's requests to the owner's LAN server, on loopback at the server's own port. */
async function appelApi(chemin: string, corps?: unknown, jeton?: string): Promise<{ statut: number; json: Record<string, unknown> }> {
  const reponse = await fetch(`${telephone.urlLocale}${chemin}`, {
    method: corps === undefined ? 'GET' : 'POST',
    headers: {
      ...(corps === undefined ? {} : { 'Content-Type': 'application/json' }),
      ...(jeton ? { Authorization: `Bearer ${jeton}` } : {}),
    },
    body: corps === undefined ? undefined : JSON.stringify(corps),
  });
  return { statut: reponse.status, json: (await reponse.json()) as Record<string, unknown> };
}

const message = () => patron.getByTestId('message-equipe').innerText();

beforeAll(async () => {
  hote = await lancerHote();
  serveur = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium({ largeur: 1200, hauteur: 900 });
  patron = await chrome.contexte.newPage();
  patron.on('pageerror', (e) => incidents.push(e.message));
  await relierHote(patron, hote);
  await patron.goto(serveur.url);
  await creerProprietaire(patron, { identifiant: 'dir', nomOrganisme: 'Résidence Les Palmiers', signataireNom: 'Mme Koné' });
  await patron.getByTestId('nav-equipe').click();
  await patron.getByTestId('ecran-equipe').waitFor();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
  await hote?.fermer();
});

describe('équipe et partage Wi-Fi avec l’hôte réel', () => {
  test('activer le partage : badge, message, serveur actif', async () => {
    await patron.getByTestId('btn-toggle-wifi').click();
    await patron.getByText("Partage d'équipe actif").waitFor({ timeout: DELAI });
    // The badge can show before the message is set: wait for the message itself.
    await expect.poll(message).toBe(
      "Partage d'équipe Wi-Fi actif. Invitez un collaborateur ci-dessous : il lui suffit de scanner le QR Code ou de taper les 6 chiffres.",
    );
    await expect.poll(() => patron.getByTestId('btn-toggle-wifi').innerText()).toContain('Arrêter le partage Wi-Fi');
    await expect.poll(() => patron.getByText('Collaborateurs connectés (0)').isVisible()).toBe(true);
    // The sync package buttons close the screen.
    await expect.poll(() => patron.getByTestId('btn-exporter-paquet-sync').isVisible()).toBe(true);
    await expect.poll(() => patron.getByTestId('input-importer-paquet-sync').getAttribute('accept')).toBe('application/json');
    const etat = JSON.parse((await hote.invoquer('etat_serveur_wifi')) ?? '{}') as { actif: boolean; port: number; url_base: string };
    expect(etat.actif).toBe(true);
    telephone.urlLocale = `http://127.0.0.1:${etat.port}`;
  });

  test('inviter : code à 6 chiffres, QR Code qui se lit comme le lien rapide vers le serveur', async () => {
    await patron.getByTestId('collab-nom').fill('Awa Diop');
    await patron.getByTestId('btn-creer-collab').click();
    // The message comes last, once the invitation is stored and pushed to the server.
    await patron.getByTestId('message-equipe').getByText(/^Invitation prête pour Awa Diop/).waitFor({ timeout: DELAI });
    telephone.code = (await patron.getByTestId('code-invitation-genere').innerText()).trim();
    expect(telephone.code).toMatch(/^\d{6}$/);
    await expect.poll(() => message()).toBe(
      `Invitation prête pour Awa Diop : code ${telephone.code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`,
    );
    const qr = patron.getByTestId('qr-invitation-wifi');
    await expect.poll(() => qr.getAttribute('alt')).toBe(`QR Code invitation ${telephone.code}`);
    await expect.poll(() => qr.evaluate((img: HTMLImageElement) => [img.width, img.height, img.complete && img.naturalWidth > 0])).toEqual([
      176,
      176,
      true,
    ]);
    const lu = lireQrCode((await qr.getAttribute('src')) ?? '');
    const etat = JSON.parse((await hote.invoquer('etat_serveur_wifi')) ?? '{}') as { url_base: string };
    expect(lu?.data).toBe(`${etat.url_base}/rejoindre-equipe?invite=${telephone.code}&express=1`);
    await expect.poll(() => patron.locator('tr', { hasText: 'awa_diop' }).getByText('Actif').isVisible()).toBe(true);
  });

  test('le téléphone présente le code ; le patron accepte depuis son bandeau ; la session est listée', async () => {
    const rejoindre = await appelApi('/api/wifi/rejoindre', { code: ` ${telephone.code} `, device_label: 'Téléphone essai' });
    expect(rejoindre.statut).toBe(200);
    expect(rejoindre.json).toMatchObject({ ok: true, attente_approbation: true, identifiant: 'awa_diop', structure_nom: 'Résidence Les Palmiers' });
    telephone.demandeId = String(rejoindre.json.demande_id);
    telephone.identifiant = 'awa_diop';

    const bandeau = patron.getByTestId('banniere-demandes-wifi');
    await bandeau.waitFor({ timeout: DELAI });
    await expect.poll(() => bandeau.innerText()).toContain('Awa Diop');
    // A double tap, as a hurried finger gives: the request is decided once, one session opens.
    await patron.getByTestId('btn-accepter-demande-wifi').dblclick();
    await bandeau.waitFor({ state: 'detached', timeout: DELAI });

    const statut = await appelApi(`/api/wifi/statut-demande?demande_id=${encodeURIComponent(telephone.demandeId)}`);
    expect(statut.json).toMatchObject({ ok: true, statut: 'acceptee' });
    telephone.token = String(statut.json.token);
    telephone.secret = String(statut.json.reconnect_secret);
    expect(telephone.token).toMatch(/^[0-9a-f]{64}$/);
    expect(telephone.secret).toMatch(/^[0-9a-f]{64}$/);
    expect((await appelApi('/api/wifi/snapshot', undefined, telephone.token)).statut).toBe(200);

    await patron.getByText('Collaborateurs connectés (1)').waitFor({ timeout: DELAI });
    const sessions = JSON.parse((await hote.invoquer('etat_serveur_wifi')) ?? '{}') as { sessions: unknown[] };
    expect(sessions.sessions).toHaveLength(1);
    await expect.poll(async () => (await lireTable(patron, 'journal')).filter((l) => l.action === 'APPROBATION_WIFI').length).toBe(1);
    const ligne = patron.locator('tr', { hasText: 'Téléphone essai' });
    await expect.poll(() => ligne.innerText()).toContain('Awa Diop (awa_diop)');
    await expect.poll(() => ligne.innerText()).toContain('Opérateur');
  });

  test('révoquer l’appareil : la session est coupée et la reconnexion avec l’ancien secret refusée', async () => {
    await patron.locator('tr', { hasText: 'Téléphone essai' }).getByRole('button', { name: 'Retirer' }).click();
    await patron
      .getByText('Appareil « awa_diop (Téléphone essai) » déconnecté et révoqué immédiatement.')
      .waitFor({ timeout: DELAI });
    await patron.getByText('Collaborateurs connectés (0)').waitFor({ timeout: DELAI });

    expect((await appelApi('/api/wifi/snapshot', undefined, telephone.token)).statut).toBe(401);
    const reconnexion = await appelApi('/api/wifi/reconnexion', {
      identifiant: telephone.identifiant,
      reconnect_secret: telephone.secret,
      device_label: 'Téléphone essai',
    });
    expect(reconnexion.statut).toBe(401);
    expect(reconnexion.json).toMatchObject({
      ok: false,
      revoque: true,
      erreur: 'Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.',
    });
    // The member stays active: a new code lets the device join again.
    await expect.poll(() => patron.locator('tr', { hasText: 'awa_diop' }).getByText('Actif').isVisible()).toBe(true);
  });

  test('nouveau code, puis retirer le membre : le serveur refuse ce code', async () => {
    await patron.locator('tr', { hasText: 'awa_diop' }).getByRole('button', { name: 'Nouveau code' }).click();
    await patron.getByText(/^Nouvelle invitation 15 minutes prête pour Awa Diop : code \d{6}\.$/).waitFor({ timeout: DELAI });
    const nouveauCode = (await patron.getByTestId('code-invitation-genere').innerText()).trim();
    expect(nouveauCode).not.toBe(telephone.code);

    await patron.getByTestId('btn-retirer-collab-awa_diop').click();
    await patron.getByText("Awa Diop a été retiré de l'équipe immédiatement.").waitFor({ timeout: DELAI });
    await expect.poll(() => patron.getByTestId('btn-retirer-collab-awa_diop').innerText()).toBe('Réactiver');
    const rejoindre = await appelApi('/api/wifi/rejoindre', { code: nouveauCode, device_label: 'Téléphone essai' });
    expect(rejoindre).toEqual({ statut: 403, json: { ok: false, erreur: 'Ce compte collaborateur a été révoqué.' } });

  });

  test('état des accès : aperçu A4 puis PDF enregistré, lu par pdftotext', async () => {
    await patron.getByTestId('btn-pdf-equipe').click();
    const feuille = patron.getByTestId('apercu-feuille-a4');
    await feuille.waitFor({ timeout: DELAI });
    await expect.poll(() => feuille.locator('h1').innerText()).toBe("ÉTAT DES ACCÈS D'ÉQUIPE & PARTAGE WI-FI LOCAL");
    // One row per account, in the order of the account list (the table's key order).
    const lignes = (await feuille.locator('tbody tr').allInnerTexts()).map((l) => l.split('\t'));
    expect(lignes.sort()).toEqual([
      ['awa_diop', 'Awa Diop', 'Opérateur', 'Personnalisé', 'Révoqué'],
      ['dir', 'Mme Koné', 'Propriétaire', '—', 'Actif'],
    ]);
    await patron.getByTestId('apercu-telecharger-pdf').click();
    // Saved by the host under the user's Documents folder, in the application's own folder.
    const trouver = () =>
      readdirSync(hote.dossiers.profil, { recursive: true, encoding: 'utf8' }).find((f) => f.endsWith('Equipe-WiFi-qmv-portrait.pdf'));
    await expect.poll(trouver, { timeout: DELAI }).toBeTruthy();
    const fichier = join(hote.dossiers.profil, trouver()!);
    const texte = execFileSync('pdftotext', ['-layout', fichier, '-'], { encoding: 'utf8' });
    expect(texte).toContain("ÉTAT DES ACCÈS D'ÉQUIPE & PARTAGE WI-FI LOCAL");
    expect(texte).toContain('Serveur Wi-Fi actif : http://');
    expect(texte).toMatch(/awa_diop\s+Awa Diop\s+Opérateur\s+Personnalisé\s+Révoqué/);
    await patron.getByTestId('doc-btn-retour').click();
    await feuille.waitFor({ state: 'detached', timeout: DELAI });
  });

  test('arrêter le partage', async () => {
    await patron.getByTestId('btn-toggle-wifi').click();
    await patron.getByText('Partage arrêté').waitFor({ timeout: DELAI });
    await expect.poll(message).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
    expect(incidents).toEqual([]);
  });

  test('le partage refusé par l’hôte (port pris), puis « Inviter un collaborateur » et « Nouveau code » : le code montré, jamais « prête », avec ce qu’il faut pour qu’un téléphone l’utilise', async () => {
    const refus = "Impossible d'ouvrir le port Wi-Fi local : Address already in use";
    const sansPartage =
      " Le partage Wi-Fi local n'est pas démarré : un téléphone ne pourra utiliser ce code qu'une fois le partage activé (« Activer le partage Wi-Fi local »).";
    const panne = refuserCommande(hote, 'demarrer_serveur_wifi', refus);
    try {
      // Pressed again at once after the stop, the same button would be the same gesture (a double click).
      await patron.waitForTimeout(700);
      await patron.getByTestId('btn-toggle-wifi').click();
      await expect.poll(message, { timeout: DELAI }).toBe(`Impossible de démarrer le partage d'équipe sur cet appareil : ${refus}`);
      await patron.getByTestId('collab-nom').fill('Fanta Koné');
      await patron.getByTestId('btn-creer-collab').click();
      const invitation = /^Invitation pour Fanta Koné : code (\d{6}) \(valable 15 minutes\)\.(.*)$/;
      await expect.poll(message, { timeout: DELAI }).toMatch(invitation);
      const [, premier, suite] = invitation.exec(await message())!;
      expect(suite).toBe(sansPartage);
      await expect.poll(async () => (await patron.getByTestId('code-invitation-genere').innerText()).trim()).toBe(premier);

      await patron.locator('tr', { hasText: 'fanta_kone' }).getByRole('button', { name: 'Nouveau code' }).click();
      const nouveau = /^Nouvelle invitation 15 minutes pour Fanta Koné : code (\d{6})\.(.*)$/;
      await expect.poll(message, { timeout: DELAI }).toMatch(nouveau);
      const [, second, fin] = nouveau.exec(await message())!;
      expect(second).not.toBe(premier);
      expect(fin).toBe(sansPartage);
      await expect.poll(async () => (await patron.getByTestId('code-invitation-genere').innerText()).trim()).toBe(second);
      // Each action tried to start the server without a word, and the host says it does not run.
      expect(panne.refusees()).toBe(3);
      expect(JSON.parse((await hote.invoquer('etat_serveur_wifi')) ?? '{}')).toMatchObject({ actif: false });
      await expect.poll(() => patron.getByTestId('badge-serveur-wifi').innerText()).toBe('Partage arrêté');
    } finally {
      panne.laisserPasser();
    }
    expect(incidents).toEqual([]);
  });
});
