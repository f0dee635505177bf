// Test helpers for a control pressed twice in one gesture (a double click, two clicks or taps
// 40 ms apart, Enter twice). The driver sends a press only once the page has taken the one before,
// so on a busy machine it can deliver the second one far later than asked; the page then rightly
// takes two gestures. So the page itself notes when each press reached it, and a pair that came
// too far apart is pressed again, its outcome left unjudged.
import type { Page } from 'playwright-core';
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
}

/**
 * Presses until the page receives the presses as one gesture, at most a few times, and gives that
 * attempt's set-up, for the caller to judge what the application did. An attempt received too far
 * apart is noted on the console with its gaps, left to end and not judged. Fails, naming every gap
 * measured, when no attempt was received as one gesture: nothing of the application is judged then.
 */
export async function presserEnUnGeste<T>(cas: PressionsEnUnGeste<T>): Promise<T> {
  const ecartMaxMs = cas.ecartMaxMs ?? ECART_UN_GESTE_MS;
  const recus: string[] = [];
  for (let essai = 0; essai < ESSAIS; essai++) {
    const preparation = await cas.preparer(essai);
    const ecarts = await cas.presser(preparation);
    if (unGeste(ecarts, ecartMaxMs)) return preparation;
    recus.push(recues(ecarts));
    if (essai === ESSAIS - 1) break;
    console.warn(`Essai ${essai + 1} non jugé, ${recues(ecarts)} (un geste : moins de ${ecartMaxMs} ms) ; pressé de nouveau.`);
    await cas.laisser(preparation);
  }
  throw new Error(
    `Aucun des ${ESSAIS} essais n’a été reçu en un geste (moins de ${ecartMaxMs} ms entre deux pressions dans la page) : ` +
      `${recus.join(' ; ')}. Le pilote a espacé les pressions : rien n’est jugé de l’application.`,
  );
}
