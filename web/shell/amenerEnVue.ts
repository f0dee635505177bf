// A message that answers a button can sit far from it (at the top of a long screen while the
// button is at the bottom): each new message is scrolled into view, so the button never looks dead.
import { useEffect, useRef } from 'preact/hooks';

export function useAmenerEnVue<T extends HTMLElement>(message: string) {
  const element = useRef<T>(null);
  useEffect(() => {
    if (!message || !element.current?.scrollIntoView) return;
    const reduit = typeof matchMedia === 'function' && matchMedia('(prefers-reduced-motion: reduce)').matches;
    element.current.scrollIntoView({ block: 'nearest', behavior: reduit ? 'auto' : 'smooth' });
  }, [message]);
  return element;
}
