// Reading a displayed number back, and the French number format of screens and documents.

const ESPACE_FINE_INSECABLE = '\u202F';
const DECIMAL_SIMPLE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

/**
 * Reads a value as it may be shown or typed ("1 234,5" with any kind of space): every
 * white space removed, the first comma taken as the decimal point, then plain decimal
 * notation. A number is taken as it is, a blank text reads 0, true reads 1; missing, false
 * and null read 0. Anything else does not read and gives undefined, so callers can tell
 * "not a number" from zero.
 */
export function lireNombreAffiche(valeur: unknown): number | undefined {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : undefined;
  if (valeur === undefined || valeur === null || valeur === false) return 0;
  if (valeur === true) return 1;
  if (typeof valeur !== 'string') return undefined;
  const texte = valeur.replace(/\s+/g, '').replace(',', '.');
  if (texte === '') return 0;
  if (!DECIMAL_SIMPLE.test(texte)) return undefined;
  const nombre = Number(texte);
  return Number.isFinite(nombre) ? nombre : undefined;
}

/** Decimal digits of a non-negative whole number as JavaScript writes it, but never in exponent form. */
function chiffresEntier(absolu: number): string {
  const texte = String(absolu);
  const exposant = /^(\d)(?:\.(\d+))?e\+(\d+)$/.exec(texte);
  if (!exposant) return texte;
  const mantisse = exposant[1] + (exposant[2] ?? '');
  return mantisse.padEnd(Number(exposant[3]) + 1, '0');
}

/** Digits of a whole number grouped by three (never in exponent form), with its sign. */
export function grouperChiffres(entier: number, separateur = ESPACE_FINE_INSECABLE): string {
  const absolu = Math.trunc(Math.abs(entier));
  const chiffres = chiffresEntier(absolu);
  const signe = entier < 0 && absolu !== 0 ? '-' : '';
  return signe + chiffres.replace(/\B(?=(\d{3})+(?!\d))/g, separateur);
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
