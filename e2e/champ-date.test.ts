// The date field in a real browser: typing mask, checks, segment selection, calendar and closing.
import { afterAll, beforeAll, beforeEach, describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { lancerChromium, type Navigateur } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';

const PAGE_BANC = new URL('./pages/champ-date/', import.meta.url).pathname;

let serveur: PageServie;
let chrome: Navigateur;
let page: Page;

beforeAll(async () => {
  serveur = await servirPage(PAGE_BANC, 'banc-date', { icones: true });
  chrome = await lancerChromium({ largeur: 900, hauteur: 900 });
  page = await chrome.contexte.newPage();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

beforeEach(async () => {
  await page.setViewportSize({ width: 900, height: 900 });
  await page.goto(serveur.url);
  await page.getByTestId('champ-date_soin').waitFor();
});

const champ = (id: string) => page.getByTestId(`champ-${id}`);
const erreur = (id: string) => page.getByTestId(`erreur-date-${id}`);
const valeur = (id: string) => page.getByTestId(`valeur-${id}`);
const popover = (id: string) => page.getByTestId(`calendrier-popover-${id}`);

async function ouvrirCalendrier(id: string): Promise<void> {
  await page.getByTestId(`calendrier-${id}`).click();
  await popover(id).waitFor();
}

/** The day grid as the page shows it: empty cells, day numbers, the highlighted day. */
async function grille(id: string): Promise<{ vides: number; jours: string[]; actif: string[] }> {
  const p = popover(id);
  return {
    vides: await p.locator('.kestro-cal-days .kestro-cal-empty').count(),
    jours: await p.locator('.kestro-cal-days .kestro-cal-day').allTextContents(),
    actif: await p.locator('.kestro-cal-days .kestro-cal-day.actif').allTextContents(),
  };
}

/** Empty cells, number of days and the highlighted day, to compare in one step. */
async function grilleResumee(id: string): Promise<[number, number, string[]]> {
  const g = await grille(id);
  return [g.vides, g.jours.length, g.actif];
}

describe('typing', () => {
  test('digits get their slashes as they are typed', async () => {
    const saisie = champ('date_soin');
    await saisie.click();
    const vus: string[] = [];
    for (const chiffre of '12032026') {
      await page.keyboard.type(chiffre);
      vus.push(await saisie.inputValue());
    }
    expect(vus).toEqual(['1', '12', '12/0', '12/03', '12/03/2', '12/03/20', '12/03/202', '12/03/2026']);
    await expect.poll(() => valeur('date_soin').textContent()).toBe('12/03/2026');
    await page.getByTestId('titre').click();
    await expect.poll(() => erreur('date_soin').count()).toBe(0);
    await expect.poll(() => saisie.getAttribute('aria-invalid')).toBeNull();
  });

  test('a ninth digit and letters are ignored, a pasted ISO date is converted', async () => {
    const saisie = champ('date_soin');
    await saisie.click();
    await page.keyboard.type('1203202699a');
    await expect.poll(() => saisie.inputValue()).toBe('12/03/2026');
    await saisie.fill('2026-03-12');
    await expect.poll(() => saisie.inputValue()).toBe('12/03/2026');
    await expect.poll(() => valeur('date_soin').textContent()).toBe('12/03/2026');
  });

  test('day and month errors show at once, while typing', async () => {
    const saisie = champ('date_soin');
    await saisie.click();
    await page.keyboard.type('32');
    await expect.poll(() => erreur('date_soin').textContent()).toBe('Le jour doit être compris entre 01 et 31.');
    await expect.poll(() => saisie.getAttribute('aria-invalid')).toBe('true');

    await saisie.fill('');
    await page.keyboard.type('1213');
    await expect.poll(() => saisie.inputValue()).toBe('12/13');
    await expect.poll(() => erreur('date_soin').textContent()).toBe('Le mois doit être compris entre 01 et 12.');

    await page.keyboard.press('Backspace');
    await page.keyboard.type('2');
    await expect.poll(() => erreur('date_soin').count()).toBe(0);
  });

  test('leaving the field runs the full check', async () => {
    const saisie = champ('date_soin');
    await saisie.click();
    await page.getByTestId('titre').click();
    await expect.poll(() => erreur('date_soin').textContent()).toBe('La date est obligatoire (format JJ/MM/AAAA).');

    await saisie.click();
    await page.keyboard.type('31022026');
    await page.getByTestId('titre').click();
    await expect.poll(() => erreur('date_soin').textContent()).toBe("La date 31/02/2026 n'existe pas dans le calendrier.");

    await saisie.fill('12/03');
    await page.getByTestId('titre').click();
    await expect.poll(() => erreur('date_soin').textContent()).toBe('Format attendu : JJ/MM/AAAA (ex. 20/11/2026).');

    // An optional empty field is not an error.
    await champ('date_ancienne').fill('');
    await page.getByTestId('titre').click();
    await expect.poll(() => erreur('date_ancienne').count()).toBe(0);
  });

  test("the form's error shows only while the field has none of its own", async () => {
    await expect.poll(() => erreur('date_externe').textContent()).toBe('Erreur signalée par le formulaire.');
    await champ('date_externe').click();
    await page.keyboard.type('32');
    await expect.poll(() => erreur('date_externe').textContent()).toBe('Le jour doit être compris entre 01 et 31.');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('12');
    await expect.poll(() => erreur('date_externe').textContent()).toBe('Erreur signalée par le formulaire.');
  });

  test('label, input and button attributes', async () => {
    const libelle = page.locator('label[for="date_soin"]');
    await expect.poll(() => libelle.textContent()).toBe('Date de contrôle / soin *');
    await expect.poll(() => libelle.getAttribute('title')).toBe('Date de contrôle / soin — Renseigner : date de contrôle / soin');
    const saisie = champ('date_soin');
    await expect.poll(() => saisie.getAttribute('placeholder')).toBe('JJ/MM/AAAA');
    await expect.poll(() => saisie.getAttribute('maxlength')).toBe('10');
    await expect.poll(() => saisie.getAttribute('inputmode')).toBe('numeric');
    await expect.poll(() => saisie.getAttribute('data-date-fr')).toBe('1');
    const boite = page.locator('.kestro-field:has([data-testid="champ-date_soin"])');
    await expect.poll(() => boite.getAttribute('class')).toBe('kestro-field court');
    await expect.poll(() => boite.getAttribute('data-ratio-pct')).toBe('25');
    await expect.poll(() => boite.getAttribute('data-profil-largeur')).toBe('modere');
    await expect.poll(() => boite.getAttribute('data-ligne-form')).toBe('0');
    await expect.poll(() => boite.getAttribute('data-mob-col')).toBe('full');
    await expect.poll(() => boite.evaluate((e) => (e as HTMLElement).style.getPropertyValue('--kestro-ratio'))).toBe('25');
    const bouton = page.getByRole('button', { name: 'Ouvrir le calendrier pour Date de contrôle / soin' });
    await expect.poll(() => bouton.getAttribute('title')).toBe('Choisir dans le calendrier (sélection directe année / décennie)');
    await expect.poll(() => bouton.getAttribute('aria-expanded')).toBe('false');
    const systeme = page.getByTestId('datepicker-date_soin');
    await expect.poll(() => systeme.getAttribute('type')).toBe('date');
    await expect.poll(() => systeme.getAttribute('tabindex')).toBe('-1');
    await expect.poll(() => systeme.getAttribute('aria-hidden')).toBe('true');
    expect(
      await systeme.evaluate((e) => {
        const style = getComputedStyle(e);
        return [style.width, style.height, style.opacity, style.pointerEvents];
      }),
    ).toEqual(['1px', '1px', '0', 'none']);
  });
});

describe('segment selection', () => {
  /** Double clicks at the middle of the characters [debut, fin) of the input's text. */
  async function doubleCliquerSur(id: string, debut: number, fin: number): Promise<[number, number]> {
    const saisie = champ(id);
    const x = await saisie.evaluate(
      (e, [a, b]) => {
        const input = e as HTMLInputElement;
        const style = getComputedStyle(input);
        const contexte = document.createElement('canvas').getContext('2d')!;
        contexte.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        const avant = contexte.measureText(input.value.slice(0, a)).width;
        const milieu = contexte.measureText(input.value.slice(a, b)).width / 2;
        return parseFloat(style.borderLeftWidth) + parseFloat(style.paddingLeft) + avant + milieu;
      },
      [debut, fin] as [number, number],
    );
    const boite = (await saisie.boundingBox())!;
    await page.mouse.dblclick(boite.x + x, boite.y + boite.height / 2);
    return saisie.evaluate((e) => [(e as HTMLInputElement).selectionStart ?? -1, (e as HTMLInputElement).selectionEnd ?? -1]);
  }

  test('a double click selects the day, the month or the year under the caret', async () => {
    await champ('date_soin').fill('12/03/2026');
    expect(await doubleCliquerSur('date_soin', 3, 5)).toEqual([3, 5]);
    expect(await doubleCliquerSur('date_soin', 6, 10)).toEqual([6, 10]);
    expect(await doubleCliquerSur('date_soin', 0, 2)).toEqual([0, 2]);
    // The selected segment is retyped in place.
    await doubleCliquerSur('date_soin', 3, 5);
    await page.keyboard.type('04');
    await expect.poll(() => valeur('date_soin').textContent()).toBe('12/04/2026');
  });
});

describe('calendar', () => {
  test('opens on the month of the value with its day highlighted, and navigates', async () => {
    await champ('date_soin').fill('12/03/2026');
    await ouvrirCalendrier('date_soin');
    await expect.poll(() => page.getByTestId('calendrier-date_soin').getAttribute('aria-expanded')).toBe('true');
    const dialogue = page.getByRole('dialog', { name: 'Calendrier Date de contrôle / soin' });
    await expect.poll(() => dialogue.count()).toBe(1);
    await expect.poll(() => page.getByTestId('cal-mois-date_soin').inputValue()).toBe('2');
    await expect.poll(() => page.getByTestId('cal-annee-date_soin').inputValue()).toBe('2026');
    await expect.poll(() => popover('date_soin').locator('.kestro-cal-weekdays > *').allTextContents()).toEqual([
      'Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di',
    ]);
    await expect.poll(() => grilleResumee('date_soin')).toEqual([6, 31, ['12']]); // March 2026 begins on a Sunday

    await page.getByTestId('cal-mois-date_soin').selectOption({ label: 'Juin' });
    await expect.poll(() => grilleResumee('date_soin')).toEqual([0, 30, []]); // June 2026 begins on a Monday

    await page.getByTestId('cal-decennie-plus-date_soin').click();
    await expect.poll(() => page.getByTestId('cal-annee-date_soin').inputValue()).toBe('2036');
    await page.getByTestId('cal-decennie-moins-date_soin').click();
    await page.getByTestId('cal-decennie-moins-date_soin').click();
    await expect.poll(() => page.getByTestId('cal-annee-date_soin').inputValue()).toBe('2016');
    await page.getByTestId('cal-annee-date_soin').selectOption('2050');
    await page.getByTestId('cal-decennie-plus-date_soin').click();
    await expect.poll(() => page.getByTestId('cal-annee-date_soin').inputValue()).toBe('2050');
    await page.getByTestId('cal-annee-date_soin').selectOption('2016');

    await popover('date_soin').locator('.kestro-cal-day', { hasText: /^15$/ }).click();
    await popover('date_soin').waitFor({ state: 'detached' });
    await expect.poll(() => valeur('date_soin').textContent()).toBe('15/06/2016');
    await expect.poll(() => champ('date_soin').inputValue()).toBe('15/06/2016');
    await expect.poll(() => page.getByTestId('datepicker-date_soin').inputValue()).toBe('2016-06-15');
    await expect.poll(() => erreur('date_soin').count()).toBe(0);
  });

  test('a year outside the list opens as it is; the decade step brings it back to 1920', async () => {
    await ouvrirCalendrier('date_ancienne');
    await expect.poll(() => page.getByTestId('cal-mois-date_ancienne').inputValue()).toBe('5');
    await expect.poll(() => grilleResumee('date_ancienne')).toEqual([3, 30, ['15']]); // June 1905 begins on a Thursday
    const annees = page.getByTestId('cal-annee-date_ancienne').locator('option');
    await expect.poll(async () => {
      const textes = await annees.allTextContents();
      return [textes.length, textes[0], textes[130]];
    }).toEqual([131, '1920', '2050']);
    await page.getByTestId('cal-decennie-moins-date_ancienne').click();
    await expect.poll(() => page.getByTestId('cal-annee-date_ancienne').inputValue()).toBe('1920');
    await expect.poll(async () => (await grille('date_ancienne')).actif).toEqual([]);
  });

  test('only the days of the shown month are offered', async () => {
    await ouvrirCalendrier('date_fevrier');
    await page.getByTestId('cal-mois-date_fevrier').selectOption({ label: 'Février' });
    await expect.poll(async () => {
      const { jours } = await grille('date_fevrier');
      return [jours.length, jours.at(-1)];
    }).toEqual([28, '28']);
    await popover('date_fevrier').locator('.kestro-cal-day', { hasText: /^28$/ }).click();
    await expect.poll(() => valeur('date_fevrier').textContent()).toBe('28/02/2026');
  });

  test("\"Aujourd'hui\" takes the device's date and clears the error", async () => {
    await champ('date_soin').click();
    await page.keyboard.type('32');
    await ouvrirCalendrier('date_soin');
    await popover('date_soin').getByRole('button', { name: "Aujourd'hui" }).click();
    const attendu = await page.evaluate(() => {
      const d = new Date();
      const deux = (n: number) => String(n).padStart(2, '0');
      return `${deux(d.getDate())}/${deux(d.getMonth() + 1)}/${d.getFullYear()}`;
    });
    await expect.poll(() => valeur('date_soin').textContent()).toBe(attendu);
    await expect.poll(() => popover('date_soin').count()).toBe(0);
    await expect.poll(() => erreur('date_soin').count()).toBe(0);
  });

  test('a date chosen in the system picker is converted and closes the calendar', async () => {
    await ouvrirCalendrier('date_soin');
    const systeme = page.getByRole('button', { name: 'Système' });
    await expect.poll(() => systeme.getAttribute('title')).toBe('Sélecteur système');
    await page.getByTestId('datepicker-date_soin').evaluate((e) => {
      const input = e as HTMLInputElement;
      input.value = '2027-04-05';
      input.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await expect.poll(() => valeur('date_soin').textContent()).toBe('05/04/2027');
    await expect.poll(() => popover('date_soin').count()).toBe(0);
  });
});

describe('calendar from the keyboard', () => {
  /** The focused element as a person sees it: its text, and the month and year the calendar shows. */
  async function focus(id: string): Promise<[string, string, string]> {
    return [
      await page.evaluate(() => (document.activeElement?.classList.contains('kestro-cal-day') ? document.activeElement.textContent ?? '' : '')),
      await page.getByTestId(`cal-mois-${id}`).inputValue(),
      await page.getByTestId(`cal-annee-${id}`).inputValue(),
    ];
  }

  /** One Tab from the last control of the navigation row, which the day grid follows. */
  async function tabulerJusquAuxJours(id: string): Promise<void> {
    await page.getByTestId(`cal-decennie-plus-${id}`).focus();
    await page.keyboard.press('Tab');
  }

  /** At the window's size, the field holding `texte`: Enter on its calendar button, then Tab into the grid. */
  async function entrerDansLaGrille(id: string, texte: string, [largeur, hauteur]: readonly [number, number]): Promise<void> {
    await page.setViewportSize({ width: largeur, height: hauteur });
    await champ(id).fill(texte);
    await page.getByTestId(`calendrier-${id}`).focus();
    await page.keyboard.press('Enter');
    await popover(id).waitFor();
    await tabulerJusquAuxJours(id);
  }

  /** Presses each key in turn, waiting each time for the day, month and year it leads to. */
  async function parcourir(id: string, parcours: [string, [string, string, string]][]): Promise<void> {
    for (const [touche, attendu] of parcours) {
      await page.keyboard.press(touche);
      await expect.poll(() => focus(id)).toEqual(attendu);
    }
  }

  for (const taille of [[1366, 768], [360, 640]] as const) {
    test(`at ${taille.join('×')} Tab enters on the chosen day, arrows move by day and week, Page keys by month`, async () => {
      await entrerDansLaGrille('date_soin', '12/03/2026', taille);
      await expect.poll(() => focus('date_soin')).toEqual(['12', '2', '2026']);
      // One Tab stop in the grid: the next Tab leaves it for the foot.
      await expect.poll(() => popover('date_soin').locator('.kestro-cal-day[tabindex="0"]').allTextContents()).toEqual(['12']);

      await parcourir('date_soin', [
        ['ArrowDown', ['19', '2', '2026']],
        ['ArrowRight', ['20', '2', '2026']],
        ['ArrowUp', ['13', '2', '2026']],
        ['ArrowLeft', ['12', '2', '2026']],
        ['PageDown', ['12', '3', '2026']],
        ['ArrowUp', ['5', '3', '2026']],
        ['ArrowUp', ['29', '2', '2026']],
        ['PageUp', ['28', '1', '2026']], // February has no 29th in 2026
      ]);
      await expect.poll(() => popover('date_soin').locator('.kestro-cal-day[tabindex="0"]').allTextContents()).toEqual(['28']);
      await page.keyboard.press('Tab');
      await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe("Aujourd'hui");

      // Shift+Tab comes back to the same day; Enter picks it.
      await page.keyboard.press('Shift+Tab');
      await expect.poll(() => focus('date_soin')).toEqual(['28', '1', '2026']);
      await page.keyboard.press('Enter');
      await expect.poll(() => valeur('date_soin').textContent()).toBe('28/02/2026');
      await expect.poll(() => popover('date_soin').count()).toBe(0);
      await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('calendrier-date_soin');
    });
  }

  for (const taille of [[1366, 768], [360, 640]] as const) {
    test(`at ${taille.join('×')} Shift with the Page keys steps a year, Home and End reach the week's Monday and Sunday`, async () => {
      await entrerDansLaGrille('date_soin', '29/02/2028', taille);
      await expect.poll(() => focus('date_soin')).toEqual(['29', '1', '2028']);
      await parcourir('date_soin', [
        ['Shift+PageDown', ['28', '1', '2029']], // 2029 has no 29 February
        ['Shift+PageUp', ['28', '1', '2028']],
        ['Shift+PageUp', ['28', '1', '2027']],
        ['Home', ['22', '1', '2027']], // Sunday 28 February: its Monday
        ['End', ['28', '1', '2027']],
        ['ArrowRight', ['1', '2', '2027']], // Monday 1 March 2027 begins a week
        ['Home', ['1', '2', '2027']],
        ['ArrowLeft', ['28', '1', '2027']],
        ['ArrowDown', ['7', '2', '2027']],
        ['End', ['7', '2', '2027']],
        ['PageUp', ['7', '1', '2027']],
        ['Home', ['1', '1', '2027']],
        ['ArrowLeft', ['31', '0', '2027']],
        ['End', ['31', '0', '2027']],
        ['Home', ['25', '0', '2027']],
        ['ArrowUp', ['18', '0', '2027']],
        ['Shift+PageDown', ['18', '0', '2028']],
      ]);
      // The keys moved the calendar, not the page away from it, nor the value.
      await expect
        .poll(() =>
          page.evaluate(() => {
            const r = document.activeElement!.getBoundingClientRect();
            return r.top >= 0 && r.bottom <= window.innerHeight;
          }),
        )
        .toBe(true);
      await expect.poll(() => valeur('date_soin').textContent()).toBe('29/02/2028');
      await page.keyboard.press('Enter');
      await expect.poll(() => valeur('date_soin').textContent()).toBe('18/01/2028');
    });
  }

  test("without a value Tab enters on today; Escape still closes from the grid", async () => {
    const aujourdhui = await page.evaluate(() => {
      const d = new Date();
      return [String(d.getDate()), String(d.getMonth()), String(d.getFullYear())];
    });
    await page.getByTestId('calendrier-date_soin').focus();
    await page.keyboard.press('Enter');
    await popover('date_soin').waitFor();
    await tabulerJusquAuxJours('date_soin');
    await expect.poll(() => focus('date_soin')).toEqual(aujourdhui);
    await page.keyboard.press('Escape');
    await popover('date_soin').waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => document.activeElement?.getAttribute('data-testid'))).toBe('calendrier-date_soin');
    await expect.poll(() => page.evaluate(() => (window as unknown as { echappementsVus: number }).echappementsVus)).toBe(0);
  });

  test('the list chosen from the month and year keeps the day number as the Tab stop', async () => {
    await champ('date_fevrier').fill('31/01/2026');
    await ouvrirCalendrier('date_fevrier');
    await page.getByTestId('cal-mois-date_fevrier').selectOption({ label: 'Février' });
    await expect.poll(() => popover('date_fevrier').locator('.kestro-cal-day[tabindex="0"]').allTextContents()).toEqual(['28']);
    await tabulerJusquAuxJours('date_fevrier');
    await expect.poll(() => focus('date_fevrier')).toEqual(['28', '1', '2026']);
    await page.keyboard.press('ArrowRight');
    await expect.poll(() => focus('date_fevrier')).toEqual(['1', '2', '2026']);
  });
});

describe('closing the calendar', () => {
  test('Escape closes it and goes no further; the window sees the next one', async () => {
    await ouvrirCalendrier('date_soin');
    await page.keyboard.press('Escape');
    await popover('date_soin').waitFor({ state: 'detached' });
    await expect.poll(() => page.evaluate(() => (window as unknown as { echappementsVus: number }).echappementsVus)).toBe(0);
    // Once closed, the field no longer listens.
    await page.keyboard.press('Escape');
    await expect.poll(() => page.evaluate(() => (window as unknown as { echappementsVus: number }).echappementsVus)).toBe(1);
  });

  test('a press outside the field closes it, a press inside does not', async () => {
    await ouvrirCalendrier('date_soin');
    await page.getByTestId('cal-mois-date_soin').selectOption('7');
    await champ('date_soin').click();
    await expect.poll(() => popover('date_soin').count()).toBe(1);
    await page.getByTestId('titre').click();
    await popover('date_soin').waitFor({ state: 'detached' });
  });

  test('the back event closes it', async () => {
    await ouvrirCalendrier('date_soin');
    const annule = await page.evaluate(() => {
      const evenement = new Event('kestro-back-cal', { cancelable: true });
      window.dispatchEvent(evenement);
      return evenement.defaultPrevented;
    });
    expect(annule).toBe(true);
    await popover('date_soin').waitFor({ state: 'detached' });
    await expect.poll(() => page.getByTestId('calendrier-date_soin').getAttribute('aria-expanded')).toBe('false');
  });

  test('"Fermer" and the calendar button close it without changing the value', async () => {
    await champ('date_soin').fill('01/01/2020');
    await ouvrirCalendrier('date_soin');
    await popover('date_soin').getByRole('button', { name: 'Fermer' }).click();
    await popover('date_soin').waitFor({ state: 'detached' });
    await ouvrirCalendrier('date_soin');
    await page.getByTestId('calendrier-date_soin').click();
    await popover('date_soin').waitFor({ state: 'detached' });
    await expect.poll(() => valeur('date_soin').textContent()).toBe('01/01/2020');
  });

  test('opening one calendar and pressing in another field closes the first', async () => {
    await ouvrirCalendrier('date_soin');
    await champ('date_fevrier').click();
    await popover('date_soin').waitFor({ state: 'detached' });
  });
});
