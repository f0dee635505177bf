// What a member leaves on a staff phone that two or three members share stays that member's: a
// conflict their change met, a change kept on the phone, a new record's unsaved typing, and the
// answer to a request of theirs that comes back once someone else has signed in. Each case takes a
// phone of its own (360×640, touch) on the relayed link, and the owner's page beside it; the link is
// cut by the test's relay, a request held in the page until the next member has signed in.
import type { BrowserContext, Page, Request } from 'playwright-core';
import { afterAll, afterEach, beforeAll, describe, expect, test } from 'vitest';
import { auteursDesFiches, ecrireTable, lireTable, resident } from './outils/base-page';
import { attendreRecueEnCoupure, couperAuRepos, ENVOI_MODIFICATION } from './outils/coupure';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, type PosteEquipe } from './outils/equipe';
import { ouvrirRelais, type RelaisLien } from './outils/relais-lien';
import { deverrouiller } from './outils/session';
import { banniere, compteur, message, nouveauTelephone, ouvrirEdition, ouvrirResidents, remplirResident, retenirPremiere, tenir } from './outils/telephone';

const RESIDENTS = 'residents_seniors_chambres';
const DELAI = 30_000;
const TEXTE_CONFLIT = 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.';
const CLE_JETON = 'kestro-wifi-secondary-token';

const membres = {
  kadi: compteEquipe('kadi', 'Kadi Touré', 'operateur', '314159'),
  binta: compteEquipe('binta', 'Binta Sow', 'operateur', '864202'),
  awa: compteEquipe('awa', 'Awa Diallo', 'operateur', '135790'),
};
const PINS = { kadi: '314159', binta: '864202', awa: '135790' };
type Membre = keyof typeof membres;

const ligneFileDe = (qui: Membre) => `1 opération(s) de ${membres[qui].nom_complet} en attente : elles partiront à sa prochaine connexion.`;
const ligneConflitDe = (qui: Membre) => `1 conflit(s) de version de ${membres[qui].nom_complet} à arbitrer : proposé(s) à sa prochaine connexion.`;

let poste: PosteEquipe;
let patron: Page;
let relais: RelaisLien;
const incidents: string[] = [];

/** A change a phone's page sent to the owner's device: under whose session, with what record. */
interface Envoi {
  membre: Membre | 'inconnu';
  corps: string;
}

/** One staff phone of a case: its page, what it sent, and which member each session token was. */
interface Telephone {
  contexte: BrowserContext;
  page: Page;
  envois: Envoi[];
  reconnexions: number;
  jetons: Map<string, Membre>;
}

const telephones: Telephone[] = [];

async function ouvrirTelephone(options: { horlogeFactice?: boolean } = {}): Promise<Telephone> {
  const contexte = await nouveauTelephone(poste.navigateur);
  const page = await contexte.newPage();
  const tel: Telephone = { contexte, page, envois: [], reconnexions: 0, jetons: new Map() };
  telephones.push(tel);
  page.on('pageerror', (e) => incidents.push(e.message));
  page.on('request', (requete: Request) => {
    if (requete.url().includes('/api/wifi/reconnexion')) tel.reconnexions += 1;
    if (requete.method() !== 'POST' || !requete.url().includes('/api/wifi/mutate')) return;
    const jeton = (requete.headers().authorization ?? '').replace(/^Bearer /, '');
    tel.envois.push({ membre: tel.jetons.get(jeton) ?? 'inconnu', corps: requete.postData() ?? '' });
  });
  if (options.horlogeFactice) await page.clock.install();
  await page.goto(`${relais.url}/`);
  return tel;
}

/** Under whose sessions the phone sent the changes that carry `texte`, in the order sent. */
const sessionsDesEnvois = (tel: Telephone, texte: string) => tel.envois.filter((e) => e.corps.includes(texte)).map((e) => e.membre);

const jetonDeLaPage = (page: Page) => page.evaluate((cle) => sessionStorage.getItem(cle), CLE_JETON);

