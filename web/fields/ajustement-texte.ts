// Fitting a title on one line; kept apart from the form layout, so that the first screens that
// use it do not bring the form toolkit with them.

export interface OptionsAjustement {
  minPx?: number;
  maxPx?: number;
  minLetterSpacingEm?: number;
}

/** Shrinks an element's text until it fits on one line: font size first, then letter spacing. */
export function ajusterTexteUneLigne(element: HTMLElement | null | undefined, options: OptionsAjustement = {}): void {
  if (!element) return;
  const minPx = options.minPx ?? 10;
  const maxPx = options.maxPx ?? 17;
  const minEspacement = options.minLetterSpacingEm ?? -0.04;
  let taille = maxPx;
  let espacement = 0;
  element.style.fontSize = `${taille}px`;
  element.style.letterSpacing = '';
  const largeur = element.clientWidth;
  if (largeur <= 0 || largeur < 40) return;
  const plancherRapide = Math.max(minPx, 11.2);
  for (let pas = 0; pas < 60 && element.scrollWidth - element.clientWidth > 0.5; pas++) {
    if (taille > plancherRapide) {
      taille = Math.max(plancherRapide, Math.round((taille - 0.4) * 100) / 100);
      element.style.fontSize = `${taille}px`;
    } else if (espacement > minEspacement) {
      espacement = Math.max(minEspacement, Math.round((espacement - 0.005) * 1000) / 1000);
      element.style.letterSpacing = `${espacement}em`;
    } else if (taille > minPx) {
      taille = Math.max(minPx, Math.round((taille - 0.3) * 100) / 100);
      element.style.fontSize = `${taille}px`;
    } else break;
  }
}
