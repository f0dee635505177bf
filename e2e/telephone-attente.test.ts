// A staff phone when the owner's computer stops answering mid-save, two ways: the real host frozen
// with SIGSTOP (a laptop lid closed, the program hung) and the phone's link cut by a relay that the
// test holds (the phone out of Wi-Fi range), both on a slow live link (150 ms, 200 kB/s). Every
// wait ends with a word; a change is kept on the phone before it goes, survives the page closed,
// reaches the owner once, and stays queued when the session ended meanwhile; a save's end acts on
// its own form; the 4 s timer never starts a round while the previous one waits. Steps run in
// order and share the devices.
import { randomBytes } from 'node:crypto';
import type { BrowserContext, Page, Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { auteursDesFiches, ecrireTable, lireTable, resident } from './outils/base-page';
import { attendreRecueEnCoupure, attendreRepos, ENVOI_MODIFICATION } from './outils/coupure';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, invitationEquipe, type PosteEquipe } from './outils/equipe';
import { ouvrirRelais, type RelaisLien } from './outils/relais-lien';
import {
  banniere,
  codeDesBouclesCharge,
  compteur,
  ligneDe,
  message,
  nouveauTelephone,
  ouvrirEdition,
  ouvrirResidents,
  remplirResident,
  tenir as tenirSur,
  retenirPremiere,
} from './outils/telephone';

const RESIDENTS = 'residents_seniors_chambres';
const DELAI = 30_000;
// The phone gives up a wait after 15 s with nothing arriving: what a person waits at most, with slack.
const FIN_ATTENTE = 45_000;
const TEXTE_HORS_LIGNE = 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
const TEXTE_INJOIGNABLE = 'Impossible de joindre le poste patron : vérifiez que vous êtes sur le même Wi-Fi puis réessayez.';

type Panne = 'poste patron figé' | 'lien coupé';
const PANNES: Panne[] = ['poste patron figé', 'lien coupé'];

let poste: PosteEquipe;
let patron: Page;
let relais: RelaisLien;
let contexteBinta: BrowserContext;
let binta: Page;
let contexteKadi: BrowserContext | null = null;
let kadi: Page;
let gele = false;
const incidents: string[] = [];

const bintaCompte = compteEquipe('binta', 'Binta Sow', 'operateur', '864202', { express: true });
const kadiCompte = compteEquipe('kadi', 'Kadi Touré', 'operateur', '314159');

function hote() {
  return poste.hote.processus;
}

function interrompre(panne: Panne): void {
  if (panne === 'lien coupé') {
    relais.couper();
    return;
  }
  gele = true;
  hote().kill('SIGSTOP');
}

/** With `perdre`, what the phone sent over the cut link never arrives (see `RelaisLien.retablir`). */
function reprendre(panne: Panne, { perdre = false } = {}): void {
  if (panne === 'lien coupé') {
    relais.retablir({ perdre });
    return;
  }
  hote().kill('SIGCONT');
  gele = false;
}

/** A failed step never leaves the host frozen or the link cut for the next one. */
function toutRetablir(): void {
  if (gele) {
    hote().kill('SIGCONT');
    gele = false;
  }
  relais?.retablir();
}

// Requests to the owner's device now on their way, and the most at once since `remettreAZero`.
const enCours = { snapshot: 0, mutate: 0 };
const auPlus = { snapshot: 0, mutate: 0 };
/** The operation ids of the changes the phones sent, one per request. */
const envois: string[] = [];

function genre(requete: Request): 'snapshot' | 'mutate' | null {
  if (requete.method() === 'GET' && requete.url().includes('/api/wifi/snapshot')) return 'snapshot';
  if (requete.method() === 'POST' && requete.url().includes('/api/wifi/mutate')) return 'mutate';
  return null;
}

