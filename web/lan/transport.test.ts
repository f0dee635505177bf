import { afterEach, expect, test, vi } from 'vitest';
import { installerHote } from '../bridge/faux-arrieres.test-outils';
import { envoyerParHoteOuFetch } from './transport';

afterEach(() => vi.unstubAllGlobals());

test('dans l’hôte, une adresse du poste patron passe par l’hôte ; un chemin de la page reste à fetch', async () => {
  const { appels } = installerHote({ requete_maitre_wifi: () => '{"corps":"{}","status":401,"type":"application/json"}' });
  const fetchFaux = vi.fn(async () => new Response('<p>page</p>', { status: 200, headers: { 'content-type': 'text/html' } }));
  vi.stubGlobal('fetch', fetchFaux);
  expect(
    await envoyerParHoteOuFetch({ methode: 'GET', url: 'http://127.0.0.2:47820/api/wifi/snapshot', entetes: { Authorization: 'Bearer j' }, delaiMs: 900 }),
  ).toEqual({ status: 401, typeContenu: 'application/json', texte: '{}' });
  expect(appels[0].args).toMatchObject({ methode: 'GET', url: 'http://127.0.0.2:47820/api/wifi/snapshot', delaiMs: 900 });
  expect(await envoyerParHoteOuFetch({ methode: 'GET', url: '/api/wifi/info', entetes: {} })).toEqual({
    status: 200,
    typeContenu: 'text/html',
    texte: '<p>page</p>',
  });
  expect(fetchFaux).toHaveBeenCalledTimes(1);
  expect(appels).toHaveLength(1);
});

test('sans hôte, fetch : les lectures contournent le cache', async () => {
  const fetchFaux = vi.fn(async () => new Response('{}', { status: 200, headers: { 'content-type': 'application/json' } }));
  vi.stubGlobal('fetch', fetchFaux);
  await envoyerParHoteOuFetch({ methode: 'GET', url: 'http://192.168.1.2:47820/api/wifi/info', entetes: {} });
  await envoyerParHoteOuFetch({ methode: 'POST', url: 'http://192.168.1.2:47820/api/wifi/login', entetes: {}, corps: '{}' });
  const options = fetchFaux.mock.calls.map((appel) => (appel as unknown as [string, RequestInit])[1]);
  expect(options.map((o) => [o.method, o.cache])).toEqual([
    ['GET', 'no-store'],
    ['POST', undefined],
  ]);
});
