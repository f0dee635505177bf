// Accessibility in real chromium, on the built application: every screen audited by axe-core
// (WCAG 2.1 A and AA) at 1366 × 768 and 360 × 640 in both themes; a phone with its text doubled
// keeps every control whole; and the keyboard alone drives the dialogs, the A4 and certificate
// viewers, the drawers and the Outils menu (focus taken, kept inside by Tab, given back), the
// menus by their arrows, the file choosers, the list headings, the form's error marking and the quiz.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import type { FileChooser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ecrireTable, lireTable, resident } from './outils/base-page';
import { selecteursDeFichiers } from './outils/selecteurs-fichiers';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { entrerDansApplication } from './outils/session';

const RESIDENTS = 'residents_seniors_chambres';
// The smallest PNG: one pixel, for a logo chosen through the file chooser.
const PNG_1X1 = Buffer.from('iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==', 'base64');
const TAILLES = [
  { largeur: 1366, hauteur: 768 },
  { largeur: 360, hauteur: 640 },
] as const;

let serveur: ServeurStatique;
let chrome: Navigateur;
let page: Page;
let scriptAxe: string;

beforeAll(async () => {
  scriptAxe = await readFile(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
  serveur = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  chrome = await lancerChromium();
  page = await chrome.contexte.newPage();
  await page.setViewportSize({ width: 1366, height: 768 });
  await page.goto(serveur.url);
  await entrerDansApplication(page, { nomOrganisme: 'Les Flamboyants' });
  // Two residents, so that lists, sorting and the detail sheet have something to show.
  await ecrireTable(page, RESIDENTS, [
    resident('r-1', '12', 'Awa Diallo', 82, 150_000),
    resident('r-2', '3', 'Bakary Traoré', 77, 95_000),
  ]);
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

/** The serious and critical WCAG 2.1 A/AA violations axe-core finds in the page as shown. */
async function violations(cible: Page = page): Promise<string[]> {
  // Run through the debugging protocol: the page's security policy forbids inline scripts.
  if (!(await cible.evaluate(() => 'axe' in window))) await cible.evaluate(scriptAxe);
  return cible.evaluate(async () => {
    type Noeud = { target: string[]; failureSummary?: string };
    type Violation = { id: string; impact: string | null; nodes: Noeud[] };
    const axe = (window as unknown as { axe: { run(c: Document, o: object): Promise<{ violations: Violation[] }> } }).axe;
    const resultat = await axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } });
    return resultat.violations
      .filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .flatMap((v) => v.nodes.map((n) => `${v.id}: ${n.target.join(' ')} — ${(n.failureSummary ?? '').replace(/\s+/g, ' ').slice(0, 200)}`));
  });
}

/** The form factor the page shows has caught up with the window's width. */
async function attendreFormat(cible: Page, largeur: number) {
  await expect
    .poll(() => cible.evaluate(() => ({ l: window.innerWidth, tel: document.documentElement.classList.contains('kestro-apk-phone') })))
    .toEqual({ l: largeur, tel: largeur < 640 });
}

/** Audits what is shown now at both sizes; returns the findings, each prefixed by where it was. */
async function auditerAuxDeuxTailles(nom: string, cible: Page = page): Promise<string[]> {
  const trouvees: string[] = [];
  for (const { largeur, hauteur } of TAILLES) {
    await cible.setViewportSize({ width: largeur, height: hauteur });
    await attendreFormat(cible, largeur);
    for (const v of await violations(cible)) trouvees.push(`${nom} ${largeur}px: ${v}`);
  }
  await cible.setViewportSize({ width: 1366, height: 768 });
  await attendreFormat(cible, 1366);
  return trouvees;
}

async function choisirTheme(theme: 'clair' | 'sombre') {
  if ((await page.evaluate(() => document.documentElement.dataset.theme)) !== theme) await page.getByTestId('bouton-theme').click();
  await expect.poll(() => page.evaluate(() => document.documentElement.dataset.theme)).toBe(theme);
}

async function allerA(testId: string, repere: string) {
  await page.getByTestId(testId).click();
  await page.locator(repere).first().waitFor();
}

/** Every screen and layer a person reaches, each given as how to reach it from the dashboard. */
const PARCOURS: { nom: string; ouvrir: () => Promise<void>; fermer?: () => Promise<void> }[] = [
  { nom: 'tableau de bord', ouvrir: () => allerA('nav-accueil', '.kestro-dashboard') },
  ...['module1', 'module2', 'module3', 'module4', 'module5'].map((id) => ({
    nom: `liste ${id}`,
    ouvrir: () => allerA(`nav-${id}`, `[data-testid="liste-${id}"], [data-testid="ajouter-${id}"]`),
  })),
  {
    nom: 'formulaire résident (erreurs affichées)',
    ouvrir: async () => {
      await allerA('nav-module1', '[data-testid="ajouter-module1"]');
      await page.getByTestId('ajouter-module1').click();
      await page.getByTestId('bouton-enregistrer').click();
      await page.locator('.kestro-mod-form [aria-invalid="true"]').first().waitFor();
    },
    fermer: async () => {
      await page.getByTestId('btn-fermer-vue-module').click();
      const abandon = page.getByTestId('btn-abandonner-saisie');
      if (await abandon.isVisible()) await abandon.click();
      await page.getByTestId('ajouter-module1').waitFor();
    },
  },
  {
    nom: 'fiche détaillée et confirmation de suppression',
    ouvrir: async () => {
      await allerA('nav-module1', '[data-testid="liste-module1"]');
      await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir' }).first().click();
      await page.getByTestId('fiche-module1').waitFor();
      await page.getByTestId('fiche-module1').getByRole('button', { name: 'Supprimer' }).click();
      await page.getByRole('dialog', { name: 'Confirmer la suppression' }).waitFor();
    },
    fermer: async () => {
      await page.keyboard.press('Escape');
      await page.getByRole('dialog', { name: 'Confirmer la suppression' }).waitFor({ state: 'detached' });
    },
  },
  {
    nom: 'visualiseur A4',
    ouvrir: async () => {
      await page.getByTestId('fiche-module1').getByRole('button', { name: 'Aperçu & PDF A4' }).click();
      await page.getByTestId('visualiseur-a4-interne').waitFor();
    },
    fermer: async () => {
      await page.getByTestId('fermer-apercu').click();
      await page.getByTestId('visualiseur-a4-interne').waitFor({ state: 'detached' });
    },
  },
  { nom: 'équipe', ouvrir: () => allerA('nav-equipe', '[data-testid="ecran-equipe"]') },
  { nom: 'journal', ouvrir: () => allerA('nav-journal', 'main h2, main h3') },
  {
    nom: 'formation et évaluation',
    ouvrir: async () => {
      await allerA('nav-formation', '[data-testid="ecran-formation"]');
      await page.getByTestId('evaluer-module1').click();
      await page.getByTestId('quiz-formation').waitFor();
    },
  },
  { nom: 'aide', ouvrir: () => allerA('nav-aide', 'main h2') },
  { nom: 'mises à jour', ouvrir: () => allerA('nav-mises-a-jour', 'main h2') },
  { nom: 'à propos', ouvrir: () => allerA('nav-apropos', 'main h2') },
  {
    nom: 'paramètres et sauvegarde',
    ouvrir: async () => {
      await page.getByTestId('bouton-parametres').click();
      await page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' }).click();
      await page.getByTestId('modal-sauvegarde').waitFor();
    },
    fermer: async () => {
      await page.keyboard.press('Escape');
      await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });
    },
  },
];

