// PDF rendering of a `DocumentA4`, with the PDF generator loaded on first use and kept.
import { enregistrerFichierLocal } from '../bridge';
import { margesCellulePdf, type AlignementCellule, type Densite } from './alignement';
import { formatA4, geometriePage, type Orientation } from './geometrie';
import { definitionAvecImagesPdf, sourceImageDocumentPdf } from './images';
import {
  COULEURS,
  TEXTE_SOMME,
  alignementCorps,
  alignementEntete,
  alignementTotal,
  blocSignature,
  densiteDocument,
  lignesMentions,
  lignesOrganisme,
  logoDocument,
  orientationDuDocument,
  titreMajuscules,
  type DocumentA4,
  type PaireFiche,
  type ResultatDocumentA4,
  type SectionDocument,
} from './modele';

/** A node of the generator's declarative description. */
export type NoeudPdf = Record<string, unknown> | string;
export type DefinitionPdf = Record<string, unknown>;

interface DocumentPdfCree {
  getBase64(): Promise<string>;
}

/** What the system uses of the generator. */
export interface GenerateurPdf {
  createPdf(definition: DefinitionPdf): DocumentPdfCree;
}

interface BibliothequePdf extends GenerateurPdf {
  addVirtualFileSystem(table: Record<string, string>): void;
  setFonts(polices: Record<string, Record<string, string>>): void;
  setUrlAccessPolicy?(politique: (url: string) => boolean): void;
}

/** The font family chosen when the generator loaded; "Roboto" until then. */
export let policeDocumentsPdf = 'Roboto';

/** Font faces registered from the font table: Inter when it is delivered, else the built-in Roboto. */
export function policesDepuisTable(table: Record<string, unknown>): { famille: string; faces: Record<string, string> } {
  const face = (nom: string, repli: string) => (Object.prototype.hasOwnProperty.call(table, nom) ? nom : repli);
  if (Object.prototype.hasOwnProperty.call(table, 'Inter-Regular.ttf')) {
    const r = 'Inter-Regular.ttf';
    return {
      famille: 'Inter',
      faces: { normal: r, bold: face('Inter-Bold.ttf', r), italics: face('Inter-Italic.ttf', r), bolditalics: face('Inter-BoldItalic.ttf', r) },
    };
  }
  const r = 'Roboto-Regular.ttf';
  return {
    famille: 'Roboto',
    faces: {
      normal: r,
      bold: face('Roboto-Medium.ttf', r),
      italics: face('Roboto-Italic.ttf', r),
      bolditalics: face('Roboto-MediumItalic.ttf', r),
    },
  };
}

function exportParDefaut<T>(module: unknown): T {
  const m = module as { default?: unknown };
  return (m && typeof m === 'object' && 'default' in m && m.default ? m.default : module) as T;
}

let chargement: Promise<GenerateurPdf> | null = null;

/**
 * Loads the generator and its fonts (two files, fetched together) the first time a PDF is needed;
 * later calls get the same generator. A failed load is forgotten, so the next PDF tries again.
 */
export function chargerGenerateurPdf(): Promise<GenerateurPdf> {
  if (!chargement) {
    chargement = Promise.all([import('pdfmake/build/pdfmake.js'), import('pdfmake/build/vfs_fonts.js')])
      .then(([modulePdf, modulePolices]) => {
        const bibliotheque = exportParDefaut<BibliothequePdf>(modulePdf);
        const table = exportParDefaut<Record<string, string>>(modulePolices);
        if (!bibliotheque || typeof bibliotheque.createPdf !== 'function' || !table || typeof table !== 'object') {
          throw new Error('bibliothèque PDF incomplète');
        }
        bibliotheque.addVirtualFileSystem(table);
        const { famille, faces } = policesDepuisTable(table);
        bibliotheque.setFonts({ [famille]: faces });
        // Documents carry their images inside: the generator never fetches anything.
        bibliotheque.setUrlAccessPolicy?.(() => false);
        policeDocumentsPdf = famille;
        return bibliotheque as GenerateurPdf;
      })
      .catch((erreur: unknown) => {
        chargement = null;
        const texte = erreur instanceof Error ? erreur.message : String(erreur);
        throw new Error(`Chargement du générateur PDF impossible : ${texte}`);
      });
  }
  return chargement;
}

