// Which native back ends the page can reach. Looked up at every call: the host's invoker and
// the Android plugin may appear after the page's scripts have loaded.
import { pontAndroid } from './android';
import type { InvocateurHote, PlateformeNative } from './types';

export { pontAndroid };

interface ObjetsHote {
  __KESTRO__?: { core?: { invoke?: unknown } };
  __KESTRO_INTERNALS__?: { invoke?: unknown };
}

/** The host's command invoker: the public core bridge, else the internal invoke, else null. */
export function pontHote(): InvocateurHote | null {
  try {
    const fenetre = globalThis as ObjetsHote;
    const noyau = fenetre.__KESTRO__?.core;
    if (noyau && typeof noyau.invoke === 'function') {
      const invoke = noyau.invoke as InvocateurHote;
      return (commande, args) => invoke.call(noyau, commande, args);
    }
    const interne = fenetre.__KESTRO_INTERNALS__;
    if (interne && typeof interne.invoke === 'function') {
      const invoke = interne.invoke as InvocateurHote;
      return (commande, args) => invoke.call(interne, commande, args);
    }
  } catch {
    /* a page without a host: fall through */
  }
  return null;
}

export function supportNatifDisponible(): boolean {
  return pontHote() !== null || pontAndroid() !== null;
}

export function plateformeNative(): PlateformeNative {
  if (pontAndroid()) return 'android';
  if (pontHote()) return 'windows';
  return 'web';
}
