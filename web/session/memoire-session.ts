// What the browser remembers of the session: the unlocked owner-side account for this browsing
// session, and whether this device works as a collaborator device of an owner's device.
import { ecrireCle, lireCle, retirerCle } from '../store/stockage-navigateur';

/** Session storage: `id` of the unlocked account; a new browsing session starts locked. */
export const cleSessionUid = 'kestro-session-uid';
/** Local storage: "1" while this device works as a collaborator device. */
export const cleModeSecondaire = 'kestro-wifi-mode-secondaire';
/** Local storage: the collaborator's reconnection record. */
export const cleReconnexionWifi = 'kestro-wifi-reconnect-v2';
/** Local storage: base URL of the owner's device. */
export const cleUrlMaitre = 'kestro-wifi-master-url';
/** Session storage: bearer token of the open LAN session. */
export const cleJetonWifi = 'kestro-wifi-secondary-token';

export function lireSessionUid(): string {
  return lireCle('session', cleSessionUid) ?? '';
}

export function memoriserSessionUid(id: string | null): void {
  if (id) ecrireCle('session', cleSessionUid, id);
  else retirerCle('session', cleSessionUid);
}

/**
 * Switches the stored mode. Leaving collaborator mode also forgets how to reach the owner's
 * device (reconnection record and base URL); the token and the offline queue stay.
 */
export function definirModeSecondaire(actif: boolean): void {
  if (actif) {
    ecrireCle('local', cleModeSecondaire, '1');
    return;
  }
  retirerCle('local', cleModeSecondaire);
  retirerCle('local', cleReconnexionWifi);
  retirerCle('local', cleUrlMaitre);
}

export function modeSecondaireMemorise(): boolean {
  return lireCle('local', cleModeSecondaire) === '1';
}

export function lireJetonWifi(): string {
  return lireCle('session', cleJetonWifi) ?? '';
}

// Each change of this page's LAN session (a sign-in, a sign-out, a reconnection) counts one: a
// reply whose request left before a change belongs to a session the page has left.
let changementsJetonWifi = 0;

/** How many times this page has stored or forgotten its LAN session's token. */
export function changementsSessionWifi(): number {
  return changementsJetonWifi;
}

export function memoriserJetonWifi(jeton: string | null | undefined): void {
  changementsJetonWifi += 1;
  if (jeton) ecrireCle('session', cleJetonWifi, jeton);
  else retirerCle('session', cleJetonWifi);
}
