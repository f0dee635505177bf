// Where the keyboard and the eyes go in real chromium, at 1366×768 and 360×640: the wizard's first
// field and its errors tied to their fields, the module form's first field, the saved row after
// Enter, messages that go when the person moves on, the invitation and the quiz's grade in view.
import { fileURLToPath } from 'node:url';
import type { Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { DOSSIER_DIST, lancerChromium, servirDossier, type Navigateur, type ServeurStatique } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';
import { creerProprietaire } from './outils/session';

const TAILLES = [
  [1366, 768],
  [360, 640],
] as const;

let application: ServeurStatique;
let banc: PageServie;
let chrome: Navigateur;

beforeAll(async () => {
  application = await servirDossier(process.env.KESTRO_DIST ?? DOSSIER_DIST);
  banc = await servirPage(fileURLToPath(new URL('./ecran-module/', import.meta.url)), 'ecran-module');
  chrome = await lancerChromium({ largeur: 1366, hauteur: 768 });
});

afterAll(async () => {
  await chrome?.fermer();
  await banc?.fermer();
  await application?.fermer();
});

/** What holds the focus, as `id`, test id or text: whichever the element has first. */
function focus(page: Page): Promise<string> {
  return page.evaluate(() => {
    const el = document.activeElement;
    if (!el || el === document.body) return 'body';
    return el.id || el.getAttribute('data-testid') || (el.textContent ?? '').trim();
  });
}

/** Whether the element lies wholly inside the window as it is scrolled now. */
function enVue(element: Locator): Promise<boolean> {
  return element.evaluate((el) => {
    const r = el.getBoundingClientRect();
    return r.top >= 0 && r.left >= 0 && r.bottom <= window.innerHeight && r.right <= window.innerWidth && r.height > 0;
  });
}

/** The error shown for a field, as a person and a screen reader get it: its text, its link, the field's state. */
async function erreurLiee(page: Page, id: string): Promise<[string | null, string | null, string | null]> {
  const champ = page.locator(`#${id}`);
  const decrit = await champ.getAttribute('aria-describedby');
  const texte = decrit ? await page.locator(`#${decrit}`).textContent() : null;
  return [await champ.getAttribute('aria-invalid'), decrit, texte];
}

describe('the set-up wizard', () => {
  for (const [largeur, hauteur] of TAILLES) {
    test(`at ${largeur}×${hauteur}: first field focused at each step, errors tied to their field and gone once it is valid`, async () => {
      const page = await chrome.contexte.newPage();
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.goto(application.url);
      await page.evaluate(() => localStorage.removeItem('kestro-assistant-draft-v1'));
      await page.reload();
      // Typing goes to the identifier at once.
      await expect.poll(() => focus(page)).toBe('init-id');

      await page.getByRole('button', { name: 'Configurer ma structure' }).click();
      await expect.poll(() => focus(page)).toBe('init-org');
      await page.getByRole('button', { name: 'Précédent' }).click();
      await expect.poll(() => focus(page)).toBe('init-id');

      // An empty identifier, submitted with Enter: the error sits on the identifier, which takes the focus.
      await page.keyboard.press('Control+A');
      await page.keyboard.press('Backspace');
      await page.locator('#init-pin').focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => erreurLiee(page, 'init-id')).toEqual(['true', 'erreur-init-id', "L'identifiant Propriétaire est obligatoire."]);
      await expect.poll(() => focus(page)).toBe('init-id');
      await page.keyboard.type('dir');
      await expect.poll(() => page.locator('.kestro-error').count()).toBe(0);
      await expect.poll(() => erreurLiee(page, 'init-id')).toEqual([null, null, null]);

      // A short PIN: its error goes with the sixth digit.
      await page.locator('#init-pin').fill('12345');
      await page.keyboard.press('Enter');
      await expect.poll(() => erreurLiee(page, 'init-pin')).toEqual(['true', 'erreur-init-pin', 'Le code PIN doit comporter exactement 6 chiffres.']);
      await expect.poll(() => focus(page)).toBe('init-pin');
      await expect.poll(() => erreurLiee(page, 'init-id')).toEqual([null, null, null]);
      await page.keyboard.type('6');
      await expect.poll(() => page.locator('.kestro-error').count()).toBe(0);
      await expect.poll(() => erreurLiee(page, 'init-pin')).toEqual([null, null, null]);

      // A refusal does not follow into the structure step; submitted from there, it brings the PIN back.
      await page.locator('#init-pin').fill('1');
      await page.keyboard.press('Enter');
      await expect.poll(() => page.locator('.kestro-error').count()).toBe(1);
      await page.getByRole('button', { name: 'Configurer ma structure' }).click();
      await expect.poll(() => focus(page)).toBe('init-org');
      await expect.poll(() => page.locator('.kestro-error').count()).toBe(0);
      await page.keyboard.press('Enter');
      await expect.poll(() => erreurLiee(page, 'init-pin')).toEqual(['true', 'erreur-init-pin', 'Le code PIN doit comporter exactement 6 chiffres.']);
      await expect.poll(() => focus(page)).toBe('init-pin');
      await page.close();
    });
  }
});