/** The text of the connection banner up to the member: "Connecté · Binta Sow (Opérateur)". */
async function connexionDite(page: Page): Promise<string> {
  const texte = (await banniere(page).count()) > 0 ? ((await banniere(page).textContent()) ?? '') : '';
  return texte.split(' · ').slice(0, 2).join(' · ');
}

/**
 * The session the page shows: the banner's state and member (a round's "Mise à jour en cours" is
 * the same session, still connected), or the join screen with its words.
 */
async function sessionOuverte(page: Page): Promise<string> {
  if ((await page.getByTestId('ecran-rejoindre-equipe').count()) > 0) return `écran de connexion : ${(await ecranRejoindre(page)).erreur}`;
  return (await connexionDite(page)).replace(/^Mise à jour en cours · /, 'Connecté · ');
}

async function connecter(tel: Telephone, qui: Membre): Promise<void> {
  const { page } = tel;
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
  await page.getByTestId('onglet-connexion-directe').click();
  await page.getByTestId('wifi-login-identifiant').fill(qui);
  await page.getByTestId('wifi-login-pin').fill(PINS[qui]);
  await page.getByTestId('btn-connexion-collaborateur-wifi').click();
  await expect.poll(() => connexionDite(page), { timeout: DELAI }).toBe(`Connecté · ${membres[qui].nom_complet} (Opérateur)`);
  const jeton = await jetonDeLaPage(page);
  if (jeton) tel.jetons.set(jeton, qui);
}

async function deconnecter(page: Page): Promise<void> {
  await page.getByTestId('btn-deconnexion-wifi').click();
  await page.getByTestId('ecran-rejoindre-equipe').waitFor({ timeout: DELAI });
}

/** What the join screen says: its error line, then each line about what waits on the phone. */
async function ecranRejoindre(page: Page): Promise<{ erreur: string; gardees: string[] }> {
  const erreur = page.getByTestId('erreur-rejoindre');
  return {
    erreur: (await erreur.count()) > 0 ? ((await erreur.textContent()) ?? '') : '',
    gardees: await page.getByTestId('file-gardee-rejoindre').locator('p').allTextContents(),
  };
}

/** What the banner says of the other members' waiting changes and conflicts. */
async function autresMembresDits(page: Page): Promise<string> {
  const ligne = page.getByTestId('statut-wifi-secondaire').getByTestId('file-autres-membres-wifi');
  return (await ligne.count()) > 0 ? ((await ligne.textContent()) ?? '') : '';
}

const dialogue = (page: Page) => page.getByTestId('modal-conflits-sync');

/** The conflicts the phone keeps, as the members they wait for. */
async function conflitsGardes(page: Page): Promise<string[]> {
  const brut = await page.evaluate(() => localStorage.getItem('kestro-wifi-conflits'));
  return (JSON.parse(brut ?? '[]') as { auteur?: { identifiant?: string } }[]).map((c) => String(c.auteur?.identifiant));
}

async function fichesDuPatron(nom: string): Promise<Record<string, unknown>[]> {
  return (await lireTable(patron, RESIDENTS)).filter((f) => f.nom_resident === nom);
}

async function ficheDuPatron(nom: string): Promise<Record<string, unknown>> {
  const [fiche] = await fichesDuPatron(nom);
  if (!fiche) throw new Error(`Le poste patron n'a pas de fiche « ${nom} ».`);
  return fiche;
}

/** Who the owner's journal says created or changed the resident named `nom`, oldest first. */
async function auteursAuJournal(nom: string): Promise<string[]> {
  return auteursDesFiches(patron, RESIDENTS, await fichesDuPatron(nom));
}

/**
 * The owner changes the resident's age on their own screen; returns once the LAN server serves the
 * new version (read with the session `jeton` of a phone).
 */