function suivre(page: Page): Page {
  page.on('pageerror', (e) => incidents.push(e.message));
  page.on('request', (requete) => {
    const g = genre(requete);
    if (!g) return;
    enCours[g] += 1;
    auPlus[g] = Math.max(auPlus[g], enCours[g]);
    if (g === 'mutate') envois.push(String((JSON.parse(requete.postData() ?? '{}') as { op_uuid?: string }).op_uuid));
  });
  const fini = (requete: Request) => {
    const g = genre(requete);
    if (g) enCours[g] = Math.max(0, enCours[g] - 1);
  };
  page.on('requestfinished', fini);
  page.on('requestfailed', fini);
  return page;
}

function remettreAZero(): void {
  auPlus.snapshot = enCours.snapshot;
  auPlus.mutate = enCours.mutate;
}

/** A phone's page on the slow link (the relay's), opened at `chemin` of the owner's server. */
async function ouvrirPage(contexte: BrowserContext, chemin: string): Promise<Page> {
  const page = suivre(await contexte.newPage());
  await page.goto(`${relais.url}${chemin}`);
  return page;
}

function nouveauContexte(): Promise<BrowserContext> {
  return nouveauTelephone(poste.navigateur);
}

async function fichesDuPatron(nom: string): Promise<Record<string, unknown>[]> {
  return (await lireTable(patron, RESIDENTS)).filter((f) => f.nom_resident === nom);
}

/** `lire` reaches `attendu`, then keeps it for `tenueMs` (a repeat would come with the next rounds). */
function tenir<T>(lire: () => Promise<T>, attendu: T, tenueMs = 9_000): Promise<void> {
  return tenirSur(lire, attendu, tenueMs, FIN_ATTENTE);
}

/** Until the phone has sent one more change than `avant`. */
async function envoiParti(avant: number): Promise<void> {
  await expect.poll(() => envois.length, { timeout: DELAI }).toBeGreaterThan(avant);
}

async function connecterKadi(page: Page): Promise<void> {
  await page.getByTestId('onglet-connexion-directe').click();
  await page.getByTestId('wifi-login-identifiant').fill('kadi');
  await page.getByTestId('wifi-login-pin').fill('314159');
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toBe('Connecté · Kadi Touré (Opérateur)');
}

/** The second staff phone, signed in with her PIN (no reconnection record): opened on first use. */
async function telephoneKadi(): Promise<void> {
  if (contexteKadi) return;
  contexteKadi = await nouveauContexte();
  kadi = await ouvrirPage(contexteKadi, '/');
  await connecterKadi(kadi);
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: (page) => void page.on('pageerror', (e) => incidents.push(e.message)) });
  patron = poste.patron;
  // However this run ends, the host is never left stopped.
  const pid = hote().pid;
  process.once('exit', () => {
    try {
      if (pid) process.kill(pid, 'SIGCONT');
    } catch {
      // Already gone.
    }
  });
  await ecrireTable(patron, RESIDENTS, [
    resident('att-1', 'CH-11', 'Awa Sow', 79, 180_000),
    resident('att-3', 'CH-13', 'Fanta Keita', 88, 200_000),
  ]);
  await ecrireTable(patron, 'comptes', [bintaCompte, kadiCompte]);
  await ecrireTable(patron, 'meta', [{ cle: 'invitations_equipe', valeur: [invitationEquipe('222333', bintaCompte, poste.urlMaitre, true)] }]);
  // Read again by the page (the session stays open), which publishes them.
  await patron.reload();
  await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
  await attendreComptePublie(poste.urlMaitre, bintaCompte, DELAI);
  relais = await ouvrirRelais(Number(new URL(poste.urlMaitre).port));

  // The staff phone joins by a quick invitation, so that a page opened again reconnects by itself.
  contexteBinta = await nouveauContexte();
  binta = await ouvrirPage(contexteBinta, '/rejoindre-equipe?invite=222333&express=1');
  await binta.getByTestId('btn-verifier-invitation-wifi').click();
  await binta.getByTestId('bloc-attente-approbation-wifi').waitFor({ timeout: DELAI });
  await patron.getByTestId('btn-accepter-demande-wifi').click({ timeout: DELAI });
  await banniere(binta).getByText('Connecté · Binta Sow (Opérateur)', { exact: true }).waitFor({ timeout: DELAI });
  await ouvrirResidents(binta);
  await ligneDe(binta, 'Fanta Keita').first().waitFor({ timeout: DELAI });
}, 180_000);

