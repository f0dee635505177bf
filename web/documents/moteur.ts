// The heavy part of the documents engine, loaded on first use: the viewer, the PDF definitions
// and the printable page. The PDF generator itself is loaded later still, by the first PDF.
export { VisualiseurA4 } from './VisualiseurA4';
export { pdfBase64DocumentA4, exporterPdfDocumentA4, definitionPdfEnBase64, definitionPdfDocumentA4, chargerGenerateurPdf } from './pdf';
export { imprimerDocumentA4, htmlImpressionDocumentA4 } from './impression';
