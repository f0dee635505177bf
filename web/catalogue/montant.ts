// The one money format of screens, documents, messages and exports.

import { lireNombre } from './lecture-nombre';

export const deviseParDefaut = 'FCFA';

const ESPACE_INSECABLE = '\u00A0';

/** Digits of a non-negative whole number, never in exponent form, grouped by three. */
function chiffresGroupes(entierPositif: number): string {
  const chiffres = Number.isSafeInteger(entierPositif)
    ? String(entierPositif)
    : BigInt(entierPositif).toString();
  return chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, ESPACE_INSECABLE);
}

/**
 * "1 234 567 FCFA": rounded to a whole number (halves towards +∞), thousands separated
 * by U+00A0, one plain space before the label. A value that does not read as a finite
 * number is written as 0.
 */
export function formaterMontant(valeur: unknown, devise: string = deviseParDefaut): string {
  const arrondi = Math.round(lireNombre(valeur));
  const signe = arrondi < 0 ? '-' : '';
  return `${signe}${chiffresGroupes(Math.abs(arrondi))} ${devise}`;
}