afterEach(() => toutRetablir());

afterAll(async () => {
  toutRetablir();
  await contexteKadi?.close();
  await contexteBinta?.close();
  await relais?.fermer();
  await poste?.fermer();
});

describe('« Enregistrer » sur le téléphone quand le poste patron ne répond plus', () => {
  for (const panne of PANNES) {
    test(`${panne} : l’attente finit hors ligne, la fiche attend en file, le minuteur n’empile rien ; au retour, une seule fiche chez le patron`, async () => {
      const nom = `Résident ${panne}`;
      await binta.getByTestId('ajouter-module1').click();
      await remplirResident(binta, nom);
      interrompre(panne);
      remettreAZero();
      const avant = envois.length;
      await binta.getByTestId('bouton-enregistrer').click();
      // The wait ends: the change takes the offline path, shown at once in the list and the banner.
      await expect.poll(() => message(binta).textContent(), { timeout: FIN_ATTENTE }).toContain(TEXTE_HORS_LIGNE);
      await expect.poll(() => compteur(binta).textContent()).toBe(' · 1 opération(s) en attente');
      await expect.poll(() => ligneDe(binta, nom).count()).toBe(1);
      await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toMatch(/^Hors du réseau · /);
      // The queue goes again with the timer, and is not answered either: one try at a time, and
      // the refresh never runs two reads at once (while a change is on its way, the timer's round
      // waits for it rather than reading).
      await expect.poll(() => envois.length, { timeout: FIN_ATTENTE }).toBeGreaterThan(avant + 1);
      expect(auPlus.mutate).toBe(1);
      expect(auPlus.snapshot).toBeLessThanOrEqual(1);
      const operation = envois[avant];
      expect(envois.slice(avant).every((op) => op === operation)).toBe(true);

      reprendre(panne);
      // The first try arriving late and the replay store one record.
      await tenir(async () => (await fichesDuPatron(nom)).length, 1);
      await expect.poll(() => compteur(binta).count(), { timeout: DELAI }).toBe(0);
      await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toBe('Connecté · Binta Sow (Opérateur)');
      await expect.poll(() => ligneDe(binta, nom).count()).toBe(1);
    }, 180_000);
  }
});

describe('la page fermée pendant l’attente puis rouverte', () => {
  const cas: { panne: Panne; quoi: 'nouvelle fiche' | 'modification'; nom: string }[] = [
    { panne: 'poste patron figé', quoi: 'nouvelle fiche', nom: 'Fermée pendant le gel' },
    { panne: 'lien coupé', quoi: 'modification', nom: 'Awa Sow' },
    { panne: 'lien coupé', quoi: 'nouvelle fiche', nom: 'Fermée pendant la coupure' },
  ];
  for (const { panne, quoi, nom } of cas) {
    test(`${panne}, ${quoi} : la saisie part une fois, et rien n’est à retaper`, async () => {
      const famille = `Famille ${panne}`;
      const versionAvant = Number((await fichesDuPatron(nom))[0]?.version_enregistrement ?? 0);
      if (quoi === 'nouvelle fiche') {
        await ouvrirResidents(binta);
        await binta.getByTestId('ajouter-module1').click();
        await remplirResident(binta, nom);
      } else {
        await ouvrirEdition(binta, nom);
        await binta.getByTestId('champ-famille_referente').fill(famille);
      }
      // Nothing else on its way: the save is the request that the cut link or the frozen host holds.
      await attendreRepos(binta, relais);
      interrompre(panne);
      const avant = envois.length;
      await binta.getByTestId('bouton-enregistrer').click();
      // The save is on its way and nothing came back: the page closes. Over the cut link, what it
      // sent is lost; the frozen host takes it when it wakes.
      await envoiParti(avant);
      if (panne === 'lien coupé') await attendreRecueEnCoupure(relais, ENVOI_MODIFICATION);
      await binta.close();
      reprendre(panne, { perdre: true });

      binta = await ouvrirPage(contexteBinta, '/');
      await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toMatch(/^Connecté · Binta Sow/);
      await expect.poll(() => compteur(binta).count(), { timeout: FIN_ATTENTE }).toBe(0);
      if (quoi === 'nouvelle fiche') {
        await tenir(async () => (await fichesDuPatron(nom)).length, 1);
      } else {
        await tenir(async () => (await fichesDuPatron(nom)).map((f) => [f.famille_referente, f.version_enregistrement]), [[famille, versionAvant + 1]]);
      }
      await ouvrirResidents(binta);
      await expect.poll(() => ligneDe(binta, nom).count(), { timeout: DELAI }).toBe(1);
      // The new form offers nothing to type again.
      await binta.getByTestId('ajouter-module1').click();
      await expect.poll(() => binta.getByTestId('champ-nom_resident').inputValue()).toBe('');
      await binta.getByTestId('btn-retour-vue-module').click();
    }, 180_000);
  }
});

