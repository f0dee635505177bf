// The one frame of every modal dialog: the dimmed backdrop, the sheet labelled for assistive
// technology, its heading, its content and its row of buttons. Each dialog brings its own words.
import type { ComponentChildren } from 'preact';

export interface ProprietesCadreModal {
  /** The dialog's accessible name. */
  etiquette: string;
  /** The heading shown at the top of the sheet, when the dialog has one. */
  titre?: string;
  testId?: string;
  /**
   * "dialogue": a narrow centred question; "comparaison": a wider centred sheet for a table of
   * values; "feuille": a list of actions rising from the bottom.
   */
  variante?: 'dialogue' | 'comparaison' | 'feuille';
  /** A click on the backdrop itself (not on the sheet); absent: such a click does nothing. */
  surClicFond?: () => void;
  /** The buttons that end the dialog, in a row under its content. */
  actions?: ComponentChildren;
  children?: ComponentChildren;
}

export function CadreModal({ etiquette, titre, testId, variante = 'dialogue', surClicFond, actions, children }: ProprietesCadreModal) {
  const feuille = variante === 'feuille';
  const classeFeuille = {
    dialogue: 'kestro-modal-sheet kestro-modal-etroit',
    comparaison: 'kestro-modal-sheet kestro-modal-comparaison',
    feuille: 'kestro-modal-sheet kestro-action-sheet',
  }[variante];
  return (
    <div
      class={feuille ? 'kestro-modal-backdrop kestro-sheet-bg' : 'kestro-modal-backdrop'}
      onClick={surClicFond ? (e) => e.target === e.currentTarget && surClicFond() : undefined}
    >
      <div
        class={classeFeuille}
        role="dialog"
        aria-modal="true"
        aria-label={etiquette}
        data-testid={testId}
      >
        {titre !== undefined && <h2>{titre}</h2>}
        {children}
        {actions !== undefined && <div class="kestro-modal-actions">{actions}</div>}
      </div>
    </div>
  );
}
