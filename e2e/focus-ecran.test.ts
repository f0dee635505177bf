// Where the keyboard goes when the screen changes under it, in real chromium at 1366×768 and
// 360×640, with the keyboard alone: to the new screen's heading (focusable by script, without a
// ring), or back to the list's control that opened the record sheet or the form; never to the
// page's body, from which the next Tab would start again at the top of the page. And never away
// from where the person went: a screen whose code comes late (held back here, as a slow Wi-Fi
// would) moves the focus once, to its heading, and only while the focus is still where the
// navigation left it; a control the focus had already left takes neither focus nor scroll as it goes.
// Meanwhile a focus that the drawer's going dropped waits at the start of the screen's zone, where
// Tab and Shift+Tab walk from in every engine, and where a screen reader has nothing to say.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ecrireTable } from './outils/base-page';
import {
  appuyer,
  ceQueDitUnLecteurDEcran,
  decrire,
  description,
  focusActuel,
  focusPendant,
  mouvementsDuFocus,
  REPOS_DE_LA_PAGE,
  retenirChargement,
  suivreLeFocus,
  type ChargementRetenu,
} from './outils/clavier';
import { lancerHote, relierHote, type HoteSansFenetre } from './outils/hote';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { creerProprietaire, PIN_PROPRIETAIRE_ESSAI } from './outils/session';

const TAILLES = [
  { largeur: 1366, hauteur: 768 },
  { largeur: 360, hauteur: 640 },
] as const;

let application: ServeurStatique;

beforeAll(async () => {
  application = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
});

afterAll(async () => {
  await application?.fermer();
});