/** The PDF of a definition, as base64. Images other than PNG and JPEG are converted first. */
export async function definitionPdfEnBase64(definition: DefinitionPdf): Promise<string> {
  const generateur = await chargerGenerateurPdf();
  const prete = await definitionAvecImagesPdf(definition);
  const base64 = await generateur.createPdf(prete).getBase64();
  if (typeof base64 !== 'string' || base64.length === 0) throw new Error('le PDF produit est vide');
  return base64;
}

// ---------- layout ----------

const LIGNE_FINE = 0.65;
const LIGNE_FORTE = 0.9;

/** Extra cell margins rendering the vertical alignment and the cell's own density. */
export function margeVerticalePdf(v: string | undefined, pad: string | undefined): [number, number, number, number] {
  const u = pad === 'confort' ? 4 : pad === 'compact' ? 1.5 : 2.5;
  if (v === 'top') return [0, 0, 0, 2 * u];
  if (v === 'bottom') return [0, 2 * u, 0, 0];
  if ((v === undefined || v === 'middle') && pad === 'confort') return [0, u, 0, u];
  return [0, 0, 0, 0];
}

function tableUneCellule(
  contenu: NoeudPdf | NoeudPdf[],
  options: { fond: string; epaisseur: number; couleur: string; px: number; py: number; marge: number[] },
): NoeudPdf {
  return {
    table: { widths: ['*'], body: [[Array.isArray(contenu) ? { stack: contenu } : contenu]] },
    layout: {
      hLineWidth: () => options.epaisseur,
      vLineWidth: () => options.epaisseur,
      hLineColor: () => options.couleur,
      vLineColor: () => options.couleur,
      paddingLeft: () => options.px,
      paddingRight: () => options.px,
      paddingTop: () => options.py,
      paddingBottom: () => options.py,
      fillColor: () => options.fond,
    },
    margin: options.marge,
  };
}

function libellePaire(paire: PaireFiche): NoeudPdf {
  return { text: String(paire.libelle ?? '').toLocaleUpperCase('fr-FR'), fontSize: 7.5, bold: true, color: COULEURS.libelle, margin: [0, 0, 0, 2] };
}

/** Label and value boxes, in rows of 3 (landscape) or 2 (portrait); a full-width box closes the row. */
export function grillePairesPdf(paires: readonly PaireFiche[], orientation: Orientation): NoeudPdf[] {
  const parLigne = orientation === 'landscape' ? 3 : 2;
  const blocs: NoeudPdf[] = [];
  let rangee: NoeudPdf[] = [];
  const fermerRangee = () => {
    if (!rangee.length) return;
    while (rangee.length < parLigne) rangee.push({ width: '*', text: '' });
    blocs.push({ columns: rangee, columnGap: 8, margin: [0, 0, 0, 6] });
    rangee = [];
  };
  for (const paire of paires) {
    if (paire.pleineLargeur) {
      fermerRangee();
      blocs.push(
        tableUneCellule([libellePaire(paire), { text: String(paire.valeur ?? ''), fontSize: 9.2, color: COULEURS.texte }], {
          fond: COULEURS.fondClair,
          epaisseur: LIGNE_FINE,
          couleur: COULEURS.bordureBoite,
          px: 7,
          py: 5,
          marge: [0, 0, 0, 6],
        }),
      );
      continue;
    }
    const valeur: NoeudPdf = paire.estMontant
      ? { text: String(paire.valeur ?? ''), fontSize: 9.5, bold: true, color: COULEURS.bleu, alignment: 'right' }
      : { text: String(paire.valeur ?? ''), fontSize: 9.5, color: COULEURS.texte, alignment: 'left' };
    const boite = tableUneCellule([libellePaire(paire), valeur], {
      fond: paire.estMontant ? COULEURS.fondMontant : COULEURS.fondClair,
      epaisseur: LIGNE_FINE,
      couleur: COULEURS.bordureBoite,
      px: 6,
      py: 5,
      marge: [0, 0, 0, 0],
    }) as Record<string, unknown>;
    rangee.push({ width: '*', ...boite });
    if (rangee.length === parLigne) fermerRangee();
  }
  fermerRangee();
  return blocs;
}

