// Public face of the documents engine: page geometry and preferences, the `DocumentA4` model, the
// blank form, and the entry points that produce a PDF, print or show a document. The viewer and
// the PDF code load on first use (`./differe`); import from here.
export {
  geometriePage,
  orientationRecommandee,
  orientationValide,
  libelleOrientation,
  formatA4,
  type GeometriePage,
  type Orientation,
  type TypeDocument,
} from './geometrie';
export {
  CLE_ORIENTATIONS,
  lireOrientationsDocuments,
  orientationDocument,
  memoriserOrientation,
  reinitialiserOrientations,
  orientationsParDefaut,
  type OrientationsDocuments,
} from './orientations';
export {
  CLE_ALIGNEMENTS,
  LIGNE_ENTETE,
  margesCelluleCss,
  margesCellulePdf,
  alignementVide,
  normaliserAlignementTableau,
  lireAlignementTableau,
  enregistrerAlignementTableau,
  reinitialiserAlignementTableau,
  avecAlignementCellule,
  avecAlignementColonne,
  avecDensiteTableau,
  alignementEffectif,
  alignementHorizontalParDefaut,
  nombrePersonnalisationsAlignement,
  type AlignementCellule,
  type AlignementTableau,
  type AlignementH,
  type AlignementV,
  type Densite,
} from './alignement';
export { SelecteurOrientation, type ProprietesSelecteurOrientation } from './SelecteurOrientation';
export type { DocumentA4, PaireFiche, SectionDocument, ResultatDocumentA4 } from './modele';
export { echapperHtml } from './echappement';
export { sourceImageAffichable, definirConvertisseurPng, type ConvertisseurPng } from './images';
export {
  chargerMoteurDocuments,
  pdfBase64DocumentA4,
  exporterPdfDocumentA4,
  imprimerDocumentA4,
  definitionPdfEnBase64,
  VisualiseurA4Differe as VisualiseurA4,
  useComposantDiffere,
  AttenteDocument,
  moteurDocuments,
} from './differe';
export type { ProprietesVisualiseurA4, ModeOfficielKestro } from './VisualiseurA4';