describe('la page rechargée, le lien perdu avant que le code de ses boucles soit arrivé', () => {
  // After a load, the phone fetches its loops' code on first use; a script fetch has no time-out of
  // its own, so the test holds that fetch as a dead link or a frozen host would.
  const cas: { panne: Panne; ensuite: 'onglet fermé puis rouvert' | 'elle attend' }[] = [
    { panne: 'poste patron figé', ensuite: 'onglet fermé puis rouvert' },
    { panne: 'lien coupé', ensuite: 'elle attend' },
  ];
  for (const { panne, ensuite } of cas) {
    test(`${panne}, ${ensuite} : la saisie est gardée aussitôt, l’attente finit hors ligne, et elle part une fois, sous son nom`, async () => {
      const nom = `Rechargée ${panne}`;
      await attendreRepos(binta, relais);
      const tenue = await retenirPremiere(binta, '**/assets/boucles-*.js');
      try {
        await binta.reload();
        await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toBe('Connecté · Binta Sow (Opérateur)');
        await ouvrirResidents(binta);
        await binta.getByTestId('ajouter-module1').click();
        await remplirResident(binta, nom);
        // The premise: the page has the module screen's code and not its loops'.
        expect(await codeDesBouclesCharge(binta)).toBe(false);
        await attendreRepos(binta, relais);
        interrompre(panne);
        await binta.getByTestId('bouton-enregistrer').click();

        // Kept on the phone under her name before anything is awaited: well before the phone's 15 s
        // bound on that wait runs out (the offline words below come only then).
        const gardee = () =>
          binta.evaluate((n) => {
            const file = JSON.parse(localStorage.getItem('kestro-wifi-offline-queue') ?? '[]') as { record?: { nom_resident?: string }; auteur?: { identifiant?: string } }[];
            return file.filter((m) => m.record?.nom_resident === n).map((m) => m.auteur?.identifiant);
          }, nom);
        await expect.poll(gardee, { timeout: 10_000 }).toEqual(['binta']);
        // The wait ends in the offline words, the banner says so, and the list shows the record.
        await expect.poll(() => message(binta).textContent(), { timeout: FIN_ATTENTE }).toContain(TEXTE_HORS_LIGNE);
        await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toMatch(/^Hors du réseau · Binta Sow \(Opérateur\)/);
        await expect.poll(() => compteur(binta).textContent()).toBe(' · 1 opération(s) en attente');
        await expect.poll(() => ligneDe(binta, nom).count()).toBe(1);
        expect(await codeDesBouclesCharge(binta)).toBe(false);

        if (ensuite === 'onglet fermé puis rouvert') {
          await binta.close();
          reprendre(panne);
          binta = await ouvrirPage(contexteBinta, '/');
          await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toMatch(/^Connecté · Binta Sow/);
        } else {
          reprendre(panne);
          // The held fetch ends at last: the page's loops take the kept change from there.
          tenue.lacher();
          await expect.poll(() => codeDesBouclesCharge(binta), { timeout: DELAI }).toBe(true);
        }
      } finally {
        tenue.lacher();
      }
      await tenir(async () => (await fichesDuPatron(nom)).length, 1);
      expect(await auteursDesFiches(patron, RESIDENTS, await fichesDuPatron(nom))).toEqual(['CREATION par binta']);
      await expect.poll(() => compteur(binta).count(), { timeout: DELAI }).toBe(0);
      await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toBe('Connecté · Binta Sow (Opérateur)');
      // Left as the next steps find it: its list open, its loops' code in, nothing on its way.
      await binta.unroute('**/assets/boucles-*.js');
      await ouvrirResidents(binta);
      await expect.poll(() => ligneDe(binta, nom).count(), { timeout: DELAI }).toBe(1);
      await expect.poll(() => codeDesBouclesCharge(binta), { timeout: DELAI }).toBe(true);
      await attendreRepos(binta, relais);
    }, 180_000);
  }
});