describe('axe-core, WCAG 2.1 A et AA', () => {
  // Some thirty audits per theme: the time allowed is that of the whole walk.
  test.each(['clair', 'sombre'] as const)('thème %s : aucun écran ne présente de violation grave ou critique, aux deux tailles', async (theme) => {
    const trouvees: string[] = [];
    await choisirTheme(theme);
    for (const etape of PARCOURS) {
      await etape.ouvrir();
      trouvees.push(...(await auditerAuxDeuxTailles(`${theme} · ${etape.nom}`)));
      await etape.fermer?.();
    }
    expect(trouvees).toEqual([]);
  }, 240_000);

  test('les écrans avant la session : assistant, verrouillage, rejoindre une équipe', async () => {
    const trouvees: string[] = [];
    const autre = await lancerChromium();
    try {
      const neuve = await autre.contexte.newPage();
      await neuve.setViewportSize({ width: 1366, height: 768 });
      await neuve.goto(serveur.url);
      await neuve.getByTestId('champ-identifiant').waitFor();
      trouvees.push(...(await auditerAuxDeuxTailles('assistant', neuve)));
      await neuve.getByTestId('btn-rejoindre-equipe-accueil').click();
      await neuve.getByTestId('ecran-rejoindre-equipe').waitFor();
      trouvees.push(...(await auditerAuxDeuxTailles('rejoindre', neuve)));
    } finally {
      await autre.fermer();
    }
    await page.getByTestId('bouton-verrouiller').click();
    await page.getByTestId('ecran-connexion').waitFor();
    for (const theme of ['clair', 'sombre'] as const) {
      await page.evaluate((t) => document.documentElement.setAttribute('data-theme', t), theme);
      trouvees.push(...(await auditerAuxDeuxTailles(`verrouillage ${theme}`)));
    }
    await entrerDansApplication(page);
    expect(trouvees).toEqual([]);
  }, 120_000);
});

/**
 * A page of a phone 360 px wide whose text is doubled, as with Android's largest font setting:
 * mobile emulation, where chromium honours `text-size-adjust`, set to 200 % on the root before
 * any script of the page runs (so that sizes set by script are doubled too).
 */
async function pageTexteDouble(navigateur: Navigateur): Promise<Page> {
  const nouvelle = await navigateur.contexte.newPage();
  const cdp = await navigateur.contexte.newCDPSession(nouvelle);
  await cdp.send('Emulation.setDeviceMetricsOverride', { width: 360, height: 640, deviceScaleFactor: 1, mobile: true });
  await nouvelle.addInitScript(() => {
    document.addEventListener('DOMContentLoaded', () => {
      const regle = document.createElement('style');
      regle.textContent = 'html { text-size-adjust: 200% !important; }';
      document.head.append(regle);
    });
  });
  return nouvelle;
}

/**
 * The controls of the page shown that are cut: out of the window's width with no scrolling box to
 * reach them, or with their own text clipped (headings too).
 */
async function controlesCoupes(cible: Page): Promise<string[]> {
  // Two frames: the layout has settled.
  await cible.evaluate(() => new Promise((ok) => requestAnimationFrame(() => requestAnimationFrame(ok))));
  return cible.evaluate(() => {
    const largeur = window.innerWidth;
    const nom = (e: Element) =>
      `${e.tagName.toLowerCase()}${e.getAttribute('data-testid') ? `[${e.getAttribute('data-testid')}]` : ''} « ${(e.textContent ?? e.getAttribute('aria-label') ?? '').trim().slice(0, 40)} »`;
    const defilableEnLargeur = (e: Element) => {
      for (let p = e.parentElement; p && p !== document.body; p = p.parentElement) {
        const style = getComputedStyle(p);
        if (/(auto|scroll)/.test(style.overflowX) && p.scrollWidth > p.clientWidth) return true;
      }
      return false;
    };
    const rogne = (e: HTMLElement) => {
      const style = getComputedStyle(e);
      const cache = style.overflowX !== 'visible' || style.textOverflow === 'ellipsis';
      return cache && e.scrollWidth > e.clientWidth + 1;
    };
    const coupes: string[] = [];
    const controles = document.querySelectorAll<HTMLElement>(
      'button, a[href], input:not([type="hidden"]), select, textarea, [role="tab"], h1, h2, h3, .kestro-header-title',
    );
    for (const c of Array.from(controles)) {
      const boite = c.getBoundingClientRect();
      if (boite.width === 0 || boite.height === 0 || getComputedStyle(c).visibility === 'hidden') continue;
      if (c.closest('[aria-hidden="true"]')) continue;
      const dehors = boite.left < -1 || boite.right > largeur + 1;
      if (dehors && !defilableEnLargeur(c)) coupes.push(`hors de l'écran: ${nom(c)}`);
      if (c instanceof HTMLInputElement || c instanceof HTMLSelectElement || c instanceof HTMLTextAreaElement) continue;
      // Content spilling out of a button's box (a count pushed off its tile) is cut for the eye too.
      if (c.tagName === 'BUTTON' && c.scrollWidth > c.clientWidth + 1) {
        coupes.push(`contenu débordant: ${nom(c)}`);
        continue;
      }
      for (const e of [c, ...Array.from(c.querySelectorAll<HTMLElement>('*'))]) {
        if (rogne(e)) {
          coupes.push(`texte rogné: ${nom(c)}`);
          break;
        }
      }
    }
    return coupes;
  });
}

