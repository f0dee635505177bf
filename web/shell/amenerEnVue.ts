// A message that answers a button can sit far from it (at the top of a long screen while the
// button is at the bottom): each new message is scrolled into view, so the button never looks dead.
import type { RefObject } from 'preact';
import { useEffect, useRef } from 'preact/hooks';
import { focusPerdu } from '../fields';

/** Room kept around an element brought into view: its focus ring (2 px, 2 px away) and some air. */
const MARGE_ANNEAU_PX = 8;

function defilementDoux(): ScrollBehavior {
  const reduit = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
  return reduit ? 'auto' : 'smooth';
}

/**
 * Scrolls the window the least so that `element` shows whole with room for its focus ring (its
 * top first when it is taller than the window).
 */
function amenerDansLaFenetre(element: Element, comportement: ScrollBehavior = 'auto'): void {
  const boite = element.getBoundingClientRect();
  const haut = boite.top - MARGE_ANNEAU_PX;
  const bas = boite.bottom + MARGE_ANNEAU_PX;
  const ecart = haut < 0 ? haut : bas > window.innerHeight ? Math.min(bas - window.innerHeight, haut) : 0;
  if (ecart !== 0) window.scrollBy({ top: ecart, behavior: comportement });
}

/** Whether the two elements can show in the window together, each with room for its focus ring. */
function tiennentEnsemble(a: Element, b: Element): boolean {
  const boiteA = a.getBoundingClientRect();
  const boiteB = b.getBoundingClientRect();
  const etendue = Math.max(boiteA.bottom, boiteB.bottom) - Math.min(boiteA.top, boiteB.top);
  return etendue + 2 * MARGE_ANNEAU_PX <= window.innerHeight;
}

/**
 * Scrolls the element into view each time `message` changes to a non-empty text. With
 * `dejaLaAuMontage` false, a text already there when the screen opens is left where it is: only
 * what appears afterwards is brought into view.
 */
export function useAmenerEnVue<T extends HTMLElement>(message: string, dejaLaAuMontage = true) {
  const element = useRef<T>(null);
  const premier = useRef(true);
  useEffect(() => {
    const auMontage = premier.current;
    premier.current = false;
    if (auMontage && !dejaLaAuMontage) return;
    if (!message || !element.current?.scrollIntoView) return;
    element.current.scrollIntoView({ block: 'nearest', behavior: defilementDoux() });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the flag only matters at mount
  }, [message]);
  return element;
}

/**
 * The message strip of a long screen, focusable by script (`tabIndex` -1). Each new message comes
 * into view; when the control that has the focus could not be seen with it (or the focus was
 * dropped, a dialog having closed), the message takes the focus: the keyboard goes where the eyes
 * are taken, and a screen reader reads the message. `fermer`, called by the strip's own "Fermer"
 * before it empties the message, has the focus given back to the control that had it when the
 * message came, brought into view.
 */
export function useMessageSuiviDuFocus<T extends HTMLElement>(message: string): { ref: RefObject<T>; fermer: () => void } {
  const element = useRef<T>(null);
  const premier = useRef(true);
  // The control that had the focus when the message came, and the one to focus once it has gone.
  const origine = useRef<HTMLElement | null>(null);
  const aRendre = useRef<HTMLElement | null>(null);
  useEffect(() => {
    const auMontage = premier.current;
    premier.current = false;
    const bandeau = element.current;
    if (!message || !bandeau) {
      const cible = aRendre.current;
      aRendre.current = null;
      origine.current = null;
      if (cible?.isConnected && focusPerdu()) {
        cible.focus({ preventScroll: true });
        amenerDansLaFenetre(cible);
      }
      return;
    }
    // A message already there when the screen opens is shown; the focus stays where the screen put it.
    if (auMontage) {
      bandeau.scrollIntoView?.({ block: 'nearest', behavior: defilementDoux() });
      return;
    }
    const actif = document.activeElement;
    const controle = !focusPerdu() && actif instanceof HTMLElement ? actif : null;
    // On the strip already, the focus stays there and still goes back where it came from; a
    // dialog still open above the screen keeps the keyboard.
    if (!controle || (!bandeau.contains(controle) && !controle.closest('[aria-modal="true"]'))) {
      origine.current = controle;
      if (!controle || !tiennentEnsemble(bandeau, controle)) bandeau.focus({ preventScroll: true });
    }
    amenerDansLaFenetre(bandeau, defilementDoux());
  }, [message]);
  const fermer = () => {
    if (element.current?.contains(document.activeElement)) aRendre.current = origine.current;
  };
  return { ref: element, fermer };
}
