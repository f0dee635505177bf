// Whose a change made on a staff phone is, and in what order it reaches the owner. One phone that
// several members use in turn (and in two tabs at once): a change kept on the phone goes only under
// the session of the member who made it, a withdrawal in between included; the phone says whose
// changes wait and for what; a change made after kept ones reaches the owner after them; a kept
// change shows in the list at once and leaving its form asks nothing; one tab never sends what
// another is sending. The link is cut by the test's relay, the host frozen by SIGSTOP. Steps run in
// order and share the devices.
import type { BrowserContext, Page, Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { auteursDesFiches, ecrireTable, lireTable, resident } from './outils/base-page';
import { attendreRecueEnCoupure, attendreRepos, couperAuRepos, ENVOI_MODIFICATION } from './outils/coupure';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, type PosteEquipe } from './outils/equipe';
import { ouvrirRelais, type RelaisLien } from './outils/relais-lien';
import { banniere, compteur, ligneDe, message, nouveauTelephone, ouvrirEdition, ouvrirResidents, remplirResident, tenir } from './outils/telephone';

const RESIDENTS = 'residents_seniors_chambres';
const DELAI = 30_000;
// The phone gives up a wait after 15 s with nothing arriving: what a person waits at most, with slack.
const FIN_ATTENTE = 45_000;
const TEXTE_HORS_LIGNE = 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';

const kadiCompte = compteEquipe('kadi', 'Kadi Touré', 'operateur', '314159');
const bintaCompte = compteEquipe('binta', 'Binta Sow', 'operateur', '864202');
const linaCompte = compteEquipe('lina', 'Lina Mbaye', 'lecteur', '271828');
const membres = { kadi: kadiCompte, binta: bintaCompte, lina: linaCompte };
const PINS = { kadi: '314159', binta: '864202', lina: '271828' };
const ROLES = { kadi: 'Opérateur', binta: 'Opérateur', lina: 'Lecteur' };
type Membre = keyof typeof membres;

let poste: PosteEquipe;
let patron: Page;
let relais: RelaisLien;
let telephone: BrowserContext;
let onglet: Page;
let gele = false;
const incidents: string[] = [];
/** Each change a page of the phone sent: its operation id, in the order sent. */
const envois = new Map<Page, string[]>();
/** How many snapshot reads each page of the phone started. */
const lectures = new Map<Page, number>();

function suivre(page: Page): Page {
  envois.set(page, []);
  lectures.set(page, 0);
  page.on('pageerror', (e) => incidents.push(e.message));
  page.on('request', (requete: Request) => {
    if (requete.method() === 'GET' && requete.url().includes('/api/wifi/snapshot')) lectures.set(page, (lectures.get(page) ?? 0) + 1);
    if (requete.method() !== 'POST' || !requete.url().includes('/api/wifi/mutate')) return;
    envois.get(page)!.push(String((JSON.parse(requete.postData() ?? '{}') as { op_uuid?: string }).op_uuid));
  });
  return page;
}

const envoisDe = (page: Page) => envois.get(page) ?? [];
/** Requests a page sent to the owner's device: a round of its timer sends one at least. */
const requetesDe = (page: Page) => envoisDe(page).length + (lectures.get(page) ?? 0);

/** A tab of the phone on the relayed link, opened at the owner's server's root. */
async function ouvrirOnglet(options: { horlogeFactice?: boolean } = {}): Promise<Page> {
  const page = suivre(await telephone.newPage());
  if (options.horlogeFactice) await page.clock.install();
  await page.goto(`${relais.url}/`);
  return page;
}

function geler(): void {
  gele = true;
  poste.hote.processus.kill('SIGSTOP');
}

/** Freezes the host once the phone of `page` has nothing on its way: the save that follows is what it holds. */
async function gelerAuRepos(page: Page): Promise<void> {
  await attendreRepos(page, relais);
  geler();
}

function degeler(): void {
  if (!gele) return;
  poste.hote.processus.kill('SIGCONT');
  gele = false;
}

async function connecter(page: Page, qui: Membre): Promise<void> {
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
  await page.getByTestId('onglet-connexion-directe').click();
  await page.getByTestId('wifi-login-identifiant').fill(qui);
  await page.getByTestId('wifi-login-pin').fill(PINS[qui]);
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await expect
    .poll(() => banniere(page).textContent(), { timeout: DELAI })
    .toMatch(new RegExp(`^Connecté · ${membres[qui].nom_complet} \\(${ROLES[qui]}\\)`));
}

async function deconnecter(page: Page): Promise<void> {
  await page.getByTestId('btn-deconnexion-wifi').click();
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
}