describe('téléphone de 360 px, texte doublé', () => {
  test('aucune commande coupée : rejoindre, tableau de bord, en-tête, barre du bas, liste et formulaire', async () => {
    const trouvees: string[] = [];
    const telephone = await lancerChromium();
    try {
      const rejoindre = await pageTexteDouble(telephone);
      await rejoindre.goto(serveur.url);
      await rejoindre.getByTestId('btn-rejoindre-equipe-accueil').click();
      await rejoindre.getByTestId('ecran-rejoindre-equipe').waitFor();
      // The text is doubled indeed.
      await expect.poll(() => rejoindre.evaluate(() => getComputedStyle(document.body).fontSize)).toBe('32px');
      trouvees.push(...(await controlesCoupes(rejoindre)).map((c) => `rejoindre: ${c}`));
    } finally {
      await telephone.fermer();
    }

    // The owner's profile of the other tests, opened in a second page: the lock screen, then the dashboard.
    const tel = await pageTexteDouble(chrome);
    try {
      await tel.goto(serveur.url);
      await entrerDansApplication(tel);
      trouvees.push(...(await controlesCoupes(tel)).map((c) => `tableau de bord: ${c}`));
      await tel.getByTestId('barre-navigation-bas').getByRole('button').first().click();
      await tel.getByTestId('liste-module1').waitFor();
      trouvees.push(...(await controlesCoupes(tel)).map((c) => `liste: ${c}`));
      await tel.getByTestId('ajouter-module1').click();
      await tel.getByTestId('bouton-enregistrer').click();
      await tel.locator('.kestro-mod-form [aria-invalid="true"]').first().waitFor();
      trouvees.push(...(await controlesCoupes(tel)).map((c) => `formulaire: ${c}`));
    } finally {
      await tel.close();
    }
    expect(trouvees).toEqual([]);
  }, 120_000);
});

/** What has the keyboard's focus: its test id, else its accessible name, else its text. */
function focusActuel(cible: Page = page): Promise<string> {
  return cible.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    if (!e || e === document.body) return '(page)';
    return e.getAttribute('data-testid') ?? e.getAttribute('aria-label') ?? (e.textContent ?? '').trim();
  });
}

async function ouvrirListe(largeur: number) {
  // From the dashboard, so that the module opens on its list whatever the last test left open.
  await page.setViewportSize({ width: 1366, height: 768 });
  await attendreFormat(page, 1366);
  await allerA('nav-accueil', '.kestro-dashboard');
  await page.setViewportSize({ width: largeur, height: largeur < 640 ? 640 : 768 });
  await attendreFormat(page, largeur);
  if (largeur < 640) {
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').getByRole('button', { name: /^Résidents/ }).click();
  } else {
    await page.getByTestId('nav-module1').click();
  }
  await page.getByTestId('liste-module1').waitFor();
}

