// A long batch of staff changes on the owner's device in real chromium, sharing over the real host
// (`--sans-fenetre`): a staff device posts 3,000 changes through the LAN API while the owner's pull
// is held; the pull goes through and, once the owner's page has stored the batch, the owner presses
// "Retirer" for a member on the team screen. The owner's device pulls one batch at a time (no pull while a batch
// is being applied), its stored batch progress never goes back, every change is applied once and
// the owner's database ends equal to what the server serves; the withdrawal does not wait for the
// batch. Once more with the owner's snapshots held on their way to the server (a server that does
// not take them) and the page closed during that wait and opened again; then the host killed and
// started again reads its state file back; last, a wait on a server that never takes the snapshot
// ends after 30 s, and sharing can be stopped meanwhile. Steps run in order.
import { randomUUID } from 'node:crypto';
import { existsSync } from 'node:fs';
import { join } from 'node:path';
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
  fichierEtatWifi,
  retenirCommande,
  type PosteEquipe,
} from './outils/equipe';
import { deverrouiller } from './outils/session';

const RESIDENTS = 'residents_seniors_chambres';
const NOMBRE = 3000;
const DELAI = 60_000;
/**
 * Applying a batch of 3,000 takes 16 to 21 s on a quiet machine, minutes on two busy cores: the
 * waits on it last as long as rows keep arriving (`attendreTantQueCaAvance`), and a test that
 * keeps progressing is stopped only by this bound.
 */
const DUREE_MAX_ESSAI = 3_600_000;
const lignesResidents = () => compterLignes(patron, RESIDENTS);

const binta = compteEquipe('binta', 'Binta Sow', 'operateur', '864202');
const awa = compteEquipe('awa', 'Awa Diallo', 'operateur', '135790');
const moussa = compteEquipe('moussa', 'Moussa Kaba', 'gestionnaire', '208642');
const fatou = compteEquipe('fatou', 'Fatou Ndiaye', 'lecteur', '975310');

let poste: PosteEquipe;
/** The owner's page open now (the second step opens another). */
let patron: Page;
const jetons: Record<string, string> = {};
const incidents: string[] = [];

function surveiller(page: Page): Page {
  page.on('pageerror', (e) => incidents.push(e.message));
  return page;
}

function appelApi(chemin: string, jeton: string, corps?: unknown) {
  return appelApiWifi(poste.urlMaitre, chemin, jeton, corps);
}

/** A member signs in from a staff device; gives its token. */
async function connecter(compte: { identifiant: string; pin_hash_hex: string }): Promise<string> {
  const { statut, json } = await connecterMembre(poste.urlMaitre, compte);
  expect(statut).toBe(200);
  return String(json.token);
}

/** Binta's device saves `nombre` new residents, from number `debut` on, eight requests at a time. */
async function envoyerResidents(debut: number, nombre: number): Promise<void> {
  let suivant = debut;
  const fin = debut + nombre;
  const envoyeur = async () => {
    while (suivant < fin) {
      const n = suivant++;
      const op = randomUUID();
      const stamp = new Date().toISOString();
      const record = {
        id: randomUUID(),
        op_uuid: op,
        version_enregistrement: 1,
        cree_le: stamp,
        modifie_le: stamp,
        est_exemple: false,
        est_formation: false,
        num_resident: `CH-${String(n).padStart(5, '0')}`,
        nom_resident: `Résident ${n}`,
        age_resident: 70 + (n % 25),
      };
      const { statut } = await appelApi('/api/wifi/mutate', jetons.binta, { op_uuid: op, type: 'upsert', table: RESIDENTS, record, cree_le: stamp, force: false });
      if (statut !== 200) throw new Error(`envoi ${n} refusé : ${statut}`);
    }
  };
  await Promise.all(Array.from({ length: 8 }, envoyeur));
}

/** The stored batch as one page reads it: its identity (size and first operation) and how far it is done. */
function lireLot(page: Page): Promise<{ lot: string; avancement: number } | null> {
  return page.evaluate(
    () =>
      new Promise<{ lot: string; avancement: number } | null>((ok, echec) => {
        const ouverture = indexedDB.open('kestro_com_kestro_ombreval');
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const meta = base.transaction('meta', 'readonly').objectStore('meta');
          const lot = meta.get('lot_wifi_en_attente');
          const avancement = meta.get('lot_wifi_avancement');
          avancement.onsuccess = () => {
            base.close();
            const mutations = (lot.result?.valeur?.mutations ?? null) as { op_uuid?: string }[] | null;
            ok(mutations ? { lot: `${mutations.length}:${mutations[0]?.op_uuid}`, avancement: Number(avancement.result?.valeur ?? 0) } : null);
          };
          avancement.onerror = () => echec(avancement.error);
        };
      }),
  );
}

