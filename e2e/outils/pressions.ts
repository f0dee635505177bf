// Test helpers for a control pressed twice in one gesture (a double click, two clicks or taps
// 40 ms apart, Enter twice). The driver's own presses send each input event (pointer down, pointer
// up…) only once the page has taken the one before, so on a busy machine the second press can
// reach the page far later than asked, and the page then rightly takes two gestures.
// `presserDeuxFois` hands the browser each press's events together, and a double click's all at
// once, as a hand gives them: the page takes them as fast as it can. The page itself notes when
// each press reached it, and a pair that a busy page still took too far apart is pressed again,
// its outcome left unjudged.
import type { CDPSession, Locator, Page } from 'playwright-core';
import { DELAI_INTENTION_MS } from '../../web/fields/occupation';

/**
 * The most two presses may be apart, as the page receives them, to be judged as one gesture: the
 * application's window, less a margin for what may come between a press's end and its handler (a
 * tap's click follows its release).
 */
export const ECART_UN_GESTE_MS = DELAI_INTENTION_MS - 50;

/** Attempts before a case gives up on getting its presses delivered as one gesture. */
const ESSAIS = 4;

/**
 * From now on (again from zero), the moments (`performance.now()`) at which the page received the
 * end of each trusted press: a pointer released (a click or a tap acts then) or a key pressed
 * (Enter acts then). Noted in the capture phase on the window, which the page's own guards never
 * stop for these events, and on the windows of the frames it adds (a document sent to print takes
 * the focus into its own, and a key pressed then goes there).
 */
function noterPressions(page: Page): Promise<void> {
  return page.evaluate(() => {
    const fenetre = window as unknown as { __kestroPressions?: number[] };
    if (!fenetre.__kestroPressions) {
      const noter = (evenement: Event) => {
        if (evenement.isTrusted) fenetre.__kestroPressions!.push(performance.now());
      };
      const suivies = new WeakSet<Window>();
      const suivre = (suivie: Window | null) => {
        if (!suivie || suivies.has(suivie)) return;
        suivies.add(suivie);
        suivie.addEventListener('pointerup', noter, true);
        suivie.addEventListener('keydown', noter, true);
      };
      suivre(window);
      new MutationObserver(() => document.querySelectorAll('iframe').forEach((cadre) => suivre(cadre.contentWindow))).observe(document.body, {
        childList: true,
      });
    }
    fenetre.__kestroPressions = [];
  });
}

/** The gaps, in ms, between the presses the page received since `noterPressions`. */
async function ecartsNotes(page: Page): Promise<number[]> {
  const moments = await page.evaluate(() => (window as unknown as { __kestroPressions?: number[] }).__kestroPressions ?? []);
  return moments.slice(1).map((moment, i) => Math.round(moment - moments[i]!));
}

/** Presses as `presser` does and gives the gaps between the presses as the page received them. */
export async function ecartsDesPressions(page: Page, presser: () => Promise<void>): Promise<number[]> {
  await noterPressions(page);
  await presser();
  return ecartsNotes(page);
}

/** Two presses of a person in a hurry, the second where the first left the pointer or the focus. */
export type Appui = 'double-clic' | 'deux clics à 40 ms' | 'Entrée deux fois' | 'deux tapes à 40 ms';

/** The browser's protocol session of each page pressed, which takes input events as a device gives them. */
const sessions = new WeakMap<Page, Promise<CDPSession>>();

function sessionDe(page: Page): Promise<CDPSession> {
  let session = sessions.get(page);
  if (!session) sessions.set(page, (session = page.context().newCDPSession(page)));
  return session;
}

/** One press: its input events, each sent to the browser as it is called. */
type Pression = (() => Promise<unknown>)[];

function clic(session: CDPSession, x: number, y: number, clickCount: number): Pression {
  return [
    () => session.send('Input.dispatchMouseEvent', { type: 'mousePressed', x, y, button: 'left', buttons: 1, clickCount }),
    () => session.send('Input.dispatchMouseEvent', { type: 'mouseReleased', x, y, button: 'left', buttons: 0, clickCount }),
  ];
}

function tape(session: CDPSession, x: number, y: number): Pression {
  return [
    () => session.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y }] }),
    () => session.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] }),
  ];
}

function entree(session: CDPSession): Pression {
  const touche = { key: 'Enter', code: 'Enter', windowsVirtualKeyCode: 13 };
  return [
    () => session.send('Input.dispatchKeyEvent', { type: 'keyDown', ...touche, text: '\r', unmodifiedText: '\r' }),
    () => session.send('Input.dispatchKeyEvent', { type: 'keyUp', ...touche }),
  ];
}

/**
 * Hands the browser the input events of each press together, none waiting for the page to take the
 * one before. With `ecartMs`, the next press follows `ecartMs` after the page took the one before
 * (as the driver's own presses did, so that a first press's short work has ended by then); without,
 * every event of every press goes at once. Returns once the page took them all.
 */
