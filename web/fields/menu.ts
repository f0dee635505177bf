// A menu opened by its button (the list's "Outils", the viewer's "⋯"): it holds the keyboard as
// the other layers do (focus on its first item, Tab kept inside, Escape closes and gives the focus
// back to the button), and the arrow keys, Home and End move among its items.
import type { RefObject } from 'preact';
import { useLayoutEffect } from 'preact/hooks';
import { elementsFocusables, useCoucheClavier, type OptionsCoucheClavier } from './focus';

/**
 * The item a key leads to among `nombre` items from the item of rank `rang` (-1 when none has the
 * focus): Down and Up go to the next and the previous one, wrapping at both ends; Home and End to
 * the first and the last. Null for any other key, or without items.
 */
export function rangApresToucheMenu(rang: number, nombre: number, touche: string): number | null {
  if (nombre <= 0) return null;
  switch (touche) {
    case 'ArrowDown':
      return rang < 0 ? 0 : (rang + 1) % nombre;
    case 'ArrowUp':
      return rang < 0 ? nombre - 1 : (rang - 1 + nombre) % nombre;
    case 'Home':
      return 0;
    case 'End':
      return nombre - 1;
    default:
      return null;
  }
}

/** While `ouvert`, the menu `menu` holds the keyboard and answers the arrow keys, Home and End. */
export function useMenuClavier(menu: RefObject<HTMLElement>, ouvert: boolean, options: OptionsCoucheClavier = {}): void {
  useCoucheClavier(menu, ouvert, options);

  useLayoutEffect(() => {
    const element = menu.current;
    if (!ouvert || !element) return undefined;
    const surTouche = (evenement: KeyboardEvent) => {
      if (evenement.altKey || evenement.ctrlKey || evenement.metaKey || evenement.shiftKey) return;
      // The items as they stand now: one may have been disabled since the menu opened.
      const items = elementsFocusables(element);
      const rang = rangApresToucheMenu(items.indexOf(document.activeElement as HTMLElement), items.length, evenement.key);
      if (rang === null) return;
      // Neither the page nor a list behind scrolls.
      evenement.preventDefault();
      items[rang]!.focus();
    };
    element.addEventListener('keydown', surTouche);
    return () => element.removeEventListener('keydown', surTouche);
    // The element is read when the menu opens.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ouvert]);
}
