// Comparing version numbers "major.minor.patch" as numbers, part by part.

/** A part read as its leading base-10 digits; a part without them counts 0. */
function partieNumerique(partie: string | undefined): number {
  const chiffres = /^\d+/.exec(partie ?? '');
  return chiffres ? Number.parseInt(chiffres[0], 10) : 0;
}

function troisParties(version: unknown): number[] {
  const texte = String(version ?? '') || '0.0.0';
  const parties = texte.replace(/^[vV]/, '').split('.');
  return [0, 1, 2].map((rang) => partieNumerique(parties[rang]));
}

/** 1 when `a` is newer than `b`, -1 when older, 0 when the first three parts are equal. */
export function comparerVersions(a: unknown, b: unknown): 1 | -1 | 0 {
  const pa = troisParties(a);
  const pb = troisParties(b);
  for (let rang = 0; rang < 3; rang++) {
    if (pa[rang] > pb[rang]) return 1;
    if (pa[rang] < pb[rang]) return -1;
  }
  return 0;
}
