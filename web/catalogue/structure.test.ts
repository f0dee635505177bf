import { describe, expect, test } from 'vitest';
import { structureDepuisValeur, structureParDefaut } from './structure';

describe('Structure', () => {
  test('les valeurs par défaut', () => {
    expect(structureParDefaut.nomOrganisme).toBe('Mon Entreprise');
    expect(structureParDefaut.mentionsDroite).toBe('République du Congo\nDevise : FCFA (XAF)');
    expect(structureParDefaut.signataireFonction).toBe('Le Responsable');
    expect(structureParDefaut.logoDataUrl).toBeUndefined();
  });

  test('le record par défaut entier, membres dans leur ordre, sans image', () => {
    expect(Object.entries(structureParDefaut)).toEqual([
      ['nomOrganisme', 'Mon Entreprise'],
      ['niveaux', []],
      ['paysCode', 'CG'],
      ['devise', 'FCFA'],
      ['mentionsDroite', 'République du Congo\nDevise : FCFA (XAF)'],
      ['villeSignature', ''],
      ['signataireTitre', ''],
      ['signataireNom', ''],
      ['signataireFonction', 'Le Responsable'],
      ['afficherLogo', false],
      ['apposerSignature', false],
      ['apposerCachet', false],
    ]);
  });

  test('une valeur lue garde ses membres, même vides, et reçoit les défauts manquants', () => {
    const s = structureDepuisValeur({ nomOrganisme: '', devise: 'CDF', extra: { a: 1 } });
    expect(s.nomOrganisme).toBe('');
    expect(s.devise).toBe('CDF');
    expect(s.signataireFonction).toBe('Le Responsable');
    expect(s.extra).toEqual({ a: 1 });
  });

  test.each([null, undefined, 'texte', 42, [1, 2]])('%j donne les défauts', (v) => {
    expect(structureDepuisValeur(v)).toEqual({ ...structureParDefaut });
  });

  test('un membre "__proto__" reçu reste une donnée et ne change pas le prototype', () => {
    const s = structureDepuisValeur(JSON.parse('{"__proto__": {"pollue": true}}'));
    expect((s as Record<string, unknown>).pollue).toBeUndefined();
    expect(Object.getPrototypeOf(s)).toBe(Object.prototype);
  });

  test('la liste des niveaux par défaut n’est pas partagée', () => {
    const s = structureDepuisValeur({});
    s.niveaux.push('x');
    expect(structureParDefaut.niveaux).toEqual([]);
  });
});
