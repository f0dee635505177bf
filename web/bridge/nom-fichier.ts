// The host's rule for a file name that reaches the file system from outside, for names the page
// must check before handing them on (the same name then comes out of the host unchanged).

function caractereGarde(caractere: string): boolean {
  return /^[A-Za-z0-9 _.-]$/.test(caractere);
}

/**
 * Every character outside A-Z, a-z, 0-9, space, "_", "-" and "." becomes one "_"; then spaces
 * and dots are taken off both ends (spaces first, once each); an empty name or one holding ".."
 * gives `defaut`.
 */
export function assainirNomFichier(nom: string, defaut: string): string {
  let propre = '';
  for (const caractere of String(nom ?? '')) propre += caractereGarde(caractere) ? caractere : '_';
  propre = propre.replace(/^ +| +$/g, '').replace(/^\.+|\.+$/g, '');
  return propre === '' || propre.includes('..') ? defaut : propre;
}