describe('the module form', () => {
  const message = (page: Page) => page.getByTestId('message-info-module');

  async function remplir(page: Page, numero: string, nom: string) {
    await page.getByTestId('champ-num_resident').fill(numero);
    await page.getByTestId('champ-nom_resident').fill(nom);
    await page.getByTestId('champ-famille_referente').fill('Fille aînée');
    await page.getByTestId('champ-age_resident').fill('82');
    await page.getByTestId('champ-forfait_mensuel').fill('250 000');
  }

  for (const [largeur, hauteur] of TAILLES) {
    test(`at ${largeur}×${hauteur}: first field focused, errors go once valid, Enter saves onto the row, the message stays behind`, async () => {
      const page = await chrome.contexte.newPage();
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.goto(`${banc.url}?module=module1`);
      await page.locator('[data-testid^="module-"]').waitFor();
      await page.evaluate(async () => {
        const essai = (window as unknown as { __essai: { baseLocale: { tables: { clear(): Promise<void> }[] } } }).__essai;
        await Promise.all(essai.baseLocale.tables.map((t) => t.clear()));
        localStorage.clear();
      });
      await page.reload();
      await page.getByTestId('ajouter-module1').click();
      await expect.poll(() => focus(page)).toBe('f-num_resident');

      // Refused: each error goes as soon as its field is valid, the others stay.
      await page.getByTestId('bouton-enregistrer').click();
      const erreurs = page.locator('.kestro-error');
      const erreurNom = 'Le champ « Nom complet du résident » est obligatoire.';
      let avant: string[] = [];
      await expect.poll(async () => (avant = await erreurs.allTextContents())).toContain(erreurNom);
      await page.getByTestId('champ-nom_resident').fill('Maman Hélène Ngoma');
      await expect.poll(() => erreurs.allTextContents()).toEqual(avant.filter((texte) => texte !== erreurNom));
      await expect.poll(() => page.getByTestId('champ-nom_resident').getAttribute('aria-invalid')).toBeNull();

      // Enter saves; the keyboard goes on from the saved row, not from the page.
      await remplir(page, 'CH-01', 'Maman Hélène Ngoma');
      await page.getByTestId('champ-forfait_mensuel').press('Enter');
      await expect.poll(() => message(page).textContent()).toContain('Enregistrement créé avec succès.');
      let fiches: { id: string }[] = [];
      await expect
        .poll(async () => {
          fiches = await page.evaluate(() =>
            (window as unknown as { __essai: { lire(t: string): Promise<{ id: string }[]> } }).__essai.lire('residents_seniors_chambres'),
          );
          return fiches.length;
        })
        .toBe(1);
      const fiche = fiches[0];
      const actionLigne = largeur < 768 ? `Actions pour ${fiche!.id}` : 'Ouvrir';
      await expect
        .poll(() =>
          page.evaluate(() => {
            const el = document.activeElement;
            return [el?.closest('tr')?.getAttribute('data-fiche-id'), el?.getAttribute('aria-label') ?? el?.textContent?.trim()];
          }),
        )
        .toEqual([fiche!.id, actionLigne]);

      // The next new form starts without the last message, above its own errors or not.
      await page.getByTestId('ajouter-module1').click();
      await expect.poll(() => focus(page)).toBe('f-num_resident');
      await expect.poll(() => message(page).count()).toBe(0);
      await page.getByTestId('bouton-enregistrer').click();
      await expect.poll(() => erreurs.count()).toBeGreaterThan(0);
      await expect.poll(() => message(page).count()).toBe(0);
      await remplir(page, 'CH-02', 'Papa Joseph Mabiala');
      await page.getByTestId('bouton-enregistrer').click();
      await expect.poll(() => message(page).textContent()).toContain('Enregistrement créé avec succès.');

      // Nor does the record sheet carry it.
      if (largeur < 768) {
        await page.getByRole('button', { name: `Actions pour ${fiche!.id}` }).click();
        await page.getByTestId('action-ouvrir-module1').click();
      } else {
        await page.getByRole('row', { name: /CH-01/ }).getByRole('button', { name: 'Ouvrir', exact: true }).click();
      }
      await page.getByTestId('fiche-module1').waitFor();
      await expect.poll(() => message(page).count()).toBe(0);
      await page.close();
    });
  }
});