describe('un enregistrement qui attend pendant que la personne passe à un autre', () => {
  for (const panne of PANNES) {
    test(`${panne} : sa fin ne ferme pas le formulaire tapé depuis, ni n’efface son brouillon`, async () => {
      const premier = `Premier ${panne}`;
      const second = `Second ${panne}`;
      await ouvrirResidents(binta);
      await binta.getByTestId('ajouter-module1').click();
      await remplirResident(binta, premier);
      interrompre(panne);
      const avant = envois.length;
      await binta.getByTestId('bouton-enregistrer').click();
      await envoiParti(avant);
      // Cancelled, then another resident: the first is kept, so leaving asks nothing and nothing is
      // offered again.
      await binta.getByTestId('btn-retour-vue-module').click();
      await binta.getByTestId('ajouter-module1').click();
      await expect.poll(() => binta.getByTestId('champ-nom_resident').inputValue()).toBe('');
      await binta.getByTestId('champ-nom_resident').fill(second);
      reprendre(panne);

      // The first save ends (taken, or kept offline if the wait ran out first and sent by the timer):
      // the owner gets it once; its message is not this form's and never shows over it, and the second
      // form stays open with its typing and its member's draft.
      await expect.poll(async () => (await fichesDuPatron(premier)).length, { timeout: FIN_ATTENTE }).toBe(1);
      await tenir(async () => ({ nom: await binta.getByTestId('champ-nom_resident').inputValue(), messages: await message(binta).count() }), { nom: second, messages: 0 }, 3_000);
      await expect
        .poll(async () => JSON.parse((await binta.evaluate(() => localStorage.getItem('kestro-draft-module1-op-binta'))) ?? '{}') as Record<string, unknown>)
        .toMatchObject({ nom_resident: second });
      await tenir(async () => (await fichesDuPatron(premier)).length, 1, 3_000);
      expect(await binta.getByTestId('champ-nom_resident').inputValue()).toBe(second);

      // The second goes as any save.
      await remplirResident(binta, second);
      await binta.getByTestId('bouton-enregistrer').click();
      await expect.poll(() => message(binta).textContent(), { timeout: DELAI }).toContain('Enregistrement créé avec succès.');
      await tenir(async () => (await fichesDuPatron(second)).length, 1, 3_000);
    }, 180_000);
  }
});

describe('la session a pris fin pendant que l’enregistrement attendait', () => {
  for (const panne of PANNES) {
    test(`${panne} : refusé (401), il reste sur le téléphone ; reconnectée, la saisie part une fois`, async () => {
      await telephoneKadi();
      const nom = `Après la session ${panne}`;
      await ouvrirResidents(kadi);
      await kadi.getByTestId('ajouter-module1').click();
      await remplirResident(kadi, nom);
      // Out of the phone's sight, the session ends on the owner's side (as after its 5 minutes
      // without a request): the phone learns it from its save's answer.
      relais.couper();
      const jeton = await kadi.evaluate(() => sessionStorage.getItem('kestro-wifi-secondary-token'));
      await poste.hote.invoquer('revoquer_session_wifi', { token: jeton });
      if (panne === 'poste patron figé') {
        interrompre(panne);
        relais.retablir();
      }
      const avant = envois.length;
      await kadi.getByTestId('bouton-enregistrer').click();
      await envoiParti(avant);
      reprendre(panne);

      await kadi.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: FIN_ATTENTE });
      await expect.poll(() => kadi.getByTestId('erreur-rejoindre').textContent()).toBe('Session révoquée par le Propriétaire.');
      await expect
        .poll(() => kadi.getByTestId('file-gardee-rejoindre').textContent())
        .toBe('1 opération(s) de Kadi Touré en attente : elles partiront à sa prochaine connexion.');
      expect(await fichesDuPatron(nom)).toEqual([]);

      await connecterKadi(kadi);
      await tenir(async () => (await fichesDuPatron(nom)).length, 1);
      await expect.poll(() => compteur(kadi).count(), { timeout: DELAI }).toBe(0);
    }, 180_000);
  }
});