async function modifierChezLePatron(nom: string, age: string, jeton: string): Promise<void> {
  const version = Number((await ficheDuPatron(nom)).version_enregistrement);
  // A case runs for minutes: the owner's screen may have locked itself meanwhile.
  if (await patron.getByTestId('ecran-connexion').isVisible()) await deverrouiller(patron);
  await patron.getByTestId('nav-accueil').click();
  await patron.getByTestId('nav-module1').click();
  await patron.getByTestId('liste-module1').locator('tr', { hasText: nom }).getByTestId('modifier-ligne-module1').click();
  await patron.getByTestId('champ-age_resident').fill(age);
  await patron.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => message(patron).textContent(), { timeout: DELAI }).toContain('Modifications enregistrées.');
  await expect
    .poll(
      async () => {
        const reponse = await fetch(`${poste.urlMaitre}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${jeton}` } });
        const corps = (await reponse.json()) as { tables?: Record<string, { nom_resident?: string; version_enregistrement?: number }[]> };
        return corps.tables?.[RESIDENTS]?.find((f) => f.nom_resident === nom)?.version_enregistrement;
      },
      { timeout: DELAI },
    )
    .toBe(version + 1);
}

/**
 * On the phone, `qui` edits the resident's family contact to `texte` while the owner changes the
 * same resident: the save meets 409 and the conflict dialog opens.
 */
async function modificationEnConflit(tel: Telephone, nom: string, texte: string, age: string): Promise<void> {
  const { page } = tel;
  await ouvrirEdition(page, nom);
  await page.getByTestId('champ-famille_referente').fill(texte);
  await modifierChezLePatron(nom, age, (await jetonDeLaPage(page)) ?? '');
  await page.getByTestId('bouton-enregistrer').click();
  await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain(TEXTE_CONFLIT);
  await dialogue(page).waitFor({ timeout: DELAI });
}

/**
 * The member signed in now signs out and Kadi signs in: the dialog offers her conflict over `nom`;
 * she keeps her version (`texte`), which the owner's record then holds.
 */
async function kadiRevientEtGardeSaVersion(tel: Telephone, nom: string, texte: string): Promise<void> {
  const offert = dialogue(tel.page);
  await deconnecter(tel.page);
  await connecter(tel, 'kadi');
  await offert.getByText(texte).first().waitFor({ timeout: DELAI });
  await offert.getByTestId('conflit-garder-local').click();
  await offert.waitFor({ state: 'detached', timeout: DELAI });
  await tenir(async () => (await ficheDuPatron(nom)).famille_referente, texte, 3_000);
}

/** The back key of the phone (the page history's back step), once the page has taken it. */
async function toucheRetour(page: Page): Promise<void> {
  await page.evaluate(() => {
    const fenetre = window as unknown as { retoursPris?: number };
    fenetre.retoursPris = 0;
    window.addEventListener('popstate', () => (fenetre.retoursPris = (fenetre.retoursPris ?? 0) + 1));
  });
  await page.goBack({ waitUntil: 'commit' }).catch(() => undefined);
  await expect.poll(() => page.evaluate(() => (window as unknown as { retoursPris?: number }).retoursPris)).toBe(1);
}

/** The values of the form open on the phone, field by field. */
function valeursFormulaire(page: Page): Promise<Record<string, string>> {
  return page
    .locator('form [data-testid^="champ-"]')
    .evaluateAll((champs) =>
      Object.fromEntries(champs.map((c) => [c.getAttribute('data-testid') ?? '', (c as HTMLInputElement).value ?? ''])),
    );
}

async function ouvrirAjout(page: Page): Promise<void> {
  await ouvrirResidents(page);
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-nom_resident').waitFor();
}

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: (page) => void page.on('pageerror', (e) => incidents.push(e.message)) });
  patron = poste.patron;
  await ecrireTable(patron, RESIDENTS, [
    resident('gm-1', 'CH-21', 'Mariam Koné', 81, 180_000),
    resident('gm-2', 'CH-22', 'Aminata Ba', 77, 190_000),
    resident('gm-3', 'CH-23', 'Ousmane Diop', 85, 200_000),
    resident('gm-4', 'CH-24', 'Fatou Ndiaye', 90, 210_000),
  ]);
  await ecrireTable(patron, 'comptes', Object.values(membres));
  await patron.reload();
  await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
  await attendreComptePublie(poste.urlMaitre, membres.awa, DELAI);
  relais = await ouvrirRelais(Number(new URL(poste.urlMaitre).port));
}, 180_000);

