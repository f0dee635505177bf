// Per-module table preferences: horizontal and vertical alignment and cell padding, by column or
// by cell, honoured by the module's table, the PDF, the printable page and the A4 viewer.
import { ecrireCle, lireCle } from '../store/stockage-navigateur';

export type AlignementH = 'left' | 'center' | 'right';
export type AlignementV = 'top' | 'middle' | 'bottom';
export type Densite = 'compact' | 'normal' | 'confort';

/** An override carries only the members that were set. */
export interface AlignementCellule {
  h?: AlignementH;
  v?: AlignementV;
  pad?: Densite;
}

export interface AlignementTableau {
  densiteGlobale: Densite;
  /** Field key -> override of the whole column (header and body). */
  colonnes: Record<string, AlignementCellule>;
  /** "<ligneId>::<cleColonne>" -> override of one cell; the header row's id is "__header__". */
  cellules: Record<string, AlignementCellule>;
}

export const CLE_ALIGNEMENTS = 'kestro-table-align-v1';
export const LIGNE_ENTETE = '__header__';

export const VALEURS_H: readonly AlignementH[] = ['left', 'center', 'right'];
export const VALEURS_V: readonly AlignementV[] = ['top', 'middle', 'bottom'];
export const DENSITES: readonly Densite[] = ['compact', 'normal', 'confort'];

/** CSS padding of a cell, vertical then horizontal. */
export const margesCelluleCss: Readonly<Record<Densite, string>> = Object.freeze({
  compact: '6px 9px',
  normal: '10px 12px',
  confort: '14px 16px',
});

/** PDF padding of a cell, in points. */
export const margesCellulePdf: Readonly<Record<Densite, { horizontal: number; vertical: number }>> = Object.freeze({
  compact: { horizontal: 3.5, vertical: 3 },
  normal: { horizontal: 5, vertical: 4.8 },
  confort: { horizontal: 7.5, vertical: 7.2 },
});

export function estDensite(valeur: unknown): valeur is Densite {
  return DENSITES.includes(valeur as Densite);
}

export function alignementVide(): AlignementTableau {
  return { densiteGlobale: 'normal', colonnes: {}, cellules: {} };
}