async function envoyerDAffilee(pressions: Pression[], ecartMs: number): Promise<void> {
  const envois: Promise<unknown>[] = [];
  for (const [i, pression] of pressions.entries()) {
    if (i > 0 && ecartMs > 0) {
      await Promise.all(envois);
      await new Promise((ok) => setTimeout(ok, ecartMs));
    }
    for (const envoyer of pression) {
      const envoi = envoyer();
      // Its failure is reported by the wait below, not as a rejection nobody handled meanwhile.
      envoi.catch(() => undefined);
      envois.push(envoi);
    }
  }
  await Promise.all(envois);
}

/**
 * Presses `bouton` twice as `appui` says: a double click's four mouse events at once, or two
 * presses whose own events go together, the second 40 ms after the page took the first; gives the
 * gaps between the presses as the page received them.
 */
export async function presserDeuxFois(page: Page, bouton: Locator, appui: Appui): Promise<number[]> {
  const session = await sessionDe(page);
  let pressions: Pression[];
  if (appui === 'Entrée deux fois') {
    await bouton.focus();
    pressions = [entree(session), entree(session)];
  } else {
    // Visible, steady, enabled and the one the pointer reaches there, as the driver checks before a click.
    await bouton.click({ trial: true });
    const boite = await bouton.boundingBox();
    if (!boite) throw new Error('Bouton invisible.');
    const [x, y] = [boite.x + boite.width / 2, boite.y + boite.height / 2];
    if (appui === 'deux tapes à 40 ms') pressions = [tape(session, x, y), tape(session, x, y)];
    else {
      await session.send('Input.dispatchMouseEvent', { type: 'mouseMoved', x, y, button: 'none', buttons: 0 });
      pressions = appui === 'double-clic' ? [clic(session, x, y, 1), clic(session, x, y, 2)] : [clic(session, x, y, 1), clic(session, x, y, 1)];
    }
  }
  return ecartsDesPressions(page, () => envoyerDAffilee(pressions, appui === 'double-clic' ? 0 : 40));
}

/** Whether the presses reached the page as one gesture: two or more, each close to the one before. */
function unGeste(ecarts: readonly number[], ecartMaxMs: number): boolean {
  return ecarts.length > 0 && ecarts.every((ecart) => ecart < ecartMaxMs);
}

const recues = (ecarts: readonly number[]) =>
  ecarts.length > 0 ? `pressions reçues à ${ecarts.map((e) => `${e} ms`).join(' puis ')} d’écart` : 'moins de deux pressions reçues';

export interface PressionsEnUnGeste<T> {
  /** Sets the case up for attempt `essai` (0 for the first); what it gives goes to the other steps. */
  preparer: (essai: number) => Promise<T>;
  /**
   * The presses; gives the gaps between them as the page received them: `ecartsDesPressions` for
   * the driver's, or the page's own measure for presses its script made.
   */
  presser: (preparation: T) => Promise<number[]>;
  /** After presses received too far apart: waits until what they started has ended. */
  laisser: (preparation: T) => Promise<void>;
  /** By default `ECART_UN_GESTE_MS`. */
  ecartMaxMs?: number;
  /**
   * When no attempt was received as one gesture: says so, with every gap measured, and ends the
   * case without judging it (the test's `skip`). Without it, the case fails saying so.
   */
  sansUnGeste?: (raison: string) => never;
}

/**
 * Presses until the page receives the presses as one gesture, at most a few times, and gives that
 * attempt's set-up, for the caller to judge what the application did. An attempt received too far
 * apart is noted on the console with its gaps, left to end and not judged. When no attempt was
 * received as one gesture, nothing of the application is judged: the case ends by `sansUnGeste`,
 * or fails, naming every gap measured.
 */
export async function presserEnUnGeste<T>(cas: PressionsEnUnGeste<T>): Promise<T> {
  const ecartMaxMs = cas.ecartMaxMs ?? ECART_UN_GESTE_MS;
  const recus: string[] = [];
  for (let essai = 0; essai < ESSAIS; essai++) {
    const preparation = await cas.preparer(essai);
    const ecarts = await cas.presser(preparation);
    if (unGeste(ecarts, ecartMaxMs)) return preparation;
    recus.push(recues(ecarts));
    // What the attempt started ends before anything else is pressed or judged.
    await cas.laisser(preparation);
    if (essai === ESSAIS - 1) break;
    console.warn(`Essai ${essai + 1} non jugé, ${recues(ecarts)} (un geste : moins de ${ecartMaxMs} ms) ; pressé de nouveau.`);
  }
  const raison =
    `Aucun des ${ESSAIS} essais n’a été reçu en un geste (moins de ${ecartMaxMs} ms entre deux pressions dans la page) : ` +
    `${recus.join(' ; ')}. La machine a espacé les pressions : rien n’est jugé de l’application.`;
  if (cas.sansUnGeste) {
    console.warn(raison);
    return cas.sansUnGeste(raison);
  }
  throw new Error(raison);
}
