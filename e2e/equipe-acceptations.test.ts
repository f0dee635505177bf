// The owner's « Accepter » on the join banner, in real chromium with the owner's page relayed to the
// real host (`--sans-fenetre`) and staff phones speaking the LAN API: a new phone of a member whose
// other device was just withdrawn, accepted while the LAN server holds the owner's snapshots, gets
// the member's secret as the owner holds it and keeps its session once the server takes them; an
// acceptance whose cycle cannot pull, or cannot publish, says what failed rather than done; a
// member withdrawn during an acceptance's wait, or before it, is neither approved nor journalled as
// approved, and the owner reads why. And « Nouveau code » says the code is ready only once the
// server takes it: a phone presenting it at once, while the server sets the owner's invitations
// aside (a code presented just before), is answered; while the owner's pulls are refused meanwhile,
// the page publishes once per pull of its loop, and says the failed pull; refused past the screen's
// wait, the code is said not received yet, then ready once a pull goes through. A state file the server
// cannot write is said on the team screen until a write goes through. Steps run in order on the
// same devices.
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ecrireTable, lireTable } from './outils/base-page';
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { mkdir, rename, rm, writeFile } from 'node:fs/promises';
import { dirname } from 'node:path';
import {
  appelApiWifi,
  attendreComptePublie,
  compteEquipe,
  connecterMembre,
  demarrerPosteEquipe,
  fichierEtatWifi,
  reconnecterMembre,
  refuserCommande,
  retenirCommande,
  type PosteEquipe,
} from './outils/equipe';

const DELAI = 60_000;

const sira = compteEquipe('sira', 'Sira Keita', 'operateur', '505050', { express: true });
const nene = compteEquipe('nene', 'Nene Bah', 'operateur', '606060', { express: true });
const oumou = compteEquipe('oumou', 'Oumou Sall', 'operateur', '707070', { express: true });
const mariam = compteEquipe('mariam', 'Mariam Coulibaly', 'operateur', '808080', { express: true });
const aminata = compteEquipe('aminata', 'Aminata Diarra', 'operateur', '909090', { express: true });
// Signs in with her PIN: her codes lead to the sign-in form, and open no join request.
const binta = compteEquipe('binta', 'Binta Sow', 'operateur', '864202');
const RESIDENTS = 'residents_seniors_chambres';

let poste: PosteEquipe;
let patron: Page;
const incidents: string[] = [];
// The snapshots the server took (answered), as the owner's page sent them, and its replies.
const snapshotsPris: string[] = [];
const reponsesSnapshots: string[] = [];

const api = (chemin: string, jeton: string, corps?: unknown) => appelApiWifi(poste.urlMaitre, chemin, jeton, corps);
const lectureSnapshot = async (jeton: string) => (await api('/api/wifi/snapshot', jeton)).statut;
const messageEquipe = () => patron.getByTestId('message-equipe').innerText().catch(() => '');
const ligneAppareil = (nom: string) => patron.getByRole('region', { name: 'Collaborateurs connectés' }).locator('tr', { hasText: nom });
const secretDuPatron = async (identifiant: string) =>
  String((await lireTable(patron, 'comptes')).find((c) => c.identifiant === identifiant)?.reconnect_secret ?? '');
const bandeau = () => patron.getByTestId('banniere-demandes-wifi');

let dernierNouveauCode = 0;
/**
 * Presses "Nouveau code" on the member's row, 700 ms at least after the last press of such a
 * button: pressed again at once, the same button would be the same gesture (a double click).
 */
async function presserNouveauCode(compte: { identifiant: string }): Promise<void> {
  await patron.waitForTimeout(Math.max(0, dernierNouveauCode + 700 - Date.now()));
  await patron.getByTestId(`btn-retirer-collab-${compte.identifiant}`).locator('xpath=..').getByRole('button', { name: 'Nouveau code' }).click();
  dernierNouveauCode = Date.now();
}
const codePret = (compte: { nom_complet: string }) => new RegExp(`^Nouvelle invitation 15 minutes prête pour ${compte.nom_complet} : code (\\d{6})\\.$`);

/** "Nouveau code" on the member's row; gives the code once the owner's screen says it is ready. */
async function nouveauCode(compte: { identifiant: string; nom_complet: string }): Promise<string> {
  const avant = await messageEquipe();
  await presserNouveauCode(compte);
  await expect.poll(async () => {
    const texte = await messageEquipe();
    return texte !== avant && codePret(compte).test(texte);
  }, { timeout: DELAI }).toBe(true);
  return codePret(compte).exec(await messageEquipe())![1]!;
}

const lignesJournal = async (action: string, cible: string) =>
  (await lireTable(patron, 'journal')).filter((l) => l.action === action && l.cible === cible).length;

