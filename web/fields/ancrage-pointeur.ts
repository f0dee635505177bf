// What an action brings (a message above, a row that changes, the focus handed to a report) must
// not slide another control under the pointer: a click or a tap meant for the button that was
// there would land on its neighbour. The screen notes where the element under the pointer stands
// in the window; when a change of the page moves it, the page scrolls by as much, so that it stays
// put. A scroll the person makes, or one that brings something into view on purpose, is noted,
// not undone.
import type { RefObject } from 'preact';
import { useEffect, useLayoutEffect, useRef } from 'preact/hooks';

interface Repere {
  element: Element;
  /** Its top in the window when noted. */
  haut: number;
}

/** The element that scrolls `element`: its nearest scrollable ancestor, else the page. */
function defileurDe(element: Element): Element {
  for (let parent = element.parentElement; parent; parent = parent.parentElement) {
    const { overflowY } = getComputedStyle(parent);
    if ((overflowY === 'auto' || overflowY === 'scroll') && parent.scrollHeight > parent.clientHeight) return parent;
  }
  return document.scrollingElement ?? document.documentElement;
}

/**
 * Keeps the element under the pointer, inside the element `ref` is given to, where it stands in
 * the window across the changes of the page. Gives the ref to put on the screen's container.
 */
export function useAncrageSousPointeur<T extends HTMLElement>(): RefObject<T> {
  const conteneur = useRef<T>(null);
  const pointeur = useRef<{ x: number; y: number } | null>(null);
  // The element under the pointer, then its ancestors up to the container: the first one still
  // in the page keeps its place (the element itself may have gone with its row).
  const reperes = useRef<Repere[]>([]);

  const noter = () => {
    const p = pointeur.current;
    const racine = conteneur.current;
    reperes.current = [];
    if (!p || !racine) return;
    const sous = document.elementFromPoint(p.x, p.y);
    if (!sous || !racine.contains(sous)) return;
    for (let el: Element | null = sous; el && el !== racine; el = el.parentElement) {
      reperes.current.push({ element: el, haut: el.getBoundingClientRect().top });
    }
  };

  const garder = () => {
    const repere = reperes.current.find((r) => r.element.isConnected);
    if (repere) {
      const ecart = repere.element.getBoundingClientRect().top - repere.haut;
      if (Math.abs(ecart) >= 1) defileurDe(repere.element).scrollBy({ top: ecart, behavior: 'instant' });
    }
    noter();
  };

  useEffect(() => {
    const surPointeur = (evenement: PointerEvent) => {
      pointeur.current = { x: evenement.clientX, y: evenement.clientY };
      noter();
    };
    const surSortie = (evenement: PointerEvent) => {
      // Out of the window (a mouse leaving it): nothing is under the pointer any more.
      if (!evenement.relatedTarget) {
        pointeur.current = null;
        reperes.current = [];
      }
    };
    const options = { capture: true, passive: true } as const;
    window.addEventListener('pointermove', surPointeur, options);
    window.addEventListener('pointerdown', surPointeur, options);
    document.addEventListener('pointerout', surSortie, options);
    // Scrolls and new sizes of the window are the person's, or on purpose: noted, never undone.
    window.addEventListener('scroll', noter, options);
    window.addEventListener('resize', noter, options);
    // Sizes that change with nothing drawn here (an image that comes, a text that wraps anew).
    const tailles = typeof ResizeObserver === 'function' ? new ResizeObserver(garder) : null;
    if (conteneur.current) tailles?.observe(conteneur.current);
    return () => {
      window.removeEventListener('pointermove', surPointeur, options);
      window.removeEventListener('pointerdown', surPointeur, options);
      document.removeEventListener('pointerout', surSortie, options);
      window.removeEventListener('scroll', noter, options);
      window.removeEventListener('resize', noter, options);
      tailles?.disconnect();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the handlers read refs only
  }, []);

  // After each drawing of the screen, before it is shown.
  useLayoutEffect(garder);

  return conteneur;
}
