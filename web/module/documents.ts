// The module's three official documents (record sheet, list, blank paper form) built from its
// definition and records, their file names, and the messages of PDF export and printing.
import { dateDuJour, formaterMontant, type DefinitionModule } from '../catalogue';
import {
  alignementEffectif,
  exporterPdfDocumentA4,
  geometriePage,
  imprimerDocumentA4,
  libelleOrientation,
  LIGNE_ENTETE,
  type AlignementTableau,
  type DocumentA4,
  type Orientation,
  type PaireFiche,
  type ResultatDocumentA4,
  type TypeDocument,
} from '../documents';
import {
  estChampMontant,
  estDocumentFinancier,
  formaterValeurChamp,
  lireNombreAffiche,
  montantEnLettres,
  profilsLibellesChamps,
} from '../fields';
import type { Structure } from '../catalogue';
import type { FicheModule } from '../store';
import type { DemandeApercu } from './apercu';
// Straight from its file: the blank form belongs with the documents code, loaded on first use.
import { documentFicheVierge } from '../documents/vierge';
import { texteErreur } from '../bridge/erreurs';

export type { DemandeApercu } from './apercu';

/** What the documents of one module are built from. */
export interface SourceDocuments {
  config: DefinitionModule;
  structure: Structure;
  devise: string;
  alignement: AlignementTableau;
}

// A value longer than this takes a row of its own on the record sheet.
const LONGUEUR_PAIRE_LONGUE = 48;
// Amount keys looked at first, in this order, for the amount in words of a financial record.
const CLES_MONTANT_PRIORITAIRES = ['montant_total', 'montant_verse', 'montant_mvt', 'cout_total', 'net_a_payer', 'montant_attendu', 'montant'];

/** The list's columns: the screen's columns, then in landscape further fields, up to the page's limit. */
export function colonnesDocument(config: DefinitionModule, orientation: Orientation): string[] {
  const max = geometriePage(orientation).maxColonnes;
  const colonnes = config.colonnes.slice(0, 6);
  if (orientation === 'landscape') {
    for (const champ of config.champs) {
      if (colonnes.length >= max) break;
      if (champ.type === 'textarea' || colonnes.includes(champ.cle)) continue;
      colonnes.push(champ.cle);
    }
  }
  return colonnes.slice(0, max);
}

function estVide(valeur: unknown): boolean {
  return valeur === undefined || valeur === null || valeur === '';
}

/** A record's reference: its value of the first list column, else the start of its id. */
export function referenceFiche(config: DefinitionModule, fiche: FicheModule, cle = config.colonnes[0]): string {
  const valeur = cle ? fiche[cle] : undefined;
  return estVide(valeur) ? String(fiche.id ?? '').slice(0, 8) : String(valeur);
}

function nombrePositif(valeur: unknown): number | null {
  const nombre = typeof valeur === 'number' ? valeur : lireNombreAffiche(valeur);
  return typeof nombre === 'number' && Number.isFinite(nombre) && nombre > 0 ? nombre : null;
}

/** The amount a financial record states in words, or undefined. */
export function montantEnLettresFiche(config: DefinitionModule, fiche: FicheModule, devise: string, titre: string): string | undefined {
  if (!estDocumentFinancier(`${config.objetCentral} ${titre}`, config.table)) return undefined;
  const montants = config.champs.filter((c) => estChampMontant(c.cle, c.type));
  const prioritaire = CLES_MONTANT_PRIORITAIRES.map((cle) => montants.find((c) => c.cle === cle))
    .filter((c) => c !== undefined)
    .map((c) => nombrePositif(fiche[c.cle]))
    .find((n) => n !== null);
  const montant = prioritaire ?? montants.map((c) => nombrePositif(fiche[c.cle])).find((n) => n !== null);
  return montant === undefined || montant === null ? undefined : montantEnLettres(montant, devise);
}

function documentFiche(source: SourceDocuments, fiche: FicheModule, titre: string, orientation: Orientation, signable: boolean): DocumentA4 {
  const { config, devise } = source;
  const profils = profilsLibellesChamps(config.champs, devise);
  const pairesFiche: PaireFiche[] = config.champs.map((champ) => {
    const valeur = formaterValeurChamp(champ, fiche[champ.cle], devise);
    return {
      libelle: profils[champ.cle]?.label || champ.libelle,
      valeur,
      estMontant: estChampMontant(champ.cle, champ.type),
      pleineLargeur: champ.type === 'textarea' || valeur.length > LONGUEUR_PAIRE_LONGUE,
    };
  });
  const document: DocumentA4 = {
    titre,
    sousTitre: `${config.nom} — Document officiel ${libelleOrientation(orientation)}`,
    reference: referenceFiche(config, fiche),
    dateDocument: dateDuJour(),
    structure: source.structure,
    pairesFiche,
    entetes: [],
    lignes: [],
    signable,
    orientation,
  };
  const somme = montantEnLettresFiche(config, fiche, devise, titre);
  if (somme) document.mentionSommeEnLettres = somme;
  return document;
}

