import { afterEach, describe, expect, test, vi } from 'vitest';
import { ecouterBoutonRetourAndroid, plateformeNative, pontAndroid, pontHote, supportNatifDisponible } from './index';
import { installerAndroid, installerHote } from './faux-arrieres.test-outils';

afterEach(() => vi.unstubAllGlobals());

describe('pontHote', () => {
  test("prend l'invocateur public du noyau, appelé avec son objet", async () => {
    const { appels } = installerHote({ lire_source_appareil: () => 'ABC' });
    vi.stubGlobal('__KESTRO_INTERNALS__', { invoke: vi.fn() });
    const hote = pontHote();
    expect(hote).not.toBeNull();
    expect(await hote!('lire_source_appareil', {})).toBe('ABC');
    expect(appels).toEqual([{ commande: 'lire_source_appareil', args: {} }]);
  });

  test("se rabat sur l'invocateur interne quand le noyau n'offre pas de fonction", async () => {
    vi.stubGlobal('__KESTRO__', { core: { invoke: 'pas une fonction' } });
    const { appels } = installerHote({ etat_serveur_wifi: () => '{}' }, 'interne');
    expect(await pontHote()!('etat_serveur_wifi', {})).toBe('{}');
    expect(appels).toHaveLength(1);
  });

  test('rien sans hôte', () => {
    vi.stubGlobal('__KESTRO__', { core: {} });
    expect(pontHote()).toBeNull();
  });
});

describe('pontAndroid', () => {
  test.each([
    ['interface absente', () => {}, false],
    ['interface sans isNativePlatform', () => vi.stubGlobal('Capacitor', { Plugins: { KestroNative: {} } }), false],
    ['page hors application native', () => installerAndroid({}, false), false],
    ['plugin absent', () => vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: {} }), false],
    [
      'isNativePlatform qui échoue',
      () =>
        vi.stubGlobal('Capacitor', {
          isNativePlatform: () => {
            throw new Error('x');
          },
          Plugins: { KestroNative: {} },
        }),
      false,
    ],
    ['application native avec le plugin', () => installerAndroid({}), true],
  ])('%s', (_cas, installer, attendu) => {
    installer();
    expect(pontAndroid() !== null).toBe(attendu);
  });
});

describe('plateformeNative et supportNatifDisponible', () => {
  test.each([
    ['web', false, false, false],
    ['windows', true, false, true],
    ['android', false, true, true],
    ['android', true, true, true],
  ] as const)('%s (hôte %s, android %s)', (plateforme, avecHote, avecAndroid, support) => {
    if (avecHote) installerHote({});
    if (avecAndroid) installerAndroid({});
    expect(plateformeNative()).toBe(plateforme);
    expect(supportNatifDisponible()).toBe(support);
  });

  test("la détection se refait à chaque appel (l'hôte peut arriver après le chargement)", () => {
    expect(plateformeNative()).toBe('web');
    installerHote({});
    expect(plateformeNative()).toBe('windows');
    vi.unstubAllGlobals();
    expect(supportNatifDisponible()).toBe(false);
  });
});

describe('ecouterBoutonRetourAndroid', () => {
  test("s'abonne au bouton retour de l'application Android et se désabonne une seule fois", async () => {
    const retrait = vi.fn();
    let rappelInscrit: (() => void) | null = null;
    const addListener = vi.fn(async (_evenement: string, rappel: () => void) => {
      rappelInscrit = rappel;
      return { remove: retrait };
    });
    vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: { App: { addListener } } });
    const rappel = vi.fn();
    const arreter = ecouterBoutonRetourAndroid(rappel);
    expect(addListener).toHaveBeenCalledWith('backButton', rappel);
    rappelInscrit!();
    expect(rappel).toHaveBeenCalledOnce();
    arreter();
    arreter();
    await vi.waitFor(() => expect(retrait).toHaveBeenCalled());
    expect(retrait).toHaveBeenCalledOnce();
  });

  test.each([
    ['sans hôte Android', () => {}],
    ['hors application native', () => vi.stubGlobal('Capacitor', { isNativePlatform: () => false, Plugins: { App: { addListener: vi.fn() } } })],
    ['sans plugin App', () => vi.stubGlobal('Capacitor', { isNativePlatform: () => true, Plugins: {} })],
  ])('%s : rien à écouter, rien ne casse', (_cas, installer) => {
    installer();
    const arreter = ecouterBoutonRetourAndroid(() => {});
    expect(() => arreter()).not.toThrow();
  });
});
