import { afterEach, describe, expect, test, vi } from 'vitest';
import { installerHote } from '../bridge/faux-arrieres.test-outils';
import { DelaiSansReponseWifi, envoyerParFetch, envoyerParHoteOuFetch } from './transport';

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

/**
 * A fetch whose reply the test writes: `tete()` sends the status and headers, `partie(texte)` one
 * part of the body, `fin()` its end. An abort fails the wait and the body as the browser's does.
 */
function fetchPilote() {
  let tete: () => void = () => {};
  let controleur: ReadableStreamDefaultController<Uint8Array> | null = null;
  const fetchFaux = vi.fn(
    (_url: string, init: RequestInit) =>
      new Promise<Response>((resoudre, rejeter) => {
        const corps = new ReadableStream<Uint8Array>({ start: (c) => void (controleur = c) });
        init.signal?.addEventListener('abort', () => {
          rejeter(init.signal?.reason);
          controleur?.error(init.signal?.reason);
        });
        tete = () => resoudre(new Response(corps, { status: 200, headers: { 'content-type': 'application/json' } }));
      }),
  );
  vi.stubGlobal('fetch', fetchFaux);
  return {
    tete: () => tete(),
    partie: (texte: string) => controleur?.enqueue(new TextEncoder().encode(texte)),
    fin: () => controleur?.close(),
  };
}

describe('la limite d’une attente sans rien recevoir', () => {
  afterEach(() => vi.useRealTimers());
  const requete = { methode: 'GET' as const, url: 'http://192.168.1.2:47820/api/wifi/snapshot', entetes: {}, inactiviteMs: 15_000 };

  test('aucune réponse : la requête échoue au bout de la limite, pas avant', async () => {
    vi.useFakeTimers();
    fetchPilote();
    let issue: unknown = null;
    void envoyerParFetch(requete).then(
      () => (issue = 'répondu'),
      (e: unknown) => (issue = e),
    );
    await vi.advanceTimersByTimeAsync(14_999);
    expect(issue).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(issue).toBeInstanceOf(DelaiSansReponseWifi);
  });

  test('une grosse réponse qui arrive partie après partie passe, même bien au-delà de la limite', async () => {
    vi.useFakeTimers();
    const lien = fetchPilote();
    const issue = envoyerParFetch(requete);
    await vi.advanceTimersByTimeAsync(10_000);
    lien.tete();
    const parties: string[] = [];
    for (let i = 0; i < 8; i++) {
      await vi.advanceTimersByTimeAsync(10_000);
      parties.push(`"partie-${i}é",`);
      lien.partie(parties[i]!);
    }
    lien.fin();
    expect(await issue).toEqual({ status: 200, typeContenu: 'application/json', texte: parties.join('') });
  });

  test('la réponse s’arrête en chemin : la requête échoue une limite après la dernière partie', async () => {
    vi.useFakeTimers();
    const lien = fetchPilote();
    let echec: unknown = null;
    void envoyerParFetch(requete).catch((e: unknown) => (echec = e));
    lien.tete();
    await vi.advanceTimersByTimeAsync(14_000);
    lien.partie('{"ok":');
    await vi.advanceTimersByTimeAsync(14_999);
    expect(echec).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(echec).toBeInstanceOf(DelaiSansReponseWifi);
  });
});