describe('the date field in a form', () => {
  /** Presses `touche` until `cible` (as `focus` names it) has the focus, each step waited for. */
  async function allerAvec(page: Page, touche: string, cible: string, max = 12) {
    for (let pas = 0; pas < max && (await focus(page)) !== cible; pas++) {
      const avant = await focus(page);
      await page.keyboard.press(touche);
      await expect.poll(() => focus(page)).not.toBe(avant);
    }
    await expect.poll(() => focus(page)).toBe(cible);
  }

  /** Whether the element's own box shows at its centre, not something drawn over it. */
  function degage(element: Locator): Promise<boolean> {
    return element.evaluate((el) => {
      const r = el.getBoundingClientRect();
      const dessus = document.elementFromPoint(r.left + r.width * 0.75, r.top + r.height / 2);
      return !!dessus && (el === dessus || el.contains(dessus));
    });
  }

  for (const [largeur, hauteur] of TAILLES) {
    test(`at ${largeur}×${hauteur}: Tab or Shift+Tab out of the calendar closes it over the date typed so far`, async () => {
      const page = await chrome.contexte.newPage();
      await page.setViewportSize({ width: largeur, height: hauteur });
      await page.goto(`${banc.url}?module=module1`);
      await page.getByTestId('ajouter-module1').focus();
      await page.keyboard.press('Enter');
      await expect.poll(() => focus(page)).toBe('f-num_resident');
      const popover = page.getByTestId('calendrier-popover-date_entree');
      const bouton = page.getByTestId('calendrier-date_entree');

      // Part of a date typed, then the calendar opened from its button.
      await page.keyboard.press('Tab');
      await expect.poll(() => focus(page)).toBe('date_entree');
      await page.keyboard.press('Control+A');
      await page.keyboard.type('1203');
      await page.keyboard.press('Tab');
      await expect.poll(() => focus(page)).toBe('calendrier-date_entree');
      await page.keyboard.press('Enter');
      await popover.waitFor();

      // Forward past "Fermer": the calendar closes, the next field has the focus and shows whole.
      await allerAvec(page, 'Tab', 'Fermer');
      await expect.poll(() => popover.count()).toBe(1);
      await page.keyboard.press('Tab');
      await expect.poll(() => focus(page)).toBe('f-nom_resident');
      await expect.poll(() => popover.count()).toBe(0);
      await expect.poll(() => bouton.getAttribute('aria-expanded')).toBe('false');
      await expect.poll(() => degage(page.locator('#f-niveau_autonomie'))).toBe(true);
      await expect.poll(() => page.getByTestId('champ-date_entree').inputValue()).toBe('12/03');

      // Backward: within the field it stays open; before its input, it closes.
      await page.keyboard.press('Shift+Tab');
      await expect.poll(() => focus(page)).toBe('calendrier-date_entree');
      await page.keyboard.press('Enter');
      await popover.waitFor();
      await page.keyboard.press('Tab');
      await expect.poll(() => focus(page)).toBe('cal-decennie-moins-date_entree');
      await page.keyboard.press('Shift+Tab');
      await expect.poll(() => focus(page)).toBe('calendrier-date_entree');
      await page.keyboard.press('Shift+Tab');
      await expect.poll(() => focus(page)).toBe('date_entree');
      await expect.poll(() => popover.count()).toBe(1);
      await page.keyboard.press('Shift+Tab');
      await expect.poll(() => focus(page)).toBe('f-num_resident');
      await expect.poll(() => popover.count()).toBe(0);
      await expect.poll(() => page.getByTestId('champ-date_entree').inputValue()).toBe('12/03');
      await page.close();
    });
  }
});