/** What the join screen says: its error line, then the changes kept on the phone. */
async function ecranRejoindre(page: Page): Promise<{ erreur: string; file: string }> {
  const lire = async (testId: string) => ((await page.getByTestId(testId).count()) > 0 ? (await page.getByTestId(testId).textContent()) ?? '' : '');
  return { erreur: await lire('erreur-rejoindre'), file: await lire('file-gardee-rejoindre') };
}

async function fichesDuPatron(nom: string): Promise<Record<string, unknown>[]> {
  return (await lireTable(patron, RESIDENTS)).filter((f) => f.nom_resident === nom);
}

/** Who the owner's journal says created or changed the resident named `nom`, oldest first. */
async function auteursAuJournal(nom: string): Promise<string[]> {
  return auteursDesFiches(patron, RESIDENTS, await fichesDuPatron(nom));
}

const messageEquipe = () => patron.getByTestId('message-equipe').innerText().catch(() => '');

async function boutonMembre(qui: Membre) {
  if ((await patron.getByTestId('ecran-equipe').count()) === 0) {
    await patron.getByTestId('nav-equipe').click();
    await patron.getByTestId('ecran-equipe').waitFor({ timeout: DELAI });
  }
  return patron.getByTestId(`btn-retirer-collab-${qui}`);
}

async function retirer(qui: Membre): Promise<void> {
  await (await boutonMembre(qui)).click();
  await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`${membres[qui].nom_complet} a été retiré de l'équipe immédiatement.`);
}

async function reactiver(qui: Membre): Promise<void> {
  const bouton = await boutonMembre(qui);
  await expect.poll(() => bouton.innerText(), { timeout: DELAI }).toBe('Réactiver');
  // The same button pressed again within a gesture's time would be the same intent.
  await patron.waitForTimeout(700);
  await bouton.click();
  await expect.poll(messageEquipe, { timeout: DELAI }).toBe(`Accès de ${membres[qui].nom_complet} réactivé.`);
}

/** The tab signed in as `qui` (reactivated first if withdrawn), whatever the step before left. */
async function sessionDe(page: Page, qui: Membre): Promise<void> {
  if ((await (await boutonMembre(qui)).innerText()) === 'Réactiver') await reactiver(qui);
  const texte = (await banniere(page).count()) > 0 ? ((await banniere(page).textContent()) ?? '') : '';
  if (texte.includes(`· ${membres[qui].nom_complet} (`)) return;
  if (texte) await deconnecter(page);
  await connecter(page, qui);
}

/**
 * A new resident typed on the phone, then saved once `avant` has happened (the link cut, the host
 * frozen…); returns when the save's request has left the page.
 */
async function enregistrerNouveau(page: Page, nom: string, avant: () => unknown, famille?: string): Promise<void> {
  await ouvrirResidents(page);
  await page.getByTestId('ajouter-module1').click();
  await remplirResident(page, nom, famille);
  await avant();
  const envoyes = envoisDe(page).length;
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => envoisDe(page).length, { timeout: DELAI }).toBeGreaterThan(envoyes);
}

/** A new resident saved on the phone while its session ends on the owner's side, out of its sight. */
async function saisieGardeeSessionFinie(page: Page, nom: string): Promise<void> {
  await enregistrerNouveau(page, nom, async () => {
    await couperAuRepos(page, relais);
    const jeton = await page.evaluate(() => sessionStorage.getItem('kestro-wifi-secondary-token'));
    await poste.hote.invoquer('revoquer_session_wifi', { token: jeton });
  });
  relais.retablir();
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: FIN_ATTENTE });
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: (page) => void page.on('pageerror', (e) => incidents.push(e.message)) });
  patron = poste.patron;
  const pid = poste.hote.processus.pid;
  process.once('exit', () => {
    try {
      if (pid) process.kill(pid, 'SIGCONT');
    } catch {
      // Already gone.
    }
  });
  await ecrireTable(patron, RESIDENTS, [resident('mb-1', 'CH-11', 'Awa Sow', 79, 180_000)]);
  await ecrireTable(patron, 'comptes', [kadiCompte, bintaCompte, linaCompte]);
  await patron.reload();
  await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
  await attendreComptePublie(poste.urlMaitre, linaCompte, DELAI);
  relais = await ouvrirRelais(Number(new URL(poste.urlMaitre).port));
  telephone = await nouveauTelephone(poste.navigateur);
  onglet = await ouvrirOnglet();
}, 180_000);

afterEach(() => {
  degeler();
  relais?.retablir();
});