export function taillePoliceTableau(orientation: Orientation, colonnes: number): number {
  if (orientation === 'landscape') return colonnes >= 8 ? 8 : 8.5;
  return colonnes >= 6 ? 8.2 : 9;
}

function celluleCorps(texte: string, alignement: AlignementCellule | undefined, h: string, densite: Densite): NoeudPdf {
  return { text: String(texte ?? ''), alignment: h, margin: margeVerticalePdf(alignement?.v, alignement?.pad ?? densite) };
}

function tableauPdf(document: DocumentA4, orientation: Orientation): NoeudPdf {
  const colonnes = document.entetes.length;
  const densite = densiteDocument(document);
  const marges = margesCellulePdf[densite];
  const px = orientation === 'landscape' ? marges.horizontal : Math.max(3.5, marges.horizontal - 0.5);
  const py = marges.vertical;
  const entete = document.entetes.map((texte, j) => {
    const a = document.alignementsEntetes?.[j];
    return {
      ...(celluleCorps(texte, a, alignementEntete(document, j), densite) as Record<string, unknown>),
      bold: true,
      color: '#FFFFFF',
      fillColor: COULEURS.bleu,
    };
  });
  const corps = document.lignes.map((ligne, i) =>
    Array.from({ length: colonnes }, (_, j) => {
      const cellule = celluleCorps(ligne?.[j] ?? '', document.alignementsCellules?.[i]?.[j], alignementCorps(document, i, j), densite) as Record<string, unknown>;
      // Every second row is tinted.
      return i % 2 === 1 ? { ...cellule, fillColor: COULEURS.fondClair } : cellule;
    }),
  );
  const lignes: NoeudPdf[][] = [entete, ...corps];
  if (document.ligneTotaux && document.ligneTotaux.length) {
    lignes.push(
      Array.from({ length: colonnes }, (_, j) => ({
        text: String(document.ligneTotaux?.[j] ?? ''),
        alignment: alignementTotal(document, j),
        bold: true,
        fillColor: COULEURS.fondTotaux,
        margin: margeVerticalePdf('middle', densite),
      })),
    );
  }
  return {
    table: { headerRows: 1, dontBreakRows: true, widths: Array.from({ length: colonnes }, () => '*'), body: lignes },
    fontSize: taillePoliceTableau(orientation, colonnes),
    layout: {
      hLineWidth: (i: number, noeud: { table: { body: unknown[] } }) =>
        i === 0 || i === 1 || i === noeud.table.body.length ? LIGNE_FORTE : LIGNE_FINE,
      vLineWidth: (i: number, noeud: { table: { widths: unknown[] } }) =>
        i === 0 || i === noeud.table.widths.length ? LIGNE_FORTE : LIGNE_FINE,
      hLineColor: (i: number, noeud: { table: { body: unknown[] } }) =>
        i === 0 || i === noeud.table.body.length ? COULEURS.ligneExterieure : COULEURS.ligneInterieure,
      vLineColor: (i: number, noeud: { table: { widths: unknown[] } }) =>
        i === 0 || i === noeud.table.widths.length ? COULEURS.ligneExterieure : COULEURS.ligneInterieure,
      paddingLeft: () => px,
      paddingRight: () => px,
      paddingTop: () => py,
      paddingBottom: () => py,
    },
    margin: [0, 0, 0, 8],
  };
}

