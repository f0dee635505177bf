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
  const premier = new Date(annee, mois, 1);
  premier.setFullYear(annee);
  return { casesVides: (premier.getDay() + 6) % 7, nombreJours: joursDuMois(mois + 1, annee) };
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
