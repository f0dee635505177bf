// The shape every module record received from outside (sync package, backup) must have before
// anything of it is written: the owner's LAN server and the other devices must be able to read
// it back wherever it travels.
import type { FicheModule } from './types';

/**
 * Deepest nesting of a record, the record itself counting as one level. The owner's LAN server
 * reads JSON at most 64 levels deep and carries records inside envelopes up to three levels deep
 * (its snapshot's tables, its state file's queue); deeper records would stop it.
 */
export const PROFONDEUR_FICHE_MAX = 60;

/** The largest version a record can carry: the largest whole number a JavaScript number holds exactly. */
export const VERSION_FICHE_MAX = Number.MAX_SAFE_INTEGER;

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/** Whether arrays and objects nest deeper than `niveaux` levels (walked no further than that). */
function imbricationDepasse(valeur: unknown, niveaux: number): boolean {
  if (typeof valeur !== 'object' || valeur === null) return false;
  if (niveaux === 0) return true;
  const membres = Array.isArray(valeur) ? valeur : Object.values(valeur);
  return membres.some((membre) => imbricationDepasse(membre, niveaux - 1));
}

/** A version beyond VERSION_FICHE_MAX, as a number or as a text of digits. */
function versionHorsLimites(valeur: unknown): boolean {
  if (typeof valeur === 'number') return valeur > VERSION_FICHE_MAX;
  return typeof valeur === 'string' && /^\s*\d+\s*$/.test(valeur) && Number(valeur) > VERSION_FICHE_MAX;
}

/**
 * Why a received record is malformed, or null when it is not: an object with a non-empty text
 * `id`, nested at most PROFONDEUR_FICHE_MAX levels deep, whose version is not beyond
 * VERSION_FICHE_MAX. `numero` is the record's position from 1, for the message.
 */
export function defautFicheRecue(valeur: unknown, numero: number): string | null {
  if (!estObjet(valeur) || typeof valeur.id !== 'string' || valeur.id === '') {
    return `la fiche n° ${numero} n\u2019a pas d\u2019identifiant`;
  }
  if (imbricationDepasse(valeur, PROFONDEUR_FICHE_MAX)) {
    return `la fiche n° ${numero} est imbriquée sur plus de ${PROFONDEUR_FICHE_MAX} niveaux`;
  }
  if (versionHorsLimites(valeur.version_enregistrement)) {
    return `la version de la fiche n° ${numero} dépasse ${VERSION_FICHE_MAX}`;
  }
  return null;
}

/** A received record that may be written (see `defautFicheRecue`). */
export function estFicheRecueBienFormee(valeur: unknown): valeur is FicheModule & Record<string, unknown> {
  return defautFicheRecue(valeur, 1) === null;
}
