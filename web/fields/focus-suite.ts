// Where the keyboard goes when the control it was on has left the page (a saved form, a settled
// conflict, a view that took another's place): the row of the record just handled, else the
// heading of what is shown; or a text that reports what happened.
import { SELECTEUR_FOCUSABLE } from './focus';

/** Lists mark each row with the id of the record it shows. */
export const ATTRIBUT_LIGNE_FICHE = 'data-fiche-id';

/** The row's control a person uses next: its action menu on a phone, its "Ouvrir" button on a wide screen. */
export const SELECTEUR_ACTION_LIGNE = '.kestro-row-menu-btn, .kestro-col-act button';

/** A heading or a message given the focus by script: it is no control, so it shows no focus ring. */
export const CLASSE_TEXTE_FOCALISE = 'kestro-texte-focalise';

/** Layers drawn inside what is shown (a dialog, an action sheet): their headings are their own. */
const SELECTEUR_COUCHE = '[role="dialog"], [aria-modal="true"]';

const NIVEAUX_TITRE = ['h1', 'h2', 'h3', 'h4'];

/**
 * The heading of what `racine` shows: its visible heading of the highest level (the first one of
 * that level), leaving out the headings of dialogs drawn inside it; null without any.
 */
export function titreDe(racine: ParentNode): HTMLElement | null {
  for (const niveau of NIVEAUX_TITRE) {
    const titre = Array.from(racine.querySelectorAll<HTMLElement>(niveau)).find(
      (el) => el.getClientRects().length > 0 && !el.closest(SELECTEUR_COUCHE),
    );
    if (titre) return titre;
  }
  return null;
}

/** Focuses a text (a heading, a message), made focusable by script only (Tab never stops on it) and without a ring. */
export function focaliserTexte(texte: HTMLElement): void {
  if (!texte.hasAttribute('tabindex')) texte.tabIndex = -1;
  texte.classList.add(CLASSE_TEXTE_FOCALISE);
  texte.focus();
}

/** Focuses a control as it is, or a text as `focaliserTexte` does. */
export function focaliser(element: HTMLElement): void {
  if (element.matches(SELECTEUR_FOCUSABLE)) element.focus();
  else focaliserTexte(element);
}

/** The row of `racine` that shows the record `idFiche`, when it is drawn. */
export function ligneDeFiche(racine: ParentNode, idFiche: string): HTMLElement | null {
  return (
    Array.from(racine.querySelectorAll<HTMLElement>(`[${ATTRIBUT_LIGNE_FICHE}]`)).find(
      (el) => el.getAttribute(ATTRIBUT_LIGNE_FICHE) === idFiche,
    ) ?? null
  );
}

/**
 * Focuses, inside `racine`, the main control of the row showing `idFiche` when it is drawn, else
 * its heading. Gives the element focused, or null.
 */
export function focaliserLigneOuTitre(racine: ParentNode, idFiche?: string | null): HTMLElement | null {
  const ligne = idFiche ? ligneDeFiche(racine, idFiche) : null;
  const action = ligne?.querySelector<HTMLElement>(SELECTEUR_ACTION_LIGNE);
  if (action) {
    action.focus();
    return action;
  }
  const titre = titreDe(racine);
  if (titre) focaliserTexte(titre);
  return titre;
}
