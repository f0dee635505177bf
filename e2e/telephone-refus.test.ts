// What a staff phone says and keeps when the owner's device does not take a change as it was saved:
// the answer another tab of the phone got for it (a conflict, a refusal), a second save made while
// an earlier kept one still waits, a change refused when it goes (over 4 MiB, or its member made a
// reader meanwhile), and a change the owner's device keeps failing on. Nothing typed is lost, and
// a form is never told saved for a change the owner did not take. Each case has a phone of its
// own (its own storage); the owner's device and the relayed link are shared, the link cut by the
// test's relay.
import type { BrowserContext, Page, Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { ecrireTable, lireTable, resident } from './outils/base-page';
import { couperAuRepos } from './outils/coupure';
import { appelApiWifi, attendreComptePublie, compteEquipe, connecterMembre, demarrerPosteEquipe, type PosteEquipe } from './outils/equipe';
import { ouvrirRelais, type RelaisLien } from './outils/relais-lien';
import {
  banniere,
  collerObservations,
  compteur,
  ligneDe,
  message,
  nouveauTelephone,
  observationsIntactes,
  ouvrirEdition,
  ouvrirResidents,
  remplirResident,
  tenir,
} from './outils/telephone';

const RESIDENTS = 'residents_seniors_chambres';
const MODULE = "Résidents Seniors, Chambres & Niveau d'Autonomie";
const DELAI = 30_000;
// The phone gives up a wait after 15 s with nothing arriving: what a person waits at most, with slack.
const FIN_ATTENTE = 45_000;
const CLE_FILE = 'kestro-wifi-offline-queue';
const CLE_REFUS = 'kestro-wifi-refusees';
const CLE_BAIL = 'kestro-wifi-envoi-en-cours';
const TEXTE_HORS_LIGNE = 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';
const TEXTE_CONFLIT = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';
const TEXTE_LECTEUR = 'Rôle Lecteur : accès strictement en lecture seule.';
const TEXTE_TROP_VOLUMINEUX =
  "Modification trop volumineuse : l'appareil du propriétaire n'accepte pas plus de 4 Mio par envoi ; rien n'a été enregistré.";
const TEXTE_ENREGISTRE = 'Modifications enregistrées.';

const kadiCompte = compteEquipe('kadi', 'Kadi Touré', 'operateur', '314159');
const PIN_KADI = '314159';
// Another member, whose own phone edits a record behind Kadi's back.
const bintaCompte = compteEquipe('binta', 'Binta Sow', 'operateur', '864202');

let poste: PosteEquipe;
let patron: Page;
let relais: RelaisLien;
const telephones: BrowserContext[] = [];
const incidents: string[] = [];
/** Kadi was given another role: she is an operator again after the case. */
let roleKadiARetablir = false;

interface Envoi {
  op: string;
  /** Answered, or given up by the page. */
  fini: boolean;
}
/** Each change a page of a phone sent, in the order sent. */
const envois = new Map<Page, Envoi[]>();

function suivre(page: Page): Page {
  const liste: Envoi[] = [];
  const parRequete = new Map<Request, Envoi>();
  envois.set(page, liste);
  page.on('pageerror', (e) => incidents.push(e.message));
  page.on('request', (requete) => {
    if (requete.method() !== 'POST' || !requete.url().includes('/api/wifi/mutate')) return;
    const envoi = { op: String((JSON.parse(requete.postData() ?? '{}') as { op_uuid?: string }).op_uuid), fini: false };
    parRequete.set(requete, envoi);
    liste.push(envoi);
  });
  const finir = (requete: Request) => {
    const envoi = parRequete.get(requete);
    if (envoi) envoi.fini = true;
  };
  page.on('requestfinished', finir);
  page.on('requestfailed', finir);
  return page;
}

const opsEnvoyees = (page: Page) => (envois.get(page) ?? []).map((e) => e.op);

/** A new phone, closed after the case. */
async function telephoneNeuf(): Promise<BrowserContext> {
  const contexte = await nouveauTelephone(poste.navigateur);
  telephones.push(contexte);
  return contexte;
}

/** A tab of the phone on the relayed link. */
async function ouvrirOnglet(contexte: BrowserContext): Promise<Page> {
  const page = suivre(await contexte.newPage());
  await page.goto(`${relais.url}/`);
  return page;
}

/**
 * From now on the tab reads the sending lease as it stands now (held by another tab), until the
 * returned function lets it see the lease as it is: meanwhile another tab of the phone sends, and
 * this one waits its turn. (A fake clock would not do: it runs every tab of the phone.)
 */
async function retenirAuBail(page: Page): Promise<() => Promise<void>> {
  await page.evaluate((cle) => {
    const lire = Storage.prototype.getItem;
    const vu = window as unknown as { __bailVu: string | null };
    vu.__bailVu = lire.call(localStorage, cle);
    if (vu.__bailVu === null) throw new Error("Cet onglet ne voit aucun bail d'envoi à garder.");
    Storage.prototype.getItem = function (this: Storage, nom: string) {
      return nom === cle && vu.__bailVu !== null ? vu.__bailVu : lire.call(this, nom);
    };
  }, CLE_BAIL);
  return async () => {
    await page.evaluate(() => void ((window as unknown as { __bailVu: string | null }).__bailVu = null));
  };
}

async function connecterKadi(page: Page): Promise<void> {
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
  await page.getByTestId('onglet-connexion-directe').click();
  await page.getByTestId('wifi-login-identifiant').fill(kadiCompte.identifiant);
  await page.getByTestId('wifi-login-pin').fill(PIN_KADI);
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toBe('Connecté · Kadi Touré (Opérateur)');
}

/** A new phone with one tab, Kadi signed in, on the residents' list. */
async function telephoneDeKadi(): Promise<Page> {
  const page = await ouvrirOnglet(await telephoneNeuf());
  await connecterKadi(page);
  await ouvrirResidents(page);
  return page;
}

interface Gardee {
  op_uuid: string;
  record?: { id?: string; nom_resident?: string; famille_referente?: string };
}

/** The changes the phone keeps to send, as its storage holds them. */
function fileDuTelephone(page: Page): Promise<Gardee[]> {
  return page.evaluate((cle) => JSON.parse(localStorage.getItem(cle) ?? '[]') as Gardee[], CLE_FILE);
}

/** The refused changes the phone keeps: operation, record and the owner's device's words. */
function refusDuTelephone(page: Page): Promise<{ op: string; id: string; erreur: string }[]> {
  return page.evaluate(
    (cle) =>
      (JSON.parse(localStorage.getItem(cle) ?? '[]') as { mutation: Gardee; erreur: string }[]).map((r) => ({
        op: r.mutation.op_uuid,
        id: String(r.mutation.record?.id ?? ''),
        erreur: r.erreur,
      })),
    CLE_REFUS,
  );
}

/** What the refusal strip of the residents' list says of each refused change, buttons aside. */
function bandeauRefus(page: Page): Promise<string[]> {
  return page.getByTestId('refus-saisie').locator('.kestro-alert-texte').allTextContents();
}

const ligneRefusBanniere = (n: number) =>
  ` · ${n} saisie(s) refusée(s) par le poste patron, gardée(s) sur ce téléphone : à reprendre ou abandonner dans ${MODULE}.`;

/**
 * What the strip says of a refused new record or edit; `cle` names the record as the list's first two
 * columns do (null: whatever names it).
 */
function texteRefusListe(cle: string | null, mots: string): unknown {
  const avant = 'Saisie refusée par le poste patron : « ';
  const apres = ` » — ${mots} Votre saisie est gardée sur ce téléphone.`;
  if (cle !== null) return `${avant}${cle}${apres}`;
  const litteral = (texte: string) => texte.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
  return expect.stringMatching(new RegExp(`^${litteral(avant)}.+${litteral(apres)}$`));
}

async function fichesDuPatron(filtre: (fiche: Record<string, unknown>) => boolean): Promise<Record<string, unknown>[]> {
  return (await lireTable(patron, RESIDENTS)).filter(filtre);
}

/** The module's message as shown, or '' when none is. */
const texteDuMessage = async (page: Page) => ((await message(page).count()) > 0 ? ((await message(page).textContent()) ?? '') : '');

const nomme = (nom: string) => (fiche: Record<string, unknown>) => fiche.nom_resident === nom;

interface Affichage {
  message: string;
  /** The resident's name in the form shown, or null when no form is. */
  formulaire: string | null;
  /** How many changes the phone keeps to send. */
  gardees: number;
}

/**
 * From now on the page notes each state it shows (the module's message, the form's resident, the
 * changes kept), as a person would have seen it, even for a moment.
 */
async function noterAffichages(page: Page): Promise<() => Promise<Affichage[]>> {
  await page.evaluate((cle) => {
    const vus: Affichage[] = [];
    const noter = () => {
      const champ = document.querySelector<HTMLInputElement>('[data-testid="champ-nom_resident"]');
      let gardees: number;
      try {
        gardees = (JSON.parse(localStorage.getItem(cle) ?? '[]') as unknown[]).length;
      } catch {
        gardees = -1;
      }
      const etat: Affichage = {
        message: document.querySelector('[data-testid="message-info-module"]')?.textContent ?? '',
        formulaire: champ ? champ.value : null,
        gardees,
      };
      const dernier = vus.at(-1);
      if (!dernier || JSON.stringify(dernier) !== JSON.stringify(etat)) vus.push(etat);
    };
    new MutationObserver(noter).observe(document.body, { subtree: true, childList: true, characterData: true, attributes: true });
    document.addEventListener('input', noter, true);
    noter();
    (window as unknown as { __affichages: Affichage[] }).__affichages = vus;
  }, CLE_FILE);
  return () => page.evaluate(() => (window as unknown as { __affichages: Affichage[] }).__affichages);
}

/**
 * The owner's device gives `compte` the role `role`, and the LAN server has it: a sign-in made now
 * is told that role.
 */
async function donnerRole(compte: typeof kadiCompte, role: string): Promise<void> {
  const ligne = (await lireTable(patron, 'comptes')).find((c) => c.id === compte.id);
  await ecrireTable(patron, 'comptes', [{ ...ligne, role }]);
  await expect
    .poll(async () => ((await connecterMembre(poste.urlMaitre, compte)).json.compte as { role?: string } | undefined)?.role, { timeout: DELAI })
    .toBe(role);
}

/** Binta's phone saves the record `id` (version 1) with `famille`: the LAN server holds version 2 at once. */
async function modificationDeBinta(id: string, nom: string, famille: string): Promise<void> {
  const connexion = await connecterMembre(poste.urlMaitre, bintaCompte);
  const record = { ...resident(id, 'CH-21', nom, 80, 190_000), famille_referente: famille };
  const reponse = await appelApiWifi(poste.urlMaitre, '/api/wifi/mutate', String(connexion.json.token), {
    op_uuid: `binta-${id}`,
    type: 'upsert',
    table: RESIDENTS,
    record,
    base_version: 1,
    cree_le: new Date().toISOString(),
    force: false,
  });
  expect(reponse.statut).toBe(200);
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: (page) => void page.on('pageerror', (e) => incidents.push(e.message)) });
  patron = poste.patron;
  await ecrireTable(patron, RESIDENTS, [
    resident('onglets-conflit', 'CH-21', 'Mariam Onglets', 80, 190_000),
    resident('onglets-refus', 'CH-22', 'Fatim Onglets', 81, 190_000),
    resident('gros-conflit', 'CH-31', 'Adjoa Longues-Notes', 86, 190_000),
    resident('gros-refus', 'CH-32', 'Esi Longues-Notes', 87, 190_000),
    resident('suppression-refusee', 'CH-33', 'Kossi Supprimé-Hors-Ligne', 90, 190_000),
  ]);
  await ecrireTable(patron, 'comptes', [kadiCompte, bintaCompte]);
  await patron.reload();
  await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
  await attendreComptePublie(poste.urlMaitre, bintaCompte, DELAI);
  relais = await ouvrirRelais(Number(new URL(poste.urlMaitre).port));
}, 180_000);

