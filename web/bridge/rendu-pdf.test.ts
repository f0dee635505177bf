import { afterEach, expect, test, vi } from 'vitest';
import { rendrePagesPdf, rendusPdfNatifsDisponibles } from './index';
import { installerAndroid, installerHote } from './faux-arrieres.test-outils';

afterEach(() => vi.unstubAllGlobals());

const PAGE = { dataUrl: 'data:image/png;base64,iVBORw0KGgo=', widthPx: 1200, heightPx: 1697 };

test('sur Windows, indisponible sans rien appeler', async () => {
  const { invoke } = installerHote({});
  expect(rendusPdfNatifsDisponibles()).toBe(false);
  expect(await rendrePagesPdf('JVBERi0=')).toEqual({
    ok: false,
    pages: [],
    message: 'Rendu PDF natif indisponible hors Android.',
  });
  expect(invoke).not.toHaveBeenCalled();
});

test('un plugin Android sans renderPdfPages ne rend rien', async () => {
  installerAndroid({ saveFile: vi.fn() });
  expect(rendusPdfNatifsDisponibles()).toBe(false);
  expect((await rendrePagesPdf('JVBERi0=')).message).toBe('Rendu PDF natif indisponible hors Android.');
});

test.each([
  ['deux pages', { pages: [PAGE, PAGE] }, true, 2],
  ['aucune page', { pages: [] }, false, 0],
  ['pages qui ne sont pas une liste', { pages: 'rien' }, false, 0],
  ['réponse vide', undefined, false, 0],
])('sur Android, %s', async (_cas, reponse, ok, nombre) => {
  const renderPdfPages = vi.fn(async () => reponse as never);
  installerAndroid({ renderPdfPages });
  expect(rendusPdfNatifsDisponibles()).toBe(true);
  const resultat = await rendrePagesPdf('JVBERi0=', 800);
  expect(renderPdfPages).toHaveBeenCalledWith({ base64: 'JVBERi0=', maxWidth: 800 });
  expect(resultat.ok).toBe(ok);
  expect(resultat.pages).toHaveLength(nombre);
  if (nombre) expect(resultat.pages![0]).toEqual(PAGE);
});

test('largeur maximale par défaut 1200, et un échec du rendu annoncé', async () => {
  const renderPdfPages = vi.fn(async () => {
    throw new Error('PDF corrompu');
  });
  installerAndroid({ renderPdfPages });
  expect(await rendrePagesPdf('JVBERi0=')).toEqual({ ok: false, pages: [], message: 'Échec rendu PDF natif : PDF corrompu' });
  expect(renderPdfPages).toHaveBeenCalledWith({ base64: 'JVBERi0=', maxWidth: 1200 });
});
