// The orientation the user last chose for each kind of document, kept on the device.
import { ecrireCle, lireCle, retirerCle } from '../store/stockage-navigateur';
import type { Orientation } from './geometrie';

export const CLE_ORIENTATIONS = 'kestro-doc-orientation-v1';

export interface OrientationsDocuments {
  fiche: Orientation;
  liste: Orientation;
  vierge: Orientation;
  /** Kept in the stored record; no document reads it. */
  contrat: Orientation;
  /** The last orientation chosen for any type; written on every choice. */
  derniere: Orientation;
}

export type CleOrientation = keyof OrientationsDocuments;

const MEMBRES: readonly CleOrientation[] = ['fiche', 'liste', 'vierge', 'contrat', 'derniere'];

export function orientationsParDefaut(): OrientationsDocuments {
  return { fiche: 'portrait', liste: 'landscape', vierge: 'landscape', contrat: 'portrait', derniere: 'portrait' };
}

export function lireOrientationsDocuments(): OrientationsDocuments {
  const resultat = orientationsParDefaut();
  const texte = lireCle('local', CLE_ORIENTATIONS);
  if (!texte) return resultat;
  let stocke: unknown;
  try {
    stocke = JSON.parse(texte);
  } catch {
    return resultat;
  }
  if (!stocke || typeof stocke !== 'object') return resultat;
  for (const membre of MEMBRES) {
    const valeur = (stocke as Record<string, unknown>)[membre];
    if (valeur === 'portrait' || valeur === 'landscape') resultat[membre] = valeur;
  }
  return resultat;
}

export function orientationDocument(typeDocument: CleOrientation): Orientation {
  return lireOrientationsDocuments()[typeDocument];
}

/** Stored as given: a value that is not an orientation falls back to the default at the next read. */
export function memoriserOrientation(typeDocument: CleOrientation, orientation: Orientation): OrientationsDocuments {
  const orientations = { ...lireOrientationsDocuments(), [typeDocument]: orientation, derniere: orientation };
  ecrireCle('local', CLE_ORIENTATIONS, JSON.stringify(orientations));
  return orientations;
}

export function reinitialiserOrientations(): OrientationsDocuments {
  retirerCle('local', CLE_ORIENTATIONS);
  return orientationsParDefaut();
}
