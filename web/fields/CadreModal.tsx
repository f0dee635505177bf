// The one frame of every modal dialog: the dimmed backdrop labelled for assistive technology, the
// sheet with its heading, its content and its row of buttons. Each dialog brings its own words.
// While open the dialog holds the keyboard: it takes the focus, keeps Tab inside, closes on Escape
// as its cancel button does, and gives the focus back to the control that opened it.
import type { ComponentChildren } from 'preact';
import { useRef } from 'preact/hooks';
import { useCoucheClavier } from './focus';

export interface ProprietesCadreModal {
  /** The dialog's accessible name. */
  etiquette: string;
  /** The heading shown at the top of the sheet, when the dialog has one. */
  titre?: string;
  /** Test id of the backdrop, which carries the dialog's role and name. */
  testId?: string;
  /** Test id of the sheet, for a dialog whose sheet is the element tests look for (a form). */
  testIdFeuille?: string;
  /**
   * "dialogue": a narrow centred question; "comparaison": a wider centred sheet for a table of
   * values; "feuille": a list of actions rising from the bottom.
   */
  variante?: 'dialogue' | 'comparaison' | 'feuille';
  /** A click on the backdrop itself (not on the sheet); absent: such a click does nothing. */
  surClicFond?: () => void;
  /** Escape: what the dialog's cancel button does; absent (e.g. while busy): Escape does nothing. */
  surEchap?: () => void;
  /** Given: the sheet is itself a form, submitted by its submit button or Enter. */
  surSoumission?: (evenement: Event) => void;
  /** The buttons that end the dialog, in a row under its content. */
  actions?: ComponentChildren;
  children?: ComponentChildren;
}

export function CadreModal({
  etiquette,
  titre,
  testId,
  testIdFeuille,
  variante = 'dialogue',
  surClicFond,
  surEchap,
  surSoumission,
  actions,
  children,
}: ProprietesCadreModal) {
  const fond = useRef<HTMLDivElement>(null);
  useCoucheClavier(fond, true, { surEchap });

  const feuille = variante === 'feuille';
  const classeFeuille = {
    dialogue: 'kestro-modal-sheet kestro-modal-etroit',
    comparaison: 'kestro-modal-sheet kestro-modal-comparaison',
    feuille: 'kestro-modal-sheet kestro-action-sheet',
  }[variante];
  const contenu = (
    <>
      {titre !== undefined && <h2>{titre}</h2>}
      {children}
      {actions !== undefined && <div class="kestro-modal-actions">{actions}</div>}
    </>
  );
  return (
    <div
      ref={fond}
      class={feuille ? 'kestro-modal-backdrop kestro-sheet-bg' : 'kestro-modal-backdrop'}
      role="dialog"
      aria-modal="true"
      aria-label={etiquette}
      data-testid={testId}
      onClick={surClicFond ? (e) => e.target === e.currentTarget && surClicFond() : undefined}
    >
      {surSoumission ? (
        <form class={classeFeuille} data-testid={testIdFeuille} onSubmit={surSoumission}>
          {contenu}
        </form>
      ) : (
        <div class={classeFeuille} data-testid={testIdFeuille}>
          {contenu}
        </div>
      )}
    </div>
  );
}
