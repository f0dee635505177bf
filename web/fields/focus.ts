// Keyboard focus around overlays: what can take the focus inside a layer, which element a layer
// focuses first, giving the focus back to the control that opened the layer, and the layer that
// holds the keyboard while it is open (dialogs, the A4 viewer, drawers, the tools menu).
import type { RefObject } from 'preact';
import { useLayoutEffect, useRef } from 'preact/hooks';

export const SELECTEUR_FOCUSABLE = [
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
 * `couche`, given for a layer that stays in the page once closed (hidden, not removed): a focus left
 * inside it counts as lost too.
 */
export function useRetourFocus(ouvert: boolean, couche?: RefObject<HTMLElement>): void {
  const origine = useRef<HTMLElement | null>(null);
  useLayoutEffect(() => {
    if (!ouvert) return undefined;
    const element = couche?.current ?? null;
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
        const perdu = focusPerdu() || !!element?.contains(actuel);
        if (perdu && cible.isConnected && !focusLaisseALaPage) cible.focus({ preventScroll: true });
      });
    };
    // The layer's element is read when it opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ouvert]);
}

let origineQuittee: HTMLElement | null = null;

/**
 * The page's resting place for a focus that waits (`laisserFocusALaPage`): an empty element at the
 * start of the main area, focusable by script only. It has no role, no name and no content, so a
 * screen reader has nothing to say when the focus lands there, as on the page's body; unlike the
 * body, it is a place in the page that Tab and Shift+Tab walk from in every engine (WebKit gives
 * a Shift+Tab from the body away to the window, out of the page).
 */
export const ATTRIBUT_REPOS_FOCUS = 'data-kestro-repos-focus';

/** The page itself: its body, its root, or its resting place for a focus that waits. */
function estLaPage(element: EventTarget | null): boolean {
  return (
    element === document.body ||
    element === document.documentElement ||
    (element instanceof Element && element.hasAttribute(ATTRIBUT_REPOS_FOCUS))
  );
}

/** Whether the keyboard has been dropped: nothing but the page itself holds the focus. */
export function focusPerdu(): boolean {
  const actif = document.activeElement;
  return !actif || estLaPage(actif);
}

// Who dropped the focus to the page: the control holding it, by leaving the page or being
// disabled, or the person, by a click on nothing. Only the first is the application's to mend.
let dernierTenant: HTMLElement | null = null;
let laisseParLaPersonne = false;

function suivreFocus(document: Document) {
  document.addEventListener(
    'focusin',
    (evenement) => {
      dernierTenant = evenement.target instanceof HTMLElement ? evenement.target : null;
      laisseParLaPersonne = false;
    },
    true,
  );
  document.addEventListener(
    'focusout',
    (evenement) => {
      const quitte = evenement.target;
      if (evenement.relatedTarget !== null || !(quitte instanceof HTMLElement)) return;
      // A control removed from the page says so once the removal is over.
      queueMicrotask(() => {
        if (quitte === dernierTenant && focusPerdu()) laisseParLaPersonne = quitte.isConnected && !quitte.matches(':disabled');
      });
    },
    true,
  );
}

if (typeof document !== 'undefined') suivreFocus(document);

/**
 * The control whose leaving the page, or disabling, dropped the focus to the page; null while
 * something holds the focus, and when the person put it on the page (a click on nothing).
 */
export function controleQuitte(): HTMLElement | null {
  if (!focusPerdu() || laisseParLaPersonne || !dernierTenant) return null;
  return dernierTenant.isConnected && !dernierTenant.matches(':disabled') ? null : dernierTenant;
}

let focusLaisseALaPage = false;

/**
 * For the update being drawn: a focus that falls to the page stays there, on the page's resting
 * place when it has one, instead of going back to the opener of a layer that this update closes (a
 * drawer closed by a navigation). A view that stands in for content on its way calls it as it
 * appears: the content takes the focus when it comes, in one move, the resting place counting as
 * the page.
 */
export function laisserFocusALaPage(): void {
  focusLaisseALaPage = true;
  queueMicrotask(() => {
    focusLaisseALaPage = false;
  });
  if (focusPerdu()) document.querySelector<HTMLElement>(`[${ATTRIBUT_REPOS_FOCUS}]`)?.focus({ preventScroll: true });
}


/** The open layers, innermost last: only the innermost one answers the keyboard. */
const pileCouches: HTMLElement[] = [];

export interface OptionsCoucheClavier {
  /** Escape: closes the layer as its own close button does; absent (e.g. while busy): Escape does nothing. */
  surEchap?: () => void;
  /**
   * False for a layer that may already be open when its component mounts (a menu kept open while
   * its screen showed another view): it takes the focus only when it opens, not when it reappears.
   */
  focusAuMontage?: boolean;
}

/**
 * While `ouvert`, the layer `couche` holds the keyboard: it takes the focus (`premierFocusSur`),
 * keeps Tab and Shift+Tab turning inside it, closes on Escape, and once closed gives the focus back
 * to the control that opened it. Layers opened above it (a dialog over a drawer) answer first.
 */
export function useCoucheClavier(couche: RefObject<HTMLElement>, ouvert: boolean, options: OptionsCoucheClavier = {}): void {
  const echap = useRef(options.surEchap);
  echap.current = options.surEchap;
  const monte = useRef(false);
  const focusAuMontage = options.focusAuMontage ?? true;

  useRetourFocus(ouvert, couche);

  // Installed with the layer itself, not after the next paint: a key pressed at once is caught.
  useLayoutEffect(() => {
    const dejaMonte = monte.current;
    monte.current = true;
    const element = couche.current;
    if (!ouvert || !element) return undefined;
    pileCouches.push(element);
    if (dejaMonte || focusAuMontage) premierFocusSur(element)?.focus();
    const surTouche = (evenement: KeyboardEvent) => {
      if (pileCouches[pileCouches.length - 1] !== element) return;
      const cible = evenement.target instanceof Node ? evenement.target : null;
      // A key typed in another layer drawn above (a calendar) or, beside a menu, in the page belongs there.
      const ailleurs = cible && !element.contains(cible) && !estLaPage(cible);
      if (ailleurs) return;
      if (evenement.key === 'Escape') {
        evenement.preventDefault();
        evenement.stopPropagation();
        echap.current?.();
      } else if (evenement.key === 'Tab') {
        evenement.preventDefault();
        suivantDansBoucle(elementsFocusables(element), document.activeElement, evenement.shiftKey)?.focus();
      }
    };
    // Capture: the layer answers before the page's own key handlers behind it.
    window.addEventListener('keydown', surTouche, true);
    return () => {
      window.removeEventListener('keydown', surTouche, true);
      const rang = pileCouches.lastIndexOf(element);
      if (rang >= 0) pileCouches.splice(rang, 1);
    };
    // Opening and closing are what the layer follows; the element and options are read then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ouvert]);
}