afterEach(async () => {
  relais?.retablir();
  for (const contexte of telephones.splice(0)) await contexte.close();
  if (roleKadiARetablir) {
    roleKadiARetablir = false;
    await donnerRole(kadiCompte, 'operateur');
  }
}, 60_000);

afterAll(async () => {
  await relais?.fermer();
  await poste?.fermer();
});

describe('deux onglets de Kadi : le second envoie la modification que le premier a enregistrée', () => {
  const cas = [
    {
      issue: 'conflit',
      id: 'onglets-conflit',
      nom: 'Mariam Onglets',
      // Binta's phone saved the record after Kadi's tab opened it: Kadi's change meets 409.
      provoquer: () => modificationDeBinta('onglets-conflit', 'Mariam Onglets', 'Version de Binta'),
    },
    {
      issue: 'refus',
      id: 'onglets-refus',
      nom: 'Fatim Onglets',
      // The owner made Kadi a reader while her change waited: it meets 403.
      provoquer: async () => {
        roleKadiARetablir = true;
        await donnerRole(kadiCompte, 'lecteur');
      },
    },
  ] as const;

  for (const { issue, id, nom, provoquer } of cas) {
    test(`${issue} : le formulaire du premier onglet le dit, jamais « ${TEXTE_ENREGISTRE} »`, async () => {
      const contexte = await telephoneNeuf();
      const premier = await ouvrirOnglet(contexte);
      const second = await ouvrirOnglet(contexte);
      await connecterKadi(premier);
      await connecterKadi(second);
      await ouvrirResidents(second);
      await ouvrirEdition(premier, nom);
      const famille = `Famille tapée dans le premier onglet (${issue})`;
      await premier.getByTestId('champ-famille_referente').fill(famille);
      const affichages = await noterAffichages(premier);

      // A tab that is gone holds the sending lease, and the first tab goes on seeing it after it
      // lapses: its save keeps the change and waits its turn. Written from the first tab, which
      // therefore sees it at once (another tab's write reaches a tab's storage a little later).
      await premier.evaluate(
        (cle) => localStorage.setItem(cle, JSON.stringify({ onglet: 'onglet-disparu', jusqua: Date.now() + 600_000, op: '' })),
        CLE_BAIL,
      );
      const relacher = await retenirAuBail(premier);
      await premier.getByTestId('bouton-enregistrer').click();
      await expect.poll(async () => (await fileDuTelephone(second)).map((m) => m.record?.famille_referente)).toEqual([famille]);
      const [{ op_uuid: op }] = await fileDuTelephone(second);
      await provoquer();

      // The lease lapses: the second tab's round sends the first tab's change, and gets the answer.
      await second.evaluate((cle) => localStorage.removeItem(cle), CLE_BAIL);
      await expect.poll(() => opsEnvoyees(second), { timeout: DELAI }).toContain(op);
      await expect.poll(() => fileDuTelephone(second), { timeout: DELAI }).toEqual([]);
      expect(opsEnvoyees(premier)).not.toContain(op);

      // The first tab's turn comes: nothing left to send, its form is told what became of its change.
      await relacher();
      if (issue === 'conflit') {
        await expect.poll(() => message(premier).textContent(), { timeout: DELAI }).toContain(TEXTE_CONFLIT);
        // Both tabs offer the conflict; settled in one, it closes in the other.
        await premier.getByTestId('modal-conflits-sync').waitFor({ timeout: DELAI });
        await second.getByTestId('modal-conflits-sync').waitFor({ timeout: DELAI });
        await premier.getByTestId('modal-conflits-sync').getByTestId('conflit-prendre-distant').click();
        await premier.getByTestId('modal-conflits-sync').waitFor({ state: 'detached', timeout: DELAI });
        await second.getByTestId('modal-conflits-sync').waitFor({ state: 'detached', timeout: DELAI });
        expect(await second.evaluate(() => localStorage.getItem('kestro-wifi-conflits'))).toBe('[]');
        await tenir(async () => (await fichesDuPatron((f) => f.id === id)).map((f) => f.famille_referente), ['Version de Binta'], 3_000);
      } else {
        // The refusal's words, on the form, which keeps what was typed.
        await expect.poll(() => message(premier).textContent(), { timeout: DELAI }).toContain(TEXTE_LECTEUR);
        expect(await premier.getByTestId('champ-famille_referente').inputValue()).toBe(famille);
        expect(await refusDuTelephone(premier)).toEqual([{ op, id, erreur: TEXTE_LECTEUR }]);
        expect((await fichesDuPatron((f) => f.id === id)).map((f) => f.famille_referente)).toEqual(['Fatou']);
      }
      expect((await affichages()).filter((a) => a.message.includes(TEXTE_ENREGISTRE))).toEqual([]);
    }, 180_000);
  }
});

