// Test page: the A4 viewer alone, opened on a document handed in by the test through
// `window.__essai.ouvrir(document, options)`; the engine's entry points are exposed beside it.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import '../../web/shell/style.css';
import {
  VisualiseurA4,
  chargerMoteurDocuments,
  pdfBase64DocumentA4,
  type DocumentA4,
  type Orientation,
  type TypeDocument,
} from '../../web/documents';

interface Ouverture {
  document: DocumentA4;
  typeDocument: TypeDocument;
  avecExterne?: boolean;
}

const journal: string[] = [];
let ouvrir = (_o: Ouverture | null) => {};

function Racine() {
  const [ouverture, setOuverture] = useState<Ouverture | null>(null);
  const [orientation, setOrientation] = useState<Orientation>('portrait');
  ouvrir = (o) => {
    setOuverture(o);
    if (o) setOrientation(o.document.orientation ?? 'portrait');
  };
  if (!ouverture) return <p data-testid="ferme">Aucun document</p>;
  const document = { ...ouverture.document, orientation };
  return (
    <VisualiseurA4
      {...document}
      typeDocument={ouverture.typeDocument}
      genererPdfBase64={() => pdfBase64DocumentA4(document)}
      onChangerOrientation={(o) => {
        journal.push(`orientation:${o}`);
        setOrientation(o);
      }}
      onImprimer={async () => {
        journal.push('imprimer');
      }}
      onTelechargerPdf={async () => {
        journal.push('pdf');
        throw new Error('disque plein');
      }}
      onOuvrirExterne={ouverture.avecExterne ? async () => void journal.push('externe') : undefined}
      onFermer={() => {
        journal.push('fermer');
        setOuverture(null);
      }}
    />
  );
}

Object.assign(window, {
  __essai: {
    ouvrir: (o: Ouverture | null) => ouvrir(o),
    journal,
    chargerMoteurDocuments,
  },
});

render(<Racine />, document.getElementById('root')!);
