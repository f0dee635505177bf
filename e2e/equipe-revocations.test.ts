// The owner's withdrawals on the team screen hold whatever the LAN server does meanwhile, in real
// chromium with the owner's page relayed to the real host (`--sans-fenetre`) and staff devices
// speaking the LAN API: a device's « Retirer » while the server holds an account change of its own
// (a member's first access), or while a pulled batch carrying one is being applied, keeps the old
// reconnection secret out for good; a member reactivated meanwhile reconnects with the new one; a
// device's « Retirer » with the owner's snapshots held cuts the device at once, survives the page
// closed and opened again, and past 30 s says what is still awaited (for a member who signs in with
// her PIN, never that her reconnection could not be blocked); starting sharing behind a held
// snapshot ends after 30 s too; the page closed from 0 to 300 ms after a device's « Retirer » keeps
// both the renewed secret and its journal line, or neither. And a click aimed at a member's
// « Retirer » lands on it, whatever the message of the action before does to the page. Steps run
// in order on the same devices.
import { randomBytes, randomUUID } from 'node:crypto';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { compterLignes, ecrireTable, lireTable } from './outils/base-page';
import { attendreTantQueCaAvance } from './outils/progression';
import {
  appelApiWifi,
  attendreComptePublie,
  compteEquipe,
  connecterMembre,
  demarrerPosteEquipe,
  reconnecterMembre,
  retenirCommande,
  type PosteEquipe,
} from './outils/equipe';
import { deverrouiller } from './outils/session';

const DELAI = 60_000;
const RESIDENTS = 'residents_seniors_chambres';
const SECRET_REFUSE = 'Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.';
// A device's withdrawal renews its member's secret: the owner is told what that does to the others,
// which depends on how the member comes in (a code the owner accepts, or the member's PIN).
const AUTRES_APPAREILS = " Les autres appareils de ce membre devront rejoindre l'équipe à nouveau avec un nouveau code.";
const AUTRES_APPAREILS_PIN =
  ' Ce membre se connecte avec son identifiant et son code PIN : ses autres appareils restent connectés, et il peut reconnecter celui-ci de la même façon.';

// Members whose phone comes in with its reconnection secret, and members at their first access.
const moussa = compteEquipe('moussa', 'Moussa Kaba', 'gestionnaire', '208642', { express: true });
const kadi = compteEquipe('kadi', 'Kadi Touré', 'operateur', '314159', { express: true });
const wassa = compteEquipe('wassa', 'Wassa Traoré', 'operateur', '271828', { express: true });
const fatou = compteEquipe('fatou', 'Fatou Ndiaye', 'operateur', '975310', { express: true });
const ibra = compteEquipe('ibra', 'Ibrahima Sy', 'operateur', '161803', { express: true });
// One member per close of the page after a device's « Retirer », at these delays after the press.
const DELAIS_FERMETURE_MS = [0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50, 100, 300];
// The owner's page runs this many times slower during those presses.
const RALENTI_PROCESSEUR = 20;
const fermes = DELAIS_FERMETURE_MS.map((_d, i) => compteEquipe(`ferme${i}`, `Fermeture ${i}`, 'operateur', '424242', { express: true }));
const premiers = ['p1', 'p2', 'p3'].map((id) => compteEquipe(id, `Nouveau ${id}`, 'operateur', '111111', { motDePasse: 'depart1' }));
// Members listed one under the other for the click test (the list goes by id), and the one who
// saves a batch.
const awa = { ...compteEquipe('awa', 'Awa Diallo', 'operateur', '135790'), id: 'c-01-awa' };
const binta = { ...compteEquipe('binta', 'Binta Sow', 'operateur', '864202'), id: 'c-02-binta' };
const coumba = { ...compteEquipe('coumba', 'Coumba Ba', 'operateur', '246813'), id: 'c-03-coumba' };
// Sign in with their PIN: Lina on two devices; Sali's device withdrawn while snapshots are held.
const lina = compteEquipe('lina', 'Lina Camara', 'operateur', '192837');
const sali = compteEquipe('sali', 'Sali Diallo', 'operateur', '246802');

let poste: PosteEquipe;
let patron: Page;
const incidents: string[] = [];

