// A button that opens the system's file chooser. Tab reaches it, Enter and Space open the chooser
// and it shows the focus ring like every button; the file input beside it stays hidden and out of
// the Tab order, and receives the choice.
import type { ComponentChildren, JSX } from 'preact';
import { useRef } from 'preact/hooks';
import type { AttributsBoutonOccupe } from './occupation';

export interface ProprietesBoutonFichier {
  /** The chooser's filter, as the input's `accept`. */
  accept: string;
  /** Test id of the file input, which tests fill with a file. */
  testId: string;
  /** Test id of the button, when tests look for it. */
  testIdBouton?: string;
  /** Classes beside `kestro-btn`. */
  classe?: string;
  /** The button's role inside a menu. */
  role?: 'menuitem';
  /** The busy rule's attributes, while the work of the chosen file runs (`useTravail`). */
  occupation?: AttributsBoutonOccupe;
  onChange: (evenement: JSX.TargetedEvent<HTMLInputElement, Event>) => void;
  children: ComponentChildren;
}

export function BoutonFichier({ accept, testId, testIdBouton, classe, role, occupation, onChange, children }: ProprietesBoutonFichier) {
  const entree = useRef<HTMLInputElement>(null);
  return (
    <>
      <button
        type="button"
        role={role}
        class={classe ? `kestro-btn ${classe}` : 'kestro-btn'}
        data-testid={testIdBouton}
        {...occupation}
        onClick={() => entree.current?.click()}
      >
        {children}
      </button>
      <input ref={entree} type="file" accept={accept} hidden tabIndex={-1} data-testid={testId} onChange={onChange} />
    </>
  );
}
