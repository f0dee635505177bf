// The header title keeps to one line on phones.
import { ajusterTexteUneLigne } from '../fields';

export function ajusterTitreEnTete(titre: HTMLElement | null, telephone: boolean): void {
  if (!titre) return;
  titre.classList.remove('kestro-titre-replie');
  if (telephone) {
    ajusterTexteUneLigne(titre, { minPx: 10, maxPx: 16.5 });
    // Still too long at the smallest size (the phone's text enlarged): two lines, never cut.
    if (titre.scrollWidth - titre.clientWidth > 0.5) titre.classList.add('kestro-titre-replie');
  } else {
    titre.style.removeProperty('font-size');
    titre.style.removeProperty('letter-spacing');
  }
}