function surveiller(page: Page): Page {
  page.on('pageerror', (e) => incidents.push(e.message));
  return page;
}

const api = (chemin: string, jeton: string, corps?: unknown) => appelApiWifi(poste.urlMaitre, chemin, jeton, corps);
const lectureSnapshot = async (jeton: string) => (await api('/api/wifi/snapshot', jeton)).statut;
const messageEquipe = () => patron.getByTestId('message-equipe').innerText().catch(() => '');
const boutonRetirer = (identifiant: string) => patron.getByTestId(`btn-retirer-collab-${identifiant}`);
const ligneAppareil = (nom: string) => patron.getByRole('region', { name: 'Collaborateurs connectés' }).locator('tr', { hasText: nom });
const lignesJournal = async (action: string, cible: string) =>
  (await lireTable(patron, 'journal')).filter((l) => l.action === action && l.cible === cible).length;
const secretDuPatron = async (identifiant: string) =>
  String((await lireTable(patron, 'comptes')).find((c) => c.identifiant === identifiant)?.reconnect_secret ?? '');

async function ouvrirEquipe(): Promise<void> {
  if ((await patron.getByTestId('ecran-equipe').count()) > 0) return;
  await patron.getByTestId('nav-equipe').click();
  await patron.getByTestId('ecran-equipe').waitFor({ timeout: DELAI });
}

/** The member's phone opens a session with its reconnection secret; gives its token once the owner lists it. */
async function appareilConnecte(compte: { identifiant: string; nom_complet: string; reconnect_secret?: string }): Promise<string> {
  const { statut, json } = await reconnecterMembre(poste.urlMaitre, compte.identifiant, String(compte.reconnect_secret));
  expect(statut).toBe(200);
  await ouvrirEquipe();
  await ligneAppareil(compte.nom_complet).waitFor({ timeout: DELAI });
  return String(json.token);
}

/** A member's first access: the server now holds an account change the owner has not pulled. */
async function premierAcces(compte: (typeof premiers)[number]): Promise<void> {
  const { statut } = await connecterMembre(poste.urlMaitre, compte, { sel: randomBytes(16).toString('hex'), pin: '222222', motDePasse: 'nouveau1' });
  expect(statut).toBe(200);
}

/** Over `dureeMs` (several of the owner's cycles), the secret never opens a session. */
async function secretRefuseDurablement(identifiant: string, secret: string, dureeMs: number): Promise<void> {
  const fin = Date.now() + dureeMs;
  do {
    const { statut, json } = await reconnecterMembre(poste.urlMaitre, identifiant, secret);
    expect({ statut, erreur: json.erreur }).toEqual({ statut: 401, erreur: SECRET_REFUSE });
    await new Promise((ok) => setTimeout(ok, 400));
  } while (Date.now() < fin);
}

/** A staff device saves `nombre` new residents, eight requests at a time. */
async function envoyerResidents(jeton: string, nombre: number): Promise<void> {
  let restants = nombre;
  const envoyeur = async () => {
    while (restants-- > 0) {
      const op = randomUUID();
      const stamp = new Date().toISOString();
      const record = { id: randomUUID(), op_uuid: op, version_enregistrement: 1, cree_le: stamp, modifie_le: stamp, nom_resident: `Résident ${restants}` };
      const { statut } = await api('/api/wifi/mutate', jeton, { op_uuid: op, type: 'upsert', table: RESIDENTS, record, cree_le: stamp, force: false });
      if (statut !== 200) throw new Error(`envoi refusé : ${statut}`);
    }
  };
  await Promise.all(Array.from({ length: 8 }, envoyeur));
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: surveiller });
  patron = poste.patron;
  await ecrireTable(patron, 'comptes', [awa, binta, coumba, lina, sali, moussa, kadi, wassa, fatou, ibra, ...fermes, ...premiers]);
  await attendreComptePublie(poste.urlMaitre, premiers[2]!, DELAI);
}, 180_000);

afterAll(async () => {
  await poste?.fermer();
});