afterAll(async () => {
  degeler();
  await telephone?.close();
  await relais?.fermer();
  await poste?.fermer();
});

describe('deux membres sur un même téléphone', () => {
  test('la saisie gardée de Kadi ne part pas sous la session de Binta, retrait de Kadi compris ; Kadi réactivée, elle part sous son nom', async () => {
    const nom = 'Saisie de Kadi';
    await sessionDe(onglet, 'kadi');
    await saisieGardeeSessionFinie(onglet, nom);
    await expect.poll(() => ecranRejoindre(onglet)).toEqual({
      erreur: 'Session révoquée par le Propriétaire.',
      file: '1 opération(s) de Kadi Touré en attente : elles partiront à sa prochaine connexion.',
    });
    await retirer('kadi');

    // Binta signs in on the same phone: Kadi's change stays there, said to be Kadi's.
    await connecter(onglet, 'binta');
    await tenir(() => fichesDuPatron(nom), [], 15_000);
    expect(await auteursAuJournal(nom)).toEqual([]);
    await expect
      .poll(() => onglet.getByTestId('file-autres-membres-wifi').textContent())
      .toBe(' · 1 opération(s) de Kadi Touré en attente : elles partiront à sa prochaine connexion.');
    expect(await compteur(onglet).count()).toBe(0);
    await ouvrirResidents(onglet);
    await ligneDe(onglet, 'Awa Sow').first().waitFor({ timeout: DELAI });
    expect(await ligneDe(onglet, nom).count()).toBe(0);

    // Binta's own save is not held back by it.
    await onglet.getByTestId('ajouter-module1').click();
    await remplirResident(onglet, 'Saisie de Binta');
    await onglet.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(onglet).textContent(), { timeout: DELAI }).toContain('Enregistrement créé avec succès.');
    await expect.poll(() => auteursAuJournal('Saisie de Binta'), { timeout: DELAI }).toEqual(['CREATION par binta']);

    // Binta leaves; the join screen still says whose change waits.
    await deconnecter(onglet);
    await expect.poll(() => ecranRejoindre(onglet)).toEqual({
      erreur: "Vous avez été déconnecté de l'équipe.",
      file: '1 opération(s) de Kadi Touré en attente : elles partiront à sa prochaine connexion.',
    });

    // Kadi reactivated and signed in: her change reaches the owner, once, under her name.
    await reactiver('kadi');
    await connecter(onglet, 'kadi');
    await tenir(async () => (await fichesDuPatron(nom)).length, 1);
    expect(await auteursAuJournal(nom)).toEqual(['CREATION par kadi']);
    await expect.poll(() => onglet.getByTestId('file-autres-membres-wifi').count()).toBe(0);
  }, 240_000);

  test('retirée pendant que sa saisie est en route, Kadi l’apprend : la saisie reste sur le téléphone et ne partira que si le patron la réactive', async () => {
    const nom = 'Seconde de Kadi';
    await sessionDe(onglet, 'kadi');
    await enregistrerNouveau(onglet, nom, () => couperAuRepos(onglet, relais));
    await retirer('kadi');
    relais.retablir();

    await onglet.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: FIN_ATTENTE });
    await expect
      .poll(async () => (await ecranRejoindre(onglet)).file, { timeout: DELAI })
      .toBe('1 opération(s) de Kadi Touré en attente : elles restent sur ce téléphone et ne partiront que si le patron réactive son compte.');
    const dit = await ecranRejoindre(onglet);
    expect(`${dit.erreur} ${dit.file}`).not.toMatch(/prochaine connexion|dès votre reconnexion/);
    expect(await fichesDuPatron(nom)).toEqual([]);

    await reactiver('kadi');
    await connecter(onglet, 'kadi');
    await tenir(async () => (await fichesDuPatron(nom)).length, 1, 3_000);
    expect(await auteursAuJournal(nom)).toEqual(['CREATION par kadi']);
  }, 180_000);
});

