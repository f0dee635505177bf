// The one rule by which formulas, indicators and the money format read a stored value as a number.

const DECIMAL_SIMPLE = /^[+-]?(?:\d+(?:\.\d*)?|\.\d+)$/;

/**
 * The number a value reads as, or undefined when it does not read: a finite number is taken
 * unchanged; a text in plain decimal notation (optional sign, point as separator, surrounding
 * white space ignored) is read, blank text reading 0; true reads 1; missing, false and null
 * read 0. Anything else ("1,5", "1 000", "1e3", NaN, an object) does not read.
 */
export function lireNombreSiLisible(valeur: unknown): number | undefined {
  if (typeof valeur === 'number') return Number.isFinite(valeur) ? valeur : undefined;
  if (valeur === undefined || valeur === null || valeur === false) return 0;
  if (valeur === true) return 1;
  if (typeof valeur !== 'string') return undefined;
  const texte = valeur.trim();
  if (texte === '') return 0;
  if (!DECIMAL_SIMPLE.test(texte)) return undefined;
  const nombre = Number(texte);
  return Number.isFinite(nombre) ? nombre : undefined;
}

/** A value read as a number; whatever does not read counts 0. */
export function lireNombre(valeur: unknown): number {
  return lireNombreSiLisible(valeur) ?? 0;
}