describe('un clic visé sur « Retirer »', () => {
  test('le message de l’action d’avant ne déplace pas le bouton sous le pointeur : le clic retire le membre visé, et le message se lit au pied de la fenêtre', async () => {
    await ouvrirEquipe();
    const milieu = async (identifiant: string) => {
      const boite = (await boutonRetirer(identifiant).boundingBox())!;
      return { ...boite, x: boite.x + boite.width / 2, y: boite.y + boite.height / 2 };
    };
    // The members' table in the middle of the window, the message's place out of view above, once
    // the screen has stopped growing (its last parts and the first pull drawn).
    await expect
      .poll(async () => {
        await boutonRetirer('binta').evaluate((bouton) => bouton.scrollIntoView({ block: 'center' }));
        const avant = await milieu('binta');
        await patron.waitForTimeout(500);
        const apres = await milieu('binta');
        return Math.abs(apres.y - avant.y) < 1 && apres.y > 150 && apres.y < 650;
      }, { timeout: DELAI })
      .toBe(true);
    // The pointer on Awa's button, then a click where it is.
    await boutonRetirer('awa').hover();
    const visee = await milieu('binta');
    const { x, y } = visee;
    await patron.mouse.down();
    await patron.mouse.up();
    // The owner already moves on to the next member while the first action ends.
    await patron.mouse.move(x, y);
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe("Awa Diallo a été retiré de l'équipe immédiatement.");
    await expect.poll(() => boutonRetirer('binta').getAttribute('aria-disabled')).toBeNull();
    expect(Math.abs((await milieu('binta')).y - visee.y)).toBeLessThan(1);
    await patron.mouse.click(x, y);
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe("Binta Sow a été retiré de l'équipe immédiatement.");
    const libelles = () => Promise.all(['awa', 'binta', 'coumba'].map((id) => boutonRetirer(id).innerText()));
    await expect.poll(libelles).toEqual(['Réactiver', 'Réactiver', 'Retirer']);
    await expect.poll(() => lignesJournal('REVOCATION_COLLAB', 'binta')).toBe(1);
    expect(await lignesJournal('REVOCATION_COLLAB', 'coumba')).toBe(0);
    // The message's place is out of view: its copy shows at the foot of the window.
    const flottant = patron.getByTestId('message-equipe-flottant');
    await expect.poll(() => flottant.getAttribute('data-texte').catch(() => null)).toBe("Binta Sow a été retiré de l'équipe immédiatement.");
    await expect.poll(() => flottant.isVisible()).toBe(true);
  }, 120_000);
});

describe('« Retirer » d’un appareil pendant que le serveur tient des changements de comptes', () => {
  test('un premier accès juste avant : l’appareil coupé ne rouvre plus de session avec son ancien secret', async () => {
    const jeton = await appareilConnecte(moussa);
    const tirages = retenirCommande(poste.hote, 'tirer_mutations_wifi');
    try {
      await premierAcces(premiers[0]!);
      await ligneAppareil('Moussa Kaba').getByRole('button', { name: 'Retirer' }).click();
    } finally {
      tirages.laisserPasser();
    }
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`Appareil « moussa (Téléphone Android) » déconnecté et révoqué immédiatement.${AUTRES_APPAREILS}`);
    expect(await lectureSnapshot(jeton)).toBe(401);
    await secretRefuseDurablement('moussa', String(moussa.reconnect_secret), 5_000);
    expect(await secretDuPatron('moussa')).not.toBe(moussa.reconnect_secret);
    expect(await lignesJournal('REVOCATION_APPAREIL_WIFI', 'moussa (Téléphone Android)')).toBe(1);
  }, 120_000);

  test('pendant un lot tiré de 400 changements qui porte un premier accès : le secret renouvelé tient après la fin du lot', async () => {
    const jeton = await appareilConnecte(kadi);
    const jetonCoumba = String((await connecterMembre(poste.urlMaitre, coumba)).json.token);
    const avant = await compterLignes(patron, RESIDENTS);
    const tirages = retenirCommande(poste.hote, 'tirer_mutations_wifi');
    try {
      await envoyerResidents(jetonCoumba, 400);
      await premierAcces(premiers[1]!);
    } finally {
      tirages.laisserPasser();
    }
    // The batch is being applied.
    await expect.poll(() => compterLignes(patron, RESIDENTS), { timeout: DELAI, interval: 50 }).toBeGreaterThan(avant);
    await ligneAppareil('Kadi Touré').getByRole('button', { name: 'Retirer' }).click();
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`Appareil « kadi (Téléphone Android) » déconnecté et révoqué immédiatement.${AUTRES_APPAREILS}`);
    expect(await lectureSnapshot(jeton)).toBe(401);
    await attendreTantQueCaAvance(() => compterLignes(patron, RESIDENTS), avant + 400);
    await secretRefuseDurablement('kadi', String(kadi.reconnect_secret), 5_000);
    // A bound for a batch that keeps progressing on a slow machine; a stalled one fails sooner.
  }, 1_800_000);

  test('« Réactiver » pendant que le serveur tient un premier accès : le membre se reconnecte avec son nouveau secret', async () => {
    await ouvrirEquipe();
    await boutonRetirer('wassa').click();
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe("Wassa Traoré a été retiré de l'équipe immédiatement.");
    // Pressed again at once, the same button would be the same gesture (a double click).
    await patron.waitForTimeout(700);
    const tirages = retenirCommande(poste.hote, 'tirer_mutations_wifi');
    try {
      await premierAcces(premiers[2]!);
      await boutonRetirer('wassa').click();
    } finally {
      tirages.laisserPasser();
    }
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe('Accès de Wassa Traoré réactivé.');
    const secret = await secretDuPatron('wassa');
    expect(secret).toMatch(/^[0-9a-f]{64}$/);
    const fin = Date.now() + 5_000;
    do {
      expect((await reconnecterMembre(poste.urlMaitre, 'wassa', secret)).statut).toBe(200);
      await new Promise((ok) => setTimeout(ok, 400));
    } while (Date.now() < fin);
    expect(await secretDuPatron('wassa')).toBe(secret);
  }, 120_000);
});

