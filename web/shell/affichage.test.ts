import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  appliquerAffichageFormulaire,
  appliquerModeTelephone,
  appliquerTheme,
  estChampSaisie,
  estFormatTelephone,
  lireAffichageFormulaire,
  lireTheme,
} from './affichage';

/** A window of the given size, a memory-backed local storage and a root element that records its state. */
function installerPage(largeur: number, hauteur = 800, pointeurGrossier = false) {
  const cles = new Map<string, string>();
  const stockage = {
    getItem: (c: string) => (cles.has(c) ? cles.get(c)! : null),
    setItem: (c: string, v: string) => void cles.set(c, String(v)),
    removeItem: (c: string) => void cles.delete(c),
  };
  const classes = new Set<string>();
  const attributs = new Map<string, string>();
  const proprietes = new Map<string, string>();
  const racine = {
    clientWidth: largeur,
    clientHeight: hauteur,
    classList: {
      toggle: (c: string, oui: boolean) => (oui ? classes.add(c) : classes.delete(c)),
      remove: (c: string) => classes.delete(c),
    },
    setAttribute: (n: string, v: string) => attributs.set(n, v),
    style: { setProperty: (n: string, v: string) => proprietes.set(n, v) },
  };
  vi.stubGlobal('localStorage', stockage);
  vi.stubGlobal('window', {
    innerWidth: largeur,
    innerHeight: hauteur,
    matchMedia: (q: string) => ({ matches: q === '(pointer: coarse)' && pointeurGrossier }),
  });
  vi.stubGlobal('document', { documentElement: racine });
  return { cles, classes, attributs, proprietes };
}

beforeEach(() => vi.unstubAllGlobals());
afterEach(() => vi.unstubAllGlobals());

describe('format téléphone', () => {
  test.each<[number, number, boolean, boolean]>([
    [639, 800, false, true],
    [640, 800, false, false],
    [1024, 800, false, false],
    [900, 420, true, true],
    [900, 420, false, false],
    [921, 420, true, false],
    [800, 501, true, false],
  ])('%i × %i, pointeur grossier %s → téléphone %s', (l, h, grossier, attendu) => {
    const { classes } = installerPage(l, h, grossier);
    expect(estFormatTelephone()).toBe(attendu);
    expect(appliquerModeTelephone()).toBe(attendu);
    expect(classes.has('kestro-apk-phone')).toBe(attendu);
  });

  test('sans fenêtre ce n’est pas un téléphone', () => {
    expect(estFormatTelephone()).toBe(false);
    expect(appliquerModeTelephone()).toBe(false);
  });
});

describe('thème', () => {
  test('la clé générale l’emporte sur la copie du compte', () => {
    const { cles } = installerPage(1200);
    cles.set('kestro-theme', 'sombre');
    cles.set('kestro-theme-c1', 'clair');
    expect(lireTheme('c1')).toBe('sombre');
  });

  test('sans clé générale valable, la copie du compte, sinon "clair"', () => {
    const { cles } = installerPage(1200);
    cles.set('kestro-theme', 'bleu');
    cles.set('kestro-theme-c1', 'sombre');
    expect(lireTheme('c1')).toBe('sombre');
    expect(lireTheme('c2')).toBe('clair');
    expect(lireTheme()).toBe('clair');
  });

  test('un stockage en panne donne "clair" et appliquer ne lève rien', () => {
    const { attributs } = installerPage(1200);
    vi.stubGlobal('localStorage', {
      getItem: () => {
        throw new Error('refusé');
      },
      setItem: () => {
        throw new Error('plein');
      },
    });
    expect(lireTheme('c1')).toBe('clair');
    expect(() => appliquerTheme('sombre', 'c1')).not.toThrow();
    expect(attributs.get('data-theme')).toBe('sombre');
  });

  test('appliquer écrit la clé générale et la copie du compte', () => {
    const { cles, attributs } = installerPage(1200);
    appliquerTheme('sombre', 'c9');
    expect(attributs.get('data-theme')).toBe('sombre');
    expect(cles.get('kestro-theme')).toBe('sombre');
    expect(cles.get('kestro-theme-c9')).toBe('sombre');
  });
});

