import { describe, expect, test } from 'vitest';
import { droitsDuRole } from './droits';

describe('droitsDuRole', () => {
  test.each([
    ['proprietaire', [true, true, true, true, true]],
    ['gestionnaire', [true, true, false, false, true]],
    ['operateur', [true, false, false, false, false]],
    ['lecteur', [false, false, false, false, false]],
    ['', [false, false, false, false, false]],
    [undefined, [false, false, false, false, false]],
    ['Proprietaire', [false, false, false, false, false]],
    ['toString', [false, false, false, false, false]],
    ['__proto__', [false, false, false, false, false]],
  ])('rôle %j', (role, attendu) => {
    const d = droitsDuRole(role);
    expect([d.peutEcrire, d.peutSupprimer, d.peutGererEquipe, d.peutGererParametres, d.peutVoirAudit]).toEqual(attendu);
  });

  test('chaque appel rend un objet neuf : le modifier ne touche pas les droits des autres', () => {
    const d = droitsDuRole('operateur');
    d.peutSupprimer = true;
    expect(droitsDuRole('operateur').peutSupprimer).toBe(false);
  });
});
