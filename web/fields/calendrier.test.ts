import { describe, expect, test } from 'vitest';
import {
  anneesCalendrier,
  avancerDecennie,
  dateCalendrierInitiale,
  grilleMois,
  jourApresTouche,
  joursSemaineCourts,
  nomsMois,
  positionApresChiffres,
  reculerDecennie,
  texteDateChoisie,
} from './calendrier';

test('names and years', () => {
  expect(nomsMois).toHaveLength(12);
  expect(nomsMois[1]).toBe('Février');
  expect(nomsMois[7]).toBe('Août');
  expect(joursSemaineCourts).toEqual(['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di']);
  expect(anneesCalendrier).toHaveLength(131);
  expect([anneesCalendrier[0], anneesCalendrier[130]]).toEqual([1920, 2050]);
});

describe('day grid', () => {
  test.each([
    [2026, 5, 0, 30], // June 2026 begins on a Monday
    [2026, 2, 6, 31], // March 2026 begins on a Sunday
    [2026, 1, 6, 28],
    [2028, 1, 1, 29],
    [1905, 5, 3, 30],
    [2100, 1, 0, 28],
  ])('%i-%i: %i empty cells, %i days', (annee, mois, vides, jours) => {
    expect(grilleMois(annee, mois)).toEqual({ casesVides: vides, nombreJours: jours });
  });
});

test('the calendar opens on the value, else on today', () => {
  const aujourdhui = new Date(2026, 10, 28);
  expect(dateCalendrierInitiale('15/06/1905', aujourdhui)).toEqual({ annee: 1905, mois: 5, jour: 15 });
  expect(dateCalendrierInitiale('31/02/2026', aujourdhui)).toEqual({ annee: 2026, mois: 10, jour: 28 });
  expect(dateCalendrierInitiale('', aujourdhui)).toEqual({ annee: 2026, mois: 10, jour: 28 });
});

test('decade steps stay within the year list', () => {
  expect(reculerDecennie(1905)).toBe(1920);
  expect(reculerDecennie(1935)).toBe(1925);
  expect(avancerDecennie(2045)).toBe(2050);
  expect(avancerDecennie(2026)).toBe(2036);
});

test('a picked day is written JJ/MM/AAAA', () => {
  expect(texteDateChoisie(5, 0, 2026)).toBe('05/01/2026');
  expect(texteDateChoisie(28, 11, 1999)).toBe('28/12/1999');
});

test.each([
  ['12/03/2026', 0, 0],
  ['12/03/2026', 2, 2],
  ['12/03/2026', 3, 4],
  ['12/03/2026', 4, 5],
  ['12/03/2026', 5, 7],
  ['12/0', 3, 4],
  ['12', 9, 2],
])('%j: caret after %i digits', (texte, chiffres, attendu) => {
  expect(positionApresChiffres(texte, chiffres)).toBe(attendu);
});

describe('keys of the day grid', () => {
  const d = (annee: number, mois: number, jour: number) => ({ annee, mois, jour });
  test.each([
    ['ArrowRight', d(2026, 2, 31), d(2026, 3, 1)],
    ['ArrowLeft', d(2026, 0, 1), d(2025, 11, 31)],
    ['ArrowDown', d(2026, 2, 12), d(2026, 2, 19)],
    ['ArrowDown', d(2026, 1, 25), d(2026, 2, 4)],
    ['ArrowUp', d(2026, 2, 3), d(2026, 1, 24)],
    ['PageDown', d(2026, 0, 31), d(2026, 1, 28)],
    ['PageDown', d(2028, 0, 31), d(2028, 1, 29)],
    ['PageUp', d(2026, 0, 15), d(2025, 11, 15)],
    ['PageUp', d(2026, 4, 31), d(2026, 3, 30)],
    // A year outside the list stays reachable within itself, never beyond the list.
    ['ArrowDown', d(1905, 5, 15), d(1905, 5, 22)],
    ['ArrowLeft', d(1920, 0, 1), null],
    ['PageUp', d(1920, 0, 10), null],
    ['ArrowRight', d(2050, 11, 31), null],
    ['PageDown', d(2050, 11, 1), null],
    ['a', d(2026, 2, 12), null],
  ])('%s from %o', (touche, depart, attendu) => {
    expect(jourApresTouche(depart, touche)).toEqual(attendu);
  });

  // Shift with the page keys steps a year; Home and End reach the week's Monday and Sunday, the
  // grid's first and last columns, in the next month or the one before when the week runs over.
  test.each([
    ['PageDown', true, d(2026, 2, 12), d(2027, 2, 12)],
    ['PageUp', true, d(2026, 2, 12), d(2025, 2, 12)],
    ['PageDown', true, d(2028, 1, 29), d(2029, 1, 28)],
    ['PageUp', true, d(2028, 1, 29), d(2027, 1, 28)],
    ['PageUp', true, d(1920, 5, 1), null],
    ['PageDown', true, d(2050, 0, 31), null],
    ['Home', false, d(2026, 2, 12), d(2026, 2, 9)], // a Thursday
    ['End', false, d(2026, 2, 12), d(2026, 2, 15)],
    ['Home', false, d(2026, 2, 9), d(2026, 2, 9)], // a Monday stays
    ['End', false, d(2026, 2, 15), d(2026, 2, 15)], // a Sunday stays
    ['Home', false, d(2026, 2, 1), d(2026, 1, 23)], // March 2026 begins on a Sunday
    ['End', false, d(2026, 3, 30), d(2026, 4, 3)],
    ['End', false, d(2025, 11, 31), d(2026, 0, 4)],
    ['Home', true, d(2026, 2, 12), d(2026, 2, 9)], // Shift changes nothing there
    ['Home', false, d(1920, 0, 1), null], // Monday 29 December 1919 is out of the list
  ])('%s (Shift %s) from %o', (touche, majuscule, depart, attendu) => {
    expect(jourApresTouche(depart, touche, majuscule)).toEqual(attendu);
  });
});
