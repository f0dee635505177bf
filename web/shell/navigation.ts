// Places of the back stack and the pure rules that move between them.

/** One navigation place: a screen, its module when the screen is "module", an optional sub-section. */
export interface Emplacement {
  ecran: string;
  moduleId?: string;
  sousRubrique?: string;
}

export const TAILLE_MAX_PILE = 40;

/** Same screen, module and sub-section; a missing module or sub-section counts as an empty text. */
export function memeEmplacement(a: Emplacement, b: Emplacement): boolean {
  return (
    a.ecran === b.ecran &&
    (a.moduleId ?? '') === (b.moduleId ?? '') &&
    (a.sousRubrique ?? '') === (b.sousRubrique ?? '')
  );
}

function copieEmplacement(e: Emplacement): Emplacement {
  const copie: Emplacement = { ecran: e.ecran };
  if (e.moduleId !== undefined) copie.moduleId = e.moduleId;
  if (e.sousRubrique !== undefined) copie.sousRubrique = e.sousRubrique;
  return copie;
}

/** Pushes the place being left, unless the target is that same place; keeps the last `max` entries. */
export function empilerEmplacement(
  pile: readonly Emplacement[],
  courant: Emplacement,
  cible: Emplacement,
  max = TAILLE_MAX_PILE,
): Emplacement[] {
  if (memeEmplacement(courant, cible)) return [...pile];
  const suivante = [...pile, copieEmplacement(courant)];
  return max > 0 ? suivante.slice(-max) : [];
}

export interface ResultatDepilement {
  precedent: Emplacement | null;
  nouvellePile: Emplacement[];
}

/** The place one back step leads to: the top of the stack, else the screen's root, else the dashboard. */
export function depilerEmplacement(pile: readonly Emplacement[], courant: Emplacement): ResultatDepilement {
  if (pile.length > 0) {
    return { precedent: copieEmplacement(pile[pile.length - 1]), nouvellePile: pile.slice(0, -1) };
  }
  if (courant.sousRubrique) {
    const racine: Emplacement = { ecran: courant.ecran };
    if (courant.moduleId !== undefined) racine.moduleId = courant.moduleId;
    return { precedent: racine, nouvellePile: [] };
  }
  if (courant.ecran !== 'accueil') return { precedent: { ecran: 'accueil' }, nouvellePile: [] };
  return { precedent: null, nouvellePile: [] };
}

/** The place currently shown, as the stack records it. */
export function emplacementCourant(ecranCourant: string, moduleCourant: string): Emplacement {
  return ecranCourant === 'module' ? { ecran: 'module', moduleId: moduleCourant } : { ecran: ecranCourant };
}
