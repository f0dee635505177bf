// The A4 viewer's arithmetic: sheet size, paging and zoom, kept apart from the component.
import type { Orientation } from './geometrie';

export type ModeAjustement = 'width' | 'page' | 'manual';

export const ZOOM_MIN = 0.2;
export const ZOOM_MAX = 2;
const PAS_ZOOM = 0.12;

/** A4 at 96 px per inch. */
export function tailleFeuille(orientation: Orientation): { largeur: number; hauteur: number } {
  return orientation === 'landscape' ? { largeur: 1123, hauteur: 794 } : { largeur: 794, hauteur: 1123 };
}

export function lignesParPage(orientation: Orientation): number {
  return orientation === 'landscape' ? 12 : 18;
}

export interface EntreePagination {
  orientation: Orientation;
  nombreLignes: number;
  /** Sections, label boxes or the certificate mode: everything on one page. */
  pageUnique: boolean;
  /** Pages rendered by the platform, when there are any. */
  pagesNatives: number;
}

export function nombrePages(entree: EntreePagination): number {
  if (entree.pagesNatives > 0) return entree.pagesNatives;
  if (entree.pageUnique) return 1;
  return Math.max(1, Math.ceil(entree.nombreLignes / lignesParPage(entree.orientation)));
}

/** The rows of a page (counted from 0) and the index of its first row within the whole table. */
export function tranchePage<T>(lignes: readonly T[], page: number, entree: EntreePagination): { lignes: T[]; debut: number } {
  if (entree.pagesNatives > 0 || entree.pageUnique) return { lignes: [...lignes], debut: 0 };
  const parPage = lignesParPage(entree.orientation);
  const debut = page * parPage;
  return { lignes: lignes.slice(debut, debut + parPage), debut };
}

function arrondi(valeur: number, decimales: number): number {
  const f = 10 ** decimales;
  return Math.round(valeur * f) / f;
}

export function bornerZoom(zoom: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, zoom));
}

export interface EntreeAjustement {
  mode: ModeAjustement;
  zoom: number;
  largeurScene: number;
  hauteurScene: number;
  largeurFeuille: number;
  hauteurContenu: number;
}

/** The zoom the fit mode asks for; it never enlarges beyond 100 %. */
export function zoomAjuste(e: EntreeAjustement): number {
  const dispoL = Math.max(240, e.largeurScene - 20);
  const dispoH = Math.max(240, e.hauteurScene - 20);
  let voulu = e.zoom;
  if (e.mode === 'width') voulu = arrondi(Math.min(1, dispoL / e.largeurFeuille), 4);
  else if (e.mode === 'page') voulu = arrondi(Math.min(1, Math.min(dispoL / e.largeurFeuille, dispoH / Math.max(1, e.hauteurContenu))), 4);
  voulu = bornerZoom(voulu);
  if (e.mode === 'manual' || Math.abs(voulu - e.zoom) <= 0.004) return e.mode === 'manual' ? bornerZoom(e.zoom) : e.zoom;
  return voulu;
}

export function zoomMoins(zoom: number): number {
  return Math.max(ZOOM_MIN, arrondi(zoom - PAS_ZOOM, 3));
}

export function zoomPlus(zoom: number): number {
  return Math.min(ZOOM_MAX, arrondi(zoom + PAS_ZOOM, 3));
}

export function pourcentageZoom(zoom: number): string {
  return `${Math.round(zoom * 100)} %`;
}