function documentListe(source: SourceDocuments, fiches: readonly FicheModule[], titre: string, orientation: Orientation, signable: boolean): DocumentA4 {
  const { config, devise, alignement } = source;
  const profils = profilsLibellesChamps(config.champs, devise);
  const colonnes = colonnesDocument(config, orientation).map((cle) => ({ cle, champ: config.champs.find((c) => c.cle === cle) }));
  const alignementsEntetes = colonnes.map(({ cle, champ }) => alignementEffectif(alignement, LIGNE_ENTETE, cle, champ?.type ?? ''));
  const document: DocumentA4 = {
    titre,
    dateDocument: dateDuJour(),
    structure: source.structure,
    entetes: colonnes.map(({ cle, champ }) => profils[cle]?.label || champ?.libelle || cle),
    alignementsEntetes,
    alignements: alignementsEntetes.map((a) => a.h),
    alignementsCellules: fiches.map((fiche) =>
      colonnes.map(({ cle, champ }) => alignementEffectif(alignement, String(fiche.id), cle, champ?.type ?? '')),
    ),
    lignes: fiches.map((fiche) =>
      colonnes.map(({ cle, champ }) => (champ ? formaterValeurChamp(champ, fiche[cle], devise) : estVide(fiche[cle]) ? '' : String(fiche[cle]))),
    ),
    densiteTableau: alignement.densiteGlobale,
    signable,
    orientation,
  };
  if (fiches.length === 1) document.reference = referenceFiche(config, fiches[0], colonnes[0]?.cle);
  const montants = colonnes.map(({ cle, champ }) => !!champ && estChampMontant(cle, champ.type));
  if (fiches.length > 0 && montants.some(Boolean)) {
    document.ligneTotaux = colonnes.map(({ cle }, j) => {
      if (j === 0) return `TOTAL (${fiches.length})`;
      if (!montants[j]) return '';
      const somme = fiches.reduce((total, fiche) => total + (nombreOuZero(fiche[cle])), 0);
      return formaterMontant(somme, devise);
    });
  }
  return document;
}

function nombreOuZero(valeur: unknown): number {
  const nombre = typeof valeur === 'number' ? valeur : lireNombreAffiche(valeur);
  return typeof nombre === 'number' && Number.isFinite(nombre) ? nombre : 0;
}

export function construireDocument(
  source: SourceDocuments,
  cibles: readonly FicheModule[],
  titre: string,
  orientation: Orientation,
  typeDocument: TypeDocument,
  signable = true,
): DocumentA4 {
  if (typeDocument === 'vierge') return documentFicheVierge(source.config, source.structure, orientation);
  if (typeDocument === 'fiche' && cibles.length === 1) return documentFiche(source, cibles[0], titre, orientation, signable);
  return documentListe(source, cibles, titre, orientation, signable);
}

export function baseNomFichier(config: DefinitionModule, typeDocument: TypeDocument): string {
  return typeDocument === 'vierge' ? `fiche-vierge-${config.id}` : config.id;
}

export function nomFichierPdfModule(config: DefinitionModule, typeDocument: TypeDocument, orientation: Orientation, ms: number): string {
  return `${baseNomFichier(config, typeDocument)}-${orientation}-${ms}.pdf`;
}

export function nomPartagePdfModule(config: DefinitionModule, typeDocument: TypeDocument, orientation: Orientation): string {
  return `${baseNomFichier(config, typeDocument)}-${orientation}.pdf`;
}

/** The engine's operations the screen calls (replaced in tests). */
export interface MoteurDocumentsModule {
  exporterPdfDocumentA4(document: DocumentA4, nomFichier: string, ouvrirApres: boolean): Promise<ResultatDocumentA4>;
  imprimerDocumentA4(document: DocumentA4): Promise<ResultatDocumentA4>;
  maintenant(): number;
}

export const moteurDocumentsModule: MoteurDocumentsModule = {
  exporterPdfDocumentA4,
  imprimerDocumentA4,
  maintenant: () => Date.now(),
};

/** Saves the document's PDF; the message to show, whatever happened. */
export async function exporterPdfModule(
  moteur: MoteurDocumentsModule,
  source: SourceDocuments,
  demande: Omit<DemandeApercu, 'titre' | 'cibles'> & { titre: string; cibles: readonly FicheModule[] },
  ouvrirApres = false,
): Promise<string> {
  const libelle = libelleOrientation(demande.orientation);
  try {
    const document = construireDocument(source, demande.cibles, demande.titre, demande.orientation, demande.typeDocument);
    const nom = nomFichierPdfModule(source.config, demande.typeDocument, demande.orientation, moteur.maintenant());
    const resultat = await moteur.exporterPdfDocumentA4(document, nom, ouvrirApres);
    if (resultat.message) return `${resultat.message} (${libelle})`;
    return resultat.ok ? `Export PDF terminé (${libelle}).` : "Échec de l'export PDF.";
  } catch (erreur) {
    return `Erreur export PDF : ${texteErreur(erreur)}`;
  }
}

/** Prints the document; the message to show, whatever happened. */
export async function imprimerModule(
  moteur: MoteurDocumentsModule,
  source: SourceDocuments,
  demande: Omit<DemandeApercu, 'titre' | 'cibles'> & { titre: string; cibles: readonly FicheModule[] },
): Promise<string> {
  const libelle = libelleOrientation(demande.orientation);
  try {
    const document = construireDocument(source, demande.cibles, demande.titre, demande.orientation, demande.typeDocument);
    const resultat = await moteur.imprimerDocumentA4(document);
    if (resultat.message) return `${resultat.message} (${libelle})`;
    return resultat.ok ? `Impression prête (${libelle}).` : 'Impression impossible.';
  } catch (erreur) {
    return `Erreur impression : ${texteErreur(erreur)}`;
  }
}
