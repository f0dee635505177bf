import { describe, expect, test } from 'vitest';
import { suivantDansBoucle } from './focus';

// Stand-ins for the controls of a dialog: only their identity matters to the loop.
const [annuler, abandonner, enregistrer] = ['annuler', 'abandonner', 'enregistrer'].map((nom) => ({ nom }) as unknown as HTMLElement);
const boutons = [annuler!, abandonner!, enregistrer!];
const dehors = { nom: 'page' } as unknown as HTMLElement;

describe('Tab inside a dialog', () => {
  test.each([
    ['forward from the first', annuler, false, abandonner],
    ['forward from the last wraps to the first', enregistrer, false, annuler],
    ['backward from the first wraps to the last', annuler, true, enregistrer],
    ['backward from the middle', abandonner, true, annuler],
    ['forward from outside the dialog enters at its first control', dehors, false, annuler],
    ['backward from outside the dialog enters at its last control', dehors, true, enregistrer],
    ['with no focus at all', null, false, annuler],
  ])('%s', (_cas, actuel, arriere, attendu) => {
    expect(suivantDansBoucle(boutons, actuel as HTMLElement | null, arriere as boolean)).toBe(attendu);
  });

  test('a single control keeps the focus; a dialog without controls gives none', () => {
    expect(suivantDansBoucle([annuler!], annuler!, false)).toBe(annuler);
    expect(suivantDansBoucle([annuler!], annuler!, true)).toBe(annuler);
    expect(suivantDansBoucle([], dehors, false)).toBeNull();
  });
});
