import { describe, expect, test } from 'vitest';
import { etapeRetour, type EtatRetour, type PageRetour } from './retour';
import type { ConflitSync } from './formes-etat';

function etat(changements: Partial<EtatRetour> = {}): EtatRetour {
  return {
    documentOuvert: null,
    navigationEnAttente: null,
    modaleSauvegarde: null,
    conflits: [],
    menuModulesOuvert: false,
    menuPlusOuvert: false,
    ecranCourant: 'aide',
    moduleCourant: 'module1',
    pileNavigation: [],
    ...changements,
  };
}

/** A page with the given open layers; `annulent` lists the events a listener cancels. */
function page(classes: string[] = [], annulent: string[] = []) {
  const leves: string[] = [];
  const p: PageRetour = {
    contientClasse: (c) => classes.includes(c),
    lever: (nom, annulable) => {
      leves.push(nom);
      return annulable && annulent.includes(nom);
    },
  };
  return { p, leves };
}

describe('etapeRetour : la couche la plus intérieure ferme d’abord', () => {
  test('le visualiseur de l’application ferme avant le tiroir ; le second retour ferme le tiroir', () => {
    const depart = etat({ documentOuvert: { nom: 'doc' }, menuModulesOuvert: true, pileNavigation: [{ ecran: 'accueil' }] });
    const { p, leves } = page();
    const premier = etapeRetour(depart, p);
    expect(premier.changements).toEqual({ documentOuvert: null });
    const second = etapeRetour({ ...depart, ...premier.changements }, p);
    expect(second.changements).toEqual({ menuModulesOuvert: false, menuPlusOuvert: false });
    expect(leves).toEqual([]);
  });

  test('un visualiseur d’écran qui traite l’événement arrête l’étape', () => {
    const { p, leves } = page(['kestro-doc-viewer-bg'], ['kestro-back-viewer']);
    expect(etapeRetour(etat({ menuPlusOuvert: true }), p)).toEqual({ changements: {}, recompter: false });
    expect(leves).toEqual(['kestro-back-viewer']);
  });

  test('un visualiseur qui ne traite pas l’événement laisse passer au calendrier', () => {
    const { p, leves } = page(['kestro-doc-viewer-bg', 'kestro-cal-popover']);
    expect(etapeRetour(etat({ menuPlusOuvert: true }), p).changements).toEqual({});
    expect(leves).toEqual(['kestro-back-viewer', 'kestro-back-cal']);
  });

  const conflit = (auteur?: string): ConflitSync => ({
    id: 'r-1',
    table: 'residents_seniors_chambres',
    local: {} as ConflitSync['local'],
    distant: {} as ConflitSync['distant'],
    source: auteur ? 'wifi' : 'paquet',
    ...(auteur ? { auteur: { id: auteur, identifiant: auteur, nom: auteur } } : {}),
  });
  const deKadi = conflit('kadi');
  const deBinta = conflit('binta');

  test.each<[string, Partial<EtatRetour>, Partial<EtatRetour>]>([
    ['le dialogue de protection', { navigationEnAttente: () => {}, modaleSauvegarde: {} }, { navigationEnAttente: null }],
    ['la sauvegarde', { modaleSauvegarde: {}, conflits: [conflit()] }, { modaleSauvegarde: null }],
    ['les conflits', { conflits: [conflit()], menuPlusOuvert: true }, { conflits: [] }],
    // Another member's conflicts are not offered here: they stay for that member's next sign-in.
    ['les conflits du membre connecté', { conflits: [deKadi, deBinta], compteCourant: { id: 'binta' } }, { conflits: [deKadi] }],
    ['les tiroirs, quand seuls les conflits d’un autre membre attendent', { conflits: [deKadi], compteCourant: { id: 'binta' }, menuPlusOuvert: true }, { menuModulesOuvert: false, menuPlusOuvert: false }],
    ['les tiroirs', { menuPlusOuvert: true }, { menuModulesOuvert: false, menuPlusOuvert: false }],
  ])('%s ferme seul', (_nom, ouvert, attendu) => {
    const { p, leves } = page();
    expect(etapeRetour(etat({ ...ouvert, pileNavigation: [{ ecran: 'accueil' }] }), p)).toEqual({
      changements: attendu,
      recompter: false,
    });
    expect(leves).toEqual([]);
  });

  test('l’écran module qui ferme sa sous-vue arrête l’étape avant le dépilement', () => {
    const { p, leves } = page([], ['kestro-back-module']);
    const issue = etapeRetour(etat({ ecranCourant: 'module', pileNavigation: [{ ecran: 'accueil' }] }), p);
    expect(issue.changements).toEqual({});
    expect(leves).toEqual(['kestro-back-module']);
  });
});

describe('etapeRetour : dépilement', () => {
  test('revient au module précédent et le rend courant', () => {
    const { p } = page();
    const issue = etapeRetour(
      etat({ ecranCourant: 'aide', pileNavigation: [{ ecran: 'accueil' }, { ecran: 'module', moduleId: 'module3' }] }),
      p,
    );
    expect(issue).toEqual({
      changements: { pileNavigation: [{ ecran: 'accueil' }], ecranCourant: 'module', moduleCourant: 'module3' },
      recompter: false,
    });
  });

  test('une pile vide hors du tableau de bord y revient et recompte', () => {
    const { p } = page();
    expect(etapeRetour(etat({ ecranCourant: 'formation' }), p)).toEqual({
      changements: { pileNavigation: [], ecranCourant: 'accueil' },
      recompter: true,
    });
  });

  test('sur le tableau de bord avec une pile vide rien ne change : le retour ne quitte jamais l’application', () => {
    const { p, leves } = page();
    expect(etapeRetour(etat({ ecranCourant: 'accueil' }), p)).toEqual({ changements: {}, recompter: false });
    expect(leves).toEqual(['kestro-back-module']);
  });
});