describe.each(TAILLES)('à $largeur × $hauteur, au clavier seul', ({ largeur, hauteur }) => {
  const telephone = largeur < 640;
  let chrome: Navigateur;
  let page: Page;
  // The record whose sheet the row's control opened.
  let ficheOuverte = '';

  beforeAll(async () => {
    // A profile of its own: the wizard, then an empty device that offers the examples.
    chrome = await lancerChromium({ largeur, hauteur });
    page = await chrome.contexte.newPage();
    await page.goto(application.url);
    await page.getByTestId('champ-identifiant').waitFor();
  });

  afterAll(async () => {
    await chrome?.fermer();
  });

  const liste = () => page.getByTestId('liste-module1');
  const ligne = (id: string) => liste().locator(`tr[data-fiche-id="${id}"]`);
  /** The row's control that opens its record sheet: "⋮" on a phone, "Ouvrir" on a wide screen. */
  const controleLigne = (l: Locator) =>
    telephone ? l.getByTestId('btn-actions-ligne-module1') : l.getByRole('button', { name: 'Ouvrir', exact: true });

  async function allerALaListe() {
    if (telephone) {
      await appuyer(page, page.getByTestId('bouton-menu-mobile'));
      await appuyer(page, page.getByTestId('drawer-modules').getByRole('button', { name: /^Résidents/ }));
    } else {
      await appuyer(page, page.getByTestId('nav-module1'));
    }
    await liste().waitFor();
  }

  /** Opens the first row's record sheet from its control (on a phone through the row's action sheet). */
  async function ouvrirPremiereFiche() {
    const controle = controleLigne(liste().locator('tbody tr').first());
    ficheOuverte = (await controle.evaluate((b) => b.closest('tr')?.getAttribute('data-fiche-id'))) ?? '';
    await appuyer(page, controle);
    if (telephone) await appuyer(page, page.getByTestId('action-ouvrir-module1'));
  }

  const CAS: { nom: string; avant?: () => Promise<void>; agir: () => Promise<void>; focus: () => Locator }[] = [
    {
      nom: 'l’assistant : « Créer le compte et démarrer » mène au titre du tableau de bord',
      avant: async () => {
        await page.getByTestId('champ-identifiant').focus();
        await page.keyboard.press('Control+A');
        await page.keyboard.type('dir');
        await page.keyboard.press('Tab');
        await page.keyboard.type(PIN_PROPRIETAIRE_ESSAI);
      },
      agir: () => appuyer(page, page.getByTestId('bouton-creer-proprietaire')),
      focus: () => page.locator('.kestro-dashboard-titre'),
    },
    {
      nom: '« Charger des exemples (5 modules) », parti sous le focus, le laisse au titre du tableau de bord',
      agir: async () => {
        await appuyer(page, page.getByTestId('charger-exemples-accueil'));
        await page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached' });
      },
      focus: () => page.locator('.kestro-dashboard-titre'),
    },
    {
      nom: '« Guide interactif » mène au titre de l’aide',
      agir: () => appuyer(page, page.getByRole('button', { name: 'Guide interactif' })),
      focus: () => page.getByTestId('ecran-aide').locator('h2'),
    },
    {
      nom: 'le menu (la barre latérale, le tiroir « Modules » sur un téléphone) mène au titre de la liste',
      agir: allerALaListe,
      focus: () => page.getByTestId('module-module1').locator('.kestro-mod-hdr h2'),
    },
    {
      nom: 'l’ouverture d’une ligne mène au titre de sa fiche',
      agir: ouvrirPremiereFiche,
      focus: () => page.getByTestId('fiche-module1').locator('h3'),
    },
    {
      nom: '« Retour » de la fiche rend le focus au contrôle de la ligne qui l’a ouverte',
      agir: () => appuyer(page, page.getByTestId('btn-retour-vue-module')),
      focus: () => controleLigne(ligne(ficheOuverte)),
    },
    {
      nom: '« Annuler » du formulaire rend le focus au bouton « + » qui l’a ouvert',
      avant: async () => {
        await appuyer(page, page.getByTestId('ajouter-module1'));
        await expect.poll(() => focusActuel(page)).toBe(await page.getByTestId('champ-num_resident').evaluate(decrire));
      },
      agir: () => appuyer(page, page.locator('.kestro-mod-form .kestro-form-actions').getByRole('button', { name: 'Annuler' })),
      focus: () => page.getByTestId('ajouter-module1'),
    },
    {
      nom: '« Confirmer la suppression » depuis la liste mène à son titre, la ligne et le bouton qui l’ont demandée étant partis',
      avant: async () => {
        const premiere = liste().locator('tbody tr').first();
        ficheOuverte = (await premiere.getAttribute('data-fiche-id')) ?? '';
        if (telephone) {
          await appuyer(page, controleLigne(premiere));
          await appuyer(page, page.getByTestId('menu-actions-ligne-module1').getByRole('button', { name: 'Supprimer' }));
        } else {
          await appuyer(page, premiere.getByRole('checkbox'), 'Space');
          await appuyer(page, page.locator('.kestro-selection-bar').getByRole('button', { name: 'Supprimer (1)' }));
        }
      },
      agir: async () => {
        await appuyer(page, page.getByTestId('confirmer-suppression'));
        await ligne(ficheOuverte).waitFor({ state: 'detached' });
      },
      focus: () => page.getByTestId('module-module1').locator('.kestro-mod-hdr h2'),
    },
    {
      nom: '« Confirmer la suppression » de la fiche mène au titre de la liste, la ligne étant partie',
      avant: async () => {
        await ouvrirPremiereFiche();
        await appuyer(page, page.getByTestId('supprimer-fiche-module1'));
      },
      agir: async () => {
        await appuyer(page, page.getByTestId('confirmer-suppression'));
        await ligne(ficheOuverte).waitFor({ state: 'detached' });
      },
      focus: () => page.getByTestId('module-module1').locator('.kestro-mod-hdr h2'),
    },
    {
      nom: 'le déverrouillage par le PIN mène au titre de l’écran affiché',
      avant: async () => {
        await appuyer(page, page.getByTestId('bouton-verrouiller'));
        await expect.poll(() => focusActuel(page)).toBe(await page.getByTestId('login-pin').evaluate(decrire));
      },
      agir: async () => {
        await page.keyboard.type(PIN_PROPRIETAIRE_ESSAI);
        await page.keyboard.press('Enter');
      },
      focus: () => page.locator('.kestro-dashboard-titre'),
    },
  ];

  // In this order: each case starts where the one before left the application.
  for (const { nom, avant, agir, focus } of CAS) {
    test(nom, async () => {
      await avant?.();
      await agir();
      const attendu = focus();
      await attendu.waitFor();
      await expect.poll(() => focusActuel(page)).toBe(await attendu.evaluate(decrire));
    });
  }
});

