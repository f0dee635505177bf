// Reading a displayed number back, and the French number format of screens and documents.

import { chiffresGroupes, lireNombreSiLisible } from '../catalogue';

const ESPACE_FINE_INSECABLE = '\u202F';

/**
 * Reads a value as it may be shown or typed ("1 234,5" with any kind of space): in a text,
 * every white space is removed and the first comma taken as the decimal point; then the
 * catalogue's number reader applies. Gives undefined for what does not read, so callers can
 * tell "not a number" from zero.
 */
export function lireNombreAffiche(valeur: unknown): number | undefined {
  if (typeof valeur !== 'string') return lireNombreSiLisible(valeur);
  return lireNombreSiLisible(valeur.replace(/\s+/g, '').replace(',', '.'));
}

/** Digits of a whole number grouped by three (never in exponent form), with its sign. */
export function grouperChiffres(entier: number, separateur = ESPACE_FINE_INSECABLE): string {
  const signe = entier <= -1 && Number.isFinite(entier) ? '-' : '';
  return signe + chiffresGroupes(entier, separateur);
}

const formatsFrancais = new Map<number, Intl.NumberFormat>();

/**
 * French number format (decimal comma, groups of three separated by U+202F) with at most
 * `decimales` decimals, rounded half away from zero. Never shows "-0".
 */
export function formaterNombreFrancais(nombre: number, decimales: number): string {
  let format = formatsFrancais.get(decimales);
  if (!format) {
    format = new Intl.NumberFormat('fr-FR', { maximumFractionDigits: decimales, useGrouping: true });
    formatsFrancais.set(decimales, format);
  }
  const texte = format.format(nombre).replace(/[\u00A0\u0020]/g, ESPACE_FINE_INSECABLE);
  return /^[-\u2212]0(?:,0*)?$/.test(texte) ? texte.slice(1) : texte.replace('\u2212', '-');
}
