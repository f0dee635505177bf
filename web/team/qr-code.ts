// Our own QR Code encoder, limited to what an invitation link needs: byte mode, error correction
// level L, versions 1 to 8, always mask pattern 000. Decoders read the mask from the format
// information, so skipping the penalty evaluation costs nothing to the reader.

interface VersionQr {
  version: number;
  taille: number;
  motsDonnees: number;
  motsCorrectionParBloc: number;
  blocs: number;
  centresAlignement: readonly number[];
}

/** Level L of the standard, versions 1 to 8. */
export const versionsQr: readonly VersionQr[] = [
  [19, 7, 1, []],
  [34, 10, 1, [6, 18]],
  [55, 15, 1, [6, 22]],
  [80, 20, 1, [6, 26]],
  [108, 26, 1, [6, 30]],
  [136, 18, 2, [6, 34]],
  [156, 20, 2, [6, 22, 38]],
  [194, 24, 2, [6, 24, 42]],
].map(([motsDonnees, motsCorrectionParBloc, blocs, centresAlignement], i) => ({
  version: i + 1,
  taille: 21 + 4 * i,
  motsDonnees: motsDonnees as number,
  motsCorrectionParBloc: motsCorrectionParBloc as number,
  blocs: blocs as number,
  centresAlignement: centresAlignement as number[],
}));

/** Format information for level L and mask 000, already masked. */
export const MOT_FORMAT_L_MASQUE_0 = 0x77c4;
/** Version information words of versions 7 and 8. */
const MOTS_VERSION: Readonly<Record<number, number>> = { 7: 0x07c94, 8: 0x085bc };

/** The most bytes a symbol carries (version 8 less the mode and count). */
export const OCTETS_MAX_QR = 192;

// GF(256) with x^8 + x^4 + x^3 + x^2 + 1, generator 2. Powers doubled so that a sum of two
// logarithms needs no reduction.
const PUISSANCES = new Uint8Array(512);
const LOGARITHMES = new Uint8Array(256);
{
  let x = 1;
  for (let i = 0; i < 255; i++) {
    PUISSANCES[i] = x;
    LOGARITHMES[x] = i;
    x <<= 1;
    if (x & 0x100) x ^= 0x11d;
  }
  for (let i = 255; i < 512; i++) PUISSANCES[i] = PUISSANCES[i - 255];
}

function multiplier(a: number, b: number): number {
  return a === 0 || b === 0 ? 0 : PUISSANCES[LOGARITHMES[a] + LOGARITHMES[b]];
}

/** Generator polynomial of degree n, roots 2^0 .. 2^(n-1); coefficients highest first, the leading 1 left out. */
function polynomeGenerateur(degre: number): Uint8Array {
  const coefficients = new Uint8Array(degre);
  coefficients[degre - 1] = 1;
  let racine = 1;
  for (let i = 0; i < degre; i++) {
    for (let j = 0; j < degre; j++) {
      coefficients[j] = multiplier(coefficients[j], racine) ^ (j + 1 < degre ? coefficients[j + 1] : 0);
    }
    racine = multiplier(racine, 2);
  }
  return coefficients;
}

/** Reed-Solomon error correction words of one block: the remainder of its division by the generator. */
export function motsCorrection(donnees: ArrayLike<number>, degre: number): Uint8Array {
  const generateur = polynomeGenerateur(degre);
  const reste = new Uint8Array(degre);
  for (let i = 0; i < donnees.length; i++) {
    const facteur = donnees[i] ^ reste[0];
    reste.copyWithin(0, 1);
    reste[degre - 1] = 0;
    for (let j = 0; j < degre; j++) reste[j] ^= multiplier(generateur[j], facteur);
  }
  return reste;
}

/**
 * The UTF-8 bytes of a text, cut to at most `limite` bytes at a character boundary: a cut never
 * leaves half a character for the phone to show as a replacement sign.
 */
export function octetsUtf8Coupes(texte: string, limite = OCTETS_MAX_QR): Uint8Array {
  const octets = new TextEncoder().encode(texte);
  if (octets.length <= limite) return octets;
  let fin = limite;
  // Continuation bytes are 10xxxxxx: step back to the first byte of the cut character.
  while (fin > 0 && (octets[fin] & 0xc0) === 0x80) fin--;
  return octets.slice(0, fin);
}

