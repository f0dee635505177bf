import { expect, test } from 'vitest';
import { creerCacheEcrans } from './chargementEcran';

const Composant = () => null;

test('un écran se charge une fois, puis se dessine aussitôt', async () => {
  const cache = creerCacheEcrans();
  let appels = 0;
  const charger = async () => {
    appels += 1;
    return Composant;
  };
  expect(cache.lire('aide', charger)).toEqual({ etat: 'en_cours' });
  expect(cache.lire('aide', charger)).toEqual({ etat: 'en_cours' });
  await cache.attendre('aide');
  expect(cache.lire('aide', charger)).toEqual({ etat: 'pret', composant: Composant });
  expect(appels).toBe(1);
});

test('un chargement en échec reste signalé jusqu’à la prochaine ouverture, qui réessaie', async () => {
  const cache = creerCacheEcrans();
  let echouer = true;
  const charger = async () => {
    if (echouer) throw new Error('Fichier introuvable');
    return Composant;
  };
  cache.lire('journal', charger);
  await cache.attendre('journal');
  expect(cache.lire('journal', charger)).toEqual({ etat: 'echec', message: 'Fichier introuvable' });
  expect(cache.lire('journal', charger)).toEqual({ etat: 'echec', message: 'Fichier introuvable' });
  echouer = false;
  cache.oublierEchec('journal');
  expect(cache.lire('journal', charger)).toEqual({ etat: 'en_cours' });
  await cache.attendre('journal');
  expect(cache.lire('journal', charger)).toEqual({ etat: 'pret', composant: Composant });
});
