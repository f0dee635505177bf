import { expect, test } from 'vitest';
import { creerCacheEcrans, messageEchecChargement } from './chargementEcran';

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
    if (echouer) throw new TypeError('Failed to fetch dynamically imported module: http://192.168.1.10:47820/assets/EcranJournal-x.js');
    return Composant;
  };
  cache.lire('journal', charger);
  await cache.attendre('journal');
  expect(cache.lire('journal', charger)).toEqual({ etat: 'echec', message: messageEchecChargement(new TypeError('Failed to fetch dynamically imported module')) });
  expect(cache.lire('journal', charger)).toEqual({ etat: 'echec', message: messageEchecChargement(new TypeError('Failed to fetch dynamically imported module')) });
  echouer = false;
  cache.oublierEchec('journal');
  expect(cache.lire('journal', charger)).toEqual({ etat: 'en_cours' });
  await cache.attendre('journal');
  expect(cache.lire('journal', charger)).toEqual({ etat: 'pret', composant: Composant });
});

test.each([
  ['Unable to preload CSS for http://192.168.1.10:47820/assets/formation-x.css', "sa mise en forme n'a pas pu être téléchargée"],
  ['Failed to fetch dynamically imported module: http://192.168.1.10:47820/assets/EcranAide-x.js', "son code n'a pas pu être téléchargé"],
  ['error loading dynamically imported module: http://192.168.1.10:47820/assets/EcranAide-x.js', "son code n'a pas pu être téléchargé"],
  ['Importing a module script failed.', "son code n'a pas pu être téléchargé"],
  ['Cannot read properties of undefined (reading "x")', 'une erreur inattendue a interrompu son ouverture'],
])('un échec « %s » est dit en français, sans le texte ni l’adresse du navigateur', (anglais, debut) => {
  const message = messageEchecChargement(new Error(anglais));
  expect(message.startsWith(debut)).toBe(true);
  expect(message).not.toMatch(/http|Unable|Failed|module|Cannot/);
});