afterEach(async () => {
  relais?.retablir();
  for (const tel of telephones.splice(0)) await tel.contexte.close();
  // No page of the case, the owner's included, threw.
  expect(incidents.splice(0)).toEqual([]);
});

afterAll(async () => {
  await relais?.fermer();
  await poste?.fermer();
});

describe('un conflit survit à la session de son membre et reste le sien', () => {
  const cas: { fin: string; nom: string; horlogeFactice: boolean; erreur: string; finir: (tel: Telephone) => Promise<void> }[] = [
    {
      fin: 'sa session close par le poste patron',
      nom: 'Mariam Koné',
      horlogeFactice: false,
      erreur: 'Session révoquée par le Propriétaire.',
      finir: async ({ page }) => {
        await poste.hote.invoquer('revoquer_session_wifi', { token: await jetonDeLaPage(page) });
      },
    },
    {
      fin: '5 minutes sans rien toucher',
      nom: 'Aminata Ba',
      horlogeFactice: true,
      erreur: "Session Wi-Fi expirée après 5 minutes d'inactivité.",
      finir: ({ page }) => page.clock.fastForward('05:20'),
    },
  ];
  for (const { fin, nom, horlogeFactice, erreur, finir } of cas) {
    test(`${fin} : Binta ne le voit ni ne peut le régler ; Kadi reconnectée le règle, sous son nom`, async () => {
      const texteKadi = `Neveu Ibrahima (${fin})`;
      const tel = await ouvrirTelephone({ horlogeFactice });
      const { page } = tel;
      await connecter(tel, 'kadi');
      await modificationEnConflit(tel, nom, texteKadi, '92');

      // Her session ends with the dialog open: the join screen says whose conflict waits.
      await finir(tel);
      await expect.poll(() => ecranRejoindre(page), { timeout: DELAI }).toEqual({ erreur, gardees: [ligneConflitDe('kadi')] });

      // Binta on the same page: no dialog, the banner names Kadi's conflict.
      await connecter(tel, 'binta');
      await tenir(() => dialogue(page).count(), 0, 6_000);
      await expect.poll(() => autresMembresDits(page)).toBe(` · ${ligneConflitDe('kadi')}`);
      // The back key does nothing to it either.
      await toucheRetour(page);
      await tenir(async () => [await dialogue(page).count(), await conflitsGardes(page), await autresMembresDits(page)], [
        0,
        ['kadi'],
        ` · ${ligneConflitDe('kadi')}`,
      ], 5_000);
      expect(sessionsDesEnvois(tel, texteKadi)).toEqual(['kadi']);

      // Kadi back: the dialog offers her conflict; she keeps her version, which goes under her name.
      await kadiRevientEtGardeSaVersion(tel, nom, texteKadi);
      expect(await auteursAuJournal(nom)).toEqual(['MODIFICATION par proprietaire', 'MODIFICATION par kadi']);
      expect(sessionsDesEnvois(tel, texteKadi)).toEqual(['kadi', 'kadi']);
      expect(await conflitsGardes(page)).toEqual([]);
    }, 240_000);
  }
});