describe('un second « Enregistrer » pendant qu’une saisie gardée attend encore sa réponse', () => {
  test('touché une fois, il garde la seconde fiche aussitôt ; le message de la première ne s’affiche pas sur le second formulaire ; au retour du lien, chacune arrive une fois', async () => {
    const [premier, second] = ['Première en attente', 'Seconde tapée derrière'];
    const page = await telephoneDeKadi();
    const affichages = await noterAffichages(page);
    await page.getByTestId('ajouter-module1').click();
    await remplirResident(page, premier);
    await couperAuRepos(page, relais);
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => opsEnvoyees(page).length, { timeout: DELAI }).toBe(1);
    const [envoiPremier] = envois.get(page)!;
    await expect.poll(async () => (await fileDuTelephone(page)).map((m) => m.record?.nom_resident)).toEqual([premier]);

    // Kept: « Annuler » leaves without a question.
    await page.getByTestId('btn-fermer-vue-module').click();
    await page.getByTestId('ajouter-module1').click();
    expect(await page.getByTestId('modal-protection-saisie').count()).toBe(0);
    await remplirResident(page, second);
    await page.getByTestId('bouton-enregistrer').click();
    // Kept at once, behind the first, while the first still waits for its answer.
    await expect.poll(async () => (await fileDuTelephone(page)).map((m) => m.record?.nom_resident)).toEqual([premier, second]);
    expect(envoiPremier.fini, 'la première saisie attend encore la réponse du poste patron').toBe(false);
    await expect.poll(() => compteur(page).textContent()).toBe(' · 2 opération(s) en attente');

    // The first save's wait ends, offline; both stay on the phone.
    await expect.poll(() => envoiPremier.fini, { timeout: FIN_ATTENTE }).toBe(true);
    await expect.poll(() => message(page).textContent(), { timeout: FIN_ATTENTE }).toContain(TEXTE_HORS_LIGNE);
    await expect.poll(() => ligneDe(page, second).count(), { timeout: DELAI }).toBe(1);
    expect(await ligneDe(page, premier).count()).toBe(1);
    const surLeSecond = (await affichages()).filter((a) => a.formulaire === second && a.gardees < 2 && a.message.includes('Hors ligne'));
    expect(surLeSecond).toEqual([]);

    relais.retablir();
    await tenir(async () => [(await fichesDuPatron(nomme(premier))).length, (await fichesDuPatron(nomme(second))).length], [1, 1]);
    await expect.poll(() => compteur(page).count(), { timeout: DELAI }).toBe(0);
  }, 180_000);
});

