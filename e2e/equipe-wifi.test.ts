// The two-device road in real chromium: the owner's page, relayed to the real host with its LAN
// server on loopback, and staff phones (390 × 844) that open the pages that server serves. A
// phone joins with a code (first access with its own credentials, or a quick invitation the
// owner accepts), adds and edits residents, meets a version conflict, works offline, and a
// reader cannot add. Steps run in order and share the devices.
import { type Browser, type BrowserContext, type Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';
import type { ServeurStatique } from './outils/navigateur';
import { ecrireTable, lireTable } from './outils/base-page';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, invitationEquipe, type PosteEquipe } from './outils/equipe';
import { collerObservations, observationsIntactes, tenir } from './outils/telephone';

const RESIDENTS = 'residents_seniors_chambres';
const AGENT_ANDROID = 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';
const DELAI = 30_000;

let poste: PosteEquipe;
let navigateur: Browser;
let serveurPage: ServeurStatique;
let urlMaitre: string;
let patron: Page;
let telephone: Page;
let contexteTelephone: BrowserContext;
// The desktop copy in collaborator mode: its own host, which carries its requests to the owner's device.
let hoteBureau: HoteSansFenetre | null = null;
let bureau: Page;
const incidents: string[] = [];

function surveiller(page: Page): Page {
  page.on('pageerror', (e) => incidents.push(e.message));
  return page;
}

async function nouveauTelephone(): Promise<{ contexte: BrowserContext; page: Page }> {
  const contexte = await navigateur.newContext({ viewport: { width: 390, height: 844 }, userAgent: AGENT_ANDROID, locale: 'fr-FR', hasTouch: true });
  return { contexte, page: surveiller(await contexte.newPage()) };
}

const compte = compteEquipe;
const awa = compte('awa', 'Awa Diallo', 'operateur', '135790', { motDePasse: 'depart1' });
const binta = compte('binta', 'Binta Sow', 'operateur', '864202', { express: true });
const lea = compte('lea', 'Léa Mbemba', 'lecteur', '975311');
const moussa = compte('moussa', 'Moussa Kaba', 'gestionnaire', '208642');

async function ouvrirResidentsPatron(): Promise<void> {
  // The owner's list is read when the module opens.
  await patron.getByTestId('nav-accueil').click();
  await patron.getByTestId('nav-module1').click();
  await patron.getByTestId('liste-module1').or(patron.getByText('Aucun élément enregistré', { exact: false })).first().waitFor();
}

/** The residents the owner's list shows once opened again (a list is read when it opens). */
async function listePatron(): Promise<string> {
  await ouvrirResidentsPatron();
  return (await patron.getByTestId('liste-module1').count()) > 0 ? ((await patron.getByTestId('liste-module1').textContent()) ?? '') : '';
}

async function nomsPatron(): Promise<string[]> {
  return (await lireTable(patron, RESIDENTS)).map((f) => String(f.nom_resident));
}

/** « Ajouter », and a new resident typed; the form's other fields stay as it offers them. */
async function remplirResident(page: Page, nom: string, chambre: string): Promise<void> {
  await page.getByTestId('ajouter-module1').click();
  await page.getByTestId('champ-num_resident').fill(chambre);
  await page.getByTestId('champ-nom_resident').fill(nom);
  await page.getByTestId('champ-famille_referente').fill('Fille aînée');
  await page.getByTestId('champ-age_resident').fill('81');
  await page.getByTestId('champ-forfait_mensuel').fill('250000');
}

async function creerResident(page: Page, nom: string, chambre: string): Promise<void> {
  await remplirResident(page, nom, chambre);
  await page.getByTestId('bouton-enregistrer').click();
}

const banniere = (page: Page) => page.getByTestId('statut-wifi-secondaire');
const message = (page: Page) => page.getByTestId('message-info-module');

