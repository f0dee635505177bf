// Where the keyboard goes when the control it was on has left the page (a saved form, a settled
// conflict): the row of the record just handled, else the heading of what is shown.

/** Lists mark each row with the id of the record it shows. */
const ATTRIBUT_LIGNE_FICHE = 'data-fiche-id';

/** The row's control a person uses next: its action menu on a phone, its "Ouvrir" button on a wide screen. */
const SELECTEUR_ACTION_LIGNE = '.kestro-row-menu-btn, .kestro-col-act button';

/**
 * Focuses, inside `racine`, the main control of the row showing `idFiche` when it is drawn, else
 * the first heading (made focusable by script only). Gives the element focused, or null.
 */
export function focaliserLigneOuTitre(racine: ParentNode, idFiche?: string | null): HTMLElement | null {
  const ligne = idFiche
    ? Array.from(racine.querySelectorAll<HTMLElement>(`[${ATTRIBUT_LIGNE_FICHE}]`)).find(
        (el) => el.getAttribute(ATTRIBUT_LIGNE_FICHE) === idFiche,
      )
    : undefined;
  const titre = Array.from(racine.querySelectorAll<HTMLElement>('h1, h2')).find((el) => el.getClientRects().length > 0);
  const cible = ligne?.querySelector<HTMLElement>(SELECTEUR_ACTION_LIGNE) ?? titre;
  if (!cible) return null;
  if (cible instanceof HTMLHeadingElement && !cible.hasAttribute('tabindex')) cible.tabIndex = -1;
  cible.focus();
  return cible;
}
