import { expect, test } from 'vitest';
import { lireEtatListe, memoriserEtatListe } from './etatListe';

test('la mémoire de liste rend une copie par module, null sinon', () => {
  expect(lireEtatListe('moduleX')).toBeNull();
  const etat = { recherche: 'a', filtreStatut: 'TOUS', triColonne: 'nom', triSens: 'asc' as const, scrollY: 120 };
  memoriserEtatListe('moduleX', etat);
  etat.recherche = 'modifié après coup';
  const lu = lireEtatListe('moduleX');
  expect(lu).toEqual({ ...etat, recherche: 'a' });
  lu!.scrollY = 0;
  expect(lireEtatListe('moduleX')!.scrollY).toBe(120);
  expect(lireEtatListe('moduleY')).toBeNull();
});
