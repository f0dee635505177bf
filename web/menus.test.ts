import { describe, expect, test } from 'vitest';
import { droitsDuRole } from './shell';
import { entreesMenu } from './menus';
import type { MenuNavigation } from './shell';

const libelles = (menu: MenuNavigation, role: string, secondaire = false) =>
  entreesMenu(menu, droitsDuRole(role), secondaire).map((e) => e.libelle);

describe('menus construits depuis le registre des écrans', () => {
  test.each<[MenuNavigation, string[]]>([
    ['barreLaterale', ['Accueil', 'Équipe', 'Audit', 'Formation', 'Aide', 'Mises à jour', 'À propos']],
    [
      'tiroirModules',
      [
        'Tableau de bord',
        'Paramètres',
        'Mises à jour & Nouveautés',
        'Équipe & Wi-Fi',
        'Journal SHA-256',
        'Formation',
        'Aide interactive',
        'À propos',
      ],
    ],
    [
      'tiroirPlus',
      [
        'Tableau de bord',
        'Paramètres',
        'Mises à jour & Nouveautés',
        'Équipe & Wi-Fi',
        'Audit SHA-256',
        'Formation',
        'Aide',
        'À propos',
      ],
    ],
  ])('%s : ordre et libellés propres au menu, pour le propriétaire', (menu, attendus) => {
    expect(libelles(menu, 'proprietaire')).toEqual(attendus);
  });

  test('le lecteur ne voit ni paramètres, ni équipe, ni journal ; il garde mises à jour, formation, aide et à propos', () => {
    expect(libelles('tiroirPlus', 'lecteur')).toEqual(['Tableau de bord', 'Mises à jour & Nouveautés', 'Formation', 'Aide', 'À propos']);
    expect(libelles('barreLaterale', 'lecteur')).toEqual(['Accueil', 'Formation', 'Aide', 'Mises à jour', 'À propos']);
  });

  test('le gestionnaire voit le journal, mais ni les paramètres ni l’équipe', () => {
    expect(libelles('tiroirModules', 'gestionnaire')).toEqual([
      'Tableau de bord',
      'Mises à jour & Nouveautés',
      'Journal SHA-256',
      'Formation',
      'Aide interactive',
      'À propos',
    ]);
  });

  test('sur un appareil collaborateur, aucun menu n’offre paramètres, équipe, journal ni mises à jour', () => {
    for (const menu of ['barreLaterale', 'tiroirModules', 'tiroirPlus'] as const) {
      const ecrans = entreesMenu(menu, droitsDuRole('proprietaire'), true).map((e) => e.ecran);
      expect(ecrans).toEqual(['accueil', 'formation', 'aide', 'apropos']);
    }
  });

  test('la pastille de rappel suit les trois entrées « Mises à jour » et elles seules', () => {
    for (const menu of ['barreLaterale', 'tiroirModules', 'tiroirPlus'] as const) {
      const avecPastille = entreesMenu(menu, droitsDuRole('proprietaire'), false).filter((e) => e.pastilleMiseAJour);
      expect(avecPastille.map((e) => e.ecran)).toEqual(['mises_a_jour']);
    }
  });

  test('le tableau de bord passe avant les modules dans la barre latérale et le tiroir « Modules », pas dans « Plus »', () => {
    const avant = (menu: MenuNavigation) =>
      entreesMenu(menu, droitsDuRole('proprietaire'), false)
        .filter((e) => e.avantModules)
        .map((e) => e.ecran);
    expect(avant('barreLaterale')).toEqual(['accueil']);
    expect(avant('tiroirModules')).toEqual(['accueil']);
    expect(avant('tiroirPlus')).toEqual([]);
  });
});
