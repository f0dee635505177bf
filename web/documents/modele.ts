// The one description of an official document, rendered as a PDF, as a printable HTML page and in
// the A4 viewer; and the rules the three renderings share, so that they keep one look.
import type { Structure } from '../catalogue';
import type { AlignementCellule, AlignementH, Densite } from './alignement';
import type { Orientation } from './geometrie';

export interface PaireFiche {
  libelle: string;
  valeur: string;
  /** An amount: bold, tinted and right-aligned. */
  estMontant?: boolean;
  /** The box takes a row of its own. */
  pleineLargeur?: boolean;
}

export interface SectionDocument {
  titre: string;
  paragraphes: string[];
  points?: string[];
  /** "simple": grey frame; "juridique": gold frame; no frame when absent. */
  encadre?: 'simple' | 'juridique';
}

export interface DocumentA4 {
  titre: string;
  sousTitre?: string;
  reference?: string;
  /** "JJ/MM/AAAA". */
  dateDocument: string;
  structure: Structure;
  orientation?: Orientation;
  pairesFiche?: PaireFiche[];
  /** Column headings; an empty list means no table. */
  entetes: string[];
  lignes: string[][];
  ligneTotaux?: string[];
  alignements?: AlignementH[];
  alignementsEntetes?: AlignementCellule[];
  alignementsCellules?: AlignementCellule[][];
  densiteTableau?: Densite;
  sections?: SectionDocument[];
  mentionSommeEnLettres?: string;
  signable: boolean;
}

export interface ResultatDocumentA4 {
  ok: boolean;
  base64?: string;
  chemin?: string;
  message?: string;
  /** The PDF definition that was built. */
  definition?: unknown;
}

export const COULEURS = Object.freeze({
  bleu: '#1D3F91',
  or: '#E8A808',
  texte: '#111318',
  libelle: '#475569',
  mentions: '#334155',
  discret: '#5A6070',
  discret2: '#64748B',
  fondClair: '#F8FAFC',
  fondMontant: '#EEF2FF',
  fondTotaux: '#E4E7EC',
  bordureBoite: '#CBD5E1',
  ligneExterieure: '#64748B',
  ligneInterieure: '#94A3B8',
  fondJuridique: '#FFFBEB',
});

export const TEXTE_SOMME = 'Arrêté le présent document à la somme de :';
export const VILLE_ABSENTE = '________';
export const FONCTION_PAR_DEFAUT = 'Le Responsable';

export function orientationDuDocument(document: Pick<DocumentA4, 'orientation'>): Orientation {
  return document.orientation === 'landscape' ? 'landscape' : 'portrait';
}

export function titreMajuscules(titre: string): string {
  return String(titre ?? '').toLocaleUpperCase('fr-FR');
}

function texte(valeur: unknown): string {
  return valeur === undefined || valeur === null ? '' : String(valeur);
}

/** The header's right block: the legal mentions, the reference and the date, empty lines dropped. */
export function lignesMentions(document: Pick<DocumentA4, 'structure' | 'reference' | 'dateDocument'>): string[] {
  const lignes = texte(document.structure?.mentionsDroite).split(/\r?\n/);
  if (texte(document.reference)) lignes.push(`Réf. : ${texte(document.reference)}`);
  lignes.push(`Date : ${texte(document.dateDocument)}`);
  return lignes.filter((ligne) => ligne.trim() !== '');
}

/** The header's left block: the organisation's name, then its levels, empty ones dropped. */
export function lignesOrganisme(structure: Structure): string[] {
  const niveaux = Array.isArray(structure?.niveaux) ? structure.niveaux : [];
  return [texte(structure?.nomOrganisme), ...niveaux.map(texte)].filter((ligne) => ligne.trim() !== '');
}

/** Horizontal alignment of a header cell: its own, else its column's, else left. */
export function alignementEntete(document: DocumentA4, colonne: number): AlignementH {
  return document.alignementsEntetes?.[colonne]?.h ?? document.alignements?.[colonne] ?? 'left';
}

/** Horizontal alignment of a body cell: its own, else its column's, else left. */
export function alignementCorps(document: DocumentA4, ligne: number, colonne: number): AlignementH {
  return document.alignementsCellules?.[ligne]?.[colonne]?.h ?? document.alignements?.[colonne] ?? 'left';
}

/** A totals cell follows its column, never a cell's own override. */
export function alignementTotal(document: DocumentA4, colonne: number): AlignementH {
  return document.alignements?.[colonne] ?? 'left';
}

export function densiteDocument(document: DocumentA4): Densite {
  return document.densiteTableau ?? 'normal';
}

export interface BlocSignature {
  faitA: string;
  fonction: string;
  /** The title and the name joined by a space; empty when neither is set. */
  nomComplet: string;
  signature?: string;
  cachet?: string;
}

export function blocSignature(structure: Structure, dateDocument: string): BlocSignature {
  const ville = texte(structure?.villeSignature).trim() ? texte(structure.villeSignature) : VILLE_ABSENTE;
  const fonction = texte(structure?.signataireFonction).trim() ? texte(structure.signataireFonction) : FONCTION_PAR_DEFAUT;
  const titre = texte(structure?.signataireTitre).trim();
  const nom = texte(structure?.signataireNom).trim();
  const bloc: BlocSignature = {
    faitA: `Fait à ${ville}, le ${texte(dateDocument)}`,
    fonction,
    nomComplet: [titre, nom].filter(Boolean).join(' '),
  };
  if (structure?.apposerSignature && structure.signatureDataUrl) bloc.signature = structure.signatureDataUrl;
  if (structure?.apposerCachet && structure.cachetDataUrl) bloc.cachet = structure.cachetDataUrl;
  return bloc;
}

export function logoDocument(structure: Structure): string | undefined {
  return structure?.afficherLogo && structure.logoDataUrl ? structure.logoDataUrl : undefined;
}
