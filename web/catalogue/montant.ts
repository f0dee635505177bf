// The one money format of screens, documents, messages and exports.

import { lireNombre } from './lecture-nombre';

export const deviseParDefaut = 'FCFA';

const ESPACE_INSECABLE = '\u00A0';

/**
 * Decimal digits of the whole part of a number's absolute value, grouped by three with
 * `separateur`. Never in exponent form: from 1e21 on, JavaScript's shortest writing is
 * spelled out in full (1e25 gives a 1 and 25 zeros, not the float's binary tail). A value
 * that is not finite gives "0". Money uses U+00A0, other numbers U+202F.
 */
export function chiffresGroupes(nombre: number, separateur: string = ESPACE_INSECABLE): string {
  const entier = Number.isFinite(nombre) ? Math.trunc(Math.abs(nombre)) : 0;
  const texte = String(entier);
  const exposant = /^(\d)(?:\.(\d+))?e\+(\d+)$/.exec(texte);
  const chiffres = exposant ? (exposant[1] + (exposant[2] ?? '')).padEnd(Number(exposant[3]) + 1, '0') : texte;
  return chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, separateur);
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