/** The smallest version whose data words hold the bytes, the mode and the count; else version 8. */
export function versionPourOctets(nombre: number): VersionQr {
  return versionsQr.find((v) => v.motsDonnees >= nombre + 2) ?? versionsQr[versionsQr.length - 1];
}

/** Mode indicator, count, bytes, terminator, zero bits to a byte, then the pad words 236 and 17. */
export function motsDonnees(octets: Uint8Array, version: VersionQr): Uint8Array {
  const capaciteBits = version.motsDonnees * 8;
  const bits: number[] = [];
  const ajouter = (valeur: number, longueur: number) => {
    for (let i = longueur - 1; i >= 0; i--) bits.push((valeur >>> i) & 1);
  };
  const utiles = octets.subarray(0, version.motsDonnees - 2);
  ajouter(0b0100, 4);
  ajouter(utiles.length, 8);
  for (const octet of utiles) ajouter(octet, 8);
  ajouter(0, Math.min(4, capaciteBits - bits.length));
  ajouter(0, (8 - (bits.length % 8)) % 8);
  const mots = new Uint8Array(version.motsDonnees);
  for (let i = 0; i < bits.length; i += 8) {
    let mot = 0;
    for (let j = 0; j < 8; j++) mot = (mot << 1) | bits[i + j];
    mots[i / 8] = mot;
  }
  for (let i = bits.length / 8, pad = 0xec; i < mots.length; i++, pad ^= 0xec ^ 0x11) mots[i] = pad;
  return mots;
}

/** Data and correction words split into blocks, then interleaved word by word. */
export function motsEntrelaces(donnees: Uint8Array, version: VersionQr): Uint8Array {
  const tailleBloc = version.motsDonnees / version.blocs;
  const blocs: Uint8Array[] = [];
  const corrections: Uint8Array[] = [];
  for (let b = 0; b < version.blocs; b++) {
    const bloc = donnees.subarray(b * tailleBloc, (b + 1) * tailleBloc);
    blocs.push(bloc);
    corrections.push(motsCorrection(bloc, version.motsCorrectionParBloc));
  }
  const sortie: number[] = [];
  for (let i = 0; i < tailleBloc; i++) for (const bloc of blocs) sortie.push(bloc[i]);
  for (let i = 0; i < version.motsCorrectionParBloc; i++) for (const correction of corrections) sortie.push(correction[i]);
  return Uint8Array.from(sortie);
}

/** A drawn symbol: `modules[ligne][colonne]` is true for a dark module. */
export interface SymboleQr {
  version: number;
  taille: number;
  modules: boolean[][];
}

class Grille {
  readonly modules: boolean[][];
  readonly fonction: boolean[][];

  constructor(readonly taille: number) {
    this.modules = Array.from({ length: taille }, () => new Array<boolean>(taille).fill(false));
    this.fonction = Array.from({ length: taille }, () => new Array<boolean>(taille).fill(false));
  }

  /** A function module; positions outside the symbol are ignored (clipped separators). */
  poser(ligne: number, colonne: number, sombre: boolean): void {
    if (ligne < 0 || colonne < 0 || ligne >= this.taille || colonne >= this.taille) return;
    this.modules[ligne][colonne] = sombre;
    this.fonction[ligne][colonne] = true;
  }
}

/** Finder 7 × 7 centred on (ligne, colonne), with its light separator. */
function poserReperePosition(grille: Grille, ligne: number, colonne: number): void {
  for (let dl = -4; dl <= 4; dl++) {
    for (let dc = -4; dc <= 4; dc++) {
      const distance = Math.max(Math.abs(dl), Math.abs(dc));
      grille.poser(ligne + dl, colonne + dc, distance !== 2 && distance !== 4);
    }
  }
}

function poserRepereAlignement(grille: Grille, ligne: number, colonne: number): void {
  for (let dl = -2; dl <= 2; dl++) {
    for (let dc = -2; dc <= 2; dc++) grille.poser(ligne + dl, colonne + dc, Math.max(Math.abs(dl), Math.abs(dc)) !== 1);
  }
}

function bit(mot: number, i: number): boolean {
  return ((mot >>> i) & 1) === 1;
}