describe('« Retirer » un appareil d’un membre qui se connecte avec son code PIN', () => {
  test('ses autres appareils restent connectés, l’appareil retiré se reconnecte avec le PIN, et le message dit cela plutôt qu’un nouveau code', async () => {
    const tablette = await connecterMembre(poste.urlMaitre, lina, null, 'Tablette');
    const telephone = await connecterMembre(poste.urlMaitre, lina);
    expect([tablette.statut, telephone.statut]).toEqual([200, 200]);
    await ouvrirEquipe();
    const ligneTablette = ligneAppareil('Lina Camara').filter({ hasText: 'Tablette' });
    await ligneTablette.waitFor({ timeout: DELAI });
    await ligneTablette.getByRole('button', { name: 'Retirer' }).click();
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`Appareil « lina (Tablette) » déconnecté et révoqué immédiatement.${AUTRES_APPAREILS_PIN}`);
    expect(await lectureSnapshot(String(tablette.json.token))).toBe(401);
    // Over several of the owner's cycles (the renewed secret taken by the server), the phone stays.
    const fin = Date.now() + 5_000;
    do {
      expect(await lectureSnapshot(String(telephone.json.token))).toBe(200);
      await new Promise((ok) => setTimeout(ok, 400));
    } while (Date.now() < fin);
    await expect.poll(() => ligneAppareil('Lina Camara').filter({ hasText: 'Téléphone Android' }).count()).toBe(1);
    const retour = await connecterMembre(poste.urlMaitre, lina, null, 'Tablette');
    expect(retour.statut).toBe(200);
    expect(await lectureSnapshot(String(retour.json.token))).toBe(200);
    expect(await lignesJournal('REVOCATION_APPAREIL_WIFI', 'lina (Tablette)')).toBe(1);
  }, 120_000);
});

/** The owner quits (the page closed at once) and opens the application again, on the team screen. */
async function fermerEtRouvrir(): Promise<void> {
  const contexte = patron.context();
  await patron.close();
  patron = surveiller(await contexte.newPage());
  await patron.goto(poste.serveurPage.url);
  await deverrouiller(patron);
}

