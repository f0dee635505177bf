import { describe, expect, test } from 'vitest';
import {
  afficherNombre,
  estDocumentFinancier,
  libelleDeviseEnLettres,
  lireNombre,
  montantEnLettres,
  nombreEnLettres,
} from './nombres';

const NNBSP = '\u202F';
const NBSP = '\u00A0';

describe('afficherNombre', () => {
  test.each([
    [1234567, 'montant', false, `1${NNBSP}234${NNBSP}567`],
    [-12.7, 'entier', false, '-12'],
    [-0.5, 'entier', false, '-0'],
    [12.5, 'decimal', false, '12,5'],
    [1234.56789, 'decimal', false, `1${NNBSP}234,5679`],
    [-0.00001, 'decimal', false, '0'],
    ['1 500', 'montant', false, `1${NNBSP}500`],
    ['12,5', 'decimal', false, '12,5'],
    ['abc', 'entier', false, 'abc'],
    ['', 'montant', false, ''],
    [undefined, 'montant', false, ''],
    [null, 'entier', true, ''],
    [1234567, 'montant', true, '1234567'],
    [12.5, 'decimal', true, '12.5'],
    [0, 'entier', false, '0'],
    [1e21, 'montant', false, `1${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000`],
    [1.5e22, 'entier', false, `15${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000`],
  ])('afficherNombre(%j, %s, %s) = %j', (valeur, type, enEdition, attendu) => {
    expect(afficherNombre(valeur, type, enEdition)).toBe(attendu);
  });
});

describe('lireNombre', () => {
  test.each([
    ['1 500', false, 1500],
    [`1${NNBSP}500${NBSP}000`, false, 1500000],
    ['12,5', true, 12.5],
    ['12,5', false, 125],
    ['12.5', false, 125],
    ['-42', false, -42],
    ['-3,25', true, -3.25],
    ['', false, ''],
    ['-', false, ''],
    ['.', true, ''],
    ['-.', true, ''],
    ['1.2.3', true, ''],
    ['5-', false, ''],
    ['12,', true, 12],
    ['abc', false, ''],
    ['12 abc 3', false, 123],
    ['9'.repeat(400), false, ''],
  ])('lireNombre(%j, %s) = %j', (texte, decimal, attendu) => {
    expect(lireNombre(texte, decimal)).toBe(attendu);
  });
});

describe('nombreEnLettres', () => {
  test.each([
    [0, 'zéro'],
    [1, 'un'],
    [16, 'seize'],
    [17, 'dix-sept'],
    [21, 'vingt et un'],
    [22, 'vingt-deux'],
    [30, 'trente'],
    [61, 'soixante et un'],
    [70, 'soixante-dix'],
    [71, 'soixante et onze'],
    [72, 'soixante-douze'],
    [79, 'soixante-dix-neuf'],
    [80, 'quatre-vingts'],
    [81, 'quatre-vingt-un'],
    [89, 'quatre-vingt-neuf'],
    [90, 'quatre-vingt-dix'],
    [91, 'quatre-vingt-onze'],
    [99, 'quatre-vingt-dix-neuf'],
    [100, 'cent'],
    [101, 'cent un'],
    [180, 'cent quatre-vingts'],
    [200, 'deux cents'],
    [201, 'deux cent un'],
    [999, 'neuf cent quatre-vingt-dix-neuf'],
    [1000, 'mille'],
    [1001, 'mille un'],
    [2000, 'deux mille'],
    [21000, 'vingt et un mille'],
    [71000, 'soixante et onze mille'],
    [80000, 'quatre-vingt mille'],
    [80080, 'quatre-vingt mille quatre-vingts'],
    [100000, 'cent mille'],
    [200000, 'deux cent mille'],
    [280000, 'deux cent quatre-vingt mille'],
    [1000000, 'un million'],
    [2000000, 'deux millions'],
    [80000000, 'quatre-vingts millions'],
    [200000000, 'deux cents millions'],
    [1001000, 'un million mille'],
    [1000000000, 'un milliard'],
    [2500000000, 'deux milliards cinq cents millions'],
    [999999999999, 'neuf cent quatre-vingt-dix-neuf milliards neuf cent quatre-vingt-dix-neuf millions neuf cent quatre-vingt-dix-neuf mille neuf cent quatre-vingt-dix-neuf'],
    [-45, 'moins quarante-cinq'],
    [12.99, 'douze'],
    [-0.5, 'zéro'],
  ])('%d → %s', (nombre, attendu) => {
    expect(nombreEnLettres(nombre)).toBe(attendu);
  });

  test('beyond the largest number with words, and non-finite values, never give garbage', () => {
    expect(nombreEnLettres(1e12)).toBe(`1${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000`);
    expect(nombreEnLettres(-1234567890123.4)).toBe(`moins 1${NNBSP}234${NNBSP}567${NNBSP}890${NNBSP}123`);
    expect(nombreEnLettres(1e25)).toBe(`10${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000${NNBSP}000`);
    expect(nombreEnLettres(Number.NaN)).toBe('zéro');
    expect(nombreEnLettres(Number.POSITIVE_INFINITY)).toBe('zéro');
    expect(nombreEnLettres(Number.NEGATIVE_INFINITY)).toBe('zéro');
    expect(nombreEnLettres('12' as unknown as number)).toBe('zéro');
  });
});

