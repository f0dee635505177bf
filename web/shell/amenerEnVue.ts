// A message that answers a button can sit far from it (at the top of a long screen while the
// button is at the bottom): each new message is scrolled into view, so the button never looks dead.
import { useEffect, useRef } from 'preact/hooks';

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
    const reduit = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
    element.current.scrollIntoView({ block: 'nearest', behavior: reduit ? 'auto' : 'smooth' });
    // eslint-disable-next-line react-hooks/exhaustive-deps -- the flag only matters at mount
  }, [message]);
  return element;
}
