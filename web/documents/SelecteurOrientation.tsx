// The small Portrait/Paysage control through which the user chooses a document's orientation.
// It stores nothing: the caller remembers the choice.
import type { Orientation } from './geometrie';
import { orientationRecommandee } from './geometrie';

export interface ProprietesSelecteurOrientation {
  valeur: Orientation;
  typeDocument: string;
  onChange: (orientation: Orientation) => void;
  compact?: boolean;
  /** Inside a menu: a group of menu radio items instead of a radio group. */
  dansMenu?: boolean;
  testIdPrefix?: string;
}

export function SelecteurOrientation({
  valeur,
  typeDocument,
  onChange,
  compact = false,
  dansMenu = false,
  testIdPrefix = 'orientation',
}: ProprietesSelecteurOrientation) {
  const recommandee = orientationRecommandee(typeDocument);
  return (
    <div
      role={dansMenu ? 'group' : 'radiogroup'}
      aria-label="Orientation du document A4 (impression et PDF)"
      data-testid={`${testIdPrefix}-selecteur`}
      class="kestro-selecteur-orientation"
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        flexWrap: 'wrap',
        gap: '6px',
        padding: compact ? '3px 8px' : '5px 10px',
        borderRadius: '10px',
        border: '1px solid var(--kestro-border)',
        background: 'var(--kestro-surface)',
      }}
    >
      {/* In a menu, the group's name says it: only the items are read. */}
      <span aria-hidden={dansMenu ? 'true' : undefined} style={{ fontSize: '12.5px', fontWeight: 700, color: 'var(--kestro-text-muted)' }}>
        Orientation :
      </span>
      {(['portrait', 'landscape'] as const).map((o) => (
        <button
          key={o}
          type="button"
          role={dansMenu ? 'menuitemradio' : 'radio'}
          aria-checked={valeur === o}
          class={`kestro-btn${valeur === o ? ' primaire' : ''}`}
          style={{ minHeight: compact ? '30px' : '34px' }}
          data-testid={`${testIdPrefix}-${o}`}
          onClick={() => onChange(o)}
        >
          {o === 'portrait' ? 'Portrait' : 'Paysage'}
        </button>
      ))}
      {!compact && (
        <span style={{ fontSize: '11.5px', color: 'var(--kestro-text-muted)' }}>
          {recommandee === 'landscape' ? '(Recommandé : Paysage)' : '(Recommandé : Portrait)'}
        </span>
      )}
    </div>
  );
}
