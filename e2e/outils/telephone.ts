// A staff phone in the tests: a touch screen of 360×640 in chromium, its residents' list and form,
// its connection banner, and the waits that say a state holds rather than passes by.
import type { Browser, BrowserContext, Page, Route } from 'playwright-core';
import { expect } from 'vitest';
import { suivreRequetes } from './coupure';

export const AGENT_ANDROID =
  'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/120.0 Mobile Safari/537.36';

/** A new phone: its own storage, shared by the tabs opened in it; its requests followed (see `couperAuRepos`). */
export async function nouveauTelephone(navigateur: Browser): Promise<BrowserContext> {
  const contexte = await navigateur.newContext({ viewport: { width: 360, height: 640 }, userAgent: AGENT_ANDROID, locale: 'fr-FR', hasTouch: true, isMobile: true });
  suivreRequetes(contexte);
  return contexte;
}

export const banniere = (page: Page) => page.getByTestId('statut-wifi-secondaire');
export const compteur = (page: Page) => page.getByTestId('compteur-brouillons-wifi');
export const message = (page: Page) => page.getByTestId('message-info-module');
export const ligneDe = (page: Page, nom: string) => page.getByTestId('liste-module1').locator('tr', { hasText: nom });

export async function ouvrirResidents(page: Page): Promise<void> {
  await page.getByTestId('barre-navigation-bas').getByRole('button', { name: 'Résidents' }).click();
  await page.getByTestId('ajouter-module1').waitFor();
}

export async function remplirResident(page: Page, nom: string, famille = 'Fille aînée'): Promise<void> {
  await page.getByTestId('champ-num_resident').fill('CH-40');
  await page.getByTestId('champ-nom_resident').fill(nom);
  await page.getByTestId('champ-famille_referente').fill(famille);
  await page.getByTestId('champ-age_resident').fill('84');
  await page.getByTestId('champ-forfait_mensuel').fill('240000');
}

export async function ouvrirEdition(page: Page, nom: string): Promise<void> {
  await ouvrirResidents(page);
  await ligneDe(page, nom).first().getByTestId('btn-actions-ligne-module1').click();
  await page.getByTestId('modifier-ligne-module1').click();
}

/**
 * Whether the page has loaded its loops' code (fetched on first use, from the owner's device that
 * serves the page): by the browser's timing entries of what the page loaded, not by its requests'
 * events, which a loaded machine may report late or wrongly.
 */
export function codeDesBouclesCharge(page: Page): Promise<boolean> {
  return page.evaluate(() => performance.getEntriesByType('resource').some((e) => /\/assets\/boucles-[^/]*\.js$/.test(new URL(e.name).pathname)));
}

/** `lire` reaches `attendu` within `delaiMs`, then keeps it for `tenueMs` (a repeat would come with the next rounds). */
export async function tenir<T>(lire: () => Promise<T>, attendu: T, tenueMs = 9_000, delaiMs = 45_000): Promise<void> {
  await expect.poll(lire, { timeout: delaiMs }).toEqual(attendu);
  const fin = Date.now() + tenueMs;
  while (Date.now() < fin) {
    await new Promise((ok) => setTimeout(ok, 250));
    expect(await lire()).toEqual(attendu);
  }
}

/** The open form's notes as a paste puts them: `fois` times `phrase` (typing megabytes would take minutes). */
export async function collerObservations(page: Page, phrase: string, fois: number): Promise<void> {
  await page.getByTestId('champ-observations').evaluate(
    (champ, [texte, n]) => {
      (champ as HTMLTextAreaElement).value = texte.repeat(n);
      champ.dispatchEvent(new Event('input', { bubbles: true }));
    },
    [phrase, fois] as const,
  );
}

/** Whether the open form's notes are `fois` times `phrase`, whole (compared in the page: megabytes, maybe). */
export function observationsIntactes(page: Page, phrase: string, fois: number): Promise<boolean> {
  return page
    .getByTestId('champ-observations')
    .evaluate((champ, [texte, n]) => (champ as HTMLTextAreaElement).value === texte.repeat(n), [phrase, fois] as const);
}

/** The first request a page made to a route the test holds, and what lets it go. */
export interface RequeteRetenue {
  /** The held request's route, once one came. */
  route(): Route | null;
  /** Whether the page gave the held request up before it was let go (it waited too long). */
  abandonnee(): boolean;
  /**
   * What became of the held request, in words for a failure's report: still waiting, received,
   * given up by the page, or an answer the test could not hand over. This is the browser's own
   * account, and on a loaded machine it can call an answer the page did read « net::ERR_ABORTED »:
   * a check waits on what the page does with the answer.
   */
  devenir(): string;
  /**
   * Lets it go. With `lireReponse`, the test fetches the owner's answer itself and hands it to the
   * page: the answer's status and JSON body, read without asking the browser for it afterwards.
   */
  lacher(): void;
  /** With `lireReponse`, the answer once let go (null when the page gave the request up first). */
  reponse(): Promise<{ status: number; corps: Record<string, unknown> } | null>;
}

/**
 * Holds the first request of `page` to `motif` that `laisser` does not let through, until `lacher`;
 * the others go on. Given up by the page meanwhile, it has nothing left to go on.
 */
export async function retenirPremiere(
  page: Page,
  motif: string,
  { laisser = () => false, lireReponse = false }: { laisser?: (route: Route) => boolean; lireReponse?: boolean } = {},
): Promise<RequeteRetenue> {
  let tenue: Route | null = null;
  let abandonnee = false;
  let devenir = 'en attente';
  let lacher: () => void = () => undefined;
  const lachee = new Promise<void>((ok) => (lacher = ok));
  let donnerReponse: (reponse: { status: number; corps: Record<string, unknown> } | null) => void = () => undefined;
  const reponse = new Promise<{ status: number; corps: Record<string, unknown> } | null>((ok) => (donnerReponse = ok));
  page.on('requestfailed', (requete) => {
    if (requete !== tenue?.request()) return;
    abandonnee = true;
    devenir = `abandonnée (${requete.failure()?.errorText ?? 'sans raison'})`;
  });
  page.on('requestfinished', (requete) => {
    if (requete === tenue?.request()) devenir = 'reçue';
  });
  await page.route(motif, async (route) => {
    if (tenue || laisser(route)) return route.continue();
    tenue = route;
    await lachee;
    if (!lireReponse) {
      await route.continue().catch(() => undefined);
      return;
    }
    if (abandonnee) {
      donnerReponse(null);
      return;
    }
    const duMaitre = await route.fetch();
    donnerReponse({ status: duMaitre.status(), corps: ((await duMaitre.json().catch(() => ({}))) ?? {}) as Record<string, unknown> });
    await route.fulfill({ response: duMaitre }).catch((e: unknown) => {
      devenir = `non remise : ${String(e)}`;
    });
  });
  return { route: () => tenue, abandonnee: () => abandonnee, devenir: () => devenir, lacher, reponse: () => reponse };
}
