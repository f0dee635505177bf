// Which image sources a document may carry. The logo, signature and stamp come from files the
// user chose (or from a received record), so they are checked before reaching a page or a PDF.

const DONNEES_IMAGE_AFFICHABLE = /^data:image\/(png|jpeg|svg\+xml)[;,]/i;
const DONNEES_IMAGE_PDF = /^data:image\/(png|jpeg|jpg)[;,]/i;
const DONNEES_IMAGE = /^data:image\/[a-z0-9.+-]+[;,]/i;

/**
 * The source as it may appear in a page's `img`: only image data URLs of PNG, JPEG or SVG (an
 * `img` element never runs an SVG's script). Anything else (a link, `javascript:`, another format)
 * gives undefined and the image is left out.
 */
export function sourceImageAffichable(source: unknown): string | undefined {
  return typeof source === 'string' && DONNEES_IMAGE_AFFICHABLE.test(source.trim()) ? source.trim() : undefined;
}

/** The PDF generator embeds PNG and JPEG only. */
export function estImagePdfDirecte(source: string): boolean {
  return DONNEES_IMAGE_PDF.test(source.trim());
}

export function estDonneesImage(source: string): boolean {
  return DONNEES_IMAGE.test(source.trim());
}

/**
 * The source of a logo, signature or stamp as a PDF may carry it: an image data URL (converted
 * later when it is neither PNG nor JPEG). Anything else can only come from a restored or received
 * record; like the printed page, the PDF leaves it out instead of failing.
 */
export function sourceImageDocumentPdf(source: unknown): string | undefined {
  return typeof source === 'string' && estDonneesImage(source) ? source.trim() : undefined;
}

/** Turns an image data URL of any format the browser reads (SVG, WebP, GIF…) into a PNG data URL. */
export type ConvertisseurPng = (source: string) => Promise<string>;

// SVG files without their own size are drawn at this width; others keep theirs, within this bound.
const LARGEUR_MAX_PX = 1200;
const LARGEUR_SVG_SANS_TAILLE_PX = 600;

/** The page's own converter: the image is decoded by the browser and drawn on a canvas. */
export const convertirParCanevas: ConvertisseurPng = async (source) => {
  if (typeof document === 'undefined' || typeof Image === 'undefined') {
    throw new Error("Conversion de l'image en PNG impossible : aucun canevas n'est disponible ici.");
  }
  const image = new Image();
  image.decoding = 'async';
  image.src = source;
  try {
    await image.decode();
  } catch {
    throw new Error("Image illisible : elle n'a pas pu être convertie pour le PDF.");
  }
  let largeur = image.naturalWidth || LARGEUR_SVG_SANS_TAILLE_PX;
  let hauteur = image.naturalHeight || Math.round(largeur / 2);
  const echelle = Math.min(1, LARGEUR_MAX_PX / largeur);
  largeur = Math.max(1, Math.round(largeur * echelle));
  hauteur = Math.max(1, Math.round(hauteur * echelle));
  const canevas = document.createElement('canvas');
  canevas.width = largeur;
  canevas.height = hauteur;
  const contexte = canevas.getContext('2d');
  if (!contexte) throw new Error("Conversion de l'image en PNG impossible : canevas indisponible.");
  contexte.drawImage(image, 0, 0, largeur, hauteur);
  const png = canevas.toDataURL('image/png');
  if (!png.startsWith('data:image/png')) throw new Error("Conversion de l'image en PNG impossible.");
  return png;
};

let convertisseurCourant: ConvertisseurPng = convertirParCanevas;

/** Replaces the converter (where no canvas exists, a test or a tool hands in its own). */
export function definirConvertisseurPng(convertisseur: ConvertisseurPng | null): void {
  convertisseurCourant = convertisseur ?? convertirParCanevas;
}

/**
 * A source ready for the PDF generator: PNG and JPEG as they are, any other image data URL
 * converted to PNG; anything that is not an image carried in the document is refused.
 */
export async function sourceImagePdf(source: string): Promise<string> {
  const propre = source.trim();
  if (estImagePdfDirecte(propre)) return propre;
  if (!estDonneesImage(propre)) {
    throw new Error('Image refusée : seules les images importées dans l’application peuvent figurer dans un document.');
  }
  return convertisseurCourant(propre);
}

/**
 * Every `image` of a PDF definition made ready for the generator, the definition copied (functions
 * such as the footer kept as they are). One source used several times is converted once.
 */
export async function definitionAvecImagesPdf<T>(definition: T): Promise<T> {
  const converties = new Map<string, Promise<string>>();
  const convertir = (source: string) => {
    let attente = converties.get(source);
    if (!attente) {
      attente = sourceImagePdf(source);
      converties.set(source, attente);
    }
    return attente;
  };
  // An `image` may also name an entry of the definition's `images` table: that entry is converted.
  const nommees = (definition as { images?: unknown })?.images;
  const noms = new Set(nommees && typeof nommees === 'object' ? Object.keys(nommees) : []);
  const parcourir = async (noeud: unknown, dansTable = false): Promise<unknown> => {
    if (Array.isArray(noeud)) return Promise.all(noeud.map((n) => parcourir(n)));
    if (!noeud || typeof noeud !== 'object') return noeud;
    const copie: Record<string, unknown> = {};
    for (const [cle, valeur] of Object.entries(noeud as Record<string, unknown>)) {
      if (dansTable && typeof valeur === 'string') copie[cle] = await convertir(valeur);
      else if (cle === 'image' && typeof valeur === 'string') copie[cle] = noms.has(valeur) ? valeur : await convertir(valeur);
      else copie[cle] = await parcourir(valeur, noeud === definition && cle === 'images');
    }
    return copie;
  };
  return (await parcourir(definition)) as T;
}