describe('la session finie sur le poste patron pendant que le téléphone s’en reconnecte', () => {
  test('« Enregistrer » touché pendant la relecture qui suit la reconnexion part sous la nouvelle session : jamais « Session révoquée », une fiche chez le patron', async () => {
    const nom = 'Fanta Keita';
    const famille = 'Famille après la reconnexion';
    await ouvrirEdition(binta, nom);
    await binta.getByTestId('champ-famille_referente').fill(famille);
    const jeton = () => binta.evaluate(() => sessionStorage.getItem('kestro-wifi-secondary-token'));
    const ancien = (await jeton()) ?? '';
    // The first read under a new session is held, as a slow link holds a large snapshot.
    const tenue = await retenirPremiere(binta, '**/api/wifi/snapshot', {
      laisser: (route) => route.request().headers().authorization === `Bearer ${ancien}`,
    });
    const reponsesMutate: { jeton: string; statut: number }[] = [];
    binta.on('response', (reponse) => {
      if (!reponse.url().includes('/api/wifi/mutate')) return;
      reponsesMutate.push({ jeton: (reponse.request().headers().authorization ?? '').replace(/^Bearer /, ''), statut: reponse.status() });
    });
    try {
      // Her session ends on the owner's side (signed out there, or its idle end): the phone's next
      // read is refused, it reconnects by itself, and reads again under the new session (held).
      expect((await fetch(`${poste.urlMaitre}/api/wifi/logout`, { method: 'POST', headers: { Authorization: `Bearer ${ancien}` } })).status).toBe(200);
      await expect.poll(() => tenue.route() !== null, { timeout: DELAI }).toBe(true);
      const nouveau = (await jeton()) ?? '';
      expect(nouveau).not.toBe(ancien);

      // The save goes under the session the page still shows, the old one, and is refused.
      await binta.getByTestId('bouton-enregistrer').click();
      // What the page says: its module's message, or the join screen's words if it sent her there.
      const dit = async () =>
        (await binta.getByTestId('ecran-rejoindre-equipe').count()) > 0
          ? `écran de connexion : ${await binta.getByTestId('erreur-rejoindre').textContent()}`
          : ((await message(binta).count()) > 0 ? await message(binta).textContent() : '');
      await expect.poll(dit, { timeout: FIN_ATTENTE }).toContain('Modifications enregistrées.');
      expect(reponsesMutate.slice(0, 2)).toEqual([
        { jeton: ancien, statut: 401 },
        { jeton: nouveau, statut: 200 },
      ]);
    } finally {
      tenue.lacher();
      await binta.unroute('**/api/wifi/snapshot');
    }
    await tenir(async () => ({ ecran: await binta.getByTestId('ecran-rejoindre-equipe').count(), banniere: await banniere(binta).textContent() }), {
      ecran: 0,
      banniere: 'Connecté · Binta Sow (Opérateur)',
    }, 3_000);
    await tenir(async () => (await fichesDuPatron(nom)).map((f) => f.famille_referente), [famille], 3_000);
    expect(await auteursDesFiches(patron, RESIDENTS, await fichesDuPatron(nom))).toContain('MODIFICATION par binta');
  }, 120_000);
});