describe('au clavier seul', () => {
  test('la confirmation de suppression prend le focus, le garde, se ferme sur Échap et le rend', async () => {
    await ouvrirListe(1366);
    await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir' }).first().click();
    const supprimer = page.getByTestId('fiche-module1').getByRole('button', { name: 'Supprimer' });
    await supprimer.focus();
    await page.keyboard.press('Enter');
    const dialogue = page.getByRole('dialog', { name: 'Confirmer la suppression' });
    await dialogue.waitFor();
    // The safe choice first; Tab and Shift+Tab turn round inside the dialog.
    await expect.poll(() => focusActuel()).toBe('Annuler');
    await page.keyboard.press('Tab');
    await expect.poll(() => focusActuel()).toBe('confirmer-suppression');
    await page.keyboard.press('Tab');
    await expect.poll(() => focusActuel()).toBe('Annuler');
    await page.keyboard.press('Shift+Tab');
    await expect.poll(() => focusActuel()).toBe('confirmer-suppression');
    await page.keyboard.press('Escape');
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(() => supprimer.evaluate((b) => b === document.activeElement)).toBe(true);
    // Nothing was deleted: the sheet is still there.
    await expect.poll(() => page.getByTestId('fiche-module1').count()).toBe(1);
  });

  test('le formulaire modifié : la fenêtre « Modifications non enregistrées » retient le clavier, Échap revient à la saisie', async () => {
    await ouvrirListe(1366);
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-nom_resident').fill('Mariam Koné');
    const retour = page.getByTestId('btn-retour-vue-module');
    await retour.focus();
    await page.keyboard.press('Enter');
    const dialogue = page.getByTestId('modal-protection-saisie');
    await dialogue.waitFor();
    await expect.poll(() => dialogue.getAttribute('role')).toBe('dialog');
    await expect.poll(() => focusActuel()).toBe('btn-continuer-saisie');
    // Three Tabs go round the three buttons, never to the form behind.
    for (const attendu of ['btn-abandonner-saisie', 'btn-enregistrer-quitter', 'btn-continuer-saisie']) {
      await page.keyboard.press('Tab');
      await expect.poll(() => focusActuel()).toBe(attendu);
    }
    await page.keyboard.press('Escape');
    await dialogue.waitFor({ state: 'detached' });
    await expect.poll(() => retour.evaluate((b) => b === document.activeElement)).toBe(true);
    await expect.poll(() => page.getByTestId('champ-nom_resident').inputValue()).toBe('Mariam Koné');
    // Leave the form for the next tests.
    await retour.click();
    await page.getByTestId('btn-abandonner-saisie').click();
    await page.getByTestId('liste-module1').waitFor();
  });

  test('un enregistrement refusé marque les champs invalides, les relie à leur message et met le focus sur le premier', async () => {
    await ouvrirListe(1366);
    await page.getByTestId('ajouter-module1').click();
    await page.getByTestId('champ-age_resident').fill('-3');
    await page.getByTestId('champ-famille_referente').fill('Fatou');
    await page.getByTestId('bouton-enregistrer').focus();
    await page.keyboard.press('Enter');
    // The first field of the form, required and empty, has the focus.
    await expect.poll(() => focusActuel()).toBe('champ-num_resident');
    const marquage = await page.locator('.kestro-mod-form').evaluate((formulaire) =>
      Array.from(formulaire.querySelectorAll<HTMLElement>('[aria-invalid="true"]')).map((champ) => {
        const messages = (champ.getAttribute('aria-describedby') ?? '')
          .split(' ')
          .map((id) => document.getElementById(id))
          .filter((e) => e?.classList.contains('kestro-error'))
          .map((e) => `${e!.getAttribute('role')}: ${e!.textContent}`);
        return `${champ.id} -> ${messages.join(' | ')}`;
      }),
    );
    expect(marquage).toContain('f-num_resident -> alert: Le champ « N° chambre / dossier » est obligatoire.');
    expect(marquage).toContain('f-age_resident -> alert: Le champ « Âge du résident » ne peut pas être négatif.');
    // A field filled in rightly is not marked.
    await expect.poll(() => page.getByTestId('champ-famille_referente').getAttribute('aria-invalid')).toBeNull();
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('btn-abandonner-saisie').click();
    await page.getByTestId('liste-module1').waitFor();
  });

  test('le calendrier rend le focus à son bouton quand Échap le ferme', async () => {
    await ouvrirListe(1366);
    await page.getByTestId('ajouter-module1').click();
    const bouton = page.getByTestId('calendrier-date_entree');
    await bouton.focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('calendrier-popover-date_entree').waitFor();
    await page.getByTestId('calendrier-popover-date_entree').getByRole('button', { name: 'Fermer' }).focus();
    await page.keyboard.press('Escape');
    await page.getByTestId('calendrier-popover-date_entree').waitFor({ state: 'detached' });
    await expect.poll(() => focusActuel()).toBe('calendrier-date_entree');
    await page.getByTestId('btn-retour-vue-module').click();
    const abandon = page.getByTestId('btn-abandonner-saisie');
    if (await abandon.count()) await abandon.click();
    await page.getByTestId('liste-module1').waitFor();
  });

  test('les en-têtes de colonne trient au clavier et disent leur tri', async () => {
    await ouvrirListe(1366);
    // Sorted by name at first; the age column (77 and 82) takes over.
    const entete = page.getByTestId('liste-module1').locator('thead th', { hasText: 'Âge du résident' });
    const noms = () => page.getByTestId('liste-module1').locator('tbody tr').evaluateAll((l) => l.map((r) => r.textContent ?? ''));
    await entete.getByRole('button').focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => entete.getAttribute('aria-sort')).toBe('ascending');
    await expect.poll(async () => (await noms())[0]).toContain('Bakary Traoré');
    await page.keyboard.press('Space');
    await expect.poll(() => entete.getAttribute('aria-sort')).toBe('descending');
    await expect.poll(async () => (await noms())[0]).toContain('Awa Diallo');
    // Only the sort column says a sort.
    await expect.poll(() => page.getByTestId('liste-module1').locator('thead th[aria-sort]').count()).toBe(1);
  });

  test('la feuille d’actions du téléphone et le menu se ferment sur Échap et rendent le focus', async () => {
    await ouvrirListe(360);
    const menu = page.getByTestId('bouton-menu-mobile');
    await menu.focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('drawer-modules').waitFor();
    await page.keyboard.press('Escape');
    await page.getByTestId('drawer-modules').waitFor({ state: 'detached' });
    await expect.poll(() => focusActuel()).toBe('bouton-menu-mobile');

    const actions = page.getByTestId('btn-actions-ligne-module1').first();
    await actions.focus();
    await page.keyboard.press('Enter');
    const feuille = page.getByTestId('menu-actions-ligne-module1');
    await feuille.waitFor();
    await expect.poll(() => feuille.getAttribute('role')).toBe('dialog');
    await expect.poll(() => focusActuel()).toBe('btn-retour-actions-ligne');
    await page.keyboard.press('Escape');
    await feuille.waitFor({ state: 'detached' });
    await expect.poll(() => actions.evaluate((b) => b === document.activeElement)).toBe(true);

    // The sheet's "Supprimer" gives way to the confirmation, which gives the focus back to the row.
    await page.keyboard.press('Enter');
    await feuille.getByRole('button', { name: 'Supprimer' }).click();
    const confirmation = page.getByRole('dialog', { name: 'Confirmer la suppression' });
    await confirmation.waitFor();
    await expect.poll(() => focusActuel()).toBe('Annuler');
    await page.keyboard.press('Escape');
    await confirmation.waitFor({ state: 'detached' });
    await expect.poll(() => actions.evaluate((b) => b === document.activeElement)).toBe(true);
  });

  test('le bouton « + » reste carré de 44 px et les cases à cocher offrent une cible de 44 px', async () => {
    for (const largeur of [360, 1366]) {
      await ouvrirListe(largeur);
      const ajout = await page.getByTestId('ajouter-module1').boundingBox();
      expect([Math.round(ajout!.width), Math.round(ajout!.height)]).toEqual([44, 44]);
      const cible = page.getByTestId('liste-module1').locator('tbody .kestro-case-cible').first();
      const boite = (await cible.boundingBox())!;
      expect(Math.min(boite.width, boite.height)).toBeGreaterThanOrEqual(44);
      // A touch at the target's corner, away from the box drawn, ticks it.
      const caseLigne = cible.locator('input[type="checkbox"]');
      const avant = await caseLigne.isChecked();
      await cible.click({ position: { x: 3, y: 3 } });
      await expect.poll(() => caseLigne.isChecked()).toBe(!avant);
      await cible.click({ position: { x: 3, y: 3 } });
      await expect.poll(() => caseLigne.isChecked()).toBe(avant);
    }
    await page.setViewportSize({ width: 1366, height: 768 });
  });

  test('la sauvegarde chiffrée prend le focus dans sa phrase secrète et le rend à son bouton sur Échap', async () => {
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.getByTestId('bouton-parametres').click();
    const exporter = page.getByRole('button', { name: 'Exporter sauvegarde AES-256-GCM' });
    await exporter.focus();
    await page.keyboard.press('Enter');
    await page.getByTestId('modal-sauvegarde').waitFor();
    await expect.poll(() => page.getByRole('dialog', { name: 'Sauvegarde chiffrée AES-256-GCM' }).count()).toBe(1);
    await expect.poll(() => focusActuel()).toBe('input-phrase-sauvegarde');
    await page.keyboard.press('Escape');
    await page.getByTestId('modal-sauvegarde').waitFor({ state: 'detached' });
    await expect.poll(() => exporter.evaluate((b) => b === document.activeElement)).toBe(true);
  });

  test('« Passer l’évaluation » amène la première question à l’écran avec le focus', async () => {
    await page.setViewportSize({ width: 360, height: 640 });
    await attendreFormat(page, 360);
    await page.getByTestId('bouton-menu-mobile').click();
    await page.getByTestId('drawer-modules').getByRole('button', { name: 'Formation' }).click();
    await page.getByTestId('ecran-formation').waitFor();
    const evaluer = page.getByTestId('evaluer-module5');
    await evaluer.scrollIntoViewIfNeeded();
    await evaluer.focus();
    await page.keyboard.press('Enter');
    const premiere = page.getByTestId('quiz-formation').locator('input[name="q1"]').first();
    await expect.poll(() => premiere.evaluate((r) => r === document.activeElement)).toBe(true);
    await expect
      .poll(() =>
        premiere.evaluate((r) => {
          const b = r.getBoundingClientRect();
          return b.top >= 0 && b.bottom <= window.innerHeight;
        }),
      )
      .toBe(true);
    await page.setViewportSize({ width: 1366, height: 768 });
  });
});

