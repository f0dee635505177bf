import { beforeEach, describe, expect, it } from 'vitest';
import { configApplication } from '../catalogue';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import {
  CLE_ANCRE_RAPPEL_MAJ,
  CLE_BIENVENUE_MAJ,
  CLE_DERNIERE_VERIFICATION_MAJ,
  CLE_DERNIERE_VERSION_VUE,
  acquitterBienvenueMaj,
  dateDerniereVerificationMaj,
  intervalleRappelMajMs,
  rappelMajDu,
  versionNouvellementInstallee,
} from './rappel';

let local: Storage;
beforeEach(() => {
  local = installerStockagesMemoire().local;
});

const T0 = Date.UTC(2026, 11, 2, 9, 0, 0);

describe('update reminder', () => {
  it('is 30 days', () => {
    expect(intervalleRappelMajMs).toBe(2_592_000_000);
  });

  it('first evaluation stores the anchor and never shows the dot', () => {
    expect(rappelMajDu(T0)).toBe(false);
    expect(local.getItem(CLE_ANCRE_RAPPEL_MAJ)).toBe(String(T0));
    expect(rappelMajDu(T0 + intervalleRappelMajMs)).toBe(false);
    expect(rappelMajDu(T0 + intervalleRappelMajMs + 1)).toBe(true);
  });

  it.each([
    [0, false],
    [intervalleRappelMajMs, false], // exactly 30 days: not yet
    [intervalleRappelMajMs + 1, true],
  ])('after a successful check %d ms ago: due %s', (ecart, du) => {
    local.setItem(CLE_DERNIERE_VERIFICATION_MAJ, String(T0));
    local.setItem(CLE_ANCRE_RAPPEL_MAJ, '1'); // an old anchor no longer counts
    expect(rappelMajDu(T0 + ecart)).toBe(du);
  });

  it.each(['0', '-5', 'abc', '', 'Infinity'])('a stored last check of "%s" is ignored: the anchor decides', (valeur) => {
    local.setItem(CLE_DERNIERE_VERIFICATION_MAJ, valeur);
    local.setItem(CLE_ANCRE_RAPPEL_MAJ, String(T0));
    expect(rappelMajDu(T0 + intervalleRappelMajMs)).toBe(false);
    expect(rappelMajDu(T0 + intervalleRappelMajMs + 1)).toBe(true);
  });

  it('an anchor that is not a positive number never shows the dot', () => {
    local.setItem(CLE_ANCRE_RAPPEL_MAJ, 'x');
    expect(rappelMajDu(T0 * 10)).toBe(false);
  });

  it('storage that fails answers false, null and nothing', () => {
    const casse = () => {
      throw new Error('stockage refusé');
    };
    Object.defineProperty(globalThis, 'localStorage', { get: casse, configurable: true });
    expect(rappelMajDu(T0)).toBe(false);
    expect(versionNouvellementInstallee()).toBeNull();
    expect(dateDerniereVerificationMaj()).toBeNull();
    expect(() => acquitterBienvenueMaj()).not.toThrow();
  });
});

describe('date of the last check', () => {
  it('is the local day as JJ/MM/AAAA, or null', () => {
    expect(dateDerniereVerificationMaj()).toBeNull();
    const instant = new Date(2026, 0, 5, 12, 0, 0).getTime();
    local.setItem(CLE_DERNIERE_VERIFICATION_MAJ, String(instant));
    expect(dateDerniereVerificationMaj()).toBe('05/01/2026');
    local.setItem(CLE_DERNIERE_VERIFICATION_MAJ, '0');
    expect(dateDerniereVerificationMaj()).toBeNull();
  });
});

describe('welcome after an update', () => {
  const v = configApplication.version; // 2.2.0

  it.each([
    [null, null, v], // first installation: no welcome
    ['2.1.9', v, v],
    [v, null, v],
    ['2.3.0', null, v], // downgrade: no welcome, the running version becomes the last seen
  ])('last seen %s: welcome %s, then last seen %s', (vue, bienvenue, vueApres) => {
    if (vue !== null) local.setItem(CLE_DERNIERE_VERSION_VUE, vue);
    expect(versionNouvellementInstallee()).toBe(bienvenue);
    expect(local.getItem(CLE_DERNIERE_VERSION_VUE)).toBe(vueApres);
  });

  it('keeps showing at every start until acknowledged', () => {
    local.setItem(CLE_DERNIERE_VERSION_VUE, '2.1.9');
    expect(versionNouvellementInstallee()).toBe(v);
    expect(local.getItem(CLE_BIENVENUE_MAJ)).toBe(v);
    expect(versionNouvellementInstallee()).toBe(v);
    acquitterBienvenueMaj();
    expect(local.getItem(CLE_BIENVENUE_MAJ)).toBeNull();
    expect(local.getItem(CLE_DERNIERE_VERSION_VUE)).toBe(v);
    expect(versionNouvellementInstallee()).toBeNull();
  });
});
