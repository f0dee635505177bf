// Keyboard focus around overlays: what can take the focus inside a layer, which element a layer
// focuses first, and giving the focus back to the control that opened the layer.
import { useLayoutEffect, useRef } from 'preact/hooks';

const SELECTEUR_FOCUSABLE = [
  'a[href]',
  'button:not([disabled])',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(',');

/** The elements of `racine` that Tab reaches, in document order (hidden ones left out). */
export function elementsFocusables(racine: Element): HTMLElement[] {
  return Array.from(racine.querySelectorAll<HTMLElement>(SELECTEUR_FOCUSABLE)).filter(
    (el) => el.tabIndex >= 0 && !el.closest('[hidden],[inert]') && el.getClientRects().length > 0,
  );
}

/**
 * The element a dialog focuses when it opens: one marked `data-focus-initial`, else its first
 * text field, else its first control that neither destroys nor submits (a cancel button), else
 * its first control of any kind.
 */
export function premierFocusSur(racine: Element): HTMLElement | null {
  const elements = elementsFocusables(racine);
  const marque = elements.find((el) => el.hasAttribute('data-focus-initial'));
  if (marque) return marque;
  const champ = elements.find(
    (el) => (el instanceof HTMLInputElement && !['checkbox', 'radio', 'button', 'submit'].includes(el.type)) || el instanceof HTMLTextAreaElement,
  );
  if (champ) return champ;
  const sur = elements.find(
    (el) => el instanceof HTMLButtonElement && el.type !== 'submit' && !el.classList.contains('destructif'),
  );
  return sur ?? elements[0] ?? null;
}

/** The next element Tab reaches inside a layer, wrapping at both ends. */
export function suivantDansBoucle(elements: readonly HTMLElement[], actuel: Element | null, arriere: boolean): HTMLElement | null {
  if (elements.length === 0) return null;
  const rang = actuel ? elements.indexOf(actuel as HTMLElement) : -1;
  if (rang < 0) return arriere ? elements[elements.length - 1]! : elements[0]!;
  const suivant = (rang + (arriere ? -1 : 1) + elements.length) % elements.length;
  return elements[suivant]!;
}

/**
 * While `ouvert`, remembers the element that had the focus when the layer opened; when the layer
 * closes (or unmounts) the focus goes back to it, when it is still in the page. Nothing is moved
 * when the focus already sits somewhere else that is visible, e.g. in a dialog that replaced this one.
 */
export function useRetourFocus(ouvert: boolean): void {
  const origine = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (!ouvert) return undefined;
    const actif = document.activeElement;
    origine.current =
      actif instanceof HTMLElement && actif !== document.body
        ? actif
        : // A layer that replaces another in the same update (an action sheet giving way to its
          // confirmation) inherits the opener of the one that just closed.
          origineQuittee?.isConnected
          ? origineQuittee
          : null;
    return () => {
      const cible = origine.current;
      origine.current = null;
      if (!cible || !cible.isConnected) return;
      origineQuittee = cible;
      // Runs once the layer has left the page: a focus fallen back on the body is the lost one.
      queueMicrotask(() => {
        if (origineQuittee === cible) origineQuittee = null;
        const actuel = document.activeElement;
        if (actuel && actuel !== document.body && actuel !== document.documentElement) return;
        if (cible.isConnected) cible.focus({ preventScroll: true });
      });
    };
  }, [ouvert]);
}

let origineQuittee: HTMLElement | null = null;
