import { describe, expect, test } from 'vitest';
import { droitsDuRole, libelleRole } from './shell';
import { destinationVisible, ecranRefuse } from './acces';

test.each([
  ['proprietaire', 'Propriétaire'],
  ['gestionnaire', 'Gestionnaire'],
  ['operateur', 'Opérateur'],
  ['lecteur', 'Lecteur'],
  ['', 'Lecteur'],
  ['admin', 'Lecteur'],
  [undefined, 'Lecteur'],
])('libelleRole(%o) = %s', (role, libelle) => {
  expect(libelleRole(role)).toBe(libelle);
});

const ECRANS = ['accueil', 'parametres', 'mises_a_jour', 'equipe', 'journal', 'formation', 'aide', 'apropos'];

describe('menus par rôle et par appareil', () => {
  test.each<[string, boolean, string[]]>([
    ['proprietaire', false, ECRANS],
    ['gestionnaire', false, ['accueil', 'mises_a_jour', 'journal', 'formation', 'aide', 'apropos']],
    ['operateur', false, ['accueil', 'mises_a_jour', 'formation', 'aide', 'apropos']],
    ['lecteur', false, ['accueil', 'mises_a_jour', 'formation', 'aide', 'apropos']],
    ['proprietaire', true, ['accueil', 'formation', 'aide', 'apropos']],
  ])('%s (collaborateur : %s) voit %o', (role, secondaire, visibles) => {
    const droits = droitsDuRole(role);
    expect(ECRANS.filter((e) => destinationVisible(e, droits, secondaire))).toEqual(visibles);
  });

  test('sur un appareil collaborateur, paramètres, équipe et journal sont refusés même au propriétaire', () => {
    const droits = droitsDuRole('proprietaire');
    for (const ecran of ['parametres', 'equipe', 'journal']) {
      expect(ecranRefuse(ecran, droits, true)).toBe(true);
      expect(ecranRefuse(ecran, droits, false)).toBe(false);
    }
    // The updates screen is not refused, only never offered on a collaborator device.
    expect(ecranRefuse('mises_a_jour', droits, true)).toBe(false);
  });
});