describe('une saisie refusée par le poste patron reste sur le téléphone', () => {
  test('plus de 4 Mio : refusée aussitôt, le formulaire garde le texte ; quittée, la liste et le bandeau le disent ; reprise, raccourcie, elle arrive', async () => {
    const nom = 'Observations trop longues';
    // About 4.5 MB of notes.
    const phrase = 'Régime sans sel, allergie à la pénicilline, appeler sa fille après 18 h.\n';
    const fois = 60_000;
    const page = await telephoneDeKadi();
    await page.getByTestId('ajouter-module1').click();
    await remplirResident(page, nom);
    await collerObservations(page, phrase, fois);
    await couperAuRepos(page, relais);
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain(TEXTE_TROP_VOLUMINEUX);
    expect(await observationsIntactes(page, phrase, fois)).toBe(true);
    expect(await fileDuTelephone(page)).toEqual([]);
    expect(opsEnvoyees(page)).toEqual([]);

    // Left at the person's word: the list and the banner say what waits, and where.
    await page.getByTestId('btn-fermer-vue-module').click();
    await page.getByTestId('btn-abandonner-saisie').click();
    // (Kept in the page's memory when storage, which holds its draft, has no room left for it.)
    await expect.poll(() => bandeauRefus(page), { timeout: DELAI }).toEqual([texteRefusListe(null, TEXTE_TROP_VOLUMINEUX)]);
    await expect.poll(() => page.getByTestId('refus-wifi').allTextContents(), { timeout: DELAI }).toEqual([ligneRefusBanniere(1)]);

    // Taken up again: the whole text is back.
    await page.getByTestId('btn-reprendre-refus').click();
    await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue(), { timeout: DELAI }).toBe(nom);
    await expect.poll(() => observationsIntactes(page, phrase, fois), { timeout: DELAI }).toBe(true);
    relais.retablir();
    await collerObservations(page, phrase, 1);
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain('Enregistrement créé avec succès.');
    await tenir(async () => (await fichesDuPatron(nomme(nom))).map((f) => f.observations), [phrase], 3_000);
    await expect.poll(() => page.getByTestId('refus-module').count()).toBe(0);
    await expect.poll(() => page.getByTestId('refus-wifi').count()).toBe(0);
  }, 180_000);

  test('gardée hors ligne, puis refusée quand elle part (Kadi devenue Lecteur) : dite, gardée, « Abandonner » la retire', async () => {
    const nom = 'Saisie avant le rôle Lecteur';
    const page = await telephoneDeKadi();
    await page.getByTestId('ajouter-module1').click();
    await remplirResident(page, nom);
    await couperAuRepos(page, relais);
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(async () => (await fileDuTelephone(page)).map((m) => m.record?.nom_resident)).toEqual([nom]);
    const [{ op_uuid: op, record }] = await fileDuTelephone(page);
    // Kept: the form is left without a question, the record listed as waiting.
    await page.getByTestId('btn-fermer-vue-module').click();
    await expect.poll(() => ligneDe(page, nom).count()).toBe(1);
    expect(await page.getByTestId('modal-protection-saisie').count()).toBe(0);

    roleKadiARetablir = true;
    await donnerRole(kadiCompte, 'lecteur');
    relais.retablir();
    await expect.poll(() => page.getByTestId('refus-wifi').allTextContents(), { timeout: FIN_ATTENTE }).toEqual([ligneRefusBanniere(1)]);
    // Named as the list names it: its room, then the resident's name.
    await expect.poll(() => bandeauRefus(page)).toEqual([texteRefusListe(`${String(record?.num_resident)} · ${nom}`, TEXTE_LECTEUR)]);
    expect(await refusDuTelephone(page)).toEqual([{ op, id: String(record?.id), erreur: TEXTE_LECTEUR }]);
    expect(await fileDuTelephone(page)).toEqual([]);
    expect(await fichesDuPatron(nomme(nom))).toEqual([]);

    // A reader can only let it go.
    await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toMatch(/^Connecté · Kadi Touré \(Lecteur\)/);
    expect(await page.getByTestId('btn-reprendre-refus').count()).toBe(0);
    await page.getByTestId('btn-abandonner-refus').click();
    await expect.poll(() => page.getByTestId('refus-module').count()).toBe(0);
    await expect.poll(() => page.getByTestId('refus-wifi').count()).toBe(0);
    expect(await refusDuTelephone(page)).toEqual([]);
    expect(await fichesDuPatron(nomme(nom))).toEqual([]);
  }, 180_000);
});

