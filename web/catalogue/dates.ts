// Dates typed and read by users: French calendar dates "JJ/MM/AAAA", stored as that text.

export interface ResultatValidationDate {
  readonly valide: boolean;
  /** French message, only when not valid. */
  readonly erreur?: string;
  /** "AAAA-MM-JJ", only when the full check succeeded. */
  readonly iso?: string;
}

export const messagesDate = Object.freeze({
  format: 'Format attendu : JJ/MM/AAAA (ex. 20/11/2026).',
  mois: 'Le mois doit être compris entre 01 et 12.',
  annee: "L'année doit être comprise entre 1900 et 2100.",
  obligatoire: 'La date est obligatoire (format JJ/MM/AAAA).',
  jour: 'Le jour doit être compris entre 01 et 31.',
  inexistante: (texte: string) => `La date ${texte} n'existe pas dans le calendrier.`,
});

const FORME_DATE_FR = /^(\d{2})\/(\d{2})\/(\d{4})$/;
const DEBUT_ISO = /^(\d{4})-(\d{2})-(\d{2})/;

function texteOuVide(texte: unknown): string {
  return typeof texte === 'string' ? texte : '';
}

function chiffresAscii(texte: string): string {
  return texte.replace(/[^0-9]/g, '');
}

function estBissextile(annee: number): boolean {
  return (annee % 4 === 0 && annee % 100 !== 0) || annee % 400 === 0;
}

export function joursDuMois(mois: number, annee: number): number {
  if (mois === 2) return estBissextile(annee) ? 29 : 28;
  return [4, 6, 9, 11].includes(mois) ? 30 : 31;
}

/** Full check of a typed date. */
export function validerDate(texte: string): ResultatValidationDate {
  const saisie = texteOuVide(texte).trim();
  const morceaux = FORME_DATE_FR.exec(saisie);
  if (!morceaux) return { valide: false, erreur: messagesDate.format };
  const [, jourTexte, moisTexte, anneeTexte] = morceaux;
  const jour = Number(jourTexte);
  const mois = Number(moisTexte);
  const annee = Number(anneeTexte);
  if (mois < 1 || mois > 12) return { valide: false, erreur: messagesDate.mois };
  if (annee < 1900 || annee > 2100) return { valide: false, erreur: messagesDate.annee };
  if (jour < 1 || jour > joursDuMois(mois, annee)) {
    return { valide: false, erreur: messagesDate.inexistante(saisie) };
  }
  return { valide: true, iso: `${anneeTexte}-${moisTexte}-${jourTexte}` };
}

/** Check while typing: only what has been typed so far is judged; ten characters get the full check. */
export function validerDatePartielle(texte: string, obligatoire = false): ResultatValidationDate {
  const saisie = texteOuVide(texte).trim();
  if (saisie === '') {
    return obligatoire ? { valide: false, erreur: messagesDate.obligatoire } : { valide: true };
  }
  const chiffres = chiffresAscii(saisie);
  if (chiffres.length >= 2) {
    const jour = Number(chiffres.slice(0, 2));
    if (jour < 1 || jour > 31) return { valide: false, erreur: messagesDate.jour };
  }
  if (chiffres.length >= 4) {
    const mois = Number(chiffres.slice(2, 4));
    if (mois < 1 || mois > 12) return { valide: false, erreur: messagesDate.mois };
  }
  if (saisie.length === 10) return validerDate(saisie);
  return { valide: true };
}

/** Converts a leading ISO date ("2026-03-12…") to "12/03/2026"; any other text comes back unchanged. */
export function isoVersDateFr(texte: string): string {
  const brut = texteOuVide(texte);
  const morceaux = DEBUT_ISO.exec(brut.trim());
  if (!morceaux) return brut;
  const [, annee, mois, jour] = morceaux;
  return `${jour}/${mois}/${annee}`;
}

/** Typing mask: keeps at most eight digits and inserts each "/" once a digit follows it. */
export function masquerSaisieDate(texte: string): string {
  const brut = texteOuVide(texte);
  if (DEBUT_ISO.test(brut.trim())) return isoVersDateFr(brut.trim());
  const chiffres = chiffresAscii(brut).slice(0, 8);
  if (chiffres.length <= 2) return chiffres;
  if (chiffres.length <= 4) return `${chiffres.slice(0, 2)}/${chiffres.slice(2)}`;
  return `${chiffres.slice(0, 2)}/${chiffres.slice(2, 4)}/${chiffres.slice(4)}`;
}

/** The segment [start, end) of "JJ/MM/AAAA" under the caret: day, month or year. */
export function segmentDateAuCurseur(position: number): readonly [number, number] {
  if (position <= 2) return [0, 2];
  if (position <= 5) return [3, 5];
  return [6, 10];
}

function deuxChiffres(nombre: number): string {
  return String(nombre).padStart(2, '0');
}

/** "JJ/MM/AAAA" of a day, a month (1 to 12) and a year. */
export function texteDateFr(jour: number, mois: number, annee: number): string {
  return `${deuxChiffres(jour)}/${deuxChiffres(mois)}/${annee}`;
}

/** Today's date on the device's local calendar, as "JJ/MM/AAAA". */
export function dateDuJour(maintenant: Date = new Date()): string {
  return texteDateFr(maintenant.getDate(), maintenant.getMonth() + 1, maintenant.getFullYear());
}
