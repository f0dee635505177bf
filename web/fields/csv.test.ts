import { describe, expect, test } from 'vitest';
import { decouperLigneCsv, echapperCsv } from './csv';

describe('echapperCsv', () => {
  test.each([
    ['simple', 'simple'],
    ['a;b', '"a;b"'],
    ['dit "oui"', '"dit ""oui"""'],
    ['ligne\nsuivante', '"ligne\nsuivante"'],
    ['retour\rchariot', '"retour\rchariot"'],
    ['1,5', '1,5'],
    [280000, '280000'],
    [undefined, ''],
    [null, ''],
    [false, 'false'],
    ['  espaces  ', '  espaces  '],
  ])('%j → %j', (valeur, attendu) => {
    expect(echapperCsv(valeur)).toBe(attendu);
  });
});

describe('decouperLigneCsv', () => {
  test.each([
    ['a;"b;c";"d""e"', ';', ['a', 'b;c', 'd"e']],
    ['', ';', ['']],
    [';', ';', ['', '']],
    ['  a ; b  ;c', ';', ['a', 'b', 'c']],
    ['a,b;c', ',', ['a', 'b;c']],
    ['x"y;z"w;v', ';', ['xy;zw', 'v']],
    ['"non fermé;suite', ';', ['non fermé;suite']],
    ['"""";""', ';', ['"', '']],
    ['" garde "', ';', ['garde']],
  ])('%j split on %j', (ligne, separateur, attendu) => {
    expect(decouperLigneCsv(ligne, separateur)).toEqual(attendu);
  });

  test('what is quoted comes back from a split', () => {
    const valeurs = ['N° 12; bis', 'Il a dit "bonjour"', 'sans rien', '1,5'];
    expect(decouperLigneCsv(valeurs.map(echapperCsv).join(';'), ';')).toEqual(valeurs);
  });
});