export function cleCellule(ligneId: string, cleColonne: string): string {
  return `${ligneId}::${cleColonne}`;
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

/** Keeps only the members holding an allowed value; null when none is left. */
function normaliserCellule(valeur: unknown): AlignementCellule | null {
  if (!estObjet(valeur)) return null;
  const resultat: AlignementCellule = {};
  if (VALEURS_H.includes(valeur.h as AlignementH)) resultat.h = valeur.h as AlignementH;
  if (VALEURS_V.includes(valeur.v as AlignementV)) resultat.v = valeur.v as AlignementV;
  if (estDensite(valeur.pad)) resultat.pad = valeur.pad;
  return Object.keys(resultat).length ? resultat : null;
}

function normaliserTable(valeur: unknown): Record<string, AlignementCellule> {
  const resultat: Record<string, AlignementCellule> = {};
  if (!estObjet(valeur)) return resultat;
  for (const [cle, entree] of Object.entries(valeur)) {
    const cellule = normaliserCellule(entree);
    // Defined as plain data so that a key such as "__proto__" stays an entry.
    if (cellule) Object.defineProperty(resultat, cle, { value: cellule, enumerable: true, writable: true, configurable: true });
  }
  return resultat;
}

export function normaliserAlignementTableau(valeur: unknown): AlignementTableau {
  if (!estObjet(valeur)) return alignementVide();
  return {
    densiteGlobale: estDensite(valeur.densiteGlobale) ? valeur.densiteGlobale : 'normal',
    colonnes: normaliserTable(valeur.colonnes),
    cellules: normaliserTable(valeur.cellules),
  };
}

function lireTousAlignements(): Record<string, unknown> {
  const texte = lireCle('local', CLE_ALIGNEMENTS);
  if (!texte) return {};
  try {
    const valeur: unknown = JSON.parse(texte);
    return estObjet(valeur) ? valeur : {};
  } catch {
    return {};
  }
}

export function lireAlignementTableau(moduleId: string): AlignementTableau {
  const tous = lireTousAlignements();
  return Object.prototype.hasOwnProperty.call(tous, moduleId) ? normaliserAlignementTableau(tous[moduleId]) : alignementVide();
}

export function enregistrerAlignementTableau(moduleId: string, alignement: unknown): AlignementTableau {
  const normalise = normaliserAlignementTableau(alignement);
  const tous = lireTousAlignements();
  Object.defineProperty(tous, moduleId, { value: normalise, enumerable: true, writable: true, configurable: true });
  ecrireCle('local', CLE_ALIGNEMENTS, JSON.stringify(tous));
  return normalise;
}

export function reinitialiserAlignementTableau(moduleId: string): AlignementTableau {
  return enregistrerAlignementTableau(moduleId, alignementVide());
}

function fusionner(table: Record<string, AlignementCellule>, cle: string, partiel: AlignementCellule) {
  const copie = { ...table };
  Object.defineProperty(copie, cle, {
    value: { ...(Object.prototype.hasOwnProperty.call(table, cle) ? table[cle] : {}), ...partiel },
    enumerable: true,
    writable: true,
    configurable: true,
  });
  return copie;
}

export function avecAlignementCellule(
  alignement: AlignementTableau,
  ligneId: string,
  cleColonne: string,
  partiel: AlignementCellule,
): AlignementTableau {
  return { ...alignement, cellules: fusionner(alignement.cellules, cleCellule(ligneId, cleColonne), partiel) };
}

export function avecAlignementColonne(
  alignement: AlignementTableau,
  cleColonne: string,
  partiel: AlignementCellule,
): AlignementTableau {
  return { ...alignement, colonnes: fusionner(alignement.colonnes, cleColonne, partiel) };
}

export function avecDensiteTableau(alignement: AlignementTableau, densite: Densite): AlignementTableau {
  return { ...alignement, densiteGlobale: densite };
}

const MOTS_NUMERIQUES_CALCULE = [
  'total', 'reste', 'valeur', 'montant', 'cout', 'recette', 'solde', 'net', 'brut', 'prix', 'part', 'ecart',
  'arriere', 'avance', 'moyenne', 'note', 'taux', 'qte', 'quantite', 'nb', 'nombre',
];
const MOTS_NUMERIQUES = [
  'montant', 'prix', 'total', 'reste', 'solde', 'tarif', 'cout', 'recette', 'salaire', 'frais', 'ecolage',
  'acompte', 'versement', 'qte', 'quantite', 'moyenne',
];
const DEBUTS_CENTRES = ['code', 'ref', 'reference', 'numero', 'num', 'matricule', 'immatriculation', 'prefixe', 'identifiant'];
const MOTS_CENTRES = ['date', 'statut', 'etat'];

export function alignementHorizontalParDefaut(cleColonne: string, type: string): AlignementH {
  const t = String(type ?? '').toLowerCase();
  const cle = String(cleColonne ?? '').toLowerCase();
  const contient = (mots: readonly string[]) => mots.some((mot) => cle.includes(mot));
  if (t === 'montant' || t === 'decimal' || t === 'entier') return 'right';
  if (t === 'calcule' ? contient(MOTS_NUMERIQUES_CALCULE) : contient(MOTS_NUMERIQUES)) return 'right';
  const cleNette = cle.trim();
  if (
    t === 'date' ||
    t === 'statut' ||
    DEBUTS_CENTRES.some((debut) => cleNette.startsWith(debut)) ||
    /^id(?![a-z0-9_])/.test(cleNette) ||
    contient(MOTS_CENTRES)
  ) {
    return 'center';
  }
  return 'left';
}

function entree(table: Record<string, AlignementCellule>, cle: string): AlignementCellule {
  return Object.prototype.hasOwnProperty.call(table, cle) ? table[cle] : {};
}

/** The alignment a cell shows: its own override, else its column's, else the defaults. */
export function alignementEffectif(
  alignement: AlignementTableau,
  ligneId: string,
  cleColonne: string,
  type: string,
): Required<AlignementCellule> {
  const cellule = entree(alignement.cellules, cleCellule(ligneId, cleColonne));
  const colonne = entree(alignement.colonnes, cleColonne);
  return {
    h: cellule.h ?? colonne.h ?? alignementHorizontalParDefaut(cleColonne, type),
    v: cellule.v ?? colonne.v ?? 'middle',
    pad: cellule.pad ?? colonne.pad ?? alignement.densiteGlobale ?? 'normal',
  };
}

export function nombrePersonnalisationsAlignement(alignement: AlignementTableau): number {
  return (
    Object.keys(alignement.cellules).length +
    Object.keys(alignement.colonnes).length +
    (alignement.densiteGlobale !== 'normal' ? 1 : 0)
  );
}
