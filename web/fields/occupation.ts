// A button that stays unusable while its work runs (a check, a PIN being hashed, a request to the
// owner's device) keeps the keyboard: during the work it stays focusable, says it is unavailable
// (aria-disabled) and ignores every press, so the focus stays on it; when the work leaves the
// button gone from the page, or disabled for good, with the focus on it, the focus goes to what
// reports the result (a message, the field to type in again), else to the heading of what is
// shown. One rule for every such button: a disabled button drops the focus to the page's body,
// where a screen reader hears nothing and the next Tab starts again from the top of the page.
import { useId, useLayoutEffect, useRef } from 'preact/hooks';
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