function sectionPdf(section: SectionDocument): NoeudPdf {
  const contenu: NoeudPdf[] = [{ text: String(section.titre ?? ''), bold: true, fontSize: 10.5, color: COULEURS.bleu, margin: [0, 0, 0, 4] }];
  for (const paragraphe of section.paragraphes ?? []) {
    contenu.push({ text: String(paragraphe ?? ''), fontSize: 9, lineHeight: 1.35, margin: [0, 0, 0, 4] });
  }
  if (section.points && section.points.length) {
    contenu.push({ ul: section.points.map((p) => String(p ?? '')), fontSize: 8.8, lineHeight: 1.3, margin: [8, 2, 0, 4] });
  }
  if (!section.encadre) return { stack: contenu, margin: [0, 3, 0, 7] };
  const juridique = section.encadre === 'juridique';
  return tableUneCellule(contenu, {
    fond: juridique ? COULEURS.fondJuridique : COULEURS.fondClair,
    epaisseur: 0.75,
    couleur: juridique ? COULEURS.or : COULEURS.bordureBoite,
    px: 8,
    py: 6,
    marge: [0, 3, 0, 7],
  });
}

function sommeEnLettresPdf(mention: string): NoeudPdf {
  return tableUneCellule(
    {
      text: [
        { text: `${TEXTE_SOMME} `, bold: true, color: COULEURS.bleu },
        { text: `${mention}.`, bold: true, color: COULEURS.texte },
      ],
      fontSize: 9.2,
    },
    { fond: COULEURS.fondMontant, epaisseur: 0.8, couleur: COULEURS.bleu, px: 8, py: 6, marge: [0, 6, 0, 6] },
  );
}

function signaturePdf(document: DocumentA4): NoeudPdf {
  const bloc = blocSignature(document.structure, document.dateDocument);
  const pile: NoeudPdf[] = [
    { text: bloc.faitA, fontSize: 8.5, color: COULEURS.libelle, margin: [0, 0, 0, 5] },
    { text: bloc.fonction, bold: true, fontSize: 10, margin: [0, 0, 0, 8] },
  ];
  if (bloc.signature || bloc.cachet) {
    const images: NoeudPdf[] = [];
    const signature = sourceImageDocumentPdf(bloc.signature);
    const cachet = sourceImageDocumentPdf(bloc.cachet);
    if (signature) images.push({ width: 'auto', image: signature, fit: [105, 64] });
    if (cachet) images.push({ width: 'auto', image: cachet, fit: [72, 72] });
    pile.push({
      columns: [{ width: '*', text: '' }, ...images, { width: '*', text: '' }],
      columnGap: 8,
      margin: [0, 2, 0, 6],
    });
    pile.push({ text: 'Signature importée', fontSize: 7, color: COULEURS.discret2, italics: true, margin: [0, 0, 0, 4] });
  } else {
    pile.push({ text: 'Signature et cachet', fontSize: 8, color: COULEURS.discret, margin: [0, 18, 0, 32] });
  }
  if (bloc.nomComplet) pile.push({ text: bloc.nomComplet, bold: true, fontSize: 10, color: COULEURS.bleu });
  return {
    columns: [
      { width: '*', text: '' },
      { width: 240, stack: pile, alignment: 'center' },
    ],
    margin: [0, 18, 0, 0],
    unbreakable: true,
  };
}