/** Every text the team's message shows from now on, as it comes; gives the reader of the list. */
async function noterMessages(): Promise<() => Promise<string[]>> {
  await patron.evaluate(() => {
    const fenetre = window as unknown as { __messagesEquipe?: string[]; __observateurMessages?: MutationObserver };
    fenetre.__observateurMessages?.disconnect();
    const vus: string[] = [];
    fenetre.__messagesEquipe = vus;
    fenetre.__observateurMessages = new MutationObserver(() => {
      const texte = document.querySelector('[data-testid="message-equipe"]')?.textContent ?? '';
      if (texte && vus[vus.length - 1] !== texte) vus.push(texte);
    });
    fenetre.__observateurMessages.observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => patron.evaluate(() => [...((window as unknown as { __messagesEquipe: string[] }).__messagesEquipe ?? [])]);
}

/** A staff device saves one new resident under `jeton`. */
async function envoyerResident(jeton: string): Promise<void> {
  const op = randomUUID();
  const stamp = new Date().toISOString();
  const record = { id: randomUUID(), op_uuid: op, version_enregistrement: 1, cree_le: stamp, modifie_le: stamp, nom_resident: 'Résident du jour' };
  const { statut } = await api('/api/wifi/mutate', jeton, { op_uuid: op, type: 'upsert', table: RESIDENTS, record, cree_le: stamp, force: false });
  expect(statut).toBe(200);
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
      if (commande !== 'maj_snapshot_wifi' || reponse === null) return;
      snapshotsPris.push(String((args as { snapshotJson?: unknown }).snapshotJson));
      reponsesSnapshots.push(reponse);
    },
  });
  patron = poste.patron;
  await ecrireTable(patron, 'comptes', [sira, nene, oumou, mariam, aminata, binta]);
  await attendreComptePublie(poste.urlMaitre, binta, DELAI);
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

});

describe('un membre retiré n’est pas dit « connecté »', () => {
  const nonAcceptee = (compte: { nom_complet: string }) => `Demande de ${compte.nom_complet} non acceptée : ce membre a été retiré de l'équipe.`;
  const retire = (compte: { nom_complet: string }) => `${compte.nom_complet} a été retiré de l'équipe immédiatement.`;
  const ditConnecte = (vus: string[]) => vus.filter((t) => /est connecté|est accepté/.test(t));

  test('« Retirer » le membre pendant l’attente de son « Accepter » : rien n’est accepté ni journalisé comme tel, et le patron lit pourquoi', async () => {
    const code = await nouveauCode(mariam);
    const demandeId = await demandeDuTelephone(code, mariam.nom_complet);
    const jetonBinta = String((await connecterMembre(poste.urlMaitre, binta)).json.token);
    const messages = await noterMessages();
    const publications = retenirCommande(poste.hote, 'maj_snapshot_wifi');
    try {
      // A change of Binta's is pulled: the snapshot that follows it is held on its way.
      await envoyerResident(jetonBinta);
      await expect.poll(() => publications.retenues(), { timeout: DELAI }).toBeGreaterThan(0);
      await patron.getByTestId('btn-accepter-demande-wifi').click();
      await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`Acceptation de ${mariam.nom_complet} : en attente de la réponse du serveur Wi-Fi local…`);
      await patron.getByTestId('btn-retirer-collab-mariam').click();
      await expect.poll(() => patron.getByTestId('btn-retirer-collab-mariam').innerText()).toBe('Réactiver');
      await expect.poll(() => lignesJournal('REVOCATION_COLLAB', 'mariam')).toBe(1);
    } finally {
      publications.laisserPasser();
    }
    await expect.poll(async () => (await statutDemande(demandeId)).statut, { timeout: DELAI }).not.toBe('en_attente');
    expect(await statutDemande(demandeId)).toMatchObject({ ok: false, statut: 'refusee' });
    // Both things said, in whichever order they end: the request not accepted, the member withdrawn.
    await expect.poll(messages, { timeout: DELAI }).toEqual(expect.arrayContaining([nonAcceptee(mariam), retire(mariam)]));
    await expect.poll(messageEquipe, { timeout: DELAI }).toMatch(new RegExp(`^(${nonAcceptee(mariam)}|${retire(mariam)})$`));
    expect(ditConnecte(await messages())).toEqual([]);
    expect(await lignesJournal('APPROBATION_WIFI', mariam.nom_complet)).toBe(0);
    await expect.poll(() => bandeau().count(), { timeout: DELAI }).toBe(0);
  }, 120_000);

  test('« Accepter » la demande d’un membre déjà retiré : le serveur la refuse, le patron le lit, rien n’est journalisé comme accepté', async () => {
    const code = await nouveauCode(aminata);
    const demandeId = await demandeDuTelephone(code, aminata.nom_complet);
    await patron.getByTestId('btn-retirer-collab-aminata').click();
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe(retire(aminata));
    // The request still waits on the server: the banner offers it.
    await expect.poll(() => bandeau().innerText().catch(() => ''), { timeout: DELAI }).toContain(aminata.nom_complet);
    const messages = await noterMessages();
    await patron.getByTestId('btn-accepter-demande-wifi').click();
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe(nonAcceptee(aminata));
    expect(await statutDemande(demandeId)).toMatchObject({ ok: false, statut: 'refusee' });
    await expect.poll(() => bandeau().count(), { timeout: DELAI }).toBe(0);
    expect(await lignesJournal('APPROBATION_WIFI', aminata.nom_complet)).toBe(0);
    expect(ditConnecte(await messages())).toEqual([]);
  }, 120_000);
});