beforeAll(async () => {
  poste = await demarrerPosteEquipe({ surPage: surveiller });
  ({ urlMaitre, serveurPage, navigateur, patron } = poste);
  await ecrireTable(patron, 'comptes', [awa, binta, lea, moussa]);
  await ecrireTable(patron, 'meta', [
    {
      cle: 'invitations_equipe',
      valeur: [
        invitationEquipe('444444', moussa, urlMaitre),
        invitationEquipe('222222', binta, urlMaitre, true),
        invitationEquipe('111111', awa, urlMaitre),
        invitationEquipe('333333', lea, urlMaitre),
      ],
    },
  ]);
  await attendreComptePublie(urlMaitre, awa, DELAI);
}, 120_000);

afterAll(async () => {
  await hoteBureau?.fermer();
  await poste?.fermer();
});

describe('un téléphone travaille sur les données du patron', () => {
  test('le lien d’invitation ouvre l’écran pour rejoindre ; premier accès avec ses propres codes', async () => {
    ({ contexte: contexteTelephone, page: telephone } = await nouveauTelephone());
    await telephone.goto(`${urlMaitre}/rejoindre-equipe?invite=111111`);
    await telephone.getByTestId('ecran-rejoindre-equipe').waitFor();
    await expect.poll(() => telephone.getByTestId('champ-identifiant').count()).toBe(0);
    await expect.poll(() => telephone.getByTestId('btn-retour-mode-maitre').count()).toBe(0);
    await expect.poll(() => telephone.getByTestId('wifi-input-code').inputValue()).toBe('111111');
    await expect.poll(() => telephone.locator('.kestro-rejoindre-titres p').textContent()).toBe('KESTRO Ombreval Pro · Résidence Les Palmiers');

    await telephone.getByTestId('btn-verifier-invitation-wifi').click();
    await telephone.getByTestId('bloc-personnalisation-premier-acces').waitFor();
    await expect.poll(() => telephone.getByTestId('info-rejoindre').textContent()).toBe(
      'Invitation validée pour Awa Diallo. Personnalisez maintenant votre mot de passe et votre code secret.',
    );
    await expect.poll(() => telephone.getByTestId('wifi-login-identifiant').inputValue()).toBe('awa');
    // The identifier is given: the first empty field, the password, has the focus.
    await expect.poll(() => telephone.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('wifi-login-mdp');
    await telephone.getByTestId('wifi-login-mdp').fill('depart1');
    await telephone.getByTestId('wifi-login-pin').fill('135790');
    await telephone.getByTestId('wifi-new-mdp').fill('awa-perso');
    await telephone.getByTestId('wifi-new-mdp-confirm').fill('awa-perso');
    await telephone.getByTestId('wifi-new-pin').fill('135790');
    await telephone.getByTestId('wifi-new-pin-confirm').fill('135790');
    await telephone.getByTestId('btn-connexion-collaborateur-wifi').click();
    await expect.poll(() => telephone.getByTestId('erreur-rejoindre').textContent()).toBe('Choisissez un PIN personnel différent du PIN initial.');
    await telephone.getByTestId('wifi-new-pin').fill('246813');
    await telephone.getByTestId('wifi-new-pin-confirm').fill('246813');
    await telephone.getByTestId('btn-connexion-collaborateur-wifi').click();
    await expect.poll(() => banniere(telephone).textContent(), { timeout: DELAI }).toBe('Connecté · Awa Diallo (Opérateur)');

    // The owner's device keeps the new credentials and the used invitation.
    await expect
      .poll(async () => {
        const stocke = (await lireTable(patron, 'comptes')).find((c) => c.id === awa.id);
        return stocke?.premier_acces === false && stocke.sel_hex !== awa.sel_hex && stocke.role === 'operateur';
      }, { timeout: DELAI })
      .toBe(true);
    const invitations = (await lireTable(patron, 'meta')).find((l) => l.cle === 'invitations_equipe')?.valeur as { code: string; statut: string }[];
    expect(invitations.find((i) => i.code === '111111')?.statut).toBe('consommee');
  }, 90_000);

  test('le téléphone ajoute un résident : la liste du patron le montre ; le patron le modifie : le téléphone le voit', async () => {
    // The owner's list is open while the phone saves: it shows the resident without being reopened.
    await ouvrirResidentsPatron();
    await telephone.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
    await creerResident(telephone, 'Maman Hélène Ngoma', 'CH-01');
    await expect.poll(() => message(telephone).textContent()).toContain('Enregistrement créé avec succès.');
    await expect.poll(() => patron.getByTestId('liste-module1').textContent(), { timeout: DELAI }).toContain('Maman Hélène Ngoma');
    await expect.poll(() => listePatron(), { timeout: DELAI }).toContain('Maman Hélène Ngoma');
    await expect.poll(() => nomsPatron()).toEqual(['Maman Hélène Ngoma']);
    const [creee] = await lireTable(patron, RESIDENTS);
    expect(creee).toMatchObject({ num_resident: 'CH-01', age_resident: 81, forfait_mensuel: 250000, est_formation: false });
    const journal = await lireTable(patron, 'journal');
    expect(journal.some((l) => l.action === 'CREATION' && l.utilisateur === 'awa')).toBe(true);

    await patron.getByTestId('modifier-ligne-module1').click();
    await patron.getByTestId('champ-nom_resident').fill('Maman Hélène Ngoma-Loemba');
    await patron.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(patron).textContent()).toContain('Modifications enregistrées.');
    await telephone.getByTestId('liste-module1').getByText('Maman Hélène Ngoma-Loemba').waitFor({ timeout: DELAI });
  }, 90_000);

  /**
   * The phone opens the record and types `famille` while the owner sets the age to `age` and saves
   * (the record reaching `version`); the phone's save then comes back as a conflict.
   */
  async function provoquerConflit(famille: string, age: string, version: number) {
    await telephone.getByTestId('btn-actions-ligne-module1').first().click();
    await telephone.getByTestId('modifier-ligne-module1').click();
    await telephone.getByTestId('champ-famille_referente').fill(famille);

    await patron.getByTestId('modifier-ligne-module1').click();
    await patron.getByTestId('champ-age_resident').fill(age);
    await patron.getByTestId('bouton-enregistrer').click();
    await expect.poll(() => message(patron).textContent()).toContain('Modifications enregistrées.');
    const jeton = await telephone.evaluate(() => sessionStorage.getItem('kestro-wifi-secondary-token'));
    await expect
      .poll(async () => {
        const r = await fetch(`${urlMaitre}/api/wifi/snapshot`, { headers: { Authorization: `Bearer ${jeton}` } });
        const corps = (await r.json()) as { tables: Record<string, { version_enregistrement: number }[]> };
        return corps.tables[RESIDENTS]?.[0]?.version_enregistrement;
      }, { timeout: DELAI })
      .toBe(version);

    await telephone.getByTestId('bouton-enregistrer').click();
    await expect
      .poll(() => message(telephone).textContent())
      .toContain('Conflit de version détecté (HTTP 409) : choisissez la version à conserver.');
  }

  test('une modification faite sur une copie périmée arrive en conflit', async () => {
    // The phone opens the record, then the owner changes it again before the phone saves.
    await provoquerConflit('Fils cadet', '82', 3);
    // Nothing of the stale copy reached the owner.
    const [fiche] = await lireTable(patron, RESIDENTS);
    expect(fiche).toMatchObject({ famille_referente: 'Fille aînée', age_resident: 82, version_enregistrement: 3 });
    // The conflict dialog shows the two versions; taking the owner's sends nothing and closes it.
    const dialogue = telephone.getByTestId('modal-conflits-sync');
    await dialogue.waitFor();
    await expect.poll(() => dialogue.locator('.kestro-badge.orange').textContent()).toBe('Conflit Wi-Fi (HTTP 409)');
    await expect
      .poll(() => dialogue.locator('tr.differente td:first-child').allTextContents())
      .toEqual(expect.arrayContaining(['Enfant / Référent familial', 'Âge du résident']));
    await dialogue.getByTestId('conflit-prendre-distant').click();
    await dialogue.waitFor({ state: 'detached' });
    expect((await lireTable(patron, RESIDENTS))[0]).toMatchObject({ famille_referente: 'Fille aînée', version_enregistrement: 3 });
    // The form and the dialog are gone: the keyboard goes on from the record's row in the list.
    await expect
      .poll(() =>
        telephone.evaluate(() => [
          document.activeElement?.getAttribute('data-testid'),
          document.activeElement?.closest('tr')?.getAttribute('data-fiche-id'),
        ]),
      )
      .toEqual(['btn-actions-ligne-module1', fiche?.id]);
  }, 60_000);

  test('hors réseau, « Garder ma version locale » dit que le choix attend sur le téléphone et laisse continuer', async () => {
    await provoquerConflit('Petit-fils Arnaud', '83', 4);
    const dialogue = telephone.getByTestId('modal-conflits-sync');
    await dialogue.waitFor();
    await contexteTelephone.setOffline(true);
    await dialogue.getByTestId('conflit-garder-local').click();
    await expect
      .poll(() => dialogue.getByTestId('conflit-choix-en-attente').textContent())
      .toBe("Votre version est conservée sur cet appareil : elle sera envoyée à l'appareil maître dès qu'il sera de nouveau joignable.");
    await dialogue.getByTestId('conflit-continuer').click();
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(() => banniere(telephone).textContent()).toContain('1 opération(s) en attente');

    // Back on the Wi-Fi, the kept version reaches the owner.
    await contexteTelephone.setOffline(false);
    await expect
      .poll(async () => (await lireTable(patron, RESIDENTS))[0]?.famille_referente, { timeout: DELAI })
      .toBe('Petit-fils Arnaud');
    await expect.poll(() => telephone.getByTestId('compteur-brouillons-wifi').count(), { timeout: DELAI }).toBe(0);
  }, 60_000);

  test('hors réseau, deux saisies attendent ; au retour chacune arrive une seule fois', async () => {
    await contexteTelephone.setOffline(true);
    await creerResident(telephone, 'Papa Firmin Samba', 'CH-02');
    await expect.poll(() => message(telephone).textContent()).toContain('Hors ligne');
    await creerResident(telephone, 'Tante Odile Kimpa', 'CH-03');
    await expect.poll(() => banniere(telephone).textContent()).toContain('2 opération(s) en attente');
    await expect.poll(() => telephone.getByTestId('compteur-brouillons-wifi').textContent()).toBe(' · 2 opération(s) en attente');
    // Both show at once on the phone, newest first.
    await expect.poll(() => telephone.getByTestId('liste-module1').textContent()).toContain('Tante Odile Kimpa');
    await expect.poll(() => banniere(telephone).textContent(), { timeout: DELAI }).toContain('Hors du réseau');

    await contexteTelephone.setOffline(false);
    await expect.poll(() => telephone.getByTestId('compteur-brouillons-wifi').count(), { timeout: DELAI }).toBe(0);
    await expect.poll(async () => (await nomsPatron()).sort(), { timeout: DELAI }).toEqual([
      'Maman Hélène Ngoma-Loemba',
      'Papa Firmin Samba',
      'Tante Odile Kimpa',
    ]);
    await expect.poll(() => listePatron()).toContain('Tante Odile Kimpa');
    await expect.poll(() => telephone.evaluate(() => localStorage.getItem('kestro-wifi-offline-queue'))).toBe('[]');
  }, 90_000);

  test('le poste patron ne peut pas enregistrer (503) : le téléphone garde la saisie, montre le message du patron et reste connecté', async () => {
    const texte = "Enregistrement impossible sur l'appareil du propriétaire : la modification reste sur ce téléphone.";
    let refus = 0;
    // The owner's device answers, but its disk refuses the write.
    await telephone.route('**/api/wifi/mutate', (route) => {
      refus += 1;
      return route.fulfill({ status: 503, contentType: 'application/json; charset=utf-8', body: JSON.stringify({ ok: false, erreur: texte }) });
    });
    try {
      await creerResident(telephone, 'Oncle Gaston Mabiala', 'CH-04');
      // The owner's words, and that the change is kept here and goes again.
      await expect.poll(() => message(telephone).textContent()).toContain(`(« ${texte.replace(/\.$/, '')} »)`);
      expect(await message(telephone).textContent()).toContain('elle est gardée sur ce téléphone et repartira à la prochaine synchronisation.');
      await expect.poll(() => telephone.getByTestId('compteur-brouillons-wifi').textContent()).toBe(' · 1 opération(s) en attente');
      // The queue goes again with the 4 s timer, and is refused again: the phone stays connected.
      await expect.poll(() => refus, { timeout: DELAI }).toBeGreaterThanOrEqual(2);
      await expect.poll(() => banniere(telephone).textContent(), { timeout: DELAI }).toMatch(/^Connecté · .*1 opération\(s\) en attente$/);
    } finally {
      await telephone.unroute('**/api/wifi/mutate');
    }
    // The owner's device saves again: the kept change arrives.
    await expect.poll(() => telephone.getByTestId('compteur-brouillons-wifi').count(), { timeout: DELAI }).toBe(0);
    await expect.poll(() => nomsPatron(), { timeout: DELAI }).toContain('Oncle Gaston Mabiala');
  }, 90_000);

  test('invitation rapide : le patron accepte depuis son bandeau, le téléphone s’ouvre seul', async () => {
    const { page } = await nouveauTelephone();
    await page.goto(`${urlMaitre}/rejoindre-equipe?invite=222222&express=1`);
    await page.getByTestId('btn-verifier-invitation-wifi').click();
    await page.getByTestId('bloc-attente-approbation-wifi').waitFor();
    await expect.poll(() => page.getByTestId('bloc-attente-approbation-wifi').textContent()).toContain(
      "Binta Sow, regardez l'écran du patron et demandez-lui de toucher Accepter.",
    );

    const bandeau = patron.getByTestId('banniere-demandes-wifi');
    await bandeau.waitFor({ timeout: DELAI });
    await expect.poll(() => bandeau.locator('span').first().textContent()).toBe(
      "Binta Sow (Opérateur · Téléphone Android) demande à rejoindre l'équipe",
    );
    // The module screen comes with the session, before it is opened: the phone can leave the Wi-Fi
    // right after and still type records.
    const ecranModule = page.waitForResponse(/\/EcranModuleMonte-[^/]*\.js$/, { timeout: DELAI });
    const recus = new Set<string>();
    page.on('requestfinished', (requete) => recus.add(requete.url()));
    await patron.getByTestId('btn-accepter-demande-wifi').click();
    await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toBe('Connecté · Binta Sow (Opérateur)');
    await expect.poll(() => bandeau.count(), { timeout: DELAI }).toBe(0);
    await ecranModule;
    // So does every other screen the account may open. A screen's code is asked for once its styles
    // and the code it needs are in, so its own file arriving means the whole screen is there.
    const ecrans = ['EcranFormation', 'EcranAide', 'EcranAPropos', 'EcranMisesAJour'];
    const ecransManquants = () => ecrans.filter((e) => ![...recus].some((url) => new RegExp(`/assets/${e}-[^/]*\\.js$`).test(url)));
    await expect.poll(ecransManquants, { timeout: DELAI }).toEqual([]);
    await page.context().setOffline(true);
    await page.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
    await page.getByTestId('liste-module1').getByText('Tante Odile Kimpa').waitFor();
    // Training, help and about open off the network too, from the menu.
    for (const [entree, ecran] of [
      ['Formation', 'ecran-formation'],
      ['Aide interactive', 'ecran-aide'],
      ['À propos', 'ecran-apropos'],
    ]) {
      await page.getByTestId('bouton-menu-mobile').click();
      await page.getByTestId('drawer-modules').getByRole('button', { name: entree, exact: true }).click();
      await page.getByTestId(ecran).waitFor();
      await expect.poll(() => page.getByTestId('chargement-ecran').count()).toBe(0);
    }
    await page.context().setOffline(false);
    // The phone can come back without a code: its reconnection record is stored.
    expect(JSON.parse((await page.evaluate(() => localStorage.getItem('kestro-wifi-reconnect-v2'))) ?? '{}')).toMatchObject({ identifiant: 'binta' });
    const journal = await lireTable(patron, 'journal');
    expect(journal.some((l) => l.action === 'APPROBATION_WIFI' && l.cible === 'Binta Sow')).toBe(true);
  }, 60_000);

  test('un lecteur se connecte directement et ne peut pas ajouter', async () => {
    const { page } = await nouveauTelephone();
    await page.goto(`${urlMaitre}/`);
    await page.getByTestId('onglet-connexion-directe').click();
    await page.getByTestId('wifi-login-identifiant').fill('  LEA ');
    await page.getByTestId('wifi-login-pin').fill('975311');
    await page.getByTestId('btn-connexion-collaborateur-wifi').click();
    await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toBe('Connecté · Léa Mbemba (Lecteur)');
    await page.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
    await page.getByTestId('liste-module1').getByText('Papa Firmin Samba').waitFor();
    await expect.poll(() => page.getByTestId('ajouter-module1').count()).toBe(0);
    // The owner's device refuses it too.
    const statut = await page.evaluate(async () => {
      const jeton = sessionStorage.getItem('kestro-wifi-secondary-token');
      const r = await fetch('/api/wifi/mutate', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', Authorization: `Bearer ${jeton}` },
        body: JSON.stringify({ op_uuid: 'op-lecteur', type: 'upsert', table: 'residents_seniors_chambres', record: { id: 'x' } }),
      });
      return [r.status, ((await r.json()) as { erreur: string }).erreur];
    });
    expect(statut).toEqual([403, 'Rôle Lecteur : accès strictement en lecture seule.']);
    expect(incidents).toEqual([]);
  }, 60_000);

  test('une copie de bureau passée en mode collaborateur joint le poste patron à 127.0.0.2', async () => {
    // Its own host, and a page whose policy lets it connect only to this machine's 127.0.0.1.
    // Kept for the next step.
    hoteBureau = await lancerHote();
    const contexte = await navigateur.newContext({ viewport: { width: 1200, height: 800 }, locale: 'fr-FR' });
    await relierHote(contexte, hoteBureau);
    const page = surveiller(await contexte.newPage());
    const bloquees: string[] = [];
    page.on('console', (m) => {
      if (/Content Security Policy/i.test(m.text()) && m.text().includes('127.0.0.2')) bloquees.push(m.text());
    });
    await page.goto(serveurPage.url);
    const lien = `${urlMaitre.replace('127.0.0.1', '127.0.0.2')}/rejoindre-equipe?invite=444444`;
    // The page itself cannot reach that address.
    expect(await page.evaluate((u) => fetch(u).then(() => 'atteint', () => 'bloqué'), `${lien.split('/rejoindre')[0]}/api/wifi/info`)).toBe('bloqué');
    bloquees.length = 0;

    await page.getByTestId('btn-rejoindre-equipe-accueil').click();
    await page.getByTestId('ecran-rejoindre-equipe').waitFor();
    await expect.poll(() => page.getByTestId('btn-retour-mode-maitre').count()).toBe(1);
    await page.getByTestId('wifi-input-code').fill(lien);
    await page.getByTestId('form-connexion-collaborateur').waitFor({ timeout: DELAI });
    await expect.poll(() => page.getByTestId('wifi-login-identifiant').inputValue()).toBe('moussa');
    await page.getByTestId('wifi-login-pin').fill('208642');
    await page.getByTestId('btn-connexion-collaborateur-wifi').click();
    await expect.poll(() => banniere(page).textContent(), { timeout: DELAI }).toBe('Connecté · Moussa Kaba (Gestionnaire)');
    await page.getByTestId('nav-module1').click();
    await page.getByTestId('liste-module1').getByText('Papa Firmin Samba').waitFor({ timeout: DELAI });
    await expect.poll(() => page.evaluate(() => localStorage.getItem('kestro-wifi-master-url'))).toBe(lien.split('/rejoindre')[0]);
    expect(bloquees).toEqual([]);
    bureau = page;
  }, 90_000);

  test('la copie de bureau refuse aussitôt une saisie de plus de 4 Mio, sans la dire hors ligne ni la renvoyer ; la suivante arrive au patron', async () => {
    const tropVolumineuse =
      "Modification trop volumineuse : l'appareil du propriétaire n'accepte pas plus de 4 Mio par envoi ; rien n'a été enregistré.";
    // About 4.5 MB of notes.
    const notes = { phrase: 'Kinésithérapie le mardi, régime sans sel, appeler son fils le dimanche.\n', fois: 62_000 };
    // The requests over 4 MiB its host is asked to carry to the owner's device.
    let grosEnvois = 0;
    const hote = hoteBureau!;
    const invoquer = hote.invoquer;
    hote.invoquer = (commande, args) => {
      if (commande === 'requete_maitre_wifi' && ((args as { corps?: string }).corps?.length ?? 0) > 4 * 1024 * 1024) grosEnvois += 1;
      return invoquer(commande, args);
    };
    // Each state of its banner, as a person would have seen it.
    await bureau.evaluate(() => {
      const vus: string[] = [];
      const noter = () => {
        const texte = document.querySelector('[data-testid="statut-wifi-secondaire"]')?.textContent ?? '';
        if (vus.at(-1) !== texte) vus.push(texte);
      };
      new MutationObserver(noter).observe(document.body, { subtree: true, childList: true, characterData: true });
      noter();
      (window as unknown as { __banniere: string[] }).__banniere = vus;
    });
    try {
      await remplirResident(bureau, 'Grand-père Albert Nkounkou', 'CH-05');
      await collerObservations(bureau, notes.phrase, notes.fois);
      await bureau.getByTestId('bouton-enregistrer').click();
      // Refused at once; the form stays open with what was typed.
      await expect.poll(() => message(bureau).textContent(), { timeout: DELAI }).toContain(tropVolumineuse);
      expect(await observationsIntactes(bureau, notes.phrase, notes.fois)).toBe(true);
      await bureau.getByTestId('btn-fermer-vue-module').click();
      await bureau.getByTestId('btn-abandonner-saisie').click();
      await expect.poll(() => bureau.getByTestId('refus-saisie').count(), { timeout: DELAI }).toBe(1);

      // The next new form starts from the draft, notes included; emptied, it is not held behind the
      // refused one: it reaches the owner.
      await remplirResident(bureau, 'Grand-mère Odette Nkounkou', 'CH-06');
      expect(await observationsIntactes(bureau, notes.phrase, notes.fois)).toBe(true);
      await collerObservations(bureau, '', 0);
      await bureau.getByTestId('bouton-enregistrer').click();
      await expect.poll(() => message(bureau).textContent(), { timeout: DELAI }).toContain('Enregistrement créé avec succès.');
      await expect.poll(() => nomsPatron(), { timeout: DELAI }).toContain('Grand-mère Odette Nkounkou');
      // Nothing waits, nothing goes again with the next rounds.
      const envoyes = grosEnvois;
      expect(envoyes).toBeLessThanOrEqual(1);
      await tenir(async () => [await bureau.evaluate(() => localStorage.getItem('kestro-wifi-offline-queue')), grosEnvois], ['[]', envoyes]);
      expect(await nomsPatron()).not.toContain('Grand-père Albert Nkounkou');
      const banniereVue = await bureau.evaluate(() => (window as unknown as { __banniere: string[] }).__banniere);
      expect(banniereVue.filter((texte) => texte.startsWith('Hors du réseau'))).toEqual([]);
    } finally {
      hote.invoquer = invoquer;
    }
    expect(incidents).toEqual([]);
  }, 180_000);
});
