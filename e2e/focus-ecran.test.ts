// Where the keyboard goes when the screen changes under it, in real chromium at 1366×768 and
// 360×640, with the keyboard alone: to the new screen's heading (focusable by script, without a
// ring), or back to the list's control that opened the record sheet or the form; never to the
// page's body, from which the next Tab would start again at the top of the page.
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { PIN_PROPRIETAIRE_ESSAI } from './outils/session';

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

/**
 * An element as a person hears it: its kind, its name and the record row it sits in. Without an
 * element: the one holding the focus, and when that is a heading, whether it shows a focus ring.
 */
function decrire(element?: Element | null): string {
  const focus = element === undefined;
  const e = focus ? document.activeElement : element;
  if (!e || e === document.body || e === document.documentElement) return 'la page';
  const nom = (e.getAttribute('aria-label') ?? e.textContent ?? '').replace(/\s+/g, ' ').trim();
  const ligne = e.closest('[data-fiche-id]')?.getAttribute('data-fiche-id');
  const anneau = focus && /^H[1-6]$/.test(e.tagName) && getComputedStyle(e).outlineStyle !== 'none';
  return `${e.tagName.toLowerCase()} « ${nom} »${ligne ? ` de la ligne ${ligne}` : ''}${anneau ? ' avec anneau' : ''}`;
}

/** What holds the focus now, described as `decrire` describes it. */
function focusActuel(page: Page): Promise<string> {
  return page.evaluate(decrire, undefined);
}

/** Moves the keyboard to `controle` and presses `touche` on it. */
async function appuyer(page: Page, controle: Locator, touche = 'Enter') {
  await controle.focus();
  await page.keyboard.press(touche);
}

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