describe('ce que le téléphone dit garder, il le garde, page rechargée comprise', () => {
  /** A new phone opened on the owner's server itself: megabytes go there at once, not over the slow link. */
  async function telephoneDirectDeKadi(): Promise<Page> {
    const page = suivre(await (await telephoneNeuf()).newPage());
    await page.goto(`${poste.urlMaitre}/`);
    await connecterKadi(page);
    await ouvrirResidents(page);
    return page;
  }

  /** From now on every change the page sends fails as off the network, until the returned function. */
  async function horsReseauPourLesEnvois(page: Page): Promise<() => Promise<void>> {
    await page.route('**/api/wifi/mutate', (route) => route.abort('internetdisconnected'));
    return () => page.unroute('**/api/wifi/mutate');
  }

  /**
   * The owner's record loses its megabytes of notes again, by a change Binta sends (the owner's
   * page publishes what it pulls at once), and the LAN server serves it so: the phones of the next
   * cases read the snapshot over the slow link.
   */
  async function raccourcirChezLePatron(id: string): Promise<void> {
    const [fiche] = await fichesDuPatron((f) => f.id === id);
    const jeton = String((await connecterMembre(poste.urlMaitre, bintaCompte)).json.token);
    const reponse = await appelApiWifi(poste.urlMaitre, '/api/wifi/mutate', jeton, {
      op_uuid: `binta-raccourcit-${id}`,
      type: 'upsert',
      table: RESIDENTS,
      record: { ...fiche, observations: '' },
      base_version: Number(fiche?.version_enregistrement),
      cree_le: new Date().toISOString(),
      force: false,
    });
    expect(reponse.statut).toBe(200);
    await expect
      .poll(
        async () => {
          const { json } = await appelApiWifi(poste.urlMaitre, '/api/wifi/snapshot', jeton);
          const lignes = (json.tables as Record<string, Record<string, unknown>[]> | undefined)?.[RESIDENTS] ?? [];
          return lignes.find((f) => f.id === id)?.observations;
        },
        { timeout: DELAI },
      )
      .toBe('');
  }

  // About 3,000,000 characters of notes: under what the owner's device takes (4 MiB), but a copy of
  // them beside the queue's does not fit in the page's local storage.
  const phrase = 'Régime sans sel, allergie à la pénicilline, appeler sa fille après 18 h.\n';
  const fois = 40_600;

  const cas = [
    { issue: 'conflit', id: 'gros-conflit', nom: 'Adjoa Longues-Notes' },
    { issue: 'refus', id: 'gros-refus', nom: 'Esi Longues-Notes' },
  ] as const;
  for (const { issue, id, nom } of cas) {
    test(`une modification de 3 millions de caractères gardée hors ligne, puis en ${issue} au retour : après rechargement, le texte est toujours là`, async () => {
      const page = await telephoneDirectDeKadi();
      await ouvrirEdition(page, nom);
      await collerObservations(page, phrase, fois);
      const retablir = await horsReseauPourLesEnvois(page);
      await page.getByTestId('bouton-enregistrer').click();
      await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain(TEXTE_HORS_LIGNE);
      await expect.poll(async () => (await fileDuTelephone(page)).map((m) => m.record?.id)).toEqual([id]);

      if (issue === 'conflit') await modificationDeBinta(id, nom, 'Version de Binta');
      else {
        roleKadiARetablir = true;
        await donnerRole(kadiCompte, 'lecteur');
      }
      await retablir();
      if (issue === 'conflit') {
        await page.getByTestId('modal-conflits-sync').waitFor({ timeout: FIN_ATTENTE });
      } else {
        await expect.poll(() => bandeauRefus(page), { timeout: FIN_ATTENTE }).toEqual([texteRefusListe(`CH-32 · ${nom}`, TEXTE_LECTEUR)]);
        // The kept change was answered: its offline line is gone, and stays gone.
        await tenir(async () => (await texteDuMessage(page)).includes('Hors ligne'), false, 2_000, DELAI);
      }
      await expect.poll(() => fileDuTelephone(page)).toEqual([]);

      // Closed and opened again: what the phone said it keeps is there, whole.
      await page.reload();
      await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toMatch(/^Connecté · Kadi Touré/);
      if (issue === 'conflit') {
        const dialogue = page.getByTestId('modal-conflits-sync');
        await dialogue.waitFor({ timeout: DELAI });
        await dialogue.getByTestId('conflit-garder-local').click();
        await dialogue.waitFor({ state: 'detached', timeout: DELAI });
        await expect
          .poll(async () => (await fichesDuPatron((f) => f.id === id)).map((f) => f.observations === phrase.repeat(fois)), { timeout: FIN_ATTENTE })
          .toEqual([true]);
        await raccourcirChezLePatron(id);
      } else {
        // A reader's list: no « Ajouter » to wait for.
        await page.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
        await expect.poll(() => bandeauRefus(page), { timeout: DELAI }).toEqual([texteRefusListe(`CH-32 · ${nom}`, TEXTE_LECTEUR)]);
        // Made an operator again, she takes it up: the whole text is back in her form.
        await donnerRole(kadiCompte, 'operateur');
        roleKadiARetablir = false;
        await page.getByTestId('btn-reprendre-refus').click({ timeout: FIN_ATTENTE });
        await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue(), { timeout: DELAI }).toBe(nom);
        await expect.poll(() => observationsIntactes(page, phrase, fois), { timeout: DELAI }).toBe(true);
      }
      expect(incidents).toEqual([]);
    }, 240_000);
  }

  test('une suppression hors ligne est dite gardée, jamais « définitivement » ; refusée au retour, la fiche revient et seul le refus est dit', async () => {
    const nom = 'Kossi Supprimé-Hors-Ligne';
    const page = await telephoneDirectDeKadi();
    roleKadiARetablir = true;
    await donnerRole(kadiCompte, 'gestionnaire');
    await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toMatch(/^Connecté · Kadi Touré \(Gestionnaire\)/);
    const retablir = await horsReseauPourLesEnvois(page);
    await ligneDe(page, nom).first().getByTestId('btn-actions-ligne-module1').click();
    await page.getByRole('button', { name: 'Supprimer' }).click();
    const affichages = await noterAffichages(page);
    await page.getByTestId('confirmer-suppression').click();
    await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain('1 suppression(s) gardée(s) sur ce téléphone, pas encore prise(s) par le poste patron');
    await expect.poll(() => ligneDe(page, nom).count()).toBe(0);

    // Made an operator meanwhile, she may not delete: the owner's device refuses it when it goes.
    await donnerRole(kadiCompte, 'operateur');
    await retablir();
    await expect.poll(() => ligneDe(page, nom).count(), { timeout: FIN_ATTENTE }).toBe(1);
    await expect.poll(() => bandeauRefus(page), { timeout: DELAI }).toEqual([expect.stringMatching(/^Suppression refusée par le poste patron : « CH-33 · Kossi Supprimé-Hors-Ligne » — /)]);
    await tenir(async () => (await texteDuMessage(page)).includes('suppression(s) gardée(s)'), false, 2_000, DELAI);
    // Never said final, not even for a moment, from the tap to the refusal.
    expect((await affichages()).filter((a) => a.message.includes('définitivement.'))).toEqual([]);
    expect((await fichesDuPatron(nomme(nom))).length).toBe(1);
    await page.getByTestId('btn-abandonner-refus').click();
    await expect.poll(() => page.getByTestId('refus-module').count()).toBe(0);
  }, 180_000);
});

