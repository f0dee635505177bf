import { describe, expect, test } from 'vitest';
import {
  dimensionsReduites,
  MESSAGE_VISUEL_ILLISIBLE,
  MESSAGE_VISUEL_TROP_LOURD,
  octetsDataUrl,
  OCTETS_MAX_VISUEL,
  visuelEnPng,
  type DecodeurImage,
  type Dimensions,
} from './visuels';

describe('dimensionsReduites', () => {
  test.each([
    [{ largeur: 4000, hauteur: 3000 }, { largeur: 1000, hauteur: 750 }],
    [{ largeur: 600, hauteur: 2400 }, { largeur: 250, hauteur: 1000 }],
    [{ largeur: 320, hauteur: 100 }, { largeur: 320, hauteur: 100 }],
    [{ largeur: 5000, hauteur: 1 }, { largeur: 1000, hauteur: 1 }],
  ])('%j -> %j', (entree, attendu) => {
    expect(dimensionsReduites(entree)).toEqual(attendu);
  });
});

test('octetsDataUrl compte les octets du base64, remplissage compris', () => {
  expect(octetsDataUrl('data:image/png;base64,' + Buffer.from('abcd').toString('base64'))).toBe(4);
  expect(octetsDataUrl('data:image/png;base64,' + Buffer.from('abcde').toString('base64'))).toBe(5);
  expect(octetsDataUrl('pas une url')).toBe(0);
});

/** A decoder whose PNG weighs `octetsParPixel` per pixel of the size asked. */
function decodeur(largeur: number, hauteur: number, octetsParPixel: number, dessins: Dimensions[] = []): DecodeurImage {
  return async () => ({
    largeur,
    hauteur,
    versPng(taille) {
      dessins.push(taille);
      const octets = Math.ceil(taille.largeur * taille.hauteur * octetsParPixel);
      return 'data:image/png;base64,' + 'A'.repeat(Math.ceil(octets / 3) * 4);
    },
    liberer() {},
  });
}

describe('visuelEnPng', () => {
  test('une grande photo légère est redessinée à 1 000 px au plus, en PNG', async () => {
    const dessins: Dimensions[] = [];
    const png = await visuelEnPng(new Blob(['x']), decodeur(3000, 2000, 0.5, dessins));
    expect(png.startsWith('data:image/png;base64,')).toBe(true);
    expect(dessins).toEqual([{ largeur: 1000, hauteur: 667 }]);
  });

  test('une image trop lourde à 1 000 px est réduite jusqu’à tenir dans 1 Mo', async () => {
    const dessins: Dimensions[] = [];
    const png = await visuelEnPng(new Blob(['x']), decodeur(1000, 1000, 3, dessins));
    expect(octetsDataUrl(png)).toBeLessThanOrEqual(OCTETS_MAX_VISUEL);
    expect(dessins.length).toBeGreaterThan(1);
    expect(Math.max(dessins.at(-1)!.largeur, dessins.at(-1)!.hauteur)).toBeGreaterThanOrEqual(200);
  });

  test.each<[string, DecodeurImage, string]>([
    ['illisible', async () => Promise.reject(new Error('EncodingError')), MESSAGE_VISUEL_ILLISIBLE],
    ['sans dimensions (SVG sans taille)', decodeur(0, 0, 1), MESSAGE_VISUEL_ILLISIBLE],
    ['encore trop lourde à 200 px', decodeur(300, 300, 30), MESSAGE_VISUEL_TROP_LOURD],
    [
      'un canevas qui ne donne pas de PNG',
      async () => ({ largeur: 10, hauteur: 10, versPng: () => 'data:,', liberer() {} }),
      MESSAGE_VISUEL_ILLISIBLE,
    ],
  ])('refusée : %s', async (_nom, decoder, message) => {
    await expect(visuelEnPng(new Blob(['x']), decoder)).rejects.toThrow(message);
  });
});
