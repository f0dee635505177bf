// Pure helpers of the date field's calendar: month and day names, the year list, the day grid.

import { joursDuMois, texteDateFr, validerDate } from '../catalogue';

export const nomsMois: readonly string[] = Object.freeze([
  'Janvier', 'Février', 'Mars', 'Avril', 'Mai', 'Juin',
  'Juillet', 'Août', 'Septembre', 'Octobre', 'Novembre', 'Décembre',
]);

/** Weeks begin on Monday. */
export const joursSemaineCourts: readonly string[] = Object.freeze(['Lu', 'Ma', 'Me', 'Je', 'Ve', 'Sa', 'Di']);

export const premiereAnneeCalendrier = 1920;
export const derniereAnneeCalendrier = 2050;

/** The years the year list and the decade buttons offer (the date check itself accepts 1900 to 2100). */
export const anneesCalendrier: readonly number[] = Object.freeze(
  Array.from({ length: derniereAnneeCalendrier - premiereAnneeCalendrier + 1 }, (_, i) => premiereAnneeCalendrier + i),
);

export interface DateCalendrier {
  annee: number;
  /** 0 to 11. */
  mois: number;
  jour: number;
}

/** The date a text names when it passes the full check, else today. */
export function dateCalendrierInitiale(texte: string, aujourdhui: Date = new Date()): DateCalendrier {
  const resultat = validerDate(texte);
  if (resultat.valide && resultat.iso) {
    const [annee, mois, jour] = resultat.iso.split('-').map(Number);
    return { annee, mois: mois - 1, jour };
  }
  return { annee: aujourdhui.getFullYear(), mois: aujourdhui.getMonth(), jour: aujourdhui.getDate() };
}

/** Number of empty cells before the 1st of the month (0 for a Monday, 6 for a Sunday), and its days. */
export function grilleMois(annee: number, mois: number): { casesVides: number; nombreJours: number } {
  return { casesVides: colonneDuJour(annee, mois, 1), nombreJours: joursDuMois(mois + 1, annee) };
}

/** The day's column in the grid: 0 for a Monday to 6 for a Sunday. */
function colonneDuJour(annee: number, mois: number, jour: number): number {
  // setFullYear: the Date constructor reads years below 100 as 19xx.
  const date = new Date(2000, 0, 1);
  date.setFullYear(annee, mois, jour);
  return (date.getDay() + 6) % 7;
}

export function reculerDecennie(annee: number): number {
  return Math.max(premiereAnneeCalendrier, annee - 10);
}

export function avancerDecennie(annee: number): number {
  return Math.min(derniereAnneeCalendrier, annee + 10);
}

/** "JJ/MM/AAAA" of a day of the shown month (0 to 11). */
export function texteDateChoisie(jour: number, mois: number, annee: number): string {
  return texteDateFr(jour, mois + 1, annee);
}

/** Where the caret goes after masking: just after the same number of digits as before. */
export function positionApresChiffres(texte: string, chiffres: number): number {
  if (chiffres <= 0) return 0;
  let vus = 0;
  for (let i = 0; i < texte.length; i++) {
    if (texte[i] >= '0' && texte[i] <= '9' && ++vus === chiffres) return i + 1;
  }
  return texte.length;
}

/**
 * The day a key of the grid leads to, in the list's years; null for any other key. Arrows move by
 * a day or a week, Page Up and Down by a month (with Shift, by a year), Home and End to the Monday
 * and the Sunday of the day's week, as the grid's columns show it.
 */
export function jourApresTouche(depart: DateCalendrier, touche: string, majuscule = false): DateCalendrier | null {
  const colonne = colonneDuJour(depart.annee, depart.mois, depart.jour);
  const pas: Record<string, [mois: number, jours: number]> = {
    ArrowLeft: [0, -1],
    ArrowRight: [0, 1],
    ArrowUp: [0, -7],
    ArrowDown: [0, 7],
    PageUp: [majuscule ? -12 : -1, 0],
    PageDown: [majuscule ? 12 : 1, 0],
    Home: [0, -colonne],
    End: [0, 6 - colonne],
  };
  const deplacement = pas[touche];
  if (!deplacement) return null;
  const [mois, jours] = deplacement;
  let arrivee: DateCalendrier;
  if (mois !== 0) {
    // A month or year step keeps the day number, or the month's last day when it has fewer.
    const rang = depart.annee * 12 + depart.mois + mois;
    const annee = Math.floor(rang / 12);
    const moisArrivee = rang - annee * 12;
    arrivee = { annee, mois: moisArrivee, jour: Math.min(depart.jour, joursDuMois(moisArrivee + 1, annee)) };
  } else {
    const date = new Date(2000, 0, 1);
    date.setFullYear(depart.annee, depart.mois, depart.jour + jours);
    arrivee = { annee: date.getFullYear(), mois: date.getMonth(), jour: date.getDate() };
  }
  // Within the shown year anything goes (a value's year may lie outside the list); never out of the list.
  const horsListe = arrivee.annee < premiereAnneeCalendrier || arrivee.annee > derniereAnneeCalendrier;
  return horsListe && arrivee.annee !== depart.annee ? null : arrivee;
}
