// A button that stays unusable while its work runs (a check, a PIN being hashed, a request to the
// owner's device) keeps the keyboard: during the work it stays focusable, says it is unavailable
// (aria-disabled) and ignores every press, so the focus stays on it; when the work leaves the
// button gone from the page, or disabled for good, with the focus on it, the focus goes to what
// reports the result (a message, the field to type in again), else to the heading of what is
// shown. One rule for every such button: a disabled button drops the focus to the page's body,
// where a screen reader hears nothing and the next Tab starts again from the top of the page.
//
// A button that writes or sends acts once per intent: a double click, two taps or Enter pressed
// twice is one intent, so the second press does nothing, whether the first press's work still
// runs or has already ended. The intent guard decides at the press itself, before anything is
// drawn again: a guard that read the drawn state would let a second press through.
import { useCallback, useId, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { controleQuitte, focusPerdu } from './focus';
import { focaliser, focaliserTexte, titreDe } from './focus-suite';

/** Marks the buttons of one work, so that the rule knows its own. */
const ATTRIBUT_OCCUPATION = 'data-occupation';

export interface AttributsBoutonOccupe {
  disabled: boolean;
  'aria-disabled'?: 'true';
  [ATTRIBUT_OCCUPATION]: string;
}

export interface OptionsOccupation {
  /** What reports the work's result, when it shows: a message, or the field to type in again. */
  rapport?: () => HTMLElement | null;
}

/** A press on a busy button (a click, Enter, Space, Enter in its form's fields) does nothing. */
function ignorerPressionOccupee(evenement: MouseEvent) {
  const cible = evenement.target instanceof Element ? evenement.target.closest(`[${ATTRIBUT_OCCUPATION}][aria-disabled="true"]`) : null;
  if (!cible) return;
  evenement.preventDefault();
  evenement.stopImmediatePropagation();
}

let pressionsGardees = false;

function garderPressions() {
  if (pressionsGardees) return;
  pressionsGardees = true;
  // Capture, on the window: before the button's own handler and its form's submission.
  window.addEventListener('click', ignorerPressionOccupee, true);
}

/**
 * The rule for the buttons of one work that runs while `occupe`. Gives the attributes of such a
 * button; `indisponible`: disabled for another reason (its form incomplete), whatever the work.
 */
export function useOccupation(occupe: boolean, options: OptionsOccupation = {}): (indisponible?: boolean) => AttributsBoutonOccupe {
  const id = useId();
  const rapport = useRef(options.rapport);
  rapport.current = options.rapport;
  // The element the rule answers for: the button that had the focus when the work began, then
  // what the rule handed the focus to while the work runs.
  const suivi = useRef<HTMLElement | null>(null);

  useLayoutEffect(() => {
    garderPressions();
    if (occupe && !suivi.current) {
      const tenant = focusPerdu() ? controleQuitte() : document.activeElement;
      if (tenant instanceof HTMLElement && tenant.getAttribute(ATTRIBUT_OCCUPATION) === id) suivi.current = tenant;
    }
    const element = suivi.current;
    if (!element) return;
    const desactive = document.activeElement === element && element.matches(':disabled');
    const lache = desactive || (!element.isConnected && controleQuitte() === element);
    if (lache) {
      const cible = rapport.current?.() ?? null;
      if (cible?.isConnected) {
        focaliser(cible);
        suivi.current = occupe ? cible : null;
        return;
      }
      if (occupe && !desactive) return; // the report may come with the rest of the work
      const titre = titreDe(document.querySelector('main') ?? document.body);
      if (titre) focaliserTexte(titre);
      else element.blur();
    }
    if (!occupe) suivi.current = null;
  });

  return (indisponible = false) => ({
    disabled: indisponible,
    ...(occupe && !indisponible ? { 'aria-disabled': 'true' as const } : {}),
    [ATTRIBUT_OCCUPATION]: id,
  });
}

/**
 * A press that comes less than this after the press that started the last work is the same
 * intent (a double click, two taps, Enter twice), even when that work has already ended; unless
 * the person did something else in between (typed, chose, pressed another key or button), which
 * makes it a new intent: a field corrected after a refusal and Enter, another record opened and
 * deleted.
 */
export const DELAI_INTENTION_MS = 500;

/** The press-by-press decision of one work: whether a press starts it. */
export interface GardeIntention {
  /**
   * False while the work runs, or for a press of the same intent as the one that started it
   * (within `DELAI_INTENTION_MS`, nothing else done in between); else marks the work started and
   * gives true. `intention` names the control pressed where one guard serves several: a press of
   * another control is a new intent.
   */
  commencer(intention?: string): boolean;
  /** The work has ended (done, failed or thrown). */
  finir(): void;
  enCours(): boolean;
}

// What the person does in the page: each pointer press, key press and edit of a field (a file
// chosen included), counted from the first guard on. A press is one of them itself.
let gestes = 0;
let gestesSuivis = false;

function gestesDeLaPage(): number {
  if (!gestesSuivis && typeof window !== 'undefined') {
    gestesSuivis = true;
    const compter = () => gestes++;
    // Capture, on the window: counted before the press reaches the button, its form or its field.
    for (const type of ['pointerdown', 'keydown', 'input', 'change']) window.addEventListener(type, compter, true);
  }
  return gestes;
}

/**
 * `horloge` gives milliseconds; `gestesFaits` counts what the person has done in the page so far
 * (the page's own count by default; where nothing is counted, time alone decides).
 */
export function creerGardeIntention(
  horloge: () => number = () => performance.now(),
  gestesFaits: () => number = gestesDeLaPage,
): GardeIntention {
  let enCours = false;
  let dernierDebut = Number.NEGATIVE_INFINITY;
  let derniereIntention: string | undefined;
  // The count at the last press seen: the next press of the same intent adds only itself.
  let gestesVus = 0;
  return {
    commencer(intention) {
      const maintenant = horloge();
      const faits = gestesFaits();
      const memeIntention =
        maintenant - dernierDebut < DELAI_INTENTION_MS && faits - gestesVus <= 1 && intention === derniereIntention;
      gestesVus = faits;
      if (enCours || memeIntention) return false;
      enCours = true;
      dernierDebut = maintenant;
      derniereIntention = intention;
      return true;
    },
    finir() {
      enCours = false;
    },
    enCours: () => enCours,
  };
}

/**
 * Runs `action` as a work of `garde` when the press may start one, and gives whether it ran. The
 * work ends, and `apres` runs, when the action returns, when its promise settles, or when it
 * throws: the guard never stays shut. A failure still reaches the caller as before. `intention`
 * names the control pressed, where one guard serves several.
 */
export function executerIntention(garde: GardeIntention, action: () => unknown, apres: () => void = () => {}, intention?: string): boolean {
  if (!garde.commencer(intention)) return false;
  const finir = () => {
    garde.finir();
    apres();
  };
  let issue: unknown;
  try {
    issue = action();
  } catch (erreur) {
    finir();
    throw erreur;
  }
  void Promise.resolve(issue).finally(finir);
  return true;
}

/** A choice of file that a busy work refuses is dropped, so that the same file can be chosen again. */
function abandonnerPression(evenement: Event) {
  const cible = evenement.currentTarget ?? evenement.target;
  if (cible instanceof HTMLInputElement && cible.type === 'file') cible.value = '';
}

export interface Travail {
  /** From the press that started the work until its promise settles. */
  occupe: boolean;
  /** The attributes of the work's buttons, as `useOccupation` gives them. */
  bouton: (indisponible?: boolean) => AttributsBoutonOccupe;
  /**
   * The handler of a press (a click, a form's submission, a file chosen) that runs `action`, once
   * per intent. A form's submission never reaches the page, whether the action runs or not. Where
   * one work serves several buttons, `intention` names each: a press of another one, right after,
   * is a new intent (two buttons pressed in turn each act).
   */
  lancer: <E extends Event>(action: (evenement: E) => unknown, intention?: string) => (evenement: E) => void;
}

/** One work of a screen that writes or sends: its busy state, its buttons and its guarded press. */
export function useTravail(options: OptionsOccupation = {}): Travail {
  const garde = useRef<GardeIntention | null>(null);
  garde.current ??= creerGardeIntention();
  const [occupe, setOccupe] = useState(false);
  const bouton = useOccupation(occupe, options);
  const lancer = useCallback(
    <E extends Event>(action: (evenement: E) => unknown, intention?: string) =>
      (evenement: E) => {
        if (evenement.type === 'submit') evenement.preventDefault();
        const lance = executerIntention(
          garde.current!,
          () => {
            setOccupe(true);
            return action(evenement);
          },
          () => setOccupe(false),
          intention,
        );
        if (!lance) abandonnerPression(evenement);
      },
    [],
  );
  return { occupe, bouton, lancer };
}