describe('in the application', () => {
  let page: Page;

  beforeAll(async () => {
    page = await chrome.contexte.newPage();
    await page.goto(application.url);
    await page.evaluate(() => localStorage.removeItem('kestro-assistant-draft-v1'));
    await page.reload();
    await creerProprietaire(page, { identifiant: 'dir' });
  }, 120_000);

  /** Opens a screen from the side bar at full width, then sets the window to the size tested. */
  async function ouvrirEcran(nav: string, largeur: number, hauteur: number) {
    await page.setViewportSize({ width: 1366, height: 768 });
    await page.getByTestId(nav).click();
    await page.setViewportSize({ width: largeur, height: hauteur });
  }

  for (const [largeur, hauteur] of TAILLES) {
    test(`at ${largeur}×${hauteur}: "Inviter" brings the new code and its QR Code into view`, async () => {
      await ouvrirEcran('nav-equipe', largeur, hauteur);
      await page.getByTestId('ecran-equipe').waitFor();
      await page.evaluate(() => window.scrollTo({ top: 0, behavior: 'instant' as ScrollBehavior }));
      // The name typed, Enter invites: the field stays at the top of the screen.
      await page.getByTestId('collab-nom').fill(`Awa ${largeur}`);
      await page.getByTestId('collab-nom').press('Enter');
      const code = page.getByTestId('code-invitation-genere');
      await expect.poll(() => code.textContent()).toMatch(/^\d{6}$/);
      await expect.poll(() => enVue(code)).toBe(true);
      // The QR Code too on a wide window, where it stands beside the code; on a phone it comes under
      // the code, which is what must show first.
      const qr = page.getByTestId('qr-invitation-wifi');
      await qr.waitFor();
      if (largeur >= 768) await expect.poll(() => enVue(qr)).toBe(true);
    });
  }

  for (const [largeur, hauteur] of TAILLES) {
    test(`at ${largeur}×${hauteur}: "Corriger et noter" shows the grade in view and gives it the focus`, async () => {
      await ouvrirEcran('nav-formation', largeur, hauteur);
      await page.getByTestId('ecran-formation').waitFor();
      await page.getByTestId('evaluer-module1').click();
      const quiz = page.getByTestId('quiz-formation');
      for (let rang = 1; rang <= 5; rang++) await quiz.locator(`input[name="q${rang}"][value="0"]`).check();
      await page.getByTestId('soumettre-quiz-formation').focus();
      await page.keyboard.press('Enter');
      const note = page.locator('.kestro-formation-message');
      await expect.poll(() => note.textContent()).toMatch(/\/20/);
      await expect.poll(() => enVue(note)).toBe(true);
      await expect.poll(() => note.evaluate((el) => el === document.activeElement)).toBe(true);
    });
  }
});