describe('« Retirer » d’un appareil, la page fermée juste après', () => {
  test('à chaque délai, de 0 à 300 ms après l’appui : le secret renouvelé et une ligne de journal, ou ni l’un ni l’autre', async () => {
    const constats: { delaiMs: number; renouvele: boolean; lignes: number }[] = [];
    for (const [i, delaiMs] of DELAIS_FERMETURE_MS.entries()) {
      const compte = fermes[i]!;
      await appareilConnecte(compte);
      // A slow device (the owner's phone), so that its writes take the time a close can fall into.
      await (await patron.context().newCDPSession(patron)).send('Emulation.setCPUThrottlingRate', { rate: RALENTI_PROCESSEUR });
      await ligneAppareil(compte.nom_complet).getByRole('button', { name: 'Retirer' }).click();
      const appui = Date.now();
      await new Promise((ok) => setTimeout(ok, Math.max(0, appui + delaiMs - Date.now())));
      await fermerEtRouvrir();
      constats.push({
        delaiMs,
        renouvele: (await secretDuPatron(compte.identifiant)) !== compte.reconnect_secret,
        lignes: await lignesJournal('REVOCATION_APPAREIL_WIFI', `${compte.identifiant} (Téléphone Android)`),
      });
    }
    const entiers = constats.map(({ delaiMs, renouvele, lignes }) => ({ delaiMs, entier: renouvele ? lignes === 1 : lignes === 0 }));
    expect(entiers, JSON.stringify(constats)).toEqual(DELAIS_FERMETURE_MS.map((delaiMs) => ({ delaiMs, entier: true })));
  }, 300_000);
});

