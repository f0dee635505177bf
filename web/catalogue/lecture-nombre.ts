// The one rule by which formulas, indicators and the money format read a stored value as a number.

const DECIMAL_SIMPLE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

/**
 * A finite number is taken unchanged; a text in plain decimal notation (optional sign,
 * point as separator, surrounding white space ignored) is read, blank text reading 0;
 * true reads 1; anything else (missing, false, null, "1,5", "1 000", "1e3", NaN) reads 0.
 */
export function lireNombre(valeur: unknown): number {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : 0;
  if (valeur === true) return 1;
  if (typeof valeur !== 'string') return 0;
  const texte = valeur.trim();
  if (texte === '') return 0;
  if (!DECIMAL_SIMPLE.test(texte)) return 0;
  const nombre = Number(texte);
  return Number.isFinite(nombre) ? nombre : 0;
}