/**
 * Watches the owner's pulls and its stored batch: a pull can be held; each pull notes whether a
 * batch was being applied when it came (the first pull of a page just opened takes up the batch a
 * closed page left, and is told apart); the batch progress is sampled every 500 ms (each sample reads the whole batch).
 */
function surveillerLot() {
  let liberer: (() => void) | null = null;
  let retenue: Promise<void> | null = null;
  let pageNeuve = false;
  const tirages: { pendantUnLot: boolean; reprise: boolean }[] = [];
  const echantillons: { lot: string; avancement: number }[] = [];
  const hote = poste.hote;
  const invoquer = hote.invoquer;
  hote.invoquer = async (commande, args) => {
    if (commande === 'tirer_mutations_wifi') {
      if (retenue) await retenue;
      const reprise = pageNeuve;
      pageNeuve = false;
      const lot = await lireLot(patron).catch(() => null);
      tirages.push({ pendantUnLot: lot !== null, reprise });
    }
    return invoquer(commande, args);
  };
  let actif = true;
  const echantillonner = (async () => {
    while (actif) {
      const lu = await lireLot(patron).catch(() => null);
      if (lu) echantillons.push(lu);
      await new Promise((ok) => setTimeout(ok, 500));
    }
  })();
  return {
    tirages,
    retenir() {
      retenue = new Promise<void>((ok) => (liberer = ok));
    },
    laisserPasser() {
      retenue = null;
      liberer?.();
    },
    /** The next pull comes from a page just opened. */
    pageRouverte() {
      pageNeuve = true;
    },
    /** Samples where the same batch's progress went back. */
    reculs() {
      return echantillons.flatMap((e, i) =>
        i > 0 && echantillons[i - 1].lot === e.lot && e.avancement < echantillons[i - 1].avancement ? [[echantillons[i - 1], e]] : [],
      );
    },
    echantillons,
    async arreter() {
      actif = false;
      await echantillonner;
      hote.invoquer = invoquer;
    },
  };
}

/** The residents as "id version name", sorted: the owner's table, or what the server serves to Binta. */
const empreinte = (lignes: Record<string, unknown>[]) =>
  lignes.map((l) => `${String(l.id)} ${String(l.version_enregistrement)} ${String(l.nom_resident)}`).sort();
const residentsPatron = async () => empreinte(await lireTable(patron, RESIDENTS));
async function residentsServeur(): Promise<string[]> {
  const { statut, json } = await appelApi('/api/wifi/snapshot', jetons.binta);
  if (statut !== 200) return [`statut ${statut}`];
  return empreinte(((json.tables as Record<string, Record<string, unknown>[]>)[RESIDENTS] ?? []) as Record<string, unknown>[]);
}
/** How many of Binta's changes the owner's journal holds. */
const creationsDeBinta = async () => (await lireTable(patron, 'journal')).filter((l) => l.action === 'CREATION' && l.utilisateur === 'binta').length;

async function ouvrirEquipe(): Promise<void> {
  await patron.getByTestId('nav-equipe').click();
  await patron.getByTestId('ecran-equipe').waitFor({ timeout: DELAI });
}

const boutonRetirer = (identifiant: string) => patron.getByTestId(`btn-retirer-collab-${identifiant}`);
/** The members the team screen lists as connected, as « name (identifier) ». */
const connectesAffiches = () =>
  patron.getByRole('region', { name: 'Collaborateurs connectés' }).locator('tbody tr td:first-child').allInnerTexts().catch(() => []);
const messageEquipe = () => patron.getByTestId('message-equipe').innerText().catch(() => '');

/** Lets the held pull through, and waits until the owner's page has stored the batch it brought. */
async function laisserPasserLeLot(surveillance: ReturnType<typeof surveillerLot>): Promise<void> {
  surveillance.laisserPasser();
  await expect.poll(() => lireLot(patron).catch(() => null), { timeout: DELAI, interval: 100 }).not.toBeNull();
}

/**
 * Holds the owner's pull while Binta's device posts `NOMBRE` residents from `debut`, then lets the
 * pull through and, once the batch is stored (being applied), presses "Retirer" for `membre`.
 */
async function retirerPendantUnLot(surveillance: ReturnType<typeof surveillerLot>, debut: number, membre: string): Promise<void> {
  surveillance.retenir();
  await envoyerResidents(debut, NOMBRE);
  await ouvrirEquipe();
  await laisserPasserLeLot(surveillance);
  await boutonRetirer(membre).click();
}

/** The owner's snapshots held on their way to the LAN server (a server that does not take them), until let through. */
const retenirPublications = () => retenirCommande(poste.hote, 'maj_snapshot_wifi');

/** Journal lines of an action on a target, in the owner's database. */
const lignesJournal = async (action: string, cible: string) =>
  (await lireTable(patron, 'journal')).filter((l) => l.action === action && l.cible === cible).length;
