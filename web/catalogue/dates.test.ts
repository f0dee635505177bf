/// <reference types="node" />
import { describe, expect, it } from 'vitest';
import {
  dateDuJour,
  isoVersDateFr,
  masquerSaisieDate,
  segmentDateAuCurseur,
  validerDate,
  validerDatePartielle,
} from './dates';

const FORMAT = 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).';
const MOIS = 'Le mois doit être compris entre 01 et 12.';
const ANNEE = "L'année doit être comprise entre 1900 et 2100.";
const JOUR = 'Le jour doit être compris entre 01 et 31.';
const OBLIGATOIRE = 'La date est obligatoire (format JJ/MM/AAAA).';
const inexistante = (texte: string) => `La date ${texte} n'existe pas dans le calendrier.`;

describe('validerDate', () => {
  it.each<[string, string]>([
    ['05/03/2026', '2026-03-05'],
    ['  05/03/2026  ', '2026-03-05'],
    ['29/02/2028', '2028-02-29'],
    ['29/02/2000', '2000-02-29'],
    ['01/01/1900', '1900-01-01'],
    ['31/12/2100', '2100-12-31'],
    ['31/01/2026', '2026-01-31'],
    ['30/04/2026', '2026-04-30'],
    ['28/02/2026', '2026-02-28'],
  ])('%j is valid with iso %s', (texte, iso) => {
    expect(validerDate(texte)).toEqual({ valide: true, iso });
  });

  it.each<[string, string]>([
    ['5/3/2026', FORMAT],
    ['05-03-2026', FORMAT],
    ['05/03/26', FORMAT],
    ['05/03/2026x', FORMAT],
    ['', FORMAT],
    ['   ', FORMAT],
    ['０5/03/2026', FORMAT], // a full-width digit is not an ASCII digit
    ['05/03/２０２６', FORMAT],
    ['2026-03-05', FORMAT],
    ['05/00/2026', MOIS],
    ['05/13/2026', MOIS],
    ['15/13/1850', MOIS],
    ['31/12/1899', ANNEE],
    ['01/01/2101', ANNEE],
    ['31/04/2026', inexistante('31/04/2026')],
    ['29/02/2026', inexistante('29/02/2026')],
    ['29/02/2100', inexistante('29/02/2100')],
    ['29/02/1900', inexistante('29/02/1900')],
    ['00/05/2026', inexistante('00/05/2026')],
    ['32/01/2026', inexistante('32/01/2026')],
    [' 31/06/2026 ', inexistante('31/06/2026')],
  ])('%j fails with %s', (texte, erreur) => {
    expect(validerDate(texte)).toEqual({ valide: false, erreur });
  });
});

describe('validerDatePartielle', () => {
  it.each<[string, boolean, { valide: boolean; erreur?: string; iso?: string }]>([
    ['', false, { valide: true }],
    ['   ', false, { valide: true }],
    ['', true, { valide: false, erreur: OBLIGATOIRE }],
    ['  ', true, { valide: false, erreur: OBLIGATOIRE }],
    ['3', false, { valide: true }],
    ['31', false, { valide: true }],
    ['32', false, { valide: false, erreur: JOUR }],
    ['00', false, { valide: false, erreur: JOUR }],
    ['12/1', false, { valide: true }],
    ['12/13', false, { valide: false, erreur: MOIS }],
    ['12/00', false, { valide: false, erreur: MOIS }],
    ['12/03/20', false, { valide: true }],
    ['12/03/1800', false, { valide: false, erreur: ANNEE }],
    ['31/02/2026', false, { valide: false, erreur: inexistante('31/02/2026') }],
    ['05/03/2026', true, { valide: true, iso: '2026-03-05' }],
    [' 05/03/2026 ', false, { valide: true, iso: '2026-03-05' }],
    // ten characters that are not the format get the format message from the full check
    ['05-03-2026', false, { valide: false, erreur: FORMAT }],
    // the day is judged before the month, from the digits alone
    ['45/13', false, { valide: false, erreur: JOUR }],
  ])('%j (obligatoire %s)', (texte, obligatoire, resultat) => {
    expect(validerDatePartielle(texte, obligatoire)).toEqual(resultat);
  });

  it('is not required by default', () => {
    expect(validerDatePartielle('')).toEqual({ valide: true });
  });
});

describe('masquerSaisieDate', () => {
  it.each<[string, string]>([
    ['', ''],
    ['1', '1'],
    ['12', '12'],
    ['123', '12/3'],
    ['1203', '12/03'],
    ['12032', '12/03/2'],
    ['12032026', '12/03/2026'],
    ['120320269999', '12/03/2026'],
    ['12/03/2026', '12/03/2026'],
    ['12.03.2026', '12/03/2026'],
    ['ab12cd', '12'],
    ['12/', '12'],
    ['2026-03-12', '12/03/2026'],
    ['  2026-03-12T08:30:00Z ', '12/03/2026'],
    ['2026-3-12', '20/26/312'],
  ])('%j becomes %j', (saisie, masque) => {
    expect(masquerSaisieDate(saisie)).toBe(masque);
  });
});

describe('segmentDateAuCurseur', () => {
  it.each<[number, [number, number]]>([
    [0, [0, 2]],
    [1, [0, 2]],
    [2, [0, 2]],
    [3, [3, 5]],
    [4, [3, 5]],
    [5, [3, 5]],
    [6, [6, 10]],
    [10, [6, 10]],
    [42, [6, 10]],
  ])('caret %d selects %j', (position, segment) => {
    expect(segmentDateAuCurseur(position)).toEqual(segment);
  });
});

describe('isoVersDateFr', () => {
  it.each<[string, string]>([
    ['2026-03-05', '05/03/2026'],
    ['2026-03-05T23:59:59.000Z', '05/03/2026'],
    ['  2026-03-05  ', '05/03/2026'],
    ['05/03/2026', '05/03/2026'],
    ['  texte libre ', '  texte libre '],
    ['', ''],
    ['26-03-05', '26-03-05'],
  ])('%j gives %j', (texte, date) => {
    expect(isoVersDateFr(texte)).toBe(date);
  });
});

describe('dateDuJour', () => {
  it('gives the local calendar date padded to two digits', () => {
    expect(dateDuJour(new Date(2026, 0, 5, 0, 0, 1))).toBe('05/01/2026');
    expect(dateDuJour(new Date(2026, 11, 31, 23, 59, 59))).toBe('31/12/2026');
  });

  it('follows the local clock, not UTC', () => {
    const fuseau = process.env.TZ;
    try {
      process.env.TZ = 'Pacific/Kiritimati'; // UTC+14
      expect(dateDuJour(new Date('2026-03-05T12:00:00Z'))).toBe('06/03/2026');
      process.env.TZ = 'Pacific/Pago_Pago'; // UTC-11
      expect(dateDuJour(new Date('2026-03-05T08:00:00Z'))).toBe('04/03/2026');
    } finally {
      if (fuseau === undefined) delete process.env.TZ;
      else process.env.TZ = fuseau;
    }
  });

  it('gives a date that passes the full check', () => {
    expect(validerDate(dateDuJour()).valide).toBe(true);
  });
});