describe('le poste patron ne peut pas enregistrer une saisie (erreur 500)', () => {
  test('le formulaire dit la saisie gardée ; après trois fois, le bandeau dit ce qui attend et ce qui passe ; le poste rétabli, elle arrive une fois', async () => {
    const nom = 'Saisie en erreur 500';
    const page = await telephoneDeKadi();
    let erreurs = 0;
    await page.route('**/api/wifi/mutate', (route) => {
      const corps = JSON.parse(route.request().postData() ?? '{}') as Gardee;
      if (corps.record?.nom_resident !== nom) return route.continue();
      erreurs += 1;
      return route.fulfill({
        status: 500,
        contentType: 'application/json; charset=utf-8',
        body: JSON.stringify({ ok: false, erreur: 'Erreur interne du serveur.' }),
      });
    });
    await page.getByTestId('ajouter-module1').click();
    await remplirResident(page, nom);
    await page.getByTestId('bouton-enregistrer').click();
    await expect
      .poll(() => message(page).textContent(), { timeout: DELAI })
      .toContain(
        "Le poste patron n'a pas pu enregistrer votre saisie (« Erreur interne du serveur ») : elle est gardée sur ce téléphone et repartira à la prochaine synchronisation.",
      );
    await expect
      .poll(() => page.getByTestId('echecs-repetes-wifi').allTextContents(), { timeout: FIN_ATTENTE })
      .toEqual([
        " · 1 opération(s) que le poste patron n'a pas pu enregistrer 3 fois de suite (erreur 500) : gardée(s) sur ce téléphone et renvoyée(s) à chaque synchronisation ; les opérations sur d'autres fiches partent sans l'attendre, celles sur la même fiche l'attendent.",
      ]);
    expect(erreurs).toBeGreaterThanOrEqual(3);
    expect(await ligneDe(page, nom).count()).toBe(1);

    await page.unroute('**/api/wifi/mutate');
    await tenir(async () => (await fichesDuPatron(nomme(nom))).length, 1, 3_000);
    await expect.poll(() => page.getByTestId('echecs-repetes-wifi').count(), { timeout: DELAI }).toBe(0);
    await expect.poll(() => compteur(page).count(), { timeout: DELAI }).toBe(0);
    expect(incidents).toEqual([]);
  }, 180_000);
});