describe('l’ordre des modifications d’un téléphone', () => {
  test('une fiche créée hors ligne puis modifiée dès le retour du lien : le patron a la modification, après la création', async () => {
    const nom = 'Ordre de Kadi';
    await sessionDe(onglet, 'kadi');
    await enregistrerNouveau(onglet, nom, () => couperAuRepos(onglet, relais), 'Avant');
    await attendreRecueEnCoupure(relais, ENVOI_MODIFICATION);
    // The link comes back without what was sent during the cut: the save ends offline, kept.
    relais.retablir({ perdre: true });
    await expect.poll(() => message(onglet).textContent(), { timeout: FIN_ATTENTE }).toContain(TEXTE_HORS_LIGNE);

    // Edited and saved at once, before the timer's next round.
    await ouvrirEdition(onglet, nom);
    await onglet.getByTestId('champ-famille_referente').fill('Après');
    await onglet.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(onglet).textContent(), { timeout: FIN_ATTENTE }).toContain('Modifications enregistrées.');
    await tenir(async () => (await fichesDuPatron(nom)).map((f) => [f.famille_referente, f.version_enregistrement]), [['Après', 2]]);
    expect(await auteursAuJournal(nom)).toEqual(['CREATION par kadi', 'MODIFICATION par kadi']);
    await expect.poll(() => compteur(onglet).count()).toBe(0);
  }, 180_000);
});

describe('une saisie gardée pendant que le poste patron est figé', () => {
  test('elle se montre aussitôt dans la liste, quitter son formulaire ne demande rien, et rien n’est à retaper : une seule fiche au réveil', async () => {
    const nom = 'Gardée pendant le gel';
    await sessionDe(onglet, 'kadi');
    await enregistrerNouveau(onglet, nom, () => gelerAuRepos(onglet));
    await onglet.getByTestId('btn-retour-vue-module').click();
    // Back on the list without a question, the record in it and counted as waiting, while the
    // save still waits (it ends offline only after 15 s with nothing arriving).
    await expect.poll(() => ligneDe(onglet, nom).count(), { timeout: 8_000 }).toBe(1);
    expect(await onglet.getByTestId('btn-abandonner-saisie').count()).toBe(0);
    await expect.poll(() => compteur(onglet).textContent()).toBe(' · 1 opération(s) en attente');
    degeler();
    await tenir(async () => (await fichesDuPatron(nom)).length, 1);
    await expect.poll(() => compteur(onglet).count(), { timeout: DELAI }).toBe(0);
    await expect.poll(() => ligneDe(onglet, nom).count()).toBe(1);
  }, 180_000);
});

describe('deux onglets sur un même téléphone', () => {
  test('l’onglet de Lina (Lecteur) n’envoie pas la saisie que l’onglet de Kadi envoie : elle arrive une fois, sous le nom de Kadi', async () => {
    const nom = 'Deux onglets';
    await sessionDe(onglet, 'kadi');
    const second = await ouvrirOnglet();
    try {
      await connecter(second, 'lina');
      const avantSecond = requetesDe(second);
      await enregistrerNouveau(onglet, nom, () => gelerAuRepos(onglet));
      const operation = envoisDe(onglet).at(-1);
      // The other tab's timer goes on while the first tab's send waits: its round does not send it.
      await expect.poll(() => requetesDe(second), { timeout: DELAI }).toBeGreaterThan(avantSecond);
      await tenir(async () => envoisDe(second).includes(operation!), false, 5_000);
      await expect.poll(() => second.getByTestId('file-autres-membres-wifi').textContent()).toBe(
        ' · 1 opération(s) de Kadi Touré en attente : elles partiront à sa prochaine connexion.',
      );
      degeler();
      await tenir(async () => (await fichesDuPatron(nom)).length, 1);
      expect(await auteursAuJournal(nom)).toEqual(['CREATION par kadi']);
      expect(envoisDe(second)).not.toContain(operation);
      await expect.poll(() => compteur(onglet).count(), { timeout: DELAI }).toBe(0);
    } finally {
      await second.close();
    }
  }, 180_000);
});

describe('la déconnexion après 5 minutes sans rien toucher', () => {
  test('l’écran de connexion dit quelle saisie attend sur le téléphone, comme après un refus de session', async () => {
    const nom = 'Avant la pause';
    const page = await ouvrirOnglet({ horlogeFactice: true });
    try {
      await connecter(page, 'binta');
      await enregistrerNouveau(page, nom, () => couperAuRepos(page, relais));
      await expect.poll(() => message(page).textContent(), { timeout: FIN_ATTENTE }).toContain(TEXTE_HORS_LIGNE);
      // Nobody touches the phone for over 5 minutes.
      await page.clock.fastForward('05:20');
      await expect.poll(() => ecranRejoindre(page), { timeout: DELAI }).toEqual({
        erreur: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
        file: '1 opération(s) de Binta Sow en attente : elles partiront à sa prochaine connexion.',
      });
      relais.retablir();
      await connecter(page, 'binta');
      await tenir(async () => (await fichesDuPatron(nom)).length, 1, 3_000);
    } finally {
      await page.close();
    }
    expect(incidents).toEqual([]);
  }, 180_000);
});