describe('« Retirer » d’un appareil quand le serveur ne prend pas les instantanés', () => {
  test('coupé aussitôt, journal et ligne compris ; la page fermée puis rouverte le garde ; ce qu’il rouvre entre-temps finit quand le serveur prend le nouveau secret', async () => {
    const jeton = await appareilConnecte(fatou);
    const publications = retenirCommande(poste.hote, 'maj_snapshot_wifi');
    let revenu = '';
    try {
      await ligneAppareil('Fatou Ndiaye').getByRole('button', { name: 'Retirer' }).click();
      const appui = Date.now();
      await expect.poll(() => ligneAppareil('Fatou Ndiaye').count()).toBe(0);
      await expect.poll(() => lectureSnapshot(jeton)).toBe(401);
      await expect.poll(() => lignesJournal('REVOCATION_APPAREIL_WIFI', 'fatou (Téléphone Android)')).toBe(1);
      await expect
        .poll(messageEquipe)
        .toBe(`Appareil « fatou (Téléphone Android) » déconnecté ; blocage de sa reconnexion : en attente de la réponse du serveur Wi-Fi local…${AUTRES_APPAREILS}`);

      // The owner quits 3 s after the press and opens the application again.
      await new Promise((ok) => setTimeout(ok, Math.max(0, appui + 3000 - Date.now())));
      await fermerEtRouvrir();
      await ouvrirEquipe();
      expect(await lectureSnapshot(jeton)).toBe(401);
      // The phone comes back with the secret it keeps, the server not having the new one yet.
      const retour = await reconnecterMembre(poste.urlMaitre, 'fatou', String(fatou.reconnect_secret));
      expect(retour.statut).toBe(200);
      revenu = String(retour.json.token);
      expect(await lectureSnapshot(revenu)).toBe(200);
    } finally {
      publications.laisserPasser();
    }
    await expect.poll(() => lectureSnapshot(revenu), { timeout: DELAI }).toBe(401);
    await expect
      .poll(async () => (await reconnecterMembre(poste.urlMaitre, 'fatou', String(fatou.reconnect_secret))).statut, { timeout: DELAI })
      .toBe(401);
    await secretRefuseDurablement('fatou', String(fatou.reconnect_secret), 6_000);
    expect(await lignesJournal('REVOCATION_APPAREIL_WIFI', 'fatou (Téléphone Android)')).toBe(1);
  }, 180_000);

  test('un membre qui se connecte avec son code PIN : coupé aussitôt, et au bout de 30 s le message dit ce qui reste attendu, jamais que sa reconnexion n’a pu être bloquée', async () => {
    const tablette = await connecterMembre(poste.urlMaitre, sali, null, 'Tablette');
    expect(tablette.statut).toBe(200);
    await ouvrirEquipe();
    await ligneAppareil('Sali Diallo').waitFor({ timeout: DELAI });
    const publications = retenirCommande(poste.hote, 'maj_snapshot_wifi');
    try {
      await ligneAppareil('Sali Diallo').getByRole('button', { name: 'Retirer' }).click();
      await expect.poll(() => lectureSnapshot(String(tablette.json.token))).toBe(401);
      await expect
        .poll(messageEquipe)
        .toBe(`Appareil « sali (Tablette) » déconnecté ; mise à jour du partage Wi-Fi : en attente de la réponse du serveur Wi-Fi local…${AUTRES_APPAREILS_PIN}`);
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe(
          `Appareil « sali (Tablette) » déconnecté, mais le partage Wi-Fi n'a pas pu être mis à jour : le serveur Wi-Fi local n'a pas répondu en 30 secondes. Il le sera dès que le serveur Wi-Fi local aura répondu.${AUTRES_APPAREILS_PIN}`,
        );
      expect(publications.retenues()).toBeGreaterThan(0);
      // What the message says holds: the device stays cut, and she signs in again with her PIN.
      expect(await lectureSnapshot(String(tablette.json.token))).toBe(401);
      const retour = await connecterMembre(poste.urlMaitre, sali, null, 'Tablette');
      expect(retour.statut).toBe(200);
      expect(await lectureSnapshot(String(retour.json.token))).toBe(200);
    } finally {
      publications.laisserPasser();
    }
    expect(await lignesJournal('REVOCATION_APPAREIL_WIFI', 'sali (Tablette)')).toBe(1);
  }, 120_000);

  test('au bout de 30 s, le message dit ce qui reste attendu ; « Activer le partage » derrière un instantané retenu finit aussi au bout de 30 s, et le partage repart dès que l’hôte répond', async () => {
    const jeton = await appareilConnecte(ibra);
    const demarrages = async () => (await lireTable(patron, 'journal')).filter((l) => l.action === 'DEMARRAGE_WIFI_LOCAL').length;
    const demarragesAvant = await demarrages();
    const publications = retenirCommande(poste.hote, 'maj_snapshot_wifi');
    try {
      await ligneAppareil('Ibrahima Sy').getByRole('button', { name: 'Retirer' }).click();
      await expect.poll(() => lectureSnapshot(jeton)).toBe(401);
      await expect.poll(() => ligneAppareil('Ibrahima Sy').count()).toBe(0);
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe(
          `Appareil « ibra (Téléphone Android) » déconnecté, mais sa reconnexion n'a pas pu être bloquée : le serveur Wi-Fi local n'a pas répondu en 30 secondes. Elle le sera dès que le serveur Wi-Fi local aura répondu.${AUTRES_APPAREILS}`,
        );
      expect(await lectureSnapshot(jeton)).toBe(401);
      expect(await lignesJournal('REVOCATION_APPAREIL_WIFI', 'ibra (Téléphone Android)')).toBe(1);

      await patron.getByTestId('btn-toggle-wifi').click();
      await expect.poll(messageEquipe, { timeout: DELAI }).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
      // Pressed again at once, the same button would be the same gesture (a double click).
      await patron.waitForTimeout(700);
      await patron.getByTestId('btn-toggle-wifi').click();
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe("Impossible de démarrer le partage d'équipe sur cet appareil : le serveur Wi-Fi local n'a pas répondu en 30 secondes");
      await expect.poll(() => patron.getByTestId('badge-serveur-wifi').innerText()).toBe('Partage arrêté');
      await expect.poll(() => patron.getByTestId('btn-toggle-wifi').getAttribute('aria-disabled')).toBeNull();
    } finally {
      publications.laisserPasser();
    }
    // The start answers once the host does: sharing shows as on, and the server has the new secret.
    await expect.poll(() => patron.getByTestId('badge-serveur-wifi').innerText(), { timeout: DELAI }).toBe("Partage d'équipe actif");
    await expect.poll(async () => (await reconnecterMembre(poste.urlMaitre, 'ibra', String(ibra.reconnect_secret))).statut, { timeout: DELAI }).toBe(401);
    expect(await lignesJournal('REVOCATION_APPAREIL_WIFI', 'ibra (Téléphone Android)')).toBe(1);
    await expect.poll(demarrages).toBe(demarragesAvant + 1);
    expect(incidents).toEqual([]);
  }, 240_000);
});