const occupe = (bouton: ReturnType<typeof boutonRetirer>) => bouton.getAttribute('aria-disabled');
const boutonPartage = () => patron.getByTestId('btn-toggle-wifi');

/** To the residents and back to the team screen. */
async function quitterEtRevenir(): Promise<void> {
  await patron.getByTestId('nav-module1').click();
  await patron.getByTestId('ecran-equipe').waitFor({ state: 'detached', timeout: DELAI });
  await ouvrirEquipe();
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: surveiller });
  patron = poste.patron;
  await ecrireTable(patron, 'comptes', [binta, awa, moussa, fatou]);
  await attendreComptePublie(poste.urlMaitre, fatou, DELAI);
  jetons.binta = await connecter(binta);
}, 180_000);

afterAll(async () => {
  await poste?.fermer();
});

describe('une action de l’écran Équipe pendant un lot de 3 000 changements', () => {
  test('« Retirer » appuyé pendant le lot : fait aussitôt sans attendre le lot, l’écran quitté et rouvert ne le propose plus ; un tirage à la fois, l’avancement ne recule jamais, chaque changement une fois, le patron égal au serveur', async () => {
    jetons.awa = await connecter(awa);
    const surveillance = surveillerLot();
    try {
      await retirerPendantUnLot(surveillance, 0, 'awa');
      // The server takes the withdrawal at once: Awa's device is cut while the batch goes on.
      await expect.poll(messageEquipe, { timeout: DELAI }).toBe("Awa Diallo a été retiré de l'équipe immédiatement.");
      await expect.poll(async () => (await appelApi('/api/wifi/snapshot', jetons.awa)).statut, { timeout: DELAI }).toBe(401);
      expect(await lireLot(patron)).not.toBeNull();
      await quitterEtRevenir();
      await expect.poll(() => boutonRetirer('awa').innerText()).toBe('Réactiver');
      await attendreTantQueCaAvance(lignesResidents, NOMBRE);
      await expect.poll(residentsServeur, { timeout: DELAI }).toEqual(await residentsPatron());
    } finally {
      await surveillance.arreter();
    }
    expect(surveillance.tirages.filter((t) => t.pendantUnLot)).toEqual([]);
    expect(surveillance.reculs()).toEqual([]);
    expect(surveillance.echantillons.length).toBeGreaterThan(0);
    expect(await residentsPatron()).toHaveLength(NOMBRE);
    expect(await creationsDeBinta()).toBe(NOMBRE);
    expect(await lignesJournal('REVOCATION_COLLAB', 'awa')).toBe(1);
    expect(incidents).toEqual([]);
  }, DUREE_MAX_ESSAI);

  test('le serveur ne prend pas les instantanés : le retrait est fait et dit ce qu’il attend, l’attente suit l’action hors de l’écran, la page fermée puis rouverte le garde, et le serveur le prend dès qu’il reçoit un instantané', async () => {
    jetons.moussa = await connecter(moussa);
    // The owner's list shows his device before the press: the withdrawal's words then speak of cutting it.
    await ouvrirEquipe();
    await expect.poll(connectesAffiches, { timeout: DELAI }).toContain('Moussa Kaba (moussa)');
    const surveillance = surveillerLot();
    let publications: ReturnType<typeof retenirPublications> | null = null;
    try {
      surveillance.retenir();
      await envoyerResidents(NOMBRE, NOMBRE);
      await ouvrirEquipe();
      publications = retenirPublications();
      await laisserPasserLeLot(surveillance);
      await boutonRetirer('moussa').click();
      const appui = Date.now();
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe('Moussa Kaba est retiré sur cet appareil ; coupure de ses appareils connectés : en attente de la réponse du serveur Wi-Fi local…');
      // Kept here at once; the team's buttons wait with the action, sharing's switch never does.
      await expect.poll(() => boutonRetirer('moussa').innerText()).toBe('Réactiver');
      await expect.poll(() => occupe(boutonRetirer('moussa'))).toBe('true');
      await expect.poll(() => occupe(boutonPartage())).toBeNull();
      await expect.poll(() => boutonPartage().isEnabled()).toBe(true);
      await quitterEtRevenir();
      await expect.poll(() => occupe(boutonRetirer('moussa'))).toBe('true');
      // A press on it does nothing (forced: the test's own click would wait for it to be usable).
      await boutonRetirer('moussa').click({ force: true });
      expect(await messageEquipe()).toMatch(/en attente de la réponse du serveur Wi-Fi local/);

      // The owner quits 2 s after the press and opens the application again.
      await new Promise((ok) => setTimeout(ok, Math.max(0, appui + 2000 - Date.now())));
      const contexte = patron.context();
      surveillance.pageRouverte();
      await patron.close();
      patron = surveiller(await contexte.newPage());
      await patron.goto(poste.serveurPage.url);
      await deverrouiller(patron);
      await ouvrirEquipe();
      await expect.poll(() => boutonRetirer('moussa').innerText()).toBe('Réactiver');
      // The batch goes on from where the closed page left it, the pulls going on meanwhile.
      await attendreTantQueCaAvance(lignesResidents, 2 * NOMBRE);
      // Once the server takes a snapshot, Moussa's device is cut.
      publications.laisserPasser();
      await expect.poll(async () => (await appelApi('/api/wifi/snapshot', jetons.moussa)).statut, { timeout: DELAI }).toBe(401);
      await expect.poll(residentsServeur, { timeout: DELAI }).toEqual(await residentsPatron());
    } finally {
      publications?.laisserPasser();
      await surveillance.arreter();
    }
    expect(surveillance.tirages.filter((t) => t.pendantUnLot && !t.reprise)).toEqual([]);
    expect(surveillance.reculs()).toEqual([]);
    expect(await residentsPatron()).toHaveLength(2 * NOMBRE);
    expect(await creationsDeBinta()).toBe(2 * NOMBRE);
    expect(await lignesJournal('REVOCATION_COLLAB', 'moussa')).toBe(1);
    expect(await lignesJournal('REACTIVATION_COLLAB', 'moussa')).toBe(0);
    expect(incidents).toEqual([]);
  }, DUREE_MAX_ESSAI);
});

