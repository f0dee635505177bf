// Page geometry of the two A4 orientations, and the orientation each kind of document starts with.

export type Orientation = 'portrait' | 'landscape';
/** "fiche": one record's sheet; "liste": a table of records (an état); "vierge": a blank paper form. */
export type TypeDocument = 'fiche' | 'liste' | 'vierge';

export interface GeometriePage {
  orientation: Orientation;
  largeurPt: number;
  hauteurPt: number;
  /** Width of the PDF content area: a fixed value, not the page width less the margins. */
  largeurUtilePt: number;
  /** PDF margin on the left, top and right; the bottom margin is larger (room for the footer). */
  margePt: number;
  /** Page margin of the printable HTML page. */
  margeCssMm: number;
  /** Most columns a list document may have. */
  maxColonnes: number;
  /** Most field columns of a blank paper form. */
  maxChampsVierge: number;
  taillePolicePt: number;
}

const PORTRAIT: Readonly<GeometriePage> = Object.freeze({
  orientation: 'portrait',
  largeurPt: 595.28,
  hauteurPt: 841.89,
  largeurUtilePt: 539,
  margePt: 28,
  margeCssMm: 12,
  maxColonnes: 6,
  maxChampsVierge: 5,
  taillePolicePt: 9,
});

const PAYSAGE: Readonly<GeometriePage> = Object.freeze({
  orientation: 'landscape',
  largeurPt: 841.89,
  hauteurPt: 595.28,
  largeurUtilePt: 786,
  margePt: 28,
  margeCssMm: 10,
  maxColonnes: 9,
  maxChampsVierge: 8,
  taillePolicePt: 8.5,
});

export function geometriePage(orientation: unknown): GeometriePage {
  return { ...(orientation === 'landscape' ? PAYSAGE : PORTRAIT) };
}

/** Anything but "landscape" is portrait. */
export function orientationValide(orientation: unknown): Orientation {
  return orientation === 'landscape' ? 'landscape' : 'portrait';
}

export function orientationRecommandee(typeDocument: string): Orientation {
  return typeDocument === 'liste' || typeDocument === 'vierge' ? 'landscape' : 'portrait';
}

export function libelleOrientation(orientation: unknown): string {
  return orientation === 'landscape' ? 'Paysage (A4 horizontal)' : 'Portrait (A4 vertical)';
}

/** "A4 Paysage" or "A4 Portrait": the format named in every footer. */
export function formatA4(orientation: unknown): string {
  return orientation === 'landscape' ? 'A4 Paysage' : 'A4 Portrait';
}
