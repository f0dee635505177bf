// Test helper: reads back a QR Code image made by `qrCodeSvg` (its SVG path turned into pixels)
// and decodes it with jsQR, an independent decoder that takes the mask and level from the format
// information as a phone's camera app does.
import jsQR, { type QRCode } from 'jsqr';

const PREFIXE = 'data:image/svg+xml;charset=utf-8,';
const ECHELLE = 4;

export interface MatriceDessinee {
  /** Modules per side, quiet zone included. */
  cote: number;
  sombres: boolean[][];
  svg: string;
}

/** The dark modules the SVG's path draws; throws when the image is not the expected SVG. */
export function matriceDessinee(dataUrl: string): MatriceDessinee {
  if (!dataUrl.startsWith(PREFIXE)) throw new Error(`Pas une image SVG en data URL : ${dataUrl.slice(0, 40)}`);
  const svg = decodeURIComponent(dataUrl.slice(PREFIXE.length));
  const vue = /viewBox="0 0 (\d+) (\d+)"/.exec(svg);
  const chemin = /<path d="([^"]*)"/.exec(svg);
  if (!vue || !chemin || vue[1] !== vue[2]) throw new Error('SVG sans vue carrée ni chemin');
  const cote = Number(vue[1]);
  const sombres = Array.from({ length: cote }, () => new Array<boolean>(cote).fill(false));
  const carres = [...chemin[1].matchAll(/M(\d+) (\d+)h1v1h-1z/g)];
  if (carres.map((c) => c[0]).join('') !== chemin[1]) throw new Error('Chemin SVG fait d’autre chose que de carrés unités');
  for (const [, x, y] of carres) sombres[Number(y)][Number(x)] = true;
  return { cote, sombres, svg };
}

/** Decodes the drawn symbol: one square of ECHELLE pixels per module; null when unreadable. */
export function lireQrCode(dataUrl: string): QRCode | null {
  const { cote, sombres } = matriceDessinee(dataUrl);
  const largeur = cote * ECHELLE;
  const pixels = new Uint8ClampedArray(largeur * largeur * 4);
  for (let y = 0; y < largeur; y++) {
    for (let x = 0; x < largeur; x++) {
      const valeur = sombres[Math.floor(y / ECHELLE)][Math.floor(x / ECHELLE)] ? 0 : 255;
      pixels.set([valeur, valeur, valeur, 255], (y * largeur + x) * 4);
    }
  }
  return jsQR(pixels, largeur, largeur, { inversionAttempts: 'dontInvert' });
}