describe('affichage des formulaires', () => {
  test.each<[object, number, number]>([
    [{ hauteurChampPx: 80, espacementLibellePx: 4 }, 56, 4],
    [{ hauteurChampPx: 30, espacementLibellePx: 40 }, 40, 16],
    [{ hauteurChampPx: 48, espacementLibellePx: 0 }, 48, 8],
    [{ hauteurChampPx: 'abc', espacementLibellePx: 12 }, 44, 12],
    [{ hauteurChampPx: 0 }, 44, 8],
  ])('bureau : %o se lit %i / %i', (stocke, hauteur, espacement) => {
    const { cles } = installerPage(1200);
    cles.set('kestro-form-affichage', JSON.stringify(stocke));
    const lu = lireAffichageFormulaire();
    expect([lu.hauteurChampPx, lu.espacementLibellePx]).toEqual([hauteur, espacement]);
  });

  test('rien de stocké ou un JSON illisible donnent les valeurs par défaut du format', () => {
    const bureau = installerPage(1200);
    expect(lireAffichageFormulaire()).toMatchObject({ hauteurChampPx: 44, espacementLibellePx: 8 });
    bureau.cles.set('kestro-form-affichage', '{pas du json');
    expect(lireAffichageFormulaire()).toMatchObject({ hauteurChampPx: 44, espacementLibellePx: 8 });
    installerPage(400);
    expect(lireAffichageFormulaire()).toMatchObject({ hauteurChampPx: 40, espacementLibellePx: 2 });
  });

  test('sur téléphone, 44/8 non personnalisé devient 40/2 et l’enregistrement est réécrit', () => {
    const { cles } = installerPage(400);
    cles.set('kestro-form-affichage-android-c1', JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8 }));
    expect(lireAffichageFormulaire('c1')).toMatchObject({ hauteurChampPx: 40, espacementLibellePx: 2 });
    for (const cle of ['kestro-form-affichage-android', 'kestro-form-affichage-android-c1']) {
      expect(JSON.parse(cles.get(cle)!)).toEqual({
        hauteurChampPx: 40,
        espacementLibellePx: 2,
        personnaliseParUtilisateur: false,
        versionSchema: 2,
      });
    }
  });

  test('sur téléphone, 44/8 personnalisé reste ; sur bureau, 44/8 reste sans réécriture', () => {
    const tel = installerPage(400);
    tel.cles.set(
      'kestro-form-affichage-android',
      JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: true }),
    );
    expect(lireAffichageFormulaire()).toMatchObject({ hauteurChampPx: 44, espacementLibellePx: 8 });
    const bureau = installerPage(1200);
    bureau.cles.set('kestro-form-affichage', JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8 }));
    expect(lireAffichageFormulaire()).toMatchObject({ hauteurChampPx: 44, espacementLibellePx: 8 });
    expect(bureau.cles.get('kestro-form-affichage')).toBe(JSON.stringify({ hauteurChampPx: 44, espacementLibellePx: 8 }));
  });

  test('la copie du compte l’emporte ; sans elle, l’enregistrement de l’appareil', () => {
    const { cles } = installerPage(1200);
    cles.set('kestro-form-affichage', JSON.stringify({ hauteurChampPx: 50, espacementLibellePx: 10 }));
    cles.set('kestro-form-affichage-c1', JSON.stringify({ hauteurChampPx: 42, espacementLibellePx: 4 }));
    expect(lireAffichageFormulaire('c1')).toMatchObject({ hauteurChampPx: 42, espacementLibellePx: 4 });
    expect(lireAffichageFormulaire('c2')).toMatchObject({ hauteurChampPx: 50, espacementLibellePx: 10 });
  });

  test('appliquer borne les valeurs, pose les propriétés et garde le drapeau stocké', () => {
    const { cles, proprietes } = installerPage(1200);
    cles.set('kestro-form-affichage-c1', JSON.stringify({ hauteurChampPx: 50, personnaliseParUtilisateur: true }));
    appliquerAffichageFormulaire({ hauteurChampPx: 99, espacementLibellePx: 1 }, 'c1');
    expect(proprietes.get('--kestro-field-height')).toBe('56px');
    expect(proprietes.get('--kestro-label-gap')).toBe('2px');
    const attendu = { hauteurChampPx: 56, espacementLibellePx: 2, personnaliseParUtilisateur: true, versionSchema: 2 };
    expect(JSON.parse(cles.get('kestro-form-affichage-c1')!)).toEqual(attendu);
    expect(JSON.parse(cles.get('kestro-form-affichage')!)).toEqual(attendu);
    appliquerAffichageFormulaire({ hauteurChampPx: 48, espacementLibellePx: 6 }, undefined, false);
    expect(JSON.parse(cles.get('kestro-form-affichage')!).personnaliseParUtilisateur).toBe(false);
  });
});

describe('champs qui ouvrent le clavier', () => {
  test.each<[object, boolean]>([
    [{ tagName: 'INPUT', type: 'text' }, true],
    [{ tagName: 'INPUT', type: 'tel' }, true],
    [{ tagName: 'TEXTAREA' }, true],
    [{ tagName: 'SELECT' }, true],
    [{ tagName: 'INPUT', type: 'checkbox' }, false],
    [{ tagName: 'INPUT', type: 'range' }, false],
    [{ tagName: 'INPUT', type: 'file' }, false],
    [{ tagName: 'BUTTON' }, false],
  ])('%o → %s', (element, attendu) => {
    expect(estChampSaisie(element)).toBe(attendu);
  });
});
