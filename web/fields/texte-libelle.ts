// Small text helpers shared by the label, layout and column rules.

/** Trim, then upper-case the first character. */
export function majusculeInitiale(texte: string): string {
  const net = texte.trim();
  return net === '' ? '' : net.charAt(0).toLocaleUpperCase('fr-FR') + net.slice(1);
}

// Separators left dangling at the end once a label has been cut ("Régime alimentaire /").
const SEPARATEURS_FINAUX = /\s*(?:[/&,:;-]|\.\.\.|…)+\s*$/;
// One trailing small word ("Date de la" → "Date de"); "à" is deliberately kept.
const PETIT_MOT_FINAL = /\s+(?:au|aux|de|du|des|d['’]|l['’]|la|le|les|et|ou|en|pour|par|sur|avec)\s*$/i;

/** Tidies the end of a label after a cut: dangling separators, one small word, spaces. */
export function nettoyerFinLibelle(texte: string): string {
  return texte
    .replace(SEPARATEURS_FINAUX, '')
    .replace(PETIT_MOT_FINAL, '')
    .replace(/\s{2,}/g, ' ')
    .trim();
}

const POIDS_LARGE = new Set(['M', 'W', '@', '#', '%']);
const MAJUSCULES_ACCENTUEES = new Set([...'ÀÂÄÇÉÈÊËÎÏÔÖÙÛÜ']);
const POIDS_MOYEN_LARGE = new Set(['m', 'w']);
const POIDS_ETROIT = new Set([...'il1!.,;:\'’|()[] ']);
const POIDS_MI_ETROIT = new Set([...'frtj-/']);

function poidsCaractere(c: string): number {
  if (POIDS_LARGE.has(c)) return 0.9;
  if ((c >= 'A' && c <= 'Z') || MAJUSCULES_ACCENTUEES.has(c)) return 0.66;
  if (POIDS_MOYEN_LARGE.has(c)) return 0.76;
  if (POIDS_ETROIT.has(c)) return 0.31;
  if (POIDS_MI_ETROIT.has(c)) return 0.41;
  return 0.54;
}

/** Estimated width of a text in em, from a per-character weight model; two decimals. */
export function largeurEstimeeEm(texte: string): number {
  let somme = 0;
  for (const c of texte) somme += poidsCaractere(c);
  return Math.round(somme * 100) / 100;
}

/** Removes accents so that keyword tests accept both spellings ("règle" and "regle"). */
export function sansAccents(texte: string): string {
  return texte.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
}
