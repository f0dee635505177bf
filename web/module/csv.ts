// CSV exchange of a module's records with spreadsheets: the export text and the reading of an import.
import { lireNombre as lireNombreFormule, type DefinitionChamp, type DefinitionModule } from '../catalogue';
import { decouperLigneCsv, echapperCsv } from '../fields';
import type { FicheModule } from '../store';
import type { ValeursFormulaire } from './formulaire';

export const TYPE_MIME_CSV = 'text/csv;charset=utf-8';

export const MESSAGE_CSV_VIDE = 'Le fichier CSV ne contient aucune donnée à importer.';
export const MESSAGE_CSV_ILLISIBLE = "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.";

// A spreadsheet runs a cell that begins with one of these as a formula. Such text cells are written
// behind a "'" (also when they already begin with "'"s, so that reading back is exact).
const DEBUT_FORMULE = /^'*[=+\-@\t\r]/;

/** One text cell made harmless for spreadsheets; numbers are written as they are. */
export function neutraliserCellule(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return '';
  if (typeof valeur === 'number') return String(valeur);
  const texte = String(valeur);
  return DEBUT_FORMULE.test(texte) ? `'${texte}` : texte;
}

/** The reverse of `neutraliserCellule` on a read cell. */
export function retablirCellule(cellule: string): string {
  return cellule.startsWith("'") && DEBUT_FORMULE.test(cellule) ? cellule.slice(1) : cellule;
}

/** The export file: BOM, field labels, then each record's stored values; ";" and CR LF between lines. */
export function texteExportCsv(definition: DefinitionModule, fiches: readonly FicheModule[]): string {
  const ligne = (cellules: unknown[]) => cellules.map((c) => echapperCsv(neutraliserCellule(c))).join(';');
  const lignes = [ligne(definition.champs.map((c) => c.libelle))];
  for (const fiche of fiches) lignes.push(ligne(definition.champs.map((c) => fiche[c.cle])));
  return `\uFEFF${lignes.join('\r\n')}`;
}

/** "<moduleId>-<JJ-MM-AAAA>.csv" for today's date given as "JJ/MM/AAAA". */
export function nomFichierCsv(moduleId: string, dateJour: string): string {
  return `${moduleId}-${dateJour.replace(/\//g, '-')}.csv`;
}

/**
 * Whether a line, taken up inside a quoted cell or not, ends inside one. Only a cell that begins with a
 * quote is quoted, as spreadsheets write them: a stray inch mark inside a plain cell (`Ecran 5" neuf`)
 * opens nothing.
 */
function finitDansUneCelluleCitee(ligne: string, separateur: string, dejaCitee: boolean): boolean {
  let citee = dejaCitee;
  let debutCellule = !dejaCitee;
  for (let i = 0; i < ligne.length; i++) {
    const c = ligne[i];
    if (citee) {
      if (c !== '"') continue;
      if (ligne[i + 1] === '"') i++;
      else citee = false;
    } else if (c === separateur) debutCellule = true;
    else if (debutCellule && c === '"') {
      citee = true;
      debutCellule = false;
    } else if (c !== ' ' && c !== '\t') debutCellule = false;
  }
  return citee;
}

/** The separator of a file: ";" when its heading line holds one, else ",". */
export function separateurCsv(ligneEntete: string): string {
  return ligneEntete.includes(';') ? ';' : ',';
}

/**
 * The file cut into lines (LF, with or without CR). A quoted cell that holds line breaks, as the export
 * writes it, is put back together; an opening quote that nothing closes leaves its lines as they were.
 */
export function lignesCsv(texte: string): string[] {
  const brutes = texte.replace(/^\uFEFF/, '').split('\n').map((l) => (l.endsWith('\r') ? l.slice(0, -1) : l));
  const separateur = separateurCsv(brutes.find((l) => l.trim() !== '') ?? '');
  const lignes: string[] = [];
  let ouverte: string[] | null = null;
  for (const brute of brutes) {
    const resteOuverte = finitDansUneCelluleCitee(brute, separateur, ouverte !== null);
    if (ouverte) {
      ouverte.push(brute);
      if (!resteOuverte) {
        lignes.push(ouverte.join('\n'));
        ouverte = null;
      }
    } else if (resteOuverte) {
      ouverte = [brute];
    } else {
      lignes.push(brute);
    }
  }
  if (ouverte) lignes.push(...ouverte);
  return lignes.filter((l) => l.trim() !== '');
}

/** A number cell: white space (no-break spaces included) removed, first "," as the decimal point; 0 when unreadable. */
function celluleNombre(cellule: string): number {
  return lireNombreFormule(cellule.replace(/\s/g, '').replace(',', '.'));
}

export type LectureCsv = { ok: true; fiches: ValeursFormulaire[] } | { ok: false; message: string };

/**
 * Reads an import file into new records (not yet saved): headings matched to fields by key or label,
 * ignoring case; numbers read leniently; computed fields evaluated and empty fields given their provider's value.
 */
export function lireCsvImport(definition: DefinitionModule, texte: string): LectureCsv {
  const lignes = lignesCsv(texte);
  if (lignes.length < 2) return { ok: false, message: MESSAGE_CSV_VIDE };
  const separateur = separateurCsv(lignes[0]);
  const colonnes: (DefinitionChamp | undefined)[] = decouperLigneCsv(lignes[0], separateur).map((entete) => {
    const e = retablirCellule(entete).toLowerCase();
    return definition.champs.find((c) => c.cle.toLowerCase() === e || c.libelle.toLowerCase() === e);
  });
  // A file none of whose headings names a field (another module's, a wrong separator) would only
  // create empty records.
  if (!colonnes.some((c) => c !== undefined)) return { ok: false, message: MESSAGE_CSV_ILLISIBLE };
  const fiches = lignes.slice(1).map((ligne) => {
    const cellules = decouperLigneCsv(ligne, separateur);
    const fiche: ValeursFormulaire = { est_exemple: false };
    colonnes.forEach((champ, j) => {
      if (!champ || j >= cellules.length) return;
      const cellule = retablirCellule(cellules[j]);
      const numerique = champ.type === 'entier' || champ.type === 'decimal' || champ.type === 'montant';
      fiche[champ.cle] = numerique ? celluleNombre(cellule) : cellule;
    });
    for (const champ of definition.champs) {
      if (champ.type === 'calcule' && champ.calcule) {
        const valeur = champ.calcule(fiche);
        fiche[champ.cle] = Number.isFinite(valeur) ? valeur : 0;
      }
      else if (champ.auto && (fiche[champ.cle] === undefined || fiche[champ.cle] === '')) fiche[champ.cle] = champ.auto();
    }
    return fiche;
  });
  return { ok: true, fiches };
}
