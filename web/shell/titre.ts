// The header title keeps to one line on phones.
import { ajusterTexteUneLigne } from '../fields';

export function ajusterTitreEnTete(titre: HTMLElement | null, telephone: boolean): void {
  if (!titre) return;
  if (telephone) {
    ajusterTexteUneLigne(titre, { minPx: 10, maxPx: 16.5 });
  } else {
    titre.style.removeProperty('font-size');
    titre.style.removeProperty('letter-spacing');
  }
}
