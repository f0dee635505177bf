import { describe, expect, it } from 'vitest';
import { chiffresGroupes, formaterMontant } from './montant';
import { listePays, paysParCode } from './pays';

// Written with visible markers, then turned into the real characters:
// "_" is the no-break space between groups, " " the plain space before the label.
const attendu = (texte: string) => texte.replace(/_/g, '\u00A0');

describe('formaterMontant', () => {
  it.each<[unknown, string | undefined, string]>([
    [1234567.4, undefined, '1_234_567 FCFA'],
    [-1500, 'CDF', '-1_500 CDF'],
    [25000, 'CDF', '25_000 CDF'],
    [0, undefined, '0 FCFA'],
    [999, undefined, '999 FCFA'],
    [1000, undefined, '1_000 FCFA'],
    [999.5, undefined, '1_000 FCFA'],
    [2.5, undefined, '3 FCFA'],
    [-2.5, undefined, '-2 FCFA'],
    [-2.6, undefined, '-3 FCFA'],
    [-0.4, undefined, '0 FCFA'],
    [-0, undefined, '0 FCFA'],
    [100000, undefined, '100_000 FCFA'],
    // texts follow the number reader
    ['', undefined, '0 FCFA'],
    ['   ', undefined, '0 FCFA'],
    ['abc', undefined, '0 FCFA'],
    ['1 000', undefined, '0 FCFA'],
    ['1,5', undefined, '0 FCFA'],
    [' 42000.6 ', undefined, '42_001 FCFA'],
    ['-7500', undefined, '-7_500 FCFA'],
    ['+12', undefined, '12 FCFA'],
    ['1e3', undefined, '0 FCFA'],
    [true, undefined, '1 FCFA'],
    [false, undefined, '0 FCFA'],
    [null, undefined, '0 FCFA'],
    [undefined, undefined, '0 FCFA'],
    [{}, undefined, '0 FCFA'],
    [[5], undefined, '0 FCFA'],
  ])('%j (%s) gives %s', (valeur, devise, texte) => {
    expect(formaterMontant(valeur, devise)).toBe(attendu(texte));
  });

  it('writes non-finite values as zero in the given currency', () => {
    for (const valeur of [NaN, Infinity, -Infinity]) {
      expect(formaterMontant(valeur)).toBe('0 FCFA');
      expect(formaterMontant(valeur, 'CDF')).toBe('0 CDF');
    }
  });

  it('writes very large amounts in digits, never in exponent form', () => {
    expect(formaterMontant(1e21)).toBe(attendu('1_000_000_000_000_000_000_000 FCFA'));
    expect(formaterMontant(-1e21, 'CDF')).toBe(attendu('-1_000_000_000_000_000_000_000 CDF'));
    expect(formaterMontant(2 ** 53 + 2)).toBe(attendu('9_007_199_254_740_994 FCFA'));
    expect(formaterMontant('123456789012345678901234')).not.toMatch(/e/i);
  });

  it('uses a no-break space inside the number and a plain space before the label only', () => {
    const texte = formaterMontant(1234567);
    expect([...texte].filter((c) => c === '\u00A0')).toHaveLength(2);
    expect([...texte].filter((c) => c === ' ')).toHaveLength(1);
    expect(texte.endsWith(' FCFA')).toBe(true);
  });
});

describe('countries', () => {
  it('lists the thirteen countries in order with their dialling codes and currencies', () => {
    expect(listePays.map((p) => `${p.code} ${p.indicatif} ${p.devise} ${p.deviseAffichee}`)).toEqual([
      'CM +237 XAF FCFA',
      'CF +236 XAF FCFA',
      'CG +242 XAF FCFA',
      'GA +241 XAF FCFA',
      'TD +235 XAF FCFA',
      'BJ +229 XOF FCFA',
      'BF +226 XOF FCFA',
      'CI +225 XOF FCFA',
      'ML +223 XOF FCFA',
      'NE +227 XOF FCFA',
      'SN +221 XOF FCFA',
      'TG +228 XOF FCFA',
      'CD +243 CDF CDF',
    ]);
    expect(listePays.map((p) => p.nom)).toEqual([
      'Cameroun',
      'République centrafricaine',
      'République du Congo',
      'Gabon',
      'Tchad',
      'Bénin',
      'Burkina Faso',
      "Côte d'Ivoire",
      'Mali',
      'Niger',
      'Sénégal',
      'Togo',
      'République démocratique du Congo',
    ]);
  });

  it.each<[unknown, string]>([
    ['CM', 'Cameroun'],
    ['CD', 'République démocratique du Congo'],
    ['TG', 'Togo'],
    ['CG', 'République du Congo'],
    ['cg', 'République du Congo'],
    ['cm', 'République du Congo'],
    ['FR', 'République du Congo'],
    [' CM', 'République du Congo'],
    ['', 'République du Congo'],
    [undefined, 'République du Congo'],
    [null, 'République du Congo'],
    [242, 'République du Congo'],
  ])('paysParCode(%j) is %s', (code, nom) => {
    expect(paysParCode(code).nom).toBe(nom);
  });

  it('cannot be altered by a caller', () => {
    expect(() => (listePays as unknown as unknown[]).push({})).toThrow();
    expect(() => {
      (paysParCode('CM') as { nom: string }).nom = 'X';
    }).toThrow();
  });
});

describe('chiffresGroupes', () => {
  const fine = (texte: string) => texte.replace(/_/g, '\u202F');
  it.each<[number, string]>([
    [0, '0'],
    [999, '999'],
    [1000, '1_000'],
    [-1234567.9, '1_234_567'],
    [1e21, '1_000_000_000_000_000_000_000'],
    [1e25, '10_000_000_000_000_000_000_000_000'],
    [1.5e22, '15_000_000_000_000_000_000_000'],
    [NaN, '0'],
    [Infinity, '0'],
  ])('%d gives %s', (nombre, texte) => {
    expect(chiffresGroupes(nombre, '\u202F')).toBe(fine(texte));
  });

  it('separates money groups with a no-break space by default', () => {
    expect(chiffresGroupes(25000)).toBe('25\u00A0000');
  });
});