/**
 * The controls of a layer that Tab can reach, in page order, each named as `focusActuel` names
 * it: enabled, shown, and not taken out of the Tab order.
 */
function controlesAtteignables(couche: Locator): Promise<string[]> {
  return couche.evaluate((racine) =>
    Array.from(racine.querySelectorAll<HTMLElement>('a[href], button, input, select, textarea, [tabindex]'))
      .filter((e) => !e.matches(':disabled') && e.tabIndex >= 0 && e.getClientRects().length > 0 && !e.closest('[hidden]'))
      .filter((e) => getComputedStyle(e).visibility !== 'hidden')
      .map((e) => e.getAttribute('data-testid') ?? e.getAttribute('aria-label') ?? (e.textContent ?? '').trim()),
  );
}

/** `focusActuel`, marked when the focus is outside `couche`. */
function focusDans(couche: Locator): Promise<string> {
  return couche.evaluate((racine) => {
    const e = document.activeElement as HTMLElement | null;
    if (!e || e === document.body) return '(page)';
    const nom = e.getAttribute('data-testid') ?? e.getAttribute('aria-label') ?? (e.textContent ?? '').trim();
    return racine.contains(e) ? nom : `(hors de la couche) ${nom}`;
  });
}

/**
 * The layer has the focus on `premier`; Tab then visits every control it holds, in order, and
 * comes back round to `premier` without leaving it; Shift+Tab turns back the other way.
 */
async function verifierTourDeTab(couche: Locator, premier: string) {
  await expect.poll(() => focusDans(couche)).toBe(premier);
  // The layer's controls once it has finished drawing: two reads in a row agree.
  let controles: string[] = [];
  await expect
    .poll(async () => {
      const lus = await controlesAtteignables(couche);
      const stables = JSON.stringify(lus) === JSON.stringify(controles);
      controles = lus;
      return stables && lus.includes(premier);
    })
    .toBe(true);
  const depart = controles.indexOf(premier);
  for (let pas = 1; pas <= controles.length; pas++) {
    await page.keyboard.press('Tab');
    await expect.poll(() => focusDans(couche)).toBe(controles[(depart + pas) % controles.length]);
  }
  await page.keyboard.press('Shift+Tab');
  await expect.poll(() => focusDans(couche)).toBe(controles[(depart - 1 + controles.length) % controles.length]);
  await page.keyboard.press('Tab');
  await expect.poll(() => focusDans(couche)).toBe(premier);
}

/** The element with the focus shows the focus ring: drawn in the theme's ring colour, not faded out. */
function anneauDeFocus(cible: Page = page): Promise<string> {
  return cible.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    if (!e || e === document.body) return '(page)';
    const temoin = document.createElement('span');
    temoin.style.color = 'var(--kestro-focus-ring)';
    document.body.append(temoin);
    const couleurAnneau = getComputedStyle(temoin).color;
    temoin.remove();
    let opacite = 1;
    for (let p: HTMLElement | null = e; p; p = p.parentElement) opacite *= Number(getComputedStyle(p).opacity);
    const style = getComputedStyle(e);
    const boite = e.getBoundingClientRect();
    const vu =
      e.matches(':focus-visible') &&
      style.outlineStyle === 'solid' &&
      style.outlineWidth === '2px' &&
      style.outlineColor === couleurAnneau &&
      opacite === 1 &&
      boite.width > 0 &&
      boite.height > 0;
    return vu ? 'anneau visible' : `sans anneau visible (${style.outlineStyle} ${style.outlineWidth} ${style.outlineColor}, opacité ${opacite})`;
  });
}

