// A button that writes or sends, pressed twice in one intent (a double click, two clicks 40 ms
// apart, Enter twice, two taps), acts once: one record, one journal line, one file, one link
// opened, one print, one save sent by a staff phone. Real chromium: the owner's page relayed to
// the real host with its LAN server on (files and links go through the host), a staff phone on a
// 100 ms link that joined it, and a fresh device for the set-up wizard. One table: each row sets
// its screen up, presses its button and counts; the rows run in order on the same devices. Each
// press's input events go to the browser together (a double click's all at once), not one by one
// as the driver sends them, and the page notes when each press reached it: presses a busy machine
// still let through too far apart to be one gesture are pressed again, as the row sets its screen
// up anew, and only presses received as one gesture are judged; a row that never got them so says
// it and is skipped, unjudged.
import type { BrowserContext, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { compterLignes, ecrireTable, lireTable, resident } from './outils/base-page';
import { attendreComptePublie, compteEquipe, demarrerPosteEquipe, invitationEquipe, lienTelephone, type PosteEquipe } from './outils/equipe';
import { preparerFauxServiceMaj, type FauxServiceMaj } from './outils/faux-maj';
import { presserDeuxFois, presserEnUnGeste, type Appui } from './outils/pressions';
import { creerProprietaire } from './outils/session';

const DELAI = 30_000;
const RESIDENTS = 'residents_seniors_chambres';
const PHRASE = 'phrase secrète du coffre';

let faux: FauxServiceMaj;
let poste: PosteEquipe;
let patron: Page;
let telephone: Page;
let neuf: Page;
const contextes: BrowserContext[] = [];
/** The files the host saved for the owner's page: name and path, in order. */
const enregistres: { nom: string; chemin: string }[] = [];
/** The saves the phone sent to the owner's device. */
let envoisTelephone = 0;

const kadi = compteEquipe('kadi', 'Kadi Touré', 'operateur', '314159');

/** Something counted, and by how much one press changes it. */
interface Mesure {
  quoi: string;
  lire: () => Promise<number>;
  ecart: number;
}

const fiches = (ecart: number, page = () => patron): Mesure => ({ quoi: 'fiches', lire: () => compterLignes(page(), RESIDENTS), ecart });
const lignesJournal = (action: string, page = () => patron): Mesure => ({
  quoi: `lignes ${action}`,
  lire: async () => (await lireTable(page(), 'journal')).filter((ligne) => ligne.action === action).length,
  ecart: 1,
});
const comptes = (page: () => Page): Mesure => ({ quoi: 'comptes', lire: () => compterLignes(page(), 'comptes'), ecart: 1 });
const fichiers = (motif: RegExp): Mesure => ({
  quoi: `fichiers ${motif.source}`,
  lire: async () => enregistres.filter((f) => motif.test(f.nom)).length,
  ecart: 1,
});
const liens: Mesure = { quoi: 'liens ouverts', lire: async () => (await faux.appels('xdg-open')).length, ecart: 1 };
const impressions: Mesure = {
  quoi: 'impressions',
  lire: () => patron.evaluate(() => (window as unknown as { __impressions: number }).__impressions),
  ecart: 1,
};
const envois: Mesure = { quoi: 'enregistrements envoyés', lire: async () => envoisTelephone, ecart: 1 };
const version = (id: () => string): Mesure => ({
  quoi: 'version',
  lire: async () => Number((await lireTable(patron, RESIDENTS)).find((f) => f.id === id())?.version_enregistrement ?? 0),
  ecart: 1,
});

interface Ligne {
  bouton: string;
  ecran: string;
  appui: Appui;
  /**
   * Brings the screen where the button is, for attempt `essai` (0 first; a further one comes after
   * presses received too far apart, whatever they did); gives the button.
   */
  avant: (essai: number) => Promise<Locator>;
  compte: Mesure[];
  /** The page pressed; the owner's by default. */
  page?: () => Page;
  /** How long the counts must stay as they are once reached (a second work would have shown by then). */
  tenueMs?: number;
  ensuite?: () => Promise<void>;
}

/** Closes what a row before may have left open over the screen (a dialog, the A4 viewer). */
async function degager(page = patron): Promise<void> {
  // Printing leaves the focus in its hidden frame for a while: Escape must reach the page itself.
  await page.evaluate(() => (document.activeElement instanceof HTMLIFrameElement ? document.activeElement.blur() : undefined));
  for (let i = 0; i < 4 && (await page.locator('[role="dialog"]').count()) > 0; i++) await page.keyboard.press('Escape');
}

async function ouvrirResidents(page = patron): Promise<void> {
  await degager(page);
  await page.getByTestId('nav-accueil').click();
  await page.getByTestId('nav-module1').click();
  await page.getByTestId('liste-module1').waitFor();
}

async function remplirResident(page: Page, nom: string, chambre: string): Promise<void> {
  await page.getByTestId('champ-num_resident').fill(chambre);
  await page.getByTestId('champ-nom_resident').fill(nom);
  await page.getByTestId('champ-famille_referente').fill('Fille aînée');
  await page.getByTestId('champ-age_resident').fill('84');
  await page.getByTestId('champ-forfait_mensuel').fill('240000');
}

const ligneDe = (page: Page, nom: string) => page.getByTestId('liste-module1').locator('tr', { hasText: nom }).first();

async function ouvrirFiche(nom: string): Promise<void> {
  await ouvrirResidents();
  await ligneDe(patron, nom).getByRole('button', { name: 'Ouvrir' }).click();
  await patron.getByTestId('fiche-module1').waitFor();
}

async function apercuListe(bouton: string): Promise<Locator> {
  if ((await patron.getByTestId('visualiseur-a4-interne').count()) === 0) {
    await ouvrirResidents();
    await patron.getByTestId('btn-outils-mobile').click();
    await patron.getByTestId('apercu-module1').click();
    await patron.getByTestId('apercu-feuille-a4').waitFor();
  }
  return patron.getByTestId(bouton);
}

async function ecranPatron(nav: string, temoin: string): Promise<void> {
  await degager();
  await patron.getByTestId(nav).click();
  await patron.getByTestId(temoin).waitFor();
}

/** The settings screen, opened unless it shows already. */
async function surParametres(): Promise<void> {
  await degager();
  if ((await patron.getByTestId('ecran-parametres').count()) === 0) await ecranPatron('bouton-parametres', 'ecran-parametres');
}

/**
 * The residents a deletion removes at attempt `essai`: those of the start, then, for each further
 * attempt, new ones written as another device's sync would.
 */
async function victimes(essai: number, noms: string[]): Promise<string[]> {
  if (essai === 0) return noms;
  const suivants = noms.map((nom) => `${nom} ${essai + 1}`);
  const fiches = suivants.map((nom, i) => resident(`v${noms.length}-${essai}-${i}`, `CH-${noms.length}${essai}${i}`, nom, 80, 185_000));
  await ecrireTable(patron, RESIDENTS, fiches);
  return suivants;
}

const exemplesPresents = async () => (await lireTable(patron, RESIDENTS)).some((fiche) => fiche.est_exemple === true);

/** The examples present or not, as a row wants them: the other button pressed once when they are not. */
async function exemplesVoulus(presents: boolean): Promise<void> {
  if ((await exemplesPresents()) === presents) return;
  const [testId, action] = presents ? ['btn-generer-exemples', 'GENERATION_EXEMPLES'] : ['btn-effacer-exemples', 'EFFACEMENT_EXEMPLES'];
  const journal = lignesJournal(action);
  const avant = await journal.lire();
  await patron.getByTestId(testId).click();
  await expect.poll(journal.lire).toBe(avant + 1);
  await expect.poll(() => patron.getByTestId(testId).getAttribute('aria-disabled')).toBeNull();
  expect(await exemplesPresents()).toBe(presents);
}

/** A device that holds no account yet, on the wizard. */
async function appareilNeuf(): Promise<Page> {
  const contexte = await poste.navigateur.newContext({ viewport: { width: 1200, height: 800 }, locale: 'fr-FR' });
  contextes.push(contexte);
  const page = await contexte.newPage();
  await page.goto(poste.serveurPage.url);
  return page;
}

/** Who fills a form again at each attempt writes something new. */
const PARENTS = ['Neveu', 'Nièce', 'Cousin', 'Cousine'];

let idModifie = '';
let idTelephone = '';

// One row per button: its screen set up by `avant`, which gives the button; how it is pressed;
// what one press counts. A row for another button is one more entry here.
const LIGNES: Ligne[] = [
  {
    bouton: 'Enregistrer',
    ecran: 'nouvelle fiche, Résidents',
    appui: 'double-clic',
    avant: async () => {
      await ouvrirResidents();
      await patron.getByTestId('ajouter-module1').click();
      await remplirResident(patron, 'Mamadou Diop', 'CH-21');
      return patron.getByTestId('bouton-enregistrer');
    },
    compte: [fiches(1), lignesJournal('CREATION')],
  },
  {
    bouton: 'Enregistrer',
    ecran: 'dialogue « Modifications non enregistrées »',
    appui: 'double-clic',
    avant: async () => {
      await ouvrirResidents();
      await patron.getByTestId('ajouter-module1').click();
      await remplirResident(patron, 'Aminata Fall', 'CH-22');
      await patron.getByTestId('btn-retour-vue-module').click();
      return patron.getByTestId('btn-enregistrer-quitter');
    },
    compte: [fiches(1), lignesJournal('CREATION')],
  },
  {
    bouton: 'Mettre à jour',
    ecran: 'fiche modifiée, Résidents',
    appui: 'double-clic',
    avant: async (essai) => {
      await ouvrirResidents();
      idModifie = (await ligneDe(patron, 'Mamadou Diop').getAttribute('data-fiche-id')) ?? '';
      await ligneDe(patron, 'Mamadou Diop').getByTestId('modifier-ligne-module1').click();
      await patron.getByTestId('champ-famille_referente').fill(PARENTS[essai]!);
      return patron.getByTestId('bouton-enregistrer');
    },
    compte: [lignesJournal('MODIFICATION'), version(() => idModifie), fiches(0)],
  },
  {
    bouton: 'WhatsApp',
    ecran: 'fiche d’un résident',
    appui: 'Entrée deux fois',
    avant: async () => {
      await ouvrirFiche('Mamadou Diop');
      return patron.getByTestId('whatsapp-module1');
    },
    compte: [liens],
  },
  {
    bouton: 'Confirmer la suppression',
    ecran: 'une fiche',
    appui: 'double-clic',
    avant: async (essai) => {
      const [nom] = await victimes(essai, ['Awa Sow']);
      await ouvrirFiche(nom!);
      await patron.getByTestId('supprimer-fiche-module1').click();
      return patron.getByTestId('confirmer-suppression');
    },
    compte: [fiches(-1), lignesJournal('SUPPRESSION_GROUPEE')],
  },
  {
    bouton: 'Confirmer la suppression',
    ecran: 'deux fiches sélectionnées',
    appui: 'double-clic',
    avant: async (essai) => {
      const noms = await victimes(essai, ['Binta Ba', 'Coumba Ndiaye']);
      await ouvrirResidents();
      for (const nom of noms) await ligneDe(patron, nom).locator('input[type="checkbox"]').check();
      await patron.getByRole('button', { name: 'Supprimer (2)' }).click();
      return patron.getByTestId('confirmer-suppression');
    },
    compte: [fiches(-2), lignesJournal('SUPPRESSION_GROUPEE')],
  },
  {
    bouton: 'CSV',
    ecran: 'outils de la liste',
    appui: 'double-clic',
    avant: async () => {
      await ouvrirResidents();
      await patron.getByTestId('btn-outils-mobile').click();
      return patron.getByTestId('csv-export-module1');
    },
    compte: [fichiers(/\.csv$/)],
  },
  {
    bouton: 'Enregistrer PDF',
    ecran: 'visualiseur A4',
    appui: 'double-clic',
    avant: () => apercuListe('apercu-telecharger-pdf'),
    compte: [fichiers(/\.pdf$/)],
  },
  {
    bouton: 'Partager',
    ecran: 'visualiseur A4',
    appui: 'deux clics à 40 ms',
    avant: () => apercuListe('apercu-partager'),
    compte: [fichiers(/\.pdf$/)],
  },
  {
    bouton: 'Imprimer',
    ecran: 'visualiseur A4',
    appui: 'Entrée deux fois',
    avant: () => apercuListe('apercu-imprimer'),
    compte: [impressions],
  },
  {
    bouton: "Enregistrer l'identité",
    ecran: 'Paramètres',
    appui: 'double-clic',
    avant: async () => {
      await surParametres();
      await patron.getByTestId('param-nom-org').fill('Résidence Les Palmiers du Fleuve');
      return patron.getByTestId('btn-sauver-structure');
    },
    compte: [lignesJournal('MAJ_PARAMETRES')],
  },
  {
    bouton: 'Retour au manuscrit',
    ecran: 'Paramètres',
    appui: 'deux clics à 40 ms',
    avant: async () => {
      await surParametres();
      return patron.getByRole('button', { name: 'Retour au manuscrit' });
    },
    compte: [lignesJournal('MAJ_PARAMETRES')],
  },
  // Each example button twice: with work to do, and with none (its work then ends before the second press).
  ...(
    [
      ['Générer des exemples', 'btn-generer-exemples', 'GENERATION_EXEMPLES', [['sans exemples', false], ['exemples déjà là', true]]],
      ['Effacer les exemples', 'btn-effacer-exemples', 'EFFACEMENT_EXEMPLES', [['exemples présents', true], ['plus d’exemples', false]]],
    ] as const
  ).flatMap(([bouton, testId, action, etats]) =>
    etats.map(
      ([etat, presents]): Ligne => ({
        bouton,
        ecran: `Paramètres, ${etat}`,
        appui: 'deux clics à 40 ms',
        avant: async () => {
          await surParametres();
          await exemplesVoulus(presents);
          return patron.getByTestId(testId);
        },
        compte: [lignesJournal(action)],
      }),
    ),
  ),
  {
    bouton: 'Chiffrer et enregistrer',
    ecran: 'sauvegarde chiffrée',
    appui: 'double-clic',
    avant: async () => {
      await surParametres();
      await patron.getByTestId('btn-exporter-sauvegarde').click();
      await patron.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
      return patron.getByTestId('confirmer-sauvegarde');
    },
    compte: [fichiers(/\.kestro\.json$/)],
  },
  {
    bouton: 'Déchiffrer et restaurer',
    ecran: 'restauration de la sauvegarde',
    appui: 'Entrée deux fois',
    avant: async () => {
      await patron.getByTestId('modal-sauvegarde').waitFor({ state: 'detached', timeout: DELAI });
      await surParametres();
      const sauvegarde = enregistres.filter((f) => f.nom.endsWith('.kestro.json')).at(-1);
      await patron.getByTestId('input-restaurer-sauvegarde').setInputFiles(sauvegarde?.chemin ?? '');
      await patron.getByTestId('input-phrase-sauvegarde').fill(PHRASE);
      return patron.getByTestId('confirmer-sauvegarde');
    },
    compte: [lignesJournal('RESTAURATION_SAUVEGARDE')],
  },
  {
    bouton: 'Imprimer',
    ecran: "journal d'audit",
    appui: 'double-clic',
    avant: async () => {
      await patron.getByTestId('modal-sauvegarde').waitFor({ state: 'detached', timeout: DELAI });
      await ecranPatron('nav-journal', 'ecran-journal');
      return patron.getByTestId('btn-imprimer-journal');
    },
    compte: [impressions],
  },
  {
    bouton: 'Exporter paquet sync (.json)',
    ecran: 'Équipe',
    appui: 'Entrée deux fois',
    avant: async () => {
      await ecranPatron('nav-equipe', 'btn-exporter-paquet-sync');
      return patron.getByTestId('btn-exporter-paquet-sync');
    },
    compte: [fichiers(/^sync-.*\.json$/)],
  },
  // The team's state of accesses, printed by each way of pressing twice.
  ...(['double-clic', 'deux clics à 40 ms', 'Entrée deux fois'] as const).map(
    (appui): Ligne => ({
      bouton: 'Imprimer',
      ecran: 'Équipe',
      appui,
      avant: async () => {
        await ecranPatron('nav-equipe', 'btn-imprimer-equipe');
        return patron.getByTestId('btn-imprimer-equipe');
      },
      compte: [impressions],
    }),
  ),
  {
    bouton: 'Inviter un collaborateur',
    ecran: 'Équipe',
    appui: 'double-clic',
    // Fatou Kane, then for each further attempt another member: an identifier is taken once.
    avant: async (essai) => {
      await ecranPatron('nav-equipe', 'collab-nom');
      await patron.getByTestId('collab-nom').fill(['Fatou Kane', 'Fanta Kane', 'Fily Kane', 'Fama Kane'][essai]!);
      return patron.getByTestId('btn-creer-collab');
    },
    compte: [comptes(() => patron), lignesJournal('AJOUT_COLLABORATEUR')],
  },
  {
    bouton: 'Envoyer sur WhatsApp',
    ecran: 'invitation de l’équipe',
    appui: 'Entrée deux fois',
    avant: async () => {
      await ecranPatron('nav-equipe', 'bloc-invitation');
      return patron.getByTestId('bloc-invitation').getByRole('button', { name: 'Envoyer sur WhatsApp' });
    },
    compte: [liens],
  },
  {
    // "Retirer" becomes "Réactiver" under the pointer: the second click must not reactivate.
    bouton: 'Retirer',
    ecran: 'membre de l’équipe',
    appui: 'double-clic',
    avant: async () => {
      await ecranPatron('nav-equipe', 'btn-retirer-collab-fatou_kane');
      const bouton = patron.getByTestId('btn-retirer-collab-fatou_kane');
      // Presses received too far apart withdrew her, then reactivated her, or not.
      if ((await bouton.textContent()) === 'Réactiver') {
        await bouton.click();
        await expect.poll(() => bouton.textContent()).toBe('Retirer');
        await expect.poll(() => bouton.getAttribute('aria-disabled')).toBeNull();
        // Pressed again at once, the same button would be the same gesture.
        await patron.waitForTimeout(700);
      }
      return bouton;
    },
    compte: [lignesJournal('REVOCATION_COLLAB'), { ...lignesJournal('REACTIVATION_COLLAB'), ecart: 0 }],
  },
  {
    bouton: 'Enregistrer',
    ecran: 'nouvelle fiche sur le téléphone d’un collaborateur (lien de 100 ms)',
    appui: 'deux tapes à 40 ms',
    page: () => telephone,
    avant: async () => {
      await degager(telephone);
      await telephone.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
      await telephone.getByTestId('ajouter-module1').click();
      await remplirResident(telephone, 'Koffi Mensah', 'CH-31');
      return telephone.getByTestId('bouton-enregistrer');
    },
    compte: [envois, fiches(1), lignesJournal('CREATION')],
    tenueMs: 2500,
  },
  {
    bouton: 'Mettre à jour',
    ecran: 'fiche modifiée sur le téléphone d’un collaborateur (lien de 100 ms)',
    appui: 'deux tapes à 40 ms',
    page: () => telephone,
    avant: async (essai) => {
      await degager(telephone);
      await telephone.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
      const ligne = telephone.getByTestId('liste-module1').locator('tr', { hasText: 'Koffi Mensah' }).first();
      await ligne.waitFor({ timeout: DELAI });
      idTelephone = (await ligne.getAttribute('data-fiche-id')) ?? '';
      await ligne.getByTestId('btn-actions-ligne-module1').click();
      await telephone.getByTestId('modifier-ligne-module1').click();
      await telephone.getByTestId('champ-famille_referente').fill(['Petit-fils', 'Petite-fille', 'Gendre', 'Bru'][essai]!);
      return telephone.getByTestId('bouton-enregistrer');
    },
    compte: [envois, lignesJournal('MODIFICATION'), version(() => idTelephone)],
    tenueMs: 2500,
    // The phone's own save never comes back to it as a conflict.
    ensuite: async () => {
      await expect.poll(() => telephone.getByTestId('message-info-module').textContent()).toContain('Modifications enregistrées.');
      expect(await telephone.getByTestId('modal-conflits-sync').count()).toBe(0);
    },
  },
  {
    bouton: 'Créer le compte et démarrer',
    ecran: 'assistant d’un appareil neuf',
    appui: 'double-clic',
    page: () => neuf,
    // Its account made, the wizard is gone: each further attempt takes another new device.
    avant: async (essai) => {
      if (essai > 0) neuf = await appareilNeuf();
      await neuf.getByTestId('champ-identifiant').fill('directrice');
      await neuf.getByTestId('champ-pin').fill('112358');
      return neuf.getByTestId('bouton-creer-proprietaire');
    },
    compte: [comptes(() => neuf), lignesJournal('INITIALISATION', () => neuf)],
  },
  {
    bouton: 'Charger des exemples (5 modules)',
    ecran: 'tableau de bord d’un appareil neuf',
    appui: 'double-clic',
    page: () => neuf,
    // Loaded, the examples are no longer offered: each further attempt takes another new device.
    avant: async (essai) => {
      if (essai > 0) {
        neuf = await appareilNeuf();
        await creerProprietaire(neuf, { identifiant: 'directrice', pin: '112358' });
      }
      return neuf.getByTestId('charger-exemples-accueil');
    },
    compte: [lignesJournal('GENERATION_EXEMPLES', () => neuf)],
  },
];

beforeAll(async () => {
  faux = await preparerFauxServiceMaj();
  poste = await demarrerPosteEquipe({
    hote: { env: faux.env },
    surCommande: (commande, args, reponse) => {
      if (commande === 'enregistrer_fichier_local') enregistres.push({ nom: String((args as { nomFichier: string }).nomFichier), chemin: String(reponse) });
    },
  });
  patron = poste.patron;
  await ecrireTable(patron, RESIDENTS, [
    resident('d-1', 'CH-11', 'Awa Sow', 79, 180_000),
    resident('d-2', 'CH-12', 'Binta Ba', 83, 190_000),
    resident('d-3', 'CH-13', 'Coumba Ndiaye', 88, 200_000),
  ]);
  await ecrireTable(patron, 'comptes', [kadi]);
  await ecrireTable(patron, 'meta', [{ cle: 'invitations_equipe', valeur: [invitationEquipe('737373', kadi, poste.urlMaitre)] }]);
  // Read again by the page (the session stays open), so that its invitations include this one.
  await patron.reload();
  await patron.locator('.kestro-dashboard-titre').waitFor({ timeout: DELAI });
  // Each document sent to print goes through a hidden frame of its own.
  await patron.evaluate(() => {
    const fenetre = window as unknown as { __impressions: number };
    fenetre.__impressions = 0;
    new MutationObserver((changements) => {
      for (const changement of changements)
        for (const noeud of changement.addedNodes) if (noeud instanceof HTMLIFrameElement && noeud.getAttribute('aria-hidden') === 'true') fenetre.__impressions++;
    }).observe(document.body, { childList: true });
  });
  await attendreComptePublie(poste.urlMaitre, kadi, DELAI);

  // A staff phone joins with its code and PIN over a 100 ms link.
  const contexteTelephone = await poste.navigateur.newContext({ viewport: { width: 390, height: 844 }, isMobile: true, hasTouch: true, locale: 'fr-FR' });
  contextes.push(contexteTelephone);
  telephone = await contexteTelephone.newPage();
  await lienTelephone(await contexteTelephone.newCDPSession(telephone), 100);
  telephone.on('request', (requete) => {
    if (requete.method() === 'POST' && requete.url().includes('/api/wifi/mutate')) envoisTelephone++;
  });
  await telephone.goto(`${poste.urlMaitre}/rejoindre-equipe?invite=737373`);
  await telephone.getByTestId('btn-verifier-invitation-wifi').click();
  await telephone.getByTestId('wifi-login-pin').fill('314159');
  await telephone.getByTestId('btn-connexion-collaborateur-wifi').click();
  await telephone.getByTestId('statut-wifi-secondaire').getByText('Connecté · Kadi Touré (Opérateur)').waitFor({ timeout: DELAI });

  neuf = await appareilNeuf();
}, 120_000);

afterAll(async () => {
  for (const contexte of contextes) await contexte.close();
  await poste?.fermer();
  await faux?.fermer();
});

const lireTout = (mesures: Mesure[]) => Promise.all(mesures.map((m) => m.lire()));
const attendre = (ms: number) => new Promise((ok) => setTimeout(ok, ms));

/** Every count reaches its value, and keeps it for `tenueMs`. */
async function tenir(mesures: Mesure[], attendus: number[], tenueMs: number): Promise<void> {
  const nommer = (valeurs: number[]) => Object.fromEntries(mesures.map((m, i) => [m.quoi, valeurs[i]]));
  const lire = async () => nommer(await lireTout(mesures));
  await expect.poll(lire, { timeout: DELAI }).toEqual(nommer(attendus));
  const fin = Date.now() + tenueMs;
  while (Date.now() < fin) {
    await attendre(100);
    expect(await lire()).toEqual(nommer(attendus));
  }
}

/** Presses received as two gestures: once the first has shown, until the counts stay as they are for `tenueMs`. */
async function laisserFinir(mesures: Mesure[], avant: number[], tenueMs: number): Promise<void> {
  await expect.poll(async () => (await lireTout(mesures)).some((valeur, i) => valeur !== avant[i]), { timeout: DELAI }).toBe(true);
  let vues = String(await lireTout(mesures));
  for (let depuis = Date.now(); Date.now() - depuis < tenueMs; ) {
    await attendre(100);
    const lues = String(await lireTout(mesures));
    if (lues !== vues) [vues, depuis] = [lues, Date.now()];
  }
}

describe('un bouton qui écrit ou envoie, pressé deux fois d’un même geste, agit une fois', () => {
  // In this order: each row starts where the one before left the devices. A row may press up to
  // four times, on a busy machine too: it has more than the usual time.
  for (const ligne of LIGNES) {
    test(`« ${ligne.bouton} » (${ligne.ecran}), ${ligne.appui}`, async ({ skip }) => {
      const tenueMs = ligne.tenueMs ?? 800;
      const { avant } = await presserEnUnGeste({
        sansUnGeste: (raison) => skip(raison),
        preparer: async (essai) => {
          const bouton = await ligne.avant(essai);
          return { bouton, avant: await lireTout(ligne.compte) };
        },
        presser: ({ bouton }) => presserDeuxFois((ligne.page ?? (() => patron))(), bouton, ligne.appui),
        laisser: ({ avant }) => laisserFinir(ligne.compte, avant, tenueMs),
      });
      await tenir(ligne.compte, avant.map((valeur, i) => valeur + ligne.compte[i]!.ecart), tenueMs);
      await ligne.ensuite?.();
    }, 150_000);
  }
});

describe('deux boutons d’un même travail, pressés l’un après l’autre, agissent chacun', () => {
  test('« Générer des exemples » (rien à faire) puis, moins de 450 ms après, « Effacer les exemples »', async ({ skip }) => {
    const generations = lignesJournal('GENERATION_EXEMPLES');
    const effacements = lignesJournal('EFFACEMENT_EXEMPLES');
    // Timed in the page: a press (pointer down, then click) on each, the second 150 ms after the
    // first and once the first one's work has ended, as a person's quick second choice.
    const presserLesDeux = () => patron.evaluate(async () => {
      const bouton = (id: string) => document.querySelector<HTMLButtonElement>(`[data-testid="${id}"]`)!;
      const presser = (id: string) => {
        bouton(id).dispatchEvent(new PointerEvent('pointerdown', { bubbles: true, isPrimary: true }));
        bouton(id).click();
      };
      const attendre = (ms: number) => new Promise((ok) => setTimeout(ok, ms));
      presser('btn-generer-exemples');
      const debut = performance.now();
      await new Promise((ok) => requestAnimationFrame(() => ok(null)));
      while (bouton('btn-generer-exemples').getAttribute('aria-disabled') === 'true') await attendre(5);
      await attendre(Math.max(0, 150 - (performance.now() - debut)));
      presser('btn-effacer-exemples');
      return [Math.round(performance.now() - debut)];
    });
    const { avant } = await presserEnUnGeste({
      ecartMaxMs: 450,
      sansUnGeste: (raison) => skip(raison),
      preparer: async () => {
        await surParametres();
        // Examples present: generating has nothing to do and ends at once.
        const preparation = await generations.lire();
        await patron.getByTestId('btn-generer-exemples').click();
        await expect.poll(generations.lire).toBe(preparation + 1);
        await expect.poll(() => patron.getByTestId('btn-generer-exemples').getAttribute('aria-disabled')).toBeNull();
        // Well past one gesture's time: the press below is a new intent.
        await patron.waitForTimeout(700);
        return { avant: await lireTout([generations, effacements]) };
      },
      presser: presserLesDeux,
      laisser: ({ avant }) => laisserFinir([generations, effacements], avant, 800),
    });
    await tenir([generations, effacements], [avant[0]! + 1, avant[1]! + 1], 800);
  }, 150_000);
});