describe('le règlement d’un conflit par un membre ne retire rien de ce qu’un autre a gardé', () => {
  const cas: { choix: 'conflit-prendre-distant' | 'conflit-garder-local'; libelle: string; nom: string; journalBinta: string[] }[] = [
    { choix: 'conflit-prendre-distant', libelle: 'la version du patron', nom: 'Ousmane Diop', journalBinta: [] },
    { choix: 'conflit-garder-local', libelle: 'sa propre version', nom: 'Fatou Ndiaye', journalBinta: ['MODIFICATION par binta'] },
  ];
  for (const { choix, libelle, nom, journalBinta } of cas) {
    test(`Binta prend ${libelle} : la modification gardée de Kadi reste, et part ensuite sous le nom de Kadi`, async () => {
      const texteKadi = `Petite-fille Nafi (${libelle})`;
      const texteBinta = `Fils Abdou (${libelle})`;
      const tel = await ouvrirTelephone();
      const { page } = tel;

      // Link cut: Kadi's edit is kept on the phone; she signs out. What she sent, held by the cut
      // link, never arrives.
      await connecter(tel, 'kadi');
      await ouvrirEdition(page, nom);
      await page.getByTestId('champ-famille_referente').fill(texteKadi);
      await couperAuRepos(page, relais);
      await page.getByTestId('bouton-enregistrer').click();
      await attendreRecueEnCoupure(relais, ENVOI_MODIFICATION);
      await expect.poll(() => compteur(page).textContent(), { timeout: DELAI }).toBe(' · 1 opération(s) en attente');
      await deconnecter(page);
      relais.retablir({ perdre: true });
      await expect.poll(async () => (await ecranRejoindre(page)).gardees).toEqual([ligneFileDe('kadi')]);

      // Binta edits the same resident while the owner changes it: 409, and she settles it.
      await connecter(tel, 'binta');
      await modificationEnConflit(tel, nom, texteBinta, '95');
      await dialogue(page).getByTestId(choix).click();
      await dialogue(page).waitFor({ state: 'detached', timeout: DELAI });
      if (choix === 'conflit-garder-local') {
        await expect.poll(async () => (await ficheDuPatron(nom)).famille_referente, { timeout: DELAI }).toBe(texteBinta);
      }
      // Kadi's kept change is still on the phone, and the banner says so to Binta.
      await tenir(() => autresMembresDits(page), ` · ${ligneFileDe('kadi')}`, 6_000);
      expect((await ficheDuPatron(nom)).famille_referente).not.toBe(texteKadi);

      // Kadi back: her change goes under her name, meets the owner's change, and is offered to her.
      await kadiRevientEtGardeSaVersion(tel, nom, texteKadi);
      expect(await auteursAuJournal(nom)).toEqual(['MODIFICATION par proprietaire', ...journalBinta, 'MODIFICATION par kadi']);
      // Nothing of Kadi's went under Binta's session: it went under Kadi's, met the conflict, then
      // went again as the version she kept (a try during the cut, if one left, was hers too).
      const sessions = sessionsDesEnvois(tel, texteKadi);
      expect(sessions.filter((m) => m !== 'kadi')).toEqual([]);
      expect(sessions.length).toBeGreaterThanOrEqual(2);
      await expect.poll(() => compteur(page).count()).toBe(0);
    }, 240_000);
  }
});

describe('un brouillon est celui de son membre', () => {
  test('ce qu’Awa a tapé sans enregistrer ne remplit pas le formulaire de Binta, et l’attend', async () => {
    const tel = await ouvrirTelephone();
    const { page } = tel;
    const saisieAwa = { 'champ-nom_resident': 'Grand-mère Adjoa Mensah', 'champ-observations': 'Sans sel ; allergie à la pénicilline.' };
    await connecter(tel, 'awa');
    await ouvrirAjout(page);
    const defauts = await valeursFormulaire(page);
    for (const [champ, valeur] of Object.entries(saisieAwa)) await page.getByTestId(champ).fill(valeur);
    await deconnecter(page);

    // Binta's new form holds nothing of Awa's typing.
    await connecter(tel, 'binta');
    await ouvrirAjout(page);
    await expect.poll(() => valeursFormulaire(page)).toEqual(defauts);
    const nomBinta = 'Tonton Koffi Agbodjan';
    await remplirResident(page, nomBinta);
    await page.getByTestId('champ-observations').fill('Diabétique, insuline le matin.');
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain('Enregistrement créé avec succès.');
    await expect.poll(() => auteursAuJournal(nomBinta), { timeout: DELAI }).toEqual(['CREATION par binta']);
    expect((await ficheDuPatron(nomBinta)).observations).toBe('Diabétique, insuline le matin.');
    await deconnecter(page);

    // Awa back: her typing waits in her form.
    await connecter(tel, 'awa');
    await ouvrirAjout(page);
    await expect.poll(() => valeursFormulaire(page)).toEqual({ ...defauts, ...saisieAwa });
    expect(await fichesDuPatron(saisieAwa['champ-nom_resident'])).toEqual([]);
  }, 180_000);
});

