// Text written into HTML markup: the characters that could open markup or leave an attribute.

/** "&" first, then "<", ">" and the double quote; a missing value gives the empty text. */
export function echapperHtml(texte: unknown): string {
  if (texte === undefined || texte === null) return '';
  return String(texte).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}