function poserMotifsFonction(grille: Grille, version: VersionQr): void {
  const n = grille.taille;
  // Timing first: the finders and their separators overwrite its ends.
  for (let i = 0; i < n; i++) {
    grille.poser(6, i, i % 2 === 0);
    grille.poser(i, 6, i % 2 === 0);
  }
  poserReperePosition(grille, 3, 3);
  poserReperePosition(grille, 3, n - 4);
  poserReperePosition(grille, n - 4, 3);

  const centres = version.centresAlignement;
  const dernier = centres.length - 1;
  centres.forEach((ligne, i) =>
    centres.forEach((colonne, j) => {
      const surRepere = (i === 0 && j === 0) || (i === 0 && j === dernier) || (i === dernier && j === 0);
      if (!surRepere) poserRepereAlignement(grille, ligne, colonne);
    }),
  );

  poserInformationFormat(grille);

  const motVersion = MOTS_VERSION[version.version];
  if (motVersion !== undefined) {
    for (let i = 0; i < 18; i++) {
      const a = n - 11 + (i % 3);
      const b = Math.floor(i / 3);
      grille.poser(b, a, bit(motVersion, i));
      grille.poser(a, b, bit(motVersion, i));
    }
  }
}

/** Both copies of the 15 format bits, and the dark module beside the bottom-left finder. */
function poserInformationFormat(grille: Grille): void {
  const n = grille.taille;
  const mot = MOT_FORMAT_L_MASQUE_0;
  for (let i = 0; i <= 5; i++) grille.poser(i, 8, bit(mot, i));
  grille.poser(7, 8, bit(mot, 6));
  grille.poser(8, 8, bit(mot, 7));
  grille.poser(8, 7, bit(mot, 8));
  for (let i = 9; i < 15; i++) grille.poser(8, 14 - i, bit(mot, i));
  for (let i = 0; i < 8; i++) grille.poser(8, n - 1 - i, bit(mot, i));
  for (let i = 8; i < 15; i++) grille.poser(n - 15 + i, 8, bit(mot, i));
  grille.poser(n - 8, 8, true);
}

/** The zig-zag from the bottom-right corner, then mask 000 over every data module. */
function placerDonnees(grille: Grille, mots: Uint8Array): void {
  const n = grille.taille;
  const totalBits = mots.length * 8;
  let i = 0;
  for (let droite = n - 1; droite >= 1; droite -= 2) {
    if (droite === 6) droite = 5;
    const montant = ((droite + 1) & 2) === 0;
    for (let pas = 0; pas < n; pas++) {
      const ligne = montant ? n - 1 - pas : pas;
      for (let j = 0; j < 2; j++) {
        const colonne = droite - j;
        if (grille.fonction[ligne][colonne]) continue;
        // Remainder bits, after the last word, stay light before masking.
        const sombre = i < totalBits && bit(mots[i >>> 3], 7 - (i & 7));
        i++;
        grille.modules[ligne][colonne] = sombre !== ((ligne + colonne) % 2 === 0);
      }
    }
  }
}

/** The symbol of a text (converted to text first), its bytes cut to what version 8 holds. */
export function symboleQr(texte: unknown): SymboleQr {
  const octets = octetsUtf8Coupes(String(texte ?? ''));
  const version = versionPourOctets(octets.length);
  const grille = new Grille(version.taille);
  poserMotifsFonction(grille, version);
  placerDonnees(grille, motsEntrelaces(motsDonnees(octets, version), version));
  return { version: version.version, taille: version.taille, modules: grille.modules };
}

const MARGE = 4;

/** The SVG document: a quiet zone of 4 modules, a white background, one path for the dark modules. */
export function svgSymbole(symbole: SymboleQr, taillePx: number): string {
  const cote = symbole.taille + 2 * MARGE;
  let chemin = '';
  symbole.modules.forEach((ligne, y) =>
    ligne.forEach((sombre, x) => {
      if (sombre) chemin += `M${x + MARGE} ${y + MARGE}h1v1h-1z`;
    }),
  );
  return (
    `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 ${cote} ${cote}" width="${taillePx}" height="${taillePx}">` +
    `<rect width="100%" height="100%" fill="#FFFFFF"/><path d="${chemin}" fill="#111318"/></svg>`
  );
}

/** The QR Code of a text as an SVG data URL, ready for an image element. */
export function qrCodeSvg(texte: unknown, taillePx = 220): string {
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svgSymbole(symboleQr(texte), taillePx))}`;
}
