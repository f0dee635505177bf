// The owner's « Accepter » on the join banner, in real chromium with the owner's page relayed to the
// real host (`--sans-fenetre`) and staff phones speaking the LAN API: a new phone of a member whose
// other device was just withdrawn, accepted while the LAN server holds the owner's snapshots, gets
// the member's secret as the owner holds it and keeps its session once the server takes them; and
// an acceptance whose cycle cannot pull, or cannot publish, says what failed rather than done.
// Steps run in order on the same devices.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ecrireTable, lireTable } from './outils/base-page';
import {
  appelApiWifi,
  attendreComptePublie,
  compteEquipe,
  demarrerPosteEquipe,
  reconnecterMembre,
  refuserCommande,
  retenirCommande,
  type PosteEquipe,
} from './outils/equipe';

const DELAI = 60_000;

const sira = compteEquipe('sira', 'Sira Keita', 'operateur', '505050', { express: true });
const nene = compteEquipe('nene', 'Nene Bah', 'operateur', '606060', { express: true });
const oumou = compteEquipe('oumou', 'Oumou Sall', 'operateur', '707070', { express: true });

let poste: PosteEquipe;
let patron: Page;
const incidents: string[] = [];
// The snapshots the server took (answered), as the owner's page sent them.
const snapshotsPris: string[] = [];

const api = (chemin: string, jeton: string, corps?: unknown) => appelApiWifi(poste.urlMaitre, chemin, jeton, corps);
const lectureSnapshot = async (jeton: string) => (await api('/api/wifi/snapshot', jeton)).statut;
const messageEquipe = () => patron.getByTestId('message-equipe').innerText().catch(() => '');
const ligneAppareil = (nom: string) => patron.getByRole('region', { name: 'Collaborateurs connectés' }).locator('tr', { hasText: nom });
const secretDuPatron = async (identifiant: string) =>
  String((await lireTable(patron, 'comptes')).find((c) => c.identifiant === identifiant)?.reconnect_secret ?? '');
const bandeau = () => patron.getByTestId('banniere-demandes-wifi');

/** "Nouveau code" on the member's row; gives the code once the server has it. */
async function nouveauCode(compte: { identifiant: string; nom_complet: string }): Promise<string> {
  await patron.getByTestId(`btn-retirer-collab-${compte.identifiant}`).locator('xpath=..').getByRole('button', { name: 'Nouveau code' }).click();
  const attendu = new RegExp(`^Nouvelle invitation 15 minutes prête pour ${compte.nom_complet} : code (\\d{6})\\.$`);
  await expect.poll(messageEquipe, { timeout: DELAI }).toMatch(attendu);
  return attendu.exec(await messageEquipe())![1]!;
}

/** A new phone presents the code; gives its request once the owner's banner shows it. */
async function demandeDuTelephone(code: string, nom: string): Promise<string> {
  const { statut, json } = await api('/api/wifi/rejoindre', '', { code, device_label: 'Téléphone neuf' });
  expect(statut).toBe(200);
  await expect.poll(() => bandeau().innerText().catch(() => ''), { timeout: DELAI }).toContain(nom);
  return String(json.demande_id);
}

/** What the phone collects once the owner has decided. */
async function statutDemande(demandeId: string) {
  return (await api(`/api/wifi/statut-demande?demande_id=${encodeURIComponent(demandeId)}`, '')).json;
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({
    surPage: (page) => page.on('pageerror', (e) => incidents.push(e.message)),
    surCommande: (commande, args, reponse) => {
      if (commande === 'maj_snapshot_wifi' && reponse !== null) snapshotsPris.push(String((args as { snapshotJson?: unknown }).snapshotJson));
    },
  });
  patron = poste.patron;
  await ecrireTable(patron, 'comptes', [sira, nene, oumou]);
  await attendreComptePublie(poste.urlMaitre, oumou, DELAI);
  await patron.getByTestId('nav-equipe').click();
  await patron.getByTestId('ecran-equipe').waitFor({ timeout: DELAI });
}, 180_000);

afterAll(async () => {
  await poste?.fermer();
});