/** The generator's description of a document: page, header, content and footer. */
export function definitionPdfDocumentA4(document: DocumentA4): DefinitionPdf {
  const orientation = orientationDuDocument(document);
  const g = geometriePage(orientation);
  const largeur = g.largeurUtilePt;
  const bleu = Math.round(0.74 * largeur);
  const logo = sourceImageDocumentPdf(logoDocument(document.structure));
  const contenu: NoeudPdf[] = [
    {
      canvas: [
        { type: 'rect', x: 0, y: 0, w: bleu, h: 5, color: COULEURS.bleu },
        { type: 'rect', x: bleu, y: 0, w: largeur - bleu, h: 5, color: COULEURS.or },
      ],
      margin: [0, 0, 0, 10],
    },
    {
      columns: [
        { width: '*', stack: lignesOrganisme(document.structure).map((t) => ({ text: t })), fontSize: 9.5, bold: true, color: COULEURS.bleu },
        { width: 108, stack: logo ? [{ image: logo, fit: [96, 54], alignment: 'center' }] : [{ text: '' }] },
        {
          width: '*',
          stack: lignesMentions(document).map((t) => ({ text: t })),
          alignment: 'right',
          fontSize: 8.5,
          color: COULEURS.mentions,
        },
      ],
      columnGap: 10,
      margin: [0, 0, 0, 10],
    },
    {
      canvas: [
        { type: 'line', x1: 0, y1: 0, x2: largeur, y2: 0, lineWidth: 1.5, lineColor: COULEURS.bleu },
        { type: 'line', x1: 0, y1: 3, x2: largeur, y2: 3, lineWidth: 0.8, lineColor: COULEURS.or },
      ],
      margin: [0, 0, 0, 14],
    },
    { text: titreMajuscules(document.titre), style: 'titre', alignment: 'center', margin: [0, 0, 0, document.sousTitre ? 4 : 12] },
  ];
  if (document.sousTitre) {
    contenu.push({ text: document.sousTitre, alignment: 'center', fontSize: 8.5, color: COULEURS.libelle, margin: [0, 0, 0, 12] });
  }
  if (document.pairesFiche && document.pairesFiche.length) contenu.push(...grillePairesPdf(document.pairesFiche, orientation));
  if (document.entetes && document.entetes.length) contenu.push(tableauPdf(document, orientation));
  for (const section of document.sections ?? []) contenu.push(sectionPdf(section));
  if (document.mentionSommeEnLettres) contenu.push(sommeEnLettresPdf(document.mentionSommeEnLettres));
  if (document.signable) contenu.push(signaturePdf(document));
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [g.margePt, g.margePt, g.margePt, 42],
    info: { title: String(document.titre ?? '') },
    footer: (page: number, pages: number) => ({
      text: `${formatA4(orientation)} · Page ${page} sur ${pages}`,
      alignment: 'right',
      fontSize: 7.5,
      color: COULEURS.discret,
      margin: [28, 8, 28, 16],
    }),
    content: contenu,
    styles: { titre: { fontSize: 13.5, bold: true, color: COULEURS.texte } },
    defaultStyle: { font: policeDocumentsPdf, fontSize: g.taillePolicePt, color: COULEURS.texte },
  };
}

/** The document's PDF as base64; a failure rejects, for the caller to report. */
export async function pdfBase64DocumentA4(document: DocumentA4): Promise<ResultatDocumentA4> {
  await chargerGenerateurPdf();
  const definition = definitionPdfDocumentA4(document);
  const base64 = await definitionPdfEnBase64(definition);
  return { ok: true, base64, definition };
}

export function avecExtensionPdf(nomFichier: string): string {
  return nomFichier.endsWith('.pdf') ? nomFichier : `${nomFichier}.pdf`;
}

/**
 * Builds the PDF, then saves it through the bridge (under the user's Documents on the desktop
 * host). A failure to produce it rejects; a refused save answers `ok` false with its message.
 */
export async function exporterPdfDocumentA4(
  document: DocumentA4,
  nomFichier: string,
  ouvrirApres = true,
): Promise<ResultatDocumentA4> {
  const { base64, definition } = await pdfBase64DocumentA4(document);
  const enregistrement = await enregistrerFichierLocal(avecExtensionPdf(nomFichier), 'application/pdf', base64 ?? '', ouvrirApres);
  return { ok: enregistrement.ok, chemin: enregistrement.chemin, message: enregistrement.message, definition };
}