/** A screen whose code comes on its first opening, and how each size's menu opens it. */
const ECRANS_TARDIFS = [
  {
    nom: 'Journal',
    script: /\/EcranJournal-[\w-]+\.js$/,
    barreLaterale: 'nav-journal',
    tiroir: /^Journal SHA-256/,
    titre: (page: Page) => page.getByTestId('ecran-journal').locator('h2'),
  },
  {
    nom: 'Équipe & Wi-Fi',
    script: /\/EcranEquipe-[\w-]+\.js$/,
    barreLaterale: 'nav-equipe',
    tiroir: /^Équipe & Wi-Fi/,
    titre: (page: Page) => page.getByTestId('ecran-equipe').locator('h2').first(),
  },
  {
    nom: 'Paramètres',
    script: /\/EcranParametres-[\w-]+\.js$/,
    barreLaterale: 'bouton-parametres',
    tiroir: /^Paramètres/,
    titre: (page: Page) => page.getByTestId('ecran-parametres').locator('h3').first(),
  },
  {
    nom: 'Mises à jour',
    script: /\/EcranMisesAJour-[\w-]+\.js$/,
    barreLaterale: 'nav-mises-a-jour',
    tiroir: /^Mises à jour & Nouveautés/,
    titre: (page: Page) => page.getByTestId('ecran-mises-a-jour').locator('h2'),
  },
  {
    nom: 'Soins (module)',
    script: /\/EcranModuleMonte-[\w-]+\.js$/,
    barreLaterale: 'nav-module2',
    tiroir: /^Soins Infirmiers/,
    titre: (page: Page) => page.getByTestId('module-module2').locator('.kestro-mod-hdr h2'),
  },
];

