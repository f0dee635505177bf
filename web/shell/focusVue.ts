// The one rule of the keyboard when what the main zone shows changes. A screen, or a view inside a
// screen (the module screen's list, record sheet and form), that takes another's place receives
// the focus on its heading, unless it places the focus itself (a form's first field) or a dialog
// holds it; a list that comes back gives it back to the control it was left from (the row's
// "Ouvrir" or "⋮", the "+"), else to its heading. A control that leaves the page under the focus
// while the view stays (a button gone once used, a deleted row) hands it to the heading too.
// Without this the focus falls to the page's body: the next Tab starts again from the top of the
// page and a screen reader announces nothing.
// The rule never takes the focus from where the person went: a screen whose code comes late takes
// it only while it is still where the navigation left it, and a control gone from the page pulls
// it only when the focus was on that control as it went.
import { createContext, type RefObject } from 'preact';
import { useContext, useLayoutEffect, useRef } from 'preact/hooks';
import {
  SELECTEUR_ACTION_LIGNE,
  controleQuitte,
  elementsFocusables,
  focaliser,
  focaliserTexte,
  focusPerdu,
  laisserFocusALaPage,
  ligneDeFiche,
  titreDe,
} from '../fields';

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
  /** The element the view itself gives the focus to when it appears (a form's first field, a failure's message). */
  premier?: () => HTMLElement | null;
  /**
   * The view only stands in for what is on its way (a screen whose code is being fetched): it
   * takes no focus, and a focus that its appearance dropped waits on the page (its resting place
   * at the start of the main area) for what comes.
   */
  attente?: boolean;
}

/**
 * A screen drawn after a wait, and where the navigation that asked for it left the focus. The
 * views drawn with it take the focus only while it is still there: on `depart`, the control that
 * asked for the screen, or on the page, its resting place included (where a drawer the navigation
 * closed, or the wait that went, left it). Decided once, for the views that come with the screen.
 */
export interface ArriveeTardive {
  depart: Element | null;
  permise?: boolean;
}

export const ContexteArrivee = createContext<ArriveeTardive | null>(null);

function arriveePermise(arrivee: ArriveeTardive | null): boolean {
  if (!arrivee) return true;
  if (arrivee.permise === undefined) {
    arrivee.permise = focusPerdu() || document.activeElement === arrivee.depart;
    // The views the screen shows afterwards (a record sheet) follow the usual rule.
    queueMicrotask(() => {
      arrivee.permise = true;
    });
  }
  return arrivee.permise;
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
    focaliser(cible);
  } else {
    const titre = titreDe(vue);
    if (!titre) return;
    focaliserTexte(titre);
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
  const attente = options.attente === true;
  const arrivee = useContext(ContexteArrivee);

  // Installed with the view itself, so that the focus moves before the next paint.
  useLayoutEffect(() => {
    const element = vue.current;
    if (!element) return undefined;
    if (attente) laisserFocusALaPage();
    else if (!focusPlace(element) && arriveePermise(arrivee)) {
      const retenu = retour?.current ?? null;
      placer(element, premier.current?.() ?? (retenu ? retrouver(element, retenu) : null));
    }
    if (retour) retour.current = null;

    // The last control focused in the view itself, and the last one focused in a layer drawn
    // over it (a dialog it opened).
    let dernier: HTMLElement | null = element.contains(document.activeElement) ? (document.activeElement as HTMLElement) : null;
    let dansCouche: HTMLElement | null = null;
    const surFocus = (evenement: FocusEvent) => {
      const cible = evenement.target;
      if (!(cible instanceof HTMLElement)) return;
      if (cible.closest(SELECTEUR_COUCHE)) {
        dansCouche = cible;
      } else {
        dernier = cible;
        dansCouche = null;
      }
    };
    element.addEventListener('focusin', surFocus);
    // That control gone from the page with the focus on it, or on the layer's control that went
    // with it: the focus goes to the heading, once the view's own effects have run (after the next
    // frame), since they may place it themselves (a quiz's grade takes the focus the closed quiz
    // leaves). A focus the person had already taken elsewhere, the page's body included, stays.
    let monte = true;
    const observateur =
      typeof MutationObserver === 'undefined'
        ? null
        : new MutationObserver(() => {
            if (!dernier || dernier.isConnected) return;
            const quitte = controleQuitte();
            if (!quitte || (quitte !== dernier && quitte !== dansCouche)) return;
            dernier = null;
            requestAnimationFrame(() =>
              setTimeout(() => {
                if (monte && controleQuitte()) placer(element, null);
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