describe('« Se connecter à l’équipe » quand le poste patron ne répond plus', () => {
  for (const panne of PANNES) {
    test(`${panne} : l’attente finit en le disant, le bouton resservant ; au retour, la connexion passe`, async () => {
      await telephoneKadi();
      await kadi.getByTestId('btn-deconnexion-wifi').click();
      await kadi.getByTestId('onglet-connexion-directe').click();
      await kadi.getByTestId('wifi-login-identifiant').fill('kadi');
      await kadi.getByTestId('wifi-login-pin').fill('314159');
      interrompre(panne);
      await kadi.getByTestId('btn-connexion-collaborateur-wifi').click();
      await expect.poll(() => kadi.getByTestId('erreur-rejoindre').textContent(), { timeout: FIN_ATTENTE }).toBe(TEXTE_INJOIGNABLE);
      await expect.poll(() => kadi.getByTestId('btn-connexion-collaborateur-wifi').getAttribute('aria-disabled')).toBeNull();
      reprendre(panne);
      await kadi.getByTestId('btn-connexion-collaborateur-wifi').click();
      await expect.poll(() => banniere(kadi).textContent(), { timeout: DELAI }).toBe('Connecté · Kadi Touré (Opérateur)');
    }, 120_000);
  }
});

describe('deux membres sur un téléphone : la réponse d’une reconnexion qui arrive après que le membre est parti', () => {
  test('Binta se déconnecte et Kadi se connecte pendant que la reconnexion de Binta attend : sa réponse ne prend pas la place de Kadi, ni avant ni après un rechargement, et la session ouverte pour personne est fermée', async () => {
    const jeton = () => binta.evaluate(() => sessionStorage.getItem('kestro-wifi-secondary-token'));
    const ancien = (await jeton()) ?? '';
    expect(ancien).not.toBe('');
    // Her reconnection's reply is slow, as on a weak Wi-Fi; the test reads the owner's answer itself.
    const tenue = await retenirPremiere(binta, '**/api/wifi/reconnexion', { lireReponse: true });
    let jetonKadi: string;
    try {
      // Her session ends on the owner's side: the phone's next timed read is refused, and it reconnects.
      expect((await fetch(`${poste.urlMaitre}/api/wifi/logout`, { method: 'POST', headers: { Authorization: `Bearer ${ancien}` } })).status).toBe(200);
      await expect.poll(() => tenue.route() !== null, { timeout: DELAI }).toBe(true);

      // Meanwhile she taps « Déconnexion », and Kadi signs in with her PIN on the same page.
      await binta.getByTestId('btn-deconnexion-wifi').click();
      await binta.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
      await connecterKadi(binta);
      jetonKadi = (await jeton()) ?? '';
      expect(jetonKadi).not.toBe('');
      // The phone gives a request up after 15 s with nothing arriving: it must still be waiting.
      expect(tenue.abandonnee(), 'la reconnexion retenue plus longtemps que le téléphone ne l’attend').toBe(false);
    } finally {
      tenue.lacher();
    }
    // The owner's device accepted it, with a session opened for Binta, and the page is handed it.
    const reponse = await tenue.reponse();
    expect(reponse?.status).toBe(200);
    const jetonTardif = String(reponse?.corps.token ?? '');
    expect(jetonTardif).not.toBe('');
    // The page closes the session it got too late: only the page holds its token, so the owner's
    // refusing it says the page has read the answer (the browser's own word on it may not come).
    const sessionTardive = async () =>
      (await fetch(`${poste.urlMaitre}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${jetonTardif}` } })).status === 401
        ? 'fermée'
        : `ouverte ; la réponse retenue : ${tenue.devenir()}`;
    await expect.poll(sessionTardive, { timeout: FIN_ATTENTE }).toBe('fermée');
    await binta.unroute('**/api/wifi/reconnexion');
    // Kadi's session stays the page's.
    await tenir(async () => ({ banniere: await banniere(binta).textContent(), jeton: await jeton() }), {
      banniere: 'Connecté · Kadi Touré (Opérateur)',
      jeton: jetonKadi,
    }, 3_000);

    // Reloaded, the phone is still Kadi's, and what she saves goes under her name.
    await binta.reload();
    await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toBe('Connecté · Kadi Touré (Opérateur)');
    const nom = 'Awa Sow';
    await ouvrirEdition(binta, nom);
    await binta.getByTestId('champ-famille_referente').fill('Famille saisie par Kadi');
    await binta.getByTestId('bouton-enregistrer').click();
    await expect.poll(async () => (await fichesDuPatron(nom)).map((f) => f.famille_referente), { timeout: FIN_ATTENTE }).toEqual(['Famille saisie par Kadi']);
    expect((await auteursDesFiches(patron, RESIDENTS, await fichesDuPatron(nom))).at(-1)).toBe('MODIFICATION par kadi');

    // Kadi signs out; Binta's reconnection record stayed: a reload brings Binta back, as on her phone.
    await binta.getByTestId('btn-deconnexion-wifi').click();
    await binta.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
    await binta.reload();
    await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toBe('Connecté · Binta Sow (Opérateur)');
    // The page left as the next steps find it: its list open, the code of its loops fetched (a frozen
    // host would hold that fetch, and with it every round), nothing on its way. The page's own
    // record of what it loaded says so; a count of snapshot reads does not (the page before the
    // reload may finish one after the count begins).
    await ouvrirResidents(binta);
    await expect.poll(() => codeDesBouclesCharge(binta), { timeout: DELAI }).toBe(true);
    await attendreRepos(binta, relais);
    expect(incidents).toEqual([]);
  }, 180_000);
});