describe('« Accepter » pendant que le serveur ne prend pas les instantanés', () => {
  test('le nouvel appareil d’un membre dont l’autre vient d’être retiré reçoit le secret que le patron tient, et sa session tient quand le serveur prend les instantanés', async () => {
    const ancien = String(sira.reconnect_secret);
    const premier = await reconnecterMembre(poste.urlMaitre, 'sira', ancien);
    expect(premier.statut).toBe(200);
    const jetonPremier = String(premier.json.token);
    const code = await nouveauCode(sira);
    await ligneAppareil('Sira Keita').waitFor({ timeout: DELAI });

    const publications = retenirCommande(poste.hote, 'maj_snapshot_wifi');
    let demandeId = '';
    let secretPatron = '';
    let attenteDite: string | undefined;
    try {
      await ligneAppareil('Sira Keita').getByRole('button', { name: 'Retirer' }).click();
      await expect.poll(() => lectureSnapshot(jetonPremier)).toBe(401);
      await expect.poll(() => secretDuPatron('sira')).not.toBe(ancien);
      secretPatron = await secretDuPatron('sira');
      demandeId = await demandeDuTelephone(code, 'Sira Keita');
      await patron.getByTestId('btn-accepter-demande-wifi').click();
      // The snapshots built before go first: the acceptance says that it waits for them (or it is made).
      await expect
        .poll(async () => (await messageEquipe()).startsWith('Acceptation de') || (await statutDemande(demandeId)).statut === 'acceptee', {
          timeout: DELAI,
        })
        .toBe(true);
      attenteDite = await messageEquipe();
      expect(publications.retenues()).toBeGreaterThan(0);
    } finally {
      publications.laisserPasser();
    }
    await expect.poll(async () => (await statutDemande(demandeId)).statut, { timeout: DELAI }).toBe('acceptee');
    const statut = await statutDemande(demandeId);
    const jetonNeuf = String(statut.token);
    expect(statut.reconnect_secret).toBe(secretPatron);
    // The server has taken the snapshots with the renewed secret: the new phone's session holds.
    await expect
      .poll(() => snapshotsPris.some((texte) => texte.includes(`"reconnect_secret":"${secretPatron}"`)), { timeout: DELAI })
      .toBe(true);
    const fin = Date.now() + 5_000;
    do {
      expect(await lectureSnapshot(jetonNeuf)).toBe(200);
      await new Promise((ok) => setTimeout(ok, 300));
    } while (Date.now() < fin);
    expect((await reconnecterMembre(poste.urlMaitre, 'sira', secretPatron)).statut).toBe(200);
    expect((await reconnecterMembre(poste.urlMaitre, 'sira', ancien)).statut).toBe(401);
    expect(await secretDuPatron('sira')).toBe(secretPatron);
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe("Sira Keita est connecté à l'équipe : données et droits synchronisés.");
    expect(attenteDite).toBe('Acceptation de Sira Keita : en attente de la réponse du serveur Wi-Fi local…');
  }, 180_000);
});

describe('« Accepter » dont le cycle échoue', () => {
  test.each([
    ['le tirage refusé', 'tirer_mutations_wifi', nene, 'la récupération des changements du serveur Wi-Fi local a échoué (Hôte occupé)'],
    ['la publication refusée', 'maj_snapshot_wifi', oumou, "l'envoi des données au serveur Wi-Fi local a échoué (Hôte occupé)"],
  ] as const)('%s par l’hôte : le message dit ce qui a échoué, jamais « synchronisés », et la boucle rattrape ensuite', async (_cas, commande, compte, cause) => {
    const code = await nouveauCode(compte);
    const demandeId = await demandeDuTelephone(code, compte.nom_complet);
    const panne = refuserCommande(poste.hote, commande, 'Hôte occupé.');
    try {
      await patron.getByTestId('btn-accepter-demande-wifi').click();
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe(
          `${compte.nom_complet} est accepté, mais ses données et droits ne sont pas encore synchronisés : ${cause}. Ils le seront au prochain échange avec le serveur Wi-Fi local.`,
        );
      expect(panne.refusees()).toBeGreaterThan(0);
    } finally {
      panne.laisserPasser();
    }
    // Accepted all the same: the phone's session works, and the loop brings the used code along.
    const statut = await statutDemande(demandeId);
    expect(statut.statut).toBe('acceptee');
    expect(await lectureSnapshot(String(statut.token))).toBe(200);
    const statutCode = async () =>
      ((await lireTable(patron, 'meta')).find((l) => l.cle === 'invitations_equipe')?.valeur as { code: string; statut: string }[] | undefined)?.find(
        (i) => i.code === code,
      )?.statut;
    await expect.poll(statutCode, { timeout: DELAI }).toBe('consommee');
  }, 120_000);

  test('aucune erreur de page', () => {
    expect(incidents).toEqual([]);
  });
});