describe('« Nouveau code » présenté aussitôt', () => {
  // A phone presented a code just before: the server sets the owner's invitations aside until its
  // next pull, which is held here until the owner's screen has said what it says at first.
  test.each([0, 500, 1000])('à %i ms du message « prête » : le serveur reconnaît le code', async (delaiMs) => {
    const ancien = await nouveauCode(binta);
    const avant = await messageEquipe();
    const reponsesAvant = reponsesSnapshots.length;
    const tirages = retenirCommande(poste.hote, 'tirer_mutations_wifi');
    try {
      expect((await api('/api/wifi/rejoindre', '', { code: ancien, device_label: 'Téléphone voisin' })).statut).toBe(200);
      await presserNouveauCode(binta);
      await expect.poll(messageEquipe, { timeout: DELAI }).not.toBe(avant);
    } finally {
      tirages.laisserPasser();
    }
    await expect.poll(messageEquipe, { timeout: DELAI }).toMatch(codePret(binta));
    const code = codePret(binta).exec(await messageEquipe())![1]!;
    expect(code).not.toBe(ancien);
    await new Promise((ok) => setTimeout(ok, delaiMs));
    const { statut, json } = await api('/api/wifi/rejoindre', '', { code, device_label: 'Téléphone de Binta' });
    expect({ statut, erreur: json.erreur }).toEqual({ statut: 200, erreur: undefined });
    expect(json).toMatchObject({ ok: true, identifiant: 'binta', sel_hex: binta.sel_hex });
    // The server had set the new code aside at first: the screen waited for it to take it.
    expect(reponsesSnapshots.slice(reponsesAvant).some((r) => r.includes('"invitations_prises":false'))).toBe(true);
    // The code the screen shows is the one it said ready.
    expect((await patron.getByTestId('code-invitation-genere').innerText()).trim()).toBe(code);
  }, 120_000);

  test('les tirages refusés pendant que le serveur écarte les invitations : une publication par tirage de la boucle, jamais en rafale, et le message nomme le tirage échoué', async () => {
    const ancien = await nouveauCode(binta);
    const panne = refuserCommande(poste.hote, 'tirer_mutations_wifi', 'Hôte occupé.');
    try {
      // Pulls never overlap: once one is refused, none started before the refusals can still go through.
      await expect.poll(() => panne.refusees(), { timeout: DELAI }).toBeGreaterThan(0);
      // The code presented: the server sets the owner's invitations aside until a pull goes through.
      expect((await api('/api/wifi/rejoindre', '', { code: ancien, device_label: 'Téléphone voisin' })).statut).toBe(200);
      const debut = Date.now();
      const tiragesAvant = panne.refusees();
      const publicationsAvant = snapshotsPris.length;
      await presserNouveauCode(binta);
      // A window of 6 s at least, with three pulls of the owner's loop (one every 2 s) in it.
      await expect.poll(() => Date.now() - debut >= 6_000 && panne.refusees() - tiragesAvant >= 3, { timeout: DELAI }).toBe(true);
      const duree = Date.now() - debut;
      const tirages = panne.refusees() - tiragesAvant;
      const publications = snapshotsPris.length - publicationsAvant;
      // One pull per cycle, one snapshot after each (and the first one): never a burst of them.
      const cycles = Math.ceil(duree / 2000) + 1;
      const constat = `${tirages} tirages et ${publications} publications en ${duree} ms`;
      expect(tirages, constat).toBeLessThanOrEqual(cycles);
      expect(publications, constat).toBeGreaterThanOrEqual(1);
      expect(publications, constat).toBeLessThanOrEqual(Math.min(cycles, tirages + 1));
      expect(reponsesSnapshots.slice(-publications).every((r) => r.includes('"invitations_prises":false'))).toBe(true);
      // The wait names what holds it: the failed pull, not the server's silence (it answered each push).
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe(
          'Nouveau code pour Binta Sow : la récupération des changements du serveur Wi-Fi local a échoué (Hôte occupé) ; nouvel essai à chaque échange avec le serveur Wi-Fi local…',
        );
    } finally {
      panne.laisserPasser();
    }
    // The next pull goes through: the server takes the new code, and only then is it said ready.
    await expect.poll(messageEquipe, { timeout: DELAI }).toMatch(codePret(binta));
    const code = codePret(binta).exec(await messageEquipe())![1]!;
    expect(code).not.toBe(ancien);
    const { statut, json } = await api('/api/wifi/rejoindre', '', { code, device_label: 'Téléphone de Binta' });
    expect({ statut, erreur: json.erreur }).toEqual({ statut: 200, erreur: undefined });
  }, 120_000);

  test('les tirages refusés au-delà de l’attente de l’écran : le code dit pas encore reçu, puis « prête » dès qu’un tirage passe, et un téléphone le présente', async () => {
    const ancien = await nouveauCode(binta);
    const pasEncoreRecu = new RegExp(
      `^Nouvelle invitation 15 minutes pour ${binta.nom_complet} : code (\\d{6})\\. Le serveur Wi-Fi local ne l'a pas encore reçue : la récupération des changements du serveur Wi-Fi local a échoué \\(Hôte occupé\\)\\. Le code y sera reconnu dès qu'il l'aura reçue\\.$`,
    );
    const panne = refuserCommande(poste.hote, 'tirer_mutations_wifi', 'Hôte occupé.');
    let code: string | undefined;
    try {
      await expect.poll(() => panne.refusees(), { timeout: DELAI }).toBeGreaterThan(0);
      // The code presented: the server sets the owner's invitations aside until a pull goes through.
      expect((await api('/api/wifi/rejoindre', '', { code: ancien, device_label: 'Téléphone voisin' })).statut).toBe(200);
      const reponsesAvant = reponsesSnapshots.length;
      await presserNouveauCode(binta);
      // Past the screen's 30 s wait, the code is shown with what holds it back: true then.
      await expect.poll(async () => pasEncoreRecu.test(await messageEquipe()), { timeout: DELAI }).toBe(true);
      code = pasEncoreRecu.exec(await messageEquipe())![1]!;
      expect(code).not.toBe(ancien);
      expect((await patron.getByTestId('code-invitation-genere').innerText()).trim()).toBe(code);
      expect(reponsesSnapshots.slice(reponsesAvant).some((r) => r.includes('"invitations_prises":false'))).toBe(true);
    } finally {
      panne.laisserPasser();
    }
    // A pull goes through, the server takes the code: the message says what is true now.
    await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`Nouvelle invitation 15 minutes prête pour ${binta.nom_complet} : code ${code}.`);
    const { statut, json } = await api('/api/wifi/rejoindre', '', { code, device_label: 'Téléphone de Binta' });
    expect({ statut, erreur: json.erreur }).toEqual({ statut: 200, erreur: undefined });
    expect(json).toMatchObject({ ok: true, identifiant: 'binta' });
  }, 180_000);

  test('aucune erreur de page', () => {
    expect(incidents).toEqual([]);
  });
});