describe('une réponse destinée à un membre n’agit pas sur la session du suivant', () => {
  test('la saisie d’Awa, retenue pendant qu’elle part et que Binta se connecte, revient refusée (401) : Binta reste connectée, la saisie attend Awa', async () => {
    const tel = await ouvrirTelephone();
    const { page } = tel;
    const nom = 'Mamie Esi Owusu';
    // Awa's save is held in the page until Binta has signed in.
    // The phone gives up a request after 15 s with nothing arriving: the held one must still be waiting
    // when it is let go, whatever time signing in took.
    const tenue = await retenirPremiere(page, '**/api/wifi/mutate');

    await connecter(tel, 'awa');
    const jetonAwa = (await jetonDeLaPage(page)) ?? '';
    await ouvrirAjout(page);
    await remplirResident(page, nom);
    await page.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => tenue.route() !== null, { timeout: DELAI }).toBe(true);
    await deconnecter(page);
    await connecter(tel, 'binta');
    const jetonBinta = await jetonDeLaPage(page);
    // Awa's session has ended on the owner's device: her request will be refused.
    await expect
      .poll(async () => (await fetch(`${poste.urlMaitre}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${jetonAwa}` } })).status)
      .toBe(401);
    // Binta saves a new resident (another record) while Awa's request still waits.
    const nomBinta = 'Papa Kwame Mensah';
    await ouvrirAjout(page);
    await remplirResident(page, nomBinta);
    await page.getByTestId('bouton-enregistrer').click();
    expect(tenue.abandonnee(), 'la saisie d’Awa retenue plus longtemps que le téléphone ne l’attend').toBe(false);
    const reconnexionsAvant = tel.reconnexions;
    const reponse = tenue.route()!.request().response();
    tenue.lacher();
    expect((await reponse)?.status()).toBe(401);
    // Her save goes once Awa's request has its answer (one request of the phone at a time, in order),
    // and is answered by the owner's device: Awa's change, kept for her, does not hold it back.
    await expect.poll(() => message(page).textContent(), { timeout: DELAI }).toContain('Enregistrement créé avec succès.');
    await expect.poll(() => auteursAuJournal(nomBinta), { timeout: DELAI }).toEqual(['CREATION par binta']);

    // Binta stays signed in over the next rounds, with her token, and nothing reconnects.
    await tenir(() => sessionOuverte(page), 'Connecté · Binta Sow (Opérateur)', 9_000);
    await expect.poll(() => connexionDite(page)).toBe('Connecté · Binta Sow (Opérateur)');
    expect(await jetonDeLaPage(page)).toBe(jetonBinta);
    expect(tel.reconnexions).toBe(reconnexionsAvant);
    await expect.poll(() => autresMembresDits(page)).toBe(` · ${ligneFileDe('awa')}`);
    expect(await fichesDuPatron(nom)).toEqual([]);

    // Awa later: her change goes once, under her name.
    await deconnecter(page);
    await connecter(tel, 'awa');
    await tenir(async () => (await fichesDuPatron(nom)).length, 1);
    expect(await auteursAuJournal(nom)).toEqual(['CREATION par awa']);
    expect(sessionsDesEnvois(tel, nom).filter((m) => m !== 'awa')).toEqual([]);
    await expect.poll(() => compteur(page).count()).toBe(0);
  }, 180_000);
});