describe('« Synchroniser », puis un gros instantané sur le lien lent', () => {
  test('le poste patron figé, « Synchroniser » finit en disant « Hors du réseau » ; un instantané plus long à venir que cette limite arrive pourtant en entier', async () => {
    await attendreRepos(binta, relais);
    interrompre('poste patron figé');
    await binta.getByTestId('btn-sync-wifi-maintenant').click();
    await expect.poll(() => banniere(binta).textContent(), { timeout: FIN_ATTENTE }).toBe('Hors du réseau · Binta Sow (Opérateur)');
    await expect.poll(() => binta.getByTestId('btn-sync-wifi-maintenant').getAttribute('aria-disabled')).toBeNull();
    reprendre('poste patron figé');
    await expect.poll(() => banniere(binta).textContent(), { timeout: DELAI }).toBe('Connecté · Binta Sow (Opérateur)');

    // Notes that do not compress, about 4.5 MB on the link: over 20 s at 200 kB/s, longer than a
    // wait with nothing arriving may last.
    const lot = Array.from({ length: 3000 }, (_, i) => ({
      ...resident(`gros-${i}`, `CH-${1000 + i}`, `Pensionnaire ${i}`, 80, 150_000),
      observations: randomBytes(1500).toString('base64'),
    }));
    // How long each snapshot read took from now on, the owner's device answering all along.
    const lectures: number[] = [];
    const debuts = new Map<Request, number>();
    binta.on('request', (r) => {
      if (genre(r) === 'snapshot') debuts.set(r, Date.now());
    });
    // The browser reports a read whose whole body the page took as finished or as cut short,
    // depending on how it was read: both are its end.
    const finie = (r: Request) => {
      const debut = debuts.get(r);
      if (debut !== undefined) lectures.push(Date.now() - debut);
    };
    binta.on('requestfinished', finie);
    binta.on('requestfailed', finie);
    await ecrireTable(patron, RESIDENTS, lot);
    await patron.reload();
    await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
    await ouvrirResidents(binta);
    await binta.getByTestId('recherche-module1').fill('Pensionnaire 2999');
    await ligneDe(binta, 'Pensionnaire 2999').first().waitFor({ timeout: 120_000 });
    // Read whole, each time, though it takes longer than the limit: the phone stays connected.
    await expect.poll(() => Math.max(0, ...lectures), { timeout: 60_000 }).toBeGreaterThan(15_000);
    // Connected, or reading the next one: never off the network.
    expect(await banniere(binta).textContent()).toMatch(/^(Connecté|Mise à jour en cours) · Binta Sow \(Opérateur\)$/);
    expect(incidents).toEqual([]);
  }, 300_000);
});