describe('le fichier d’état du serveur Wi-Fi impossible à écrire', () => {
  test('l’écran Équipe le dit près de l’état du partage, le membre se connecte quand même, et la ligne part dès qu’une écriture passe', async () => {
    const fichier = fichierEtatWifi(poste.hote.dossiers.local);
    const dossier = dirname(fichier);
    const alerte = () => patron.getByTestId('erreur-fichier-etat-wifi');
    await expect.poll(() => alerte().count()).toBe(0);
    // A file where the server's folder is (set aside when a save made it already): no write can go through.
    await mkdir(dirname(dossier), { recursive: true });
    const deCote = existsSync(dossier) ? `${dossier}.de-cote` : null;
    if (deCote) await rename(dossier, deCote);
    try {
      await writeFile(dossier, 'pas un dossier');
      // A sign-in is saved: the save fails, the member is in all the same.
      expect((await connecterMembre(poste.urlMaitre, binta, null, 'Téléphone du couloir')).statut).toBe(200);
      await expect.poll(() => alerte().innerText().catch(() => ''), { timeout: DELAI }).toContain(`« ${fichier} » ne peut pas être écrit`);
    } finally {
      // A save between the two steps above may have made the folder again.
      await rm(dossier, { recursive: true, force: true });
      if (deCote) await rename(deCote, dossier);
    }
    expect((await connecterMembre(poste.urlMaitre, binta, null, 'Téléphone du couloir')).statut).toBe(200);
    await expect.poll(() => alerte().count(), { timeout: DELAI }).toBe(0);
    expect(incidents).toEqual([]);
  }, 120_000);
});
