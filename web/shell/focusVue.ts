// The one rule of the keyboard when what the main zone shows changes. A screen, or a view inside a
// screen (the module screen's list, record sheet and form), that takes another's place receives
// the focus on its heading, unless it places the focus itself (a form's first field) or a dialog
// holds it; a list that comes back gives it back to the control it was left from (the row's
// "Ouvrir" or "⋮", the "+"), else to its heading. A control that leaves the page under the focus
// while the view stays (a button gone once used, a deleted row) hands it to the heading too.
// Without this the focus falls to the page's body: the next Tab starts again from the top of the
// page and a screen reader announces nothing.
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';
import { SELECTEUR_ACTION_LIGNE, elementsFocusables, focaliserTitre, focusPerdu, ligneDeFiche, titreDe } from '../fields';

/** A list's control, described so that it is found again once the list is drawn anew. */
export interface ControleRetenu {
  /** The record whose row holds the control, when it sits in a row. */
  ligne: string | null;
  /** Its test id and accessible name; absent: the row's main control. */
  controle?: { testId: string | null; nom: string };
}

/** Where a list keeps the control it was left from, for as long as the screen showing it lives. */
export interface MemoireRetour {
  current: ControleRetenu | null;
}

export interface OptionsVue {
  /** The view is a list: the control it is left from is kept here and focused again when it comes back. */
  retour?: MemoireRetour;
  /** The element the view itself gives the focus to when it appears (a form's first field). */
  premier?: () => HTMLElement | null;
}

/** A layer drawn inside a view (a dialog, an action sheet): the focus there is the layer's own. */
const SELECTEUR_COUCHE = '[role="dialog"], [aria-modal="true"]';

function nomControle(el: Element): string {
  return el.getAttribute('aria-label') ?? (el.textContent ?? '').trim();
}

function decrire(el: HTMLElement): ControleRetenu {
  return {
    ligne: el.closest('[data-fiche-id]')?.getAttribute('data-fiche-id') ?? null,
    controle: { testId: el.getAttribute('data-testid'), nom: nomControle(el) },
  };
}

/** The control to return to when a list shows record `idFiche` again: its row's main control. */
export function retourSurLigne(idFiche: string): ControleRetenu {
  return { ligne: idFiche };
}

/**
 * The control `retenu` describes, as drawn now in `vue`: the same control of the same row (else
 * that row's main control) or the same control outside rows; null once its row or itself is gone.
 */
function retrouver(vue: HTMLElement, retenu: ControleRetenu): HTMLElement | null {
  const ligne = retenu.ligne === null ? null : ligneDeFiche(vue, retenu.ligne);
  if (retenu.ligne !== null && !ligne) return null;
  const candidats = elementsFocusables(ligne ?? vue).filter((el) => !el.closest(SELECTEUR_COUCHE));
  const voulu = retenu.controle;
  const meme = voulu && candidats.find((el) => el.getAttribute('data-testid') === voulu.testId && nomControle(el) === voulu.nom);
  if (meme) return meme;
  return ligne ? (candidats.find((el) => el.matches(SELECTEUR_ACTION_LIGNE)) ?? null) : null;
}

/** The focus is already where it belongs: placed inside the view, or held by an open dialog. */
function focusPlace(vue: HTMLElement): boolean {
  if (focusPerdu()) return false;
  const actif = document.activeElement;
  return actif !== null && (vue.contains(actif) || actif.closest('[aria-modal="true"]') !== null);
}

/**
 * A view that comes back may have its scroll position set back at the next frame: the control
 * given the focus is then brought into view if that left it outside the window.
 */
function garderEnVue(cible: HTMLElement) {
  requestAnimationFrame(() => {
    if (document.activeElement !== cible) return;
    const boite = cible.getBoundingClientRect();
    if (boite.top < 0 || boite.bottom > window.innerHeight) cible.scrollIntoView({ block: 'center' });
  });
}

function placer(vue: HTMLElement, cible: HTMLElement | null) {
  if (cible) {
    cible.focus();
  } else {
    const titre = titreDe(vue);
    if (!titre) return;
    focaliserTitre(titre);
    cible = titre;
  }
  garderEnVue(cible);
}

/**
 * Applies the rule to the view drawn in `vue`: called by the main zone for each screen and by
 * each view of a screen that shows several in turn, from the component that draws the view.
 */
export function useFocusVue(vue: RefObject<HTMLElement>, options: OptionsVue = {}): void {
  const retour = options.retour;
  const premier = useRef(options.premier);
  premier.current = options.premier;

  // Installed with the view itself, so that the focus moves before the next paint.
  useLayoutEffect(() => {
    const element = vue.current;
    if (!element) return undefined;
    if (!focusPlace(element)) {
      const retenu = retour?.current ?? null;
      placer(element, premier.current?.() ?? (retenu ? retrouver(element, retenu) : null));
    }
    if (retour) retour.current = null;

    // The last control focused in the view itself (not in a layer drawn over it).
    let dernier: HTMLElement | null = element.contains(document.activeElement) ? (document.activeElement as HTMLElement) : null;
    const surFocus = (evenement: FocusEvent) => {
      const cible = evenement.target;
      if (cible instanceof HTMLElement && !cible.closest(SELECTEUR_COUCHE)) dernier = cible;
    };
    element.addEventListener('focusin', surFocus);
    // That control gone from the page with the focus on it: the focus goes to the heading, once
    // the view's own effects have run (after the next frame), since they may place it themselves
    // (a quiz's grade takes the focus the closed quiz leaves).
    let monte = true;
    const observateur =
      typeof MutationObserver === 'undefined'
        ? null
        : new MutationObserver(() => {
            if (!dernier || dernier.isConnected || !focusPerdu()) return;
            dernier = null;
            requestAnimationFrame(() =>
              setTimeout(() => {
                if (monte && focusPerdu()) placer(element, null);
              }),
            );
          });
    observateur?.observe(element, { childList: true, subtree: true });

    return () => {
      monte = false;
      element.removeEventListener('focusin', surFocus);
      observateur?.disconnect();
      // Left with the focus inside (on one of its controls or in a layer it opened): that control
      // is where the list takes the focus back. Left from elsewhere (a menu): nothing is kept.
      if (retour) {
        const depuisLaVue = element.contains(document.activeElement) && dernier !== null && dernier.isConnected;
        retour.current = depuisLaVue && dernier ? decrire(dernier) : null;
      }
    };
    // The view's element and memory stay for its life: the rule applies when it appears.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
}