describe.each(TAILLES)('à $largeur × $hauteur, un écran dont le code arrive en retard', ({ largeur, hauteur }) => {
  const telephone = largeur < 640;
  let chrome: Navigateur;
  let hote: HoteSansFenetre;
  let page: Page;

  beforeAll(async () => {
    chrome = await lancerChromium({ largeur, hauteur });
    hote = await lancerHote();
    await relierHote(chrome.contexte, hote);
    page = await chrome.contexte.newPage();
    await page.goto(application.url);
    await creerProprietaire(page, { identifiant: 'dir' });
  }, 120_000);

  afterAll(async () => {
    await chrome?.fermer();
    await hote?.fermer();
  });

  /**
   * The page loaded anew on its dashboard (the session stays open), with the screen's code held
   * back until the test lets it through, as on a slow Wi-Fi or a busy device.
   */
  async function pageNeuve(script: RegExp): Promise<ChargementRetenu> {
    await page.unrouteAll();
    await page.reload();
    await page.locator('.kestro-dashboard-titre').waitFor();
    return retenirChargement(page, script);
  }

  /** Puts the focus on the menu entry of this size that opens the screen (on a phone, in the "Modules" drawer). */
  async function allerAEntree(ecran: (typeof ECRANS_TARDIFS)[number]) {
    if (telephone) {
      await appuyer(page, page.getByTestId('bouton-menu-mobile'));
      await page.getByTestId('drawer-modules').getByRole('button', { name: ecran.tiroir }).focus();
    } else {
      await page.getByTestId(ecran.barreLaterale).focus();
    }
  }

  /** Opens the screen from its menu entry with Enter, its code held back; once its wait shows, the focus moves are followed. */
  async function ouvrirEnAttente(ecran: (typeof ECRANS_TARDIFS)[number]): Promise<ChargementRetenu> {
    const retenu = await pageNeuve(ecran.script);
    await allerAEntree(ecran);
    await suivreLeFocus(page);
    await page.keyboard.press('Enter');
    await retenu.demande;
    await page.getByTestId('chargement-ecran').waitFor();
    return retenu;
  }

  /** The focus is on `element` and moved once since the screen was asked for, to it. */
  async function unSeulDeplacementVers(element: Locator) {
    await expect.poll(() => focusActuel(page)).toBe(await description(element));
    // The page itself may hold the focus meanwhile (a drawer the navigation closed), on its body or
    // its resting place, which has no role, no name and no content: nothing is heard, no move.
    expect((await mouvementsDuFocus(page)).filter((m) => m !== 'la page' && m !== REPOS_DE_LA_PAGE)).toEqual([await description(element)]);
  }

  // From where the drawer left the focus, both ways: to the header's last button, to the screen's bar.
  test.runIf(telephone).each([
    { touche: 'Shift+Tab', vers: 'bouton-verrouiller' },
    { touche: 'Tab', vers: 'btn-retour-contextuel' },
  ])('Équipe & Wi-Fi choisi dans le tiroir : le focus attend sans rien dire, $touche mène à $vers, qui le garde quand l’écran arrive', async ({ touche, vers }) => {
    const ecran = ECRANS_TARDIFS[1]!;
    const retenu = await ouvrirEnAttente(ecran);
    await expect.poll(() => focusActuel(page)).toBe(REPOS_DE_LA_PAGE);
    expect(await ceQueDitUnLecteurDEcran(page, '[data-kestro-repos-focus]')).toEqual({ role: 'generic', nom: '' });
    await page.keyboard.press(touche);
    const atteint = await description(page.getByTestId(vers));
    await expect.poll(() => focusActuel(page)).toBe(atteint);
    retenu.liberer();
    await ecran.titre(page).waitFor();
    expect(await focusPendant(page, 800)).toEqual([atteint]);
  });

  test.each(ECRANS_TARDIFS)('$nom : un seul déplacement du focus, sur le titre de l’écran arrivé', async (ecran) => {
    const retenu = await ouvrirEnAttente(ecran);
    retenu.liberer();
    const titre = ecran.titre(page);
    await titre.waitFor();
    await unSeulDeplacementVers(titre);
  });

  test.each(ECRANS_TARDIFS.slice(0, 2))('$nom : arrivé pendant que la personne est ailleurs, il lui laisse le focus', async (ecran) => {
    const retenu = await ouvrirEnAttente(ecran);
    // Meanwhile the person goes on: on a phone the menu again, elsewhere the entry before in the side bar.
    let ailleurs: string;
    if (telephone) {
      await appuyer(page, page.getByTestId('bouton-menu-mobile'));
      ailleurs = await description(page.getByTestId('retour-drawer-modules'));
    } else {
      await page.keyboard.press('Shift+Tab');
      ailleurs = await page.evaluate(() => {
        const entree = document.activeElement;
        return entree?.closest('.kestro-sidebar') ? (entree.getAttribute('data-testid') ?? '') : '';
      });
      expect(ailleurs).not.toBe('');
      ailleurs = await description(page.getByTestId(ailleurs));
    }
    await expect.poll(() => focusActuel(page)).toBe(ailleurs);
    retenu.liberer();
    await ecran.titre(page).waitFor();
    expect(await focusPendant(page, 800)).toEqual([ailleurs]);
    if (telephone) {
      // The drawer still holds the keyboard: Escape closes it and gives the focus back to its button.
      await page.keyboard.press('Escape');
      await page.getByTestId('drawer-modules').waitFor({ state: 'detached' });
      await expect.poll(() => focusActuel(page)).toBe(await description(page.getByTestId('bouton-menu-mobile')));
    }
  });

  test('un écran qui ne peut pas venir : le focus sur ce qui le dit, « Réessayer » ensuite, puis le titre de l’écran', async () => {
    const ecran = ECRANS_TARDIFS[0]!;
    const retenu = await ouvrirEnAttente(ecran);
    retenu.echouer();
    const echec = page.getByTestId('chargement-ecran').getByRole('alert');
    await expect.poll(() => echec.textContent()).toMatch(/^Cet écran n'a pas pu être chargé : .+\.$/);
    await unSeulDeplacementVers(echec);
    await page.keyboard.press('Tab');
    await expect.poll(() => focusActuel(page)).toBe('button « Réessayer »');
    retenu.liberer();
    await page.keyboard.press('Enter');
    const titre = ecran.titre(page);
    await titre.waitFor();
    await expect.poll(() => focusActuel(page)).toBe(await description(titre));
  });
});

describe('un contrôle que le focus avait déjà quitté', () => {
  let chrome: Navigateur;
  let page: Page;

  beforeAll(async () => {
    chrome = await lancerChromium({ largeur: 800, hauteur: 500 });
    page = await chrome.contexte.newPage();
    await page.goto(application.url);
    await creerProprietaire(page, { identifiant: 'dir' });
    await page.getByTestId('charger-exemples-accueil').click();
    await page.getByTestId('charger-exemples-accueil').waitFor({ state: 'detached' });
  }, 120_000);

  afterAll(async () => {
    await chrome?.fermer();
  });

  /** The list of residents at 800 × 500, the focus taken from a row's "Ouvrir" to the page by a click, the page scrolled down. */
  async function lireEnBas(): Promise<string> {
    await page.setViewportSize({ width: 800, height: 500 });
    await appuyer(page, page.getByTestId('nav-accueil'));
    await appuyer(page, page.getByTestId('nav-module1'));
    const ligne = page.getByTestId('liste-module1').locator('tbody tr').first();
    const id = (await ligne.getAttribute('data-fiche-id')) ?? '';
    await ligne.getByRole('button', { name: 'Ouvrir', exact: true }).focus();
    await page.locator('.kestro-mod-compte').click();
    await expect.poll(() => focusActuel(page)).toBe('la page');
    await page.mouse.wheel(0, 250);
    await expect.poll(() => page.evaluate(() => window.scrollY)).toBeGreaterThanOrEqual(200);
    return id;
  }

  test('la liste redessinée pour un téléphone (fenêtre réduite à 600 px) laisse le focus et la page où ils étaient', async () => {
    await lireEnBas();
    const defilement = await page.evaluate(() => window.scrollY);
    await page.setViewportSize({ width: 600, height: 500 });
    await page.getByTestId('liste-module1').locator('.kestro-row-menu-btn').first().waitFor();
    expect(await focusPendant(page, 800)).toEqual(['la page']);
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(defilement / 2);
  });

  test('la liste relue après une suppression venue d’ailleurs laisse le focus et la page où ils étaient', async () => {
    const id = await lireEnBas();
    const defilement = await page.evaluate(() => window.scrollY);
    // As the owner's LAN loop applies a deletion pulled from a staff phone: the row, then the signal.
    await ecrireTable(page, 'residents_seniors_chambres', [{ id }], true);
    await page.evaluate(() => window.dispatchEvent(new CustomEvent('kestro-fiches-modifiees', { detail: { tables: ['residents_seniors_chambres'] } })));
    await page.locator(`tr[data-fiche-id="${id}"]`).waitFor({ state: 'detached' });
    expect(await focusPendant(page, 800)).toEqual(['la page']);
    expect(await page.evaluate(() => window.scrollY)).toBeGreaterThan(defilement / 2);
  });
});