describe('l’hôte arrêté net puis relancé', () => {
  test('il relit le fichier d’état de l’application : la session du téléphone et les changements en file restent', async () => {
    const revisionAvant = (JSON.parse((await poste.hote.invoquer('etat_serveur_wifi')) ?? '{}') as { revision: number }).revision;
    // Changes the owner may not have pulled yet when the host goes down.
    await envoyerResidents(2 * NOMBRE, 20);
    const local = poste.hote.dossiers.local;
    await poste.relancerHote({ tuer: true });

    expect(existsSync(fichierEtatWifi(local))).toBe(true);
    expect(existsSync(join(local, 'KESTRO', 'com.kestro.app'))).toBe(false);
    const etat = JSON.parse((await poste.hote.invoquer('etat_serveur_wifi')) ?? '{}') as { revision: number; sessions: { token: string }[] };
    expect(etat.sessions.map((s) => s.token)).toContain(jetons.binta);
    expect(etat.revision).toBeGreaterThanOrEqual(revisionAvant);
    // Once the owner's page has published again, Binta's device goes on without signing in again.
    await expect.poll(async () => (await appelApi('/api/wifi/snapshot', jetons.binta)).statut, { timeout: DELAI }).toBe(200);
    await envoyerResidents(2 * NOMBRE + 20, 20);
    await attendreTantQueCaAvance(lignesResidents, 2 * NOMBRE + 40);
    expect(await creationsDeBinta()).toBe(2 * NOMBRE + 40);
    await expect.poll(residentsServeur, { timeout: DELAI }).toEqual(await residentsPatron());
    expect(await residentsPatron()).toHaveLength(2 * NOMBRE + 40);
    expect(incidents).toEqual([]);
  }, 300_000);
});

describe('un serveur qui ne prend jamais l’instantané', () => {
  test('l’attente finit au bout de 30 s en disant pourquoi, le retrait gardé ici ; les changements des collaborateurs arrivent entre-temps ; le partage s’arrête à tout moment', async () => {
    jetons.fatou = await connecter(fatou);
    await ouvrirEquipe();
    const publications = retenirPublications();
    try {
      const avant = await compterLignes(patron, RESIDENTS);
      await boutonRetirer('fatou').click();
      await expect.poll(messageEquipe, { timeout: DELAI }).toMatch(/^Fatou Ndiaye est retiré sur cet appareil ; .*en attente de la réponse du serveur Wi-Fi local…$/);
      await envoyerResidents(2 * NOMBRE + 40, 10);
      await expect.poll(() => compterLignes(patron, RESIDENTS), { timeout: DELAI }).toBe(avant + 10);
      await expect
        .poll(messageEquipe, { timeout: DELAI })
        .toBe(
          "Fatou Ndiaye est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : le serveur Wi-Fi local n'a pas répondu en 30 secondes. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.",
        );
      await expect.poll(() => occupe(boutonRetirer('fatou'))).toBeNull();
      await expect.poll(() => boutonRetirer('fatou').innerText()).toBe('Réactiver');
      await boutonPartage().click();
      await expect.poll(messageEquipe, { timeout: DELAI }).toBe('Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.');
      await expect.poll(() => patron.getByTestId('badge-serveur-wifi').innerText()).toBe('Partage arrêté');
    } finally {
      publications.laisserPasser();
    }
    expect(await lignesJournal('REVOCATION_COLLAB', 'fatou')).toBe(1);
    expect(incidents).toEqual([]);
  }, 300_000);
});
