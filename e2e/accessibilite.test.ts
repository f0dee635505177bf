// Accessibility in real chromium, on the built application: every screen audited by axe-core
// (WCAG 2.1 A and AA) at 1366 × 768 and 360 × 640 in both themes; a phone with its text doubled
// keeps every control whole; and the keyboard alone drives the dialogs, the list headings, the
// form's error marking and the quiz.
import { readFile } from 'node:fs/promises';
import { createRequire } from 'node:module';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { ecrireTable } from './outils/base-page';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { entrerDansApplication } from './outils/session';

const RESIDENTS = 'residents_seniors_chambres';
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

function resident(id: string, numero: string, nom: string, age: number, pension: number): Record<string, unknown> {
  return {
    id,
    num_resident: numero,
    nom_resident: nom,
    date_entree: '01/02/2026',
    niveau_autonomie: 'Autonome',
    famille_referente: 'Fatou',
    age_resident: age,
    forfait_mensuel: pension,
    statut: 'Actif',
    est_exemple: false,
    est_formation: false,
    version_enregistrement: 1,
    cree_le: '2026-02-01T08:00:00.000Z',
    modifie_le: '2026-02-01T08:00:00.000Z',
  };
}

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
