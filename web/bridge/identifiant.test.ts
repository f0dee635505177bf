import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { CLE_IDENTIFIANT_APPAREIL, lireSourceAppareil } from './index';
import { installerAndroid, installerHote, installerStockageLocal } from './faux-arrieres.test-outils';

const FORME_NAVIGATEUR = /^APP-[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

let stockage: Map<string, string>;
beforeEach(() => {
  stockage = installerStockageLocal();
});
afterEach(() => vi.unstubAllGlobals());

describe('lireSourceAppareil', () => {
  test("donne l'identifiant de la machine lu par l'hôte, sans espaces autour, sans toucher au stockage", async () => {
    installerHote({ lire_source_appareil: () => '  4c4c4544-0031-3510  \n' });
    const getAndroidId = vi.fn();
    installerAndroid({ getAndroidId });
    expect(await lireSourceAppareil()).toBe('4c4c4544-0031-3510');
    expect(getAndroidId).not.toHaveBeenCalled();
    expect(stockage.size).toBe(0);
  });

  test("sans identifiant machine (repli de l'hôte), celui du navigateur est créé puis reste le même", async () => {
    installerHote({ lire_source_appareil: () => 'POSTE-LOCAL-FALLBACK' });
    const premier = await lireSourceAppareil();
    expect(premier).toMatch(FORME_NAVIGATEUR);
    expect(stockage.get(CLE_IDENTIFIANT_APPAREIL)).toBe(premier);
    // A restart: nothing in memory, the same storage.
    vi.resetModules();
    const { lireSourceAppareil: relire } = await import('./index');
    expect(await relire()).toBe(premier);
  });

  test.each([
    ['hôte en échec', () => { throw 'panne'; }],
    ['hôte qui répond vide', () => '   '],
    ['hôte qui répond null', () => null],
  ])("%s : l'identifiant Android prend le relais", async (_cas, reponseHote) => {
    installerHote({ lire_source_appareil: reponseHote });
    installerAndroid({ getAndroidId: async () => ({ id: ' a1b2c3d4e5f6 ' }) });
    expect(await lireSourceAppareil()).toBe('a1b2c3d4e5f6');
  });

  test.each([
    ['repli Android', { getAndroidId: async () => ({ id: 'ANDROID-FALLBACK' }) }],
    ['réponse sans id', { getAndroidId: async () => ({}) }],
    ['méthode en échec', { getAndroidId: async () => { throw new Error('refus'); } }],
    ['méthode absente', {}],
  ])('Android (%s) : identifiant du navigateur', async (_cas, plugin) => {
    installerAndroid(plugin);
    expect(await lireSourceAppareil()).toMatch(FORME_NAVIGATEUR);
  });

  test('un stockage refusé donne quand même un identifiant', async () => {
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('SecurityError');
      },
    });
    expect(await lireSourceAppareil()).toMatch(FORME_NAVIGATEUR);
  });
});

test('deux navigateurs distincts ont deux identifiants distincts', async () => {
  const premier = await lireSourceAppareil();
  installerStockageLocal();
  const second = await lireSourceAppareil();
  expect(second).toMatch(FORME_NAVIGATEUR);
  expect(second).not.toBe(premier);
});
