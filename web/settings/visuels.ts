// Logo, signature and stamp images: whatever the browser can decode is redrawn as a PNG of bounded
// size, since the PDF generator takes only PNG and JPEG (a WebP or SVG image would break every document).

export const COTE_MAX_VISUEL_PX = 1000;
/** 1 Mo: the image travels in every backup, snapshot and document. */
export const OCTETS_MAX_VISUEL = 1_048_576;
// Below this side a logo is no longer legible: better to refuse than to shrink further.
const COTE_MIN_REDUCTION_PX = 200;

export const MESSAGE_VISUEL_ILLISIBLE = 'Impossible de charger ce fichier image.';
export const MESSAGE_VISUEL_TROP_LOURD =
  'Image trop lourde : même réduite, elle dépasse 1 Mo en PNG. Choisissez une image plus simple (logo sur fond uni, signature scannée en noir et blanc).';

export interface Dimensions {
  largeur: number;
  hauteur: number;
}

/** The size to draw at: the ratio kept, the longest side at most `coteMax`, never enlarged, at least 1 px. */
export function dimensionsReduites({ largeur, hauteur }: Dimensions, coteMax: number = COTE_MAX_VISUEL_PX): Dimensions {
  const echelle = Math.min(1, coteMax / Math.max(largeur, hauteur));
  return { largeur: Math.max(1, Math.round(largeur * echelle)), hauteur: Math.max(1, Math.round(hauteur * echelle)) };
}

/** Bytes held by a base64 data URL. */
export function octetsDataUrl(dataUrl: string): number {
  const virgule = dataUrl.indexOf(',');
  const base64 = virgule < 0 ? '' : dataUrl.slice(virgule + 1);
  const remplissage = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - remplissage;
}

/** A decoded image and the way to redraw it as a PNG data URL. */
export interface ImageDecodee extends Dimensions {
  versPng(taille: Dimensions): string;
  liberer(): void;
}

/** How a chosen file is decoded (the browser's own in the page; replaced in tests). */
export type DecodeurImage = (fichier: Blob) => Promise<ImageDecodee>;

/** Decodes through an image element and redraws on a canvas: PNG, JPEG, WebP, GIF, BMP, SVG… as the browser allows. */
export const decoderDansNavigateur: DecodeurImage = async (fichier) => {
  const url = URL.createObjectURL(fichier);
  const image = new Image();
  try {
    image.src = url;
    await image.decode();
  } catch (erreur) {
    URL.revokeObjectURL(url);
    throw erreur;
  }
  return {
    largeur: image.naturalWidth,
    hauteur: image.naturalHeight,
    versPng({ largeur, hauteur }) {
      const toile = document.createElement('canvas');
      toile.width = largeur;
      toile.height = hauteur;
      const contexte = toile.getContext('2d');
      if (!contexte) throw new Error('Dessin impossible.');
      contexte.imageSmoothingQuality = 'high';
      contexte.drawImage(image, 0, 0, largeur, hauteur);
      return toile.toDataURL('image/png');
    },
    liberer: () => URL.revokeObjectURL(url),
  };
};

/**
 * The chosen image as a PNG data URL, its longest side at most 1,000 px and at most 1 Mo: an image
 * still too heavy is drawn smaller, down to 200 px, then refused. Rejects with a French message.
 */
export async function visuelEnPng(fichier: Blob, decoder: DecodeurImage = decoderDansNavigateur): Promise<string> {
  let image: ImageDecodee;
  try {
    image = await decoder(fichier);
  } catch {
    throw new Error(MESSAGE_VISUEL_ILLISIBLE);
  }
  try {
    if (!(image.largeur > 0 && image.hauteur > 0)) throw new Error(MESSAGE_VISUEL_ILLISIBLE);
    let taille = dimensionsReduites(image);
    for (;;) {
      let png: string;
      try {
        png = image.versPng(taille);
      } catch {
        throw new Error(MESSAGE_VISUEL_ILLISIBLE);
      }
      if (!png.startsWith('data:image/png;base64,')) throw new Error(MESSAGE_VISUEL_ILLISIBLE);
      const octets = octetsDataUrl(png);
      if (octets <= OCTETS_MAX_VISUEL) return png;
      const cote = Math.max(taille.largeur, taille.hauteur);
      if (cote <= COTE_MIN_REDUCTION_PX) throw new Error(MESSAGE_VISUEL_TROP_LOURD);
      // PNG size follows the pixel count: shrink both sides by the square root of the excess, with a margin.
      const prochain = Math.max(COTE_MIN_REDUCTION_PX, Math.floor(cote * Math.sqrt(OCTETS_MAX_VISUEL / octets) * 0.9));
      taille = dimensionsReduites(image, prochain);
    }
  } finally {
    image.liberer();
  }
}