/** The file input a chooser fills: its test id and the types it accepts. */
function ceQueChoisit(selecteur: FileChooser): Promise<(string | null)[]> {
  return selecteur.element().evaluate((e) => [(e as Element).getAttribute('data-testid'), (e as Element).getAttribute('accept')]);
}

/** Presses Tab until the focus is on `nom`, at most `max` times; gives the names passed on the way. */
async function tabulerJusqua(nom: string, max = 20): Promise<string[]> {
  const passes: string[] = [];
  for (let pas = 0; pas < max; pas++) {
    const avant = await focusActuel();
    await page.keyboard.press('Tab');
    let actuel = avant;
    await expect.poll(async () => (actuel = await focusActuel())).not.toBe(avant);
    passes.push(actuel);
    if (actuel === nom) return passes;
  }
  return passes;
}

describe('au clavier seul : visualiseurs, sélecteurs de fichiers, tiroirs et outils', () => {
  /** Presses a key on the focused control; gives the file chooser that it opens. */
  const ouvrirSelecteurAvec = selecteursDeFichiers(() => page);

  /**
   * Enter on `ouvreur` opens the A4 viewer, which takes the focus on "Retour", keeps Tab going
   * round its controls, and gives the focus back to `ouvreur` when Escape closes it.
   */
  async function verifierVisualiseurAuClavier(ouvreur: Locator, contenu?: string) {
    const visualiseur = page.getByTestId('visualiseur-a4-interne');
    await ouvreur.focus();
    await page.keyboard.press('Enter');
    await visualiseur.waitFor();
    if (contenu) await visualiseur.getByText(contenu).waitFor();
    await verifierTourDeTab(visualiseur, 'doc-btn-retour');
    await page.keyboard.press('Escape');
    await visualiseur.waitFor({ state: 'detached' });
    await expect.poll(() => ouvreur.evaluate((b) => b === document.activeElement)).toBe(true);
  }

  test('le visualiseur A4 de la fiche prend le focus, le garde, le rend sur Échap, sur « Fermer » et au retour', async () => {
    await ouvrirListe(1366);
    await page.getByTestId('liste-module1').getByRole('button', { name: 'Ouvrir' }).first().click();
    const ouvreur = page.getByTestId('fiche-module1').getByRole('button', { name: 'Aperçu & PDF A4' });
    const visualiseur = page.getByTestId('visualiseur-a4-interne');
    const ouvreurActif = () => ouvreur.evaluate((b) => b === document.activeElement);

    await verifierVisualiseurAuClavier(ouvreur);
    await expect.poll(() => page.getByTestId('fiche-module1').count()).toBe(1);

    // "Fermer" reached by Tab and pressed with Enter.
    await page.keyboard.press('Enter');
    await visualiseur.waitFor();
    await expect.poll(() => focusDans(visualiseur)).toBe('doc-btn-retour');
    await page.keyboard.press('Tab');
    await expect.poll(() => focusDans(visualiseur)).toBe('fermer-apercu');
    await page.keyboard.press('Enter');
    await visualiseur.waitFor({ state: 'detached' });
    await expect.poll(ouvreurActif).toBe(true);

    // The application's back step closes the viewer alone, and the focus comes back all the same.
    await page.keyboard.press('Enter');
    await visualiseur.waitFor();
    await page.evaluate(() => window.dispatchEvent(new Event('kestro-back')));
    await visualiseur.waitFor({ state: 'detached' });
    await expect.poll(ouvreurActif).toBe(true);
    await expect.poll(() => page.getByTestId('fiche-module1').count()).toBe(1);
    await page.getByTestId('btn-retour-vue-module').click();
    await page.getByTestId('liste-module1').waitFor();
  });

  test('sur un téléphone de 360 px, le visualiseur de la liste garde le clavier et le rend à « PDF »', async () => {
    await ouvrirListe(360);
    await verifierVisualiseurAuClavier(page.getByTestId('pdf-liste-mobile-module1'));
    await page.setViewportSize({ width: 1366, height: 768 });
  });

  test('le visualiseur du certificat prend le focus, le garde et le rend au bouton « Certificat officiel », aux deux tailles', async () => {
    await page.setViewportSize({ width: 1366, height: 768 });
    await attendreFormat(page, 1366);
    await allerA('nav-formation', '[data-testid="ecran-formation"]');
    // Module 1 passed with five right answers unlocks its certificate.
    await page.getByTestId('evaluer-module1').click();
    const quiz = page.getByTestId('quiz-formation');
    for (const [rang, bonne] of [0, 1, 1, 0, 1].entries()) await quiz.locator(`input[name="q${rang + 1}"][value="${bonne}"]`).check();
    await page.getByTestId('soumettre-quiz-formation').click();
    const ouvreur = page.getByTestId('certificat-module1');
    await ouvreur.waitFor();
    for (const { largeur, hauteur } of TAILLES) {
      await page.setViewportSize({ width: largeur, height: hauteur });
      await attendreFormat(page, largeur);
      await ouvreur.scrollIntoViewIfNeeded();
      // The certificate's own sheet: the award to the learner.
      await verifierVisualiseurAuClavier(ouvreur, 'Décerné à');
    }
    await page.setViewportSize({ width: 1366, height: 768 });
  });

  test('à 360 px, les tiroirs « Plus » et « Modules » prennent le focus, le gardent, se ferment sur Échap et le rendent', async () => {
    await ouvrirListe(360);
    for (const { bouton, tiroir, retour, fermer } of [
      { bouton: 'btn-nav-plus', tiroir: 'drawer-plus', retour: 'retour-drawer-plus', fermer: 'fermer-drawer-plus' },
      { bouton: 'bouton-menu-mobile', tiroir: 'drawer-modules', retour: 'retour-drawer-modules', fermer: 'fermer-drawer-modules' },
    ]) {
      const couche = page.getByTestId(tiroir);
      await page.getByTestId(bouton).focus();
      await page.keyboard.press('Enter');
      await couche.waitFor();
      await verifierTourDeTab(couche, retour);
      await page.keyboard.press('Escape');
      await couche.waitFor({ state: 'detached' });
      await expect.poll(() => focusActuel()).toBe(bouton);
      // Its "Fermer", reached by Tab, gives the focus back too.
      await page.keyboard.press('Enter');
      await expect.poll(() => focusDans(couche)).toBe(retour);
      await page.keyboard.press('Tab');
      await expect.poll(() => focusDans(couche)).toBe(fermer);
      await page.keyboard.press('Enter');
      await couche.waitFor({ state: 'detached' });
      await expect.poll(() => focusActuel()).toBe(bouton);
    }
    await page.setViewportSize({ width: 1366, height: 768 });
  });

  test.each(TAILLES)('« Outils » ($largeur px) prend le focus sur « Importer CSV » avec son anneau, le garde, se ferme sur Échap et le rend', async ({ largeur }) => {
    await ouvrirListe(largeur);
    const bouton = page.getByTestId('btn-outils-mobile');
    const outils = page.locator('.kestro-mod-tools-drawer');
    await bouton.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => bouton.getAttribute('aria-expanded')).toBe('true');
    await verifierTourDeTab(outils, 'Importer CSV');
    await expect.poll(() => anneauDeFocus()).toBe('anneau visible');
    await page.keyboard.press('Escape');
    await expect.poll(() => outils.isVisible()).toBe(false);
    await expect.poll(() => focusActuel()).toBe('btn-outils-mobile');
    await expect.poll(() => bouton.getAttribute('aria-expanded')).toBe('false');

    // Enter on "Importer CSV" opens the chooser of CSV files; the chosen file is imported.
    await page.keyboard.press('Enter');
    await expect.poll(() => focusDans(outils)).toBe('Importer CSV');
    const selecteur = await ouvrirSelecteurAvec('Enter');
    await expect.poll(() => ceQueChoisit(selecteur)).toEqual([
      'csv-import-module1',
      '.csv,text/csv',
    ]);
    await selecteur.setFiles({ name: 'residents.csv', mimeType: 'text/csv', buffer: Buffer.from(`num_resident;nom_resident\nCSV-${largeur};Import clavier`) });
    await expect.poll(() => page.getByTestId('message-info-module').textContent()).toContain('1 ligne(s) importée(s) depuis le fichier CSV.');
    await expect.poll(() => page.getByTestId('liste-module1').textContent()).toContain(`CSV-${largeur}`);
    // The imported row is not one of the two residents the other tests count on.
    const importee = (await lireTable(page, RESIDENTS)).filter((f) => f.num_resident === `CSV-${largeur}`);
    await ecrireTable(page, RESIDENTS, importee, true);
    await page.setViewportSize({ width: 1366, height: 768 });
  });

  test('le visualiseur ouvert depuis « Outils » rend le focus au bouton « Outils », son menu s’étant refermé', async () => {
    await ouvrirListe(1366);
    const bouton = page.getByTestId('btn-outils-mobile');
    await bouton.focus();
    await page.keyboard.press('Enter');
    await expect.poll(() => focusActuel()).toBe('Importer CSV');
    await tabulerJusqua('apercu-module1');
    await expect.poll(() => focusActuel()).toBe('apercu-module1');
    await page.keyboard.press('Enter');
    const visualiseur = page.getByTestId('visualiseur-a4-interne');
    await visualiseur.waitFor();
    await expect.poll(() => focusDans(visualiseur)).toBe('doc-btn-retour');
    await expect.poll(() => bouton.getAttribute('aria-expanded')).toBe('false');
    await page.keyboard.press('Escape');
    await visualiseur.waitFor({ state: 'detached' });
    await expect.poll(() => focusActuel()).toBe('btn-outils-mobile');
  });

  /** The menus opened by a button: what opens around them, their button, the menu, its items in order. */
  const MENUS = [
    {
      nom: '« Outils »',
      autour: async () => {},
      bouton: 'btn-outils-mobile',
      selecteur: '.kestro-mod-tools-drawer',
      items: [
        'Importer CSV',
        'csv-export-module1',
        'orientation-liste-portrait',
        'orientation-liste-landscape',
        'alignement-cellules-module1',
        'apercu-module1',
        'fiche-vierge-module1',
      ],
    },
    {
      nom: '« ⋯ » du visualiseur',
      autour: async () => {
        await page.getByTestId('btn-outils-mobile').click();
        await page.getByTestId('apercu-module1').click();
        await page.getByTestId('visualiseur-a4-interne').waitFor();
      },
      bouton: 'doc-menu-plus-actions',
      selecteur: '.kestro-doc-v-menu',
      items: ['apercu-ouvrir-externe'],
    },
  ];

  test.each(TAILLES.flatMap((taille) => MENUS.map((menu) => ({ ...taille, ...menu }))))(
    '$nom ($largeur px) : ouvert, le focus sur son premier élément ; flèches, Début et Fin parcourent ses éléments en boucle ; Échap le ferme et rend le focus',
    async ({ largeur, autour, bouton, selecteur, items }) => {
      await ouvrirListe(largeur);
      await autour();
      const declencheur = page.getByTestId(bouton);
      const menu = page.locator(selecteur);
      /** The focused element as `focusActuel` names it, marked when it is not in the menu, and its role. */
      const itemActif = () =>
        page.evaluate((sel) => {
          const e = document.activeElement as HTMLElement | null;
          const nom = e ? (e.getAttribute('data-testid') ?? e.getAttribute('aria-label') ?? (e.textContent ?? '').trim()) : '(page)';
          return e?.closest(sel) ? [nom, e.getAttribute('role')] : [`(hors du menu) ${nom}`, null];
        }, selecteur);
      await declencheur.focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => declencheur.getAttribute('aria-expanded')).toBe('true');
      await expect.poll(async () => (await itemActif())[0]).toBe(items[0]);

      const n = items.length;
      const parcours: [string, string][] = [
        // Down goes round every item and back to the first; Up from the first wraps to the last.
        ...items.map((_, rang): [string, string] => ['ArrowDown', items[(rang + 1) % n]!]),
        ['ArrowUp', items[n - 1]!],
        ['Home', items[0]!],
        ['End', items[n - 1]!],
        ['ArrowUp', items[(n - 2 + n) % n]!],
      ];
      for (const [touche, attendu] of parcours) {
        await page.keyboard.press(touche);
        await expect.poll(async () => (await itemActif())[0]).toBe(attendu);
        expect(['menuitem', 'menuitemradio', 'menuitemcheckbox']).toContain((await itemActif())[1]);
      }
      // A screen reader meets a menu button and the menu it controls.
      await expect.poll(() => declencheur.getAttribute('aria-haspopup')).toBe('menu');
      await expect.poll(() => menu.getAttribute('role')).toBe('menu');
      await expect.poll(async () => declencheur.getAttribute('aria-controls')).toBe(await menu.getAttribute('id'));
      expect(await violations()).toEqual([]);

      await page.keyboard.press('Escape');
      await expect.poll(() => menu.isVisible()).toBe(false);
      await expect.poll(() => focusActuel()).toBe(bouton);
      await expect.poll(() => declencheur.getAttribute('aria-expanded')).toBe('false');
      // Only the menu closed: a viewer around it closes with the next Escape.
      const visualiseur = page.getByTestId('visualiseur-a4-interne');
      if (await visualiseur.count()) {
        await page.keyboard.press('Escape');
        await visualiseur.waitFor({ state: 'detached' });
      }
      await page.setViewportSize({ width: 1366, height: 768 });
    },
  );

  test.each([
    { theme: 'clair', largeur: 1366, hauteur: 768 },
    { theme: 'sombre', largeur: 1366, hauteur: 768 },
    { theme: 'clair', largeur: 360, hauteur: 640 },
    { theme: 'sombre', largeur: 360, hauteur: 640 },
  ] as const)(
    'thème $theme, $largeur px : logo, signature, cachet et restauration se choisissent au clavier, avec l’anneau de focus',
    async ({ theme, largeur, hauteur }) => {
      await page.setViewportSize({ width: 1366, height: 768 });
      await attendreFormat(page, 1366);
      await allerA('nav-accueil', '.kestro-dashboard');
      await choisirTheme(theme);
      await page.setViewportSize({ width: largeur, height: hauteur });
      await attendreFormat(page, largeur);
      if (largeur < 640) {
        await page.getByTestId('bouton-menu-mobile').click();
        await page.getByTestId('drawer-parametres').click();
      } else {
        await page.getByTestId('bouton-parametres').click();
      }
      await page.getByTestId('ecran-parametres').waitFor();
      const onglet = page.getByTestId('param-tab-visuels');
      await onglet.click();
      await expect.poll(() => onglet.getAttribute('aria-selected')).toBe('true');

      // From the "Visuels A4" tab, Tab goes through each import button and its box, in order.
      await onglet.focus();
      const passes = await tabulerJusqua('case-visuel-cachet');
      const ordre = ['Importer mon logo', 'case-visuel-logo', 'Importer ma signature', 'case-visuel-signature', 'Importer mon cachet', 'case-visuel-cachet'];
      expect(passes.slice(-ordre.length)).toEqual(ordre);

      // Each opens the chooser of images, with Enter or Space, from its focused button with its ring.
      for (const [nom, cle, touche] of [
        ['Importer mon logo', 'logo', 'Enter'],
        ['Importer ma signature', 'signature', 'Space'],
        ['Importer mon cachet', 'cachet', 'Enter'],
      ] as const) {
        await onglet.focus();
        await tabulerJusqua(nom);
        await expect.poll(() => focusActuel()).toBe(nom);
        await expect.poll(() => anneauDeFocus()).toBe('anneau visible');
        const selecteur = await ouvrirSelecteurAvec(touche);
        await expect.poll(() => ceQueChoisit(selecteur)).toEqual([
          `input-visuel-${cle}`,
          'image/png,image/jpeg,image/webp',
        ]);
        if (cle === 'logo') {
          await selecteur.setFiles({ name: 'logo.png', mimeType: 'image/png', buffer: PNG_1X1 });
          await expect.poll(() => page.getByTestId('message-parametres').textContent()).toContain('Visuel importé et activé pour vos documents A4.');
          await page.getByAltText('Aperçu logo').waitFor();
        } else {
          await selecteur.setFiles([]);
        }
      }

      // "Restaurer sauvegarde" follows "Exporter sauvegarde"; the file chosen opens the restore dialog.
      await page.getByTestId('param-tab-tous').click();
      await page.getByTestId('btn-exporter-sauvegarde').focus();
      await page.keyboard.press('Tab');
      await expect.poll(() => focusActuel()).toBe('Restaurer sauvegarde');
      await expect.poll(() => anneauDeFocus()).toBe('anneau visible');
      const selecteur = await ouvrirSelecteurAvec('Space');
      await expect.poll(() => ceQueChoisit(selecteur)).toEqual([
        'input-restaurer-sauvegarde',
        'application/json,.json',
      ]);
      await selecteur.setFiles({ name: 'sauvegarde.kestro.json', mimeType: 'application/json', buffer: Buffer.from('{}') });
      const dialogue = page.getByTestId('modal-sauvegarde');
      await dialogue.getByText('Restaurer une sauvegarde chiffrée').waitFor();
      await expect.poll(() => focusActuel()).toBe('input-phrase-sauvegarde');
      await page.keyboard.press('Escape');
      await dialogue.waitFor({ state: 'detached' });
      await expect.poll(() => focusActuel()).toBe('Restaurer sauvegarde');
      await page.setViewportSize({ width: 1366, height: 768 });
      await attendreFormat(page, 1366);
    },
    60_000,
  );
});
