import { describe, expect, test } from 'vitest';
import { depilerEmplacement, empilerEmplacement, memeEmplacement, type Emplacement } from './navigation';

describe('memeEmplacement', () => {
  test.each<[Emplacement, Emplacement, boolean]>([
    [{ ecran: 'aide' }, { ecran: 'aide' }, true],
    [{ ecran: 'aide' }, { ecran: 'aide', moduleId: '' }, true],
    [{ ecran: 'aide', sousRubrique: '' }, { ecran: 'aide' }, true],
    [{ ecran: 'module', moduleId: 'module1' }, { ecran: 'module', moduleId: 'module2' }, false],
    [{ ecran: 'aide', sousRubrique: 'a' }, { ecran: 'aide' }, false],
    [{ ecran: 'aide' }, { ecran: 'apropos' }, false],
  ])('%o et %o → %s', (a, b, attendu) => {
    expect(memeEmplacement(a, b)).toBe(attendu);
  });
});

describe('empilerEmplacement', () => {
  test('empile une copie du lieu quitté, sans toucher la pile reçue', () => {
    const pile: Emplacement[] = [{ ecran: 'accueil' }];
    const courant: Emplacement = { ecran: 'module', moduleId: 'module2' };
    const suivante = empilerEmplacement(pile, courant, { ecran: 'aide' });
    expect(suivante).toEqual([{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module2' }]);
    expect(pile).toHaveLength(1);
    courant.moduleId = 'module5';
    expect(suivante[1].moduleId).toBe('module2');
  });

  test('le même lieu n’empile rien (même écran, même module)', () => {
    const pile: Emplacement[] = [{ ecran: 'accueil' }];
    expect(empilerEmplacement(pile, { ecran: 'aide' }, { ecran: 'aide' })).toEqual(pile);
    expect(
      empilerEmplacement(pile, { ecran: 'module', moduleId: 'module3' }, { ecran: 'module', moduleId: 'module3' }),
    ).toEqual(pile);
  });

  test('41 navigations gardent les 40 dernières places', () => {
    let pile: Emplacement[] = [];
    let courant: Emplacement = { ecran: 'accueil' };
    for (let i = 1; i <= 41; i++) {
      const cible: Emplacement = { ecran: 'module', moduleId: `m${i}` };
      pile = empilerEmplacement(pile, courant, cible);
      courant = cible;
    }
    expect(pile).toHaveLength(40);
    expect(pile[0]).toEqual({ ecran: 'module', moduleId: 'm1' });
    expect(pile[39]).toEqual({ ecran: 'module', moduleId: 'm40' });
  });

  test('une limite plus petite est respectée', () => {
    const pile = [{ ecran: 'a' }, { ecran: 'b' }];
    expect(empilerEmplacement(pile, { ecran: 'c' }, { ecran: 'd' }, 2)).toEqual([{ ecran: 'b' }, { ecran: 'c' }]);
  });
});

describe('depilerEmplacement', () => {
  test('une pile non vide rend son dernier lieu et la pile sans lui', () => {
    const pile: Emplacement[] = [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module4' }];
    expect(depilerEmplacement(pile, { ecran: 'aide' })).toEqual({
      precedent: { ecran: 'module', moduleId: 'module4' },
      nouvellePile: [{ ecran: 'accueil' }],
    });
  });

  test.each<[Emplacement, Emplacement | null]>([
    [{ ecran: 'aide', sousRubrique: 'faq' }, { ecran: 'aide' }],
    [{ ecran: 'module', moduleId: 'module2', sousRubrique: 'x' }, { ecran: 'module', moduleId: 'module2' }],
    [{ ecran: 'parametres' }, { ecran: 'accueil' }],
    [{ ecran: 'module', moduleId: 'module1' }, { ecran: 'accueil' }],
    [{ ecran: 'accueil' }, null],
  ])('pile vide sur %o → %o', (courant, precedent) => {
    expect(depilerEmplacement([], courant)).toEqual({ precedent, nouvellePile: [] });
  });

  test('la 41e étape arrière après 41 navigations finit sur le tableau de bord', () => {
    let pile: Emplacement[] = [];
    let courant: Emplacement = { ecran: 'accueil' };
    for (let i = 1; i <= 41; i++) {
      const cible: Emplacement = { ecran: 'module', moduleId: `m${i}` };
      pile = empilerEmplacement(pile, courant, cible);
      courant = cible;
    }
    const parcours: string[] = [];
    for (let i = 0; i < 41; i++) {
      const { precedent, nouvellePile } = depilerEmplacement(pile, courant);
      expect(precedent).not.toBeNull();
      parcours.push(precedent!.moduleId ?? precedent!.ecran);
      pile = nouvellePile;
      courant = precedent!;
    }
    expect(parcours[0]).toBe('m40');
    expect(parcours[39]).toBe('m1');
    expect(parcours[40]).toBe('accueil');
    expect(depilerEmplacement(pile, courant).precedent).toBeNull();
  });
});
