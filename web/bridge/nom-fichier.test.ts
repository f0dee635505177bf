import { describe, expect, it } from 'vitest';
import { assainirNomFichier } from './nom-fichier';

describe('assainirNomFichier, the host rule', () => {
  it.each([
    ['Rapport été 2024.pdf', 'Rapport _t_ 2024.pdf'],
    ['a/b:c', 'a_b_c'],
    ['  fichier.  ', 'fichier'],
    ['...', 'DEFAUT'],
    ['a..b', 'DEFAUT'],
    ['../x', '_x'],
    ['../../x.exe', 'DEFAUT'],
    ['doc.', 'doc'],
    ['\tdoc', '_doc'],
    ['. x', ' x'],
    ['', 'DEFAUT'],
    ['. .', ' '], // trimmed once each: spaces first, then dots
    ['a\\b', 'a_b'],
    ['😀.txt', '_.txt'], // one "_" per character, whatever its length
    ['e\u0301', 'e_'], // a combining accent is its own character
    ['a.b.c', 'a.b.c'],
  ])('%j gives %j', (nom, attendu) => {
    expect(assainirNomFichier(nom, 'DEFAUT')).toBe(attendu);
  });
});