describe('montantEnLettres', () => {
  test.each([
    [280000, 'FCFA', 'Deux cent quatre-vingt mille francs CFA'],
    [1, 'FCFA', 'Un franc CFA'],
    [0, 'FCFA', 'Zéro franc CFA'],
    [-1.5, 'FCFA', 'Moins un franc CFA'],
    [1.5, 'FCFA', 'Deux francs CFA'],
    [-2.5, 'FCFA', 'Moins deux francs CFA'],
    [1000000, 'FCFA', 'Un million francs CFA'],
    [350000, 'CDF', 'Trois cent cinquante mille francs congolais'],
    [1, 'cdf', 'Un franc congolais'],
    [80, 'EUR', 'Quatre-vingts euros'],
    [1, '€', 'Un euro'],
    [200, 'USD', 'Deux cents dollars américains'],
    [1, '$', 'Un dollar américain'],
    [5, '', 'Cinq francs CFA'],
    [5, 'XAF', 'Cinq francs CFA'],
    ['250000', 'FCFA', 'Deux cent cinquante mille francs CFA'],
    [`100${NBSP}000`, 'FCFA', 'Cent mille francs CFA'],
    ['abc', 'FCFA', 'Zéro franc CFA'],
    [undefined, 'FCFA', 'Zéro franc CFA'],
    [Number.NaN, 'FCFA', 'Zéro franc CFA'],
    [Number.POSITIVE_INFINITY, 'FCFA', 'Zéro franc CFA'],
    [2e12, 'FCFA', `2${NBSP}000${NBSP}000${NBSP}000${NBSP}000 francs CFA`],
  ])('montantEnLettres(%j, %j) = %j', (montant, devise, attendu) => {
    expect(montantEnLettres(montant, devise)).toBe(attendu);
  });

  test('the default currency is FCFA', () => {
    expect(montantEnLettres(2)).toBe('Deux francs CFA');
    expect(libelleDeviseEnLettres('  ', false)).toBe('franc CFA');
  });
});

test.each([
  ['Quittance de pension mensuelle', '', true],
  ['Contrat d’accueil', 'Résident', true],
  ['Fiche de soins', 'Reçu de paiement', true],
  ['Bulletin de PAIE', '', true],
  ['Fiche officielle de suivi gériatrique', 'Acte de soin ou suivi médical', false],
  ['Programme des activités', 'Atelier adapté', false],
  ['Règlement intérieur', '', true],
])('estDocumentFinancier(%j, %j) = %s', (a, b, attendu) => {
  expect(estDocumentFinancier(a, b)).toBe(attendu);
});
