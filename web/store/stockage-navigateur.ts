// Guarded access to browser storage: unavailable or full storage reads as absent and a refused
// write is dropped, so the session never breaks on a private window or a full disk.

type Zone = 'local' | 'session';

function zone(nom: Zone): Storage | null {
  try {
    return (nom === 'local' ? globalThis.localStorage : globalThis.sessionStorage) ?? null;
  } catch {
    return null;
  }
}

export function lireCle(nom: Zone, cle: string): string | null {
  try {
    return zone(nom)?.getItem(cle) ?? null;
  } catch {
    return null;
  }
}

export function ecrireCle(nom: Zone, cle: string, valeur: string): void {
  try {
    zone(nom)?.setItem(cle, valeur);
  } catch {
    /* dropped: storage full or refused */
  }
}

export function retirerCle(nom: Zone, cle: string): void {
  try {
    zone(nom)?.removeItem(cle);
  } catch {
    /* nothing to remove where there is no storage */
  }
}
