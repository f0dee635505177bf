// The application-level A4 viewer: the document the root holds, in its current orientation.
import type { ContexteRacine, DocumentApplication, Orientation } from './etat';
import type { MoteurDocuments } from './raccords';

export function nomFichierPdf(document: Pick<DocumentApplication, 'nomBaseFichier' | 'orientation'>): string {
  return `${document.nomBaseFichier}-${document.orientation}.pdf`;
}

export function VisualiseurApplication({
  racine,
  document,
  moteur,
}: {
  racine: ContexteRacine;
  document: DocumentApplication;
  moteur: MoteurDocuments;
}) {
  const doc = document.construireOptions(document.orientation);
  const fichier = nomFichierPdf(document);
  const statut = (message: string | undefined, defaut: string) =>
    racine.modifier({ statutOperation: message || defaut });
  const { VisualiseurA4 } = moteur;
  return (
    <VisualiseurA4
      {...doc}
      titre={doc.titre}
      sousTitre={doc.sousTitre}
      reference={doc.reference}
      dateDocument={doc.dateDocument}
      pairesFiche={doc.pairesFiche}
      entetes={doc.entetes}
      lignes={doc.lignes}
      ligneTotaux={doc.ligneTotaux}
      alignements={doc.alignements}
      signable={doc.signable}
      structure={racine.etat.structure}
      orientation={document.orientation}
      typeDocument={Array.isArray(doc.entetes) && doc.entetes.length > 0 ? 'liste' : 'fiche'}
      genererPdfBase64={() => moteur.pdfBase64DocumentA4(doc)}
      nomFichierPdf={fichier}
      statutOperation={racine.etat.statutOperation}
      onChangerOrientation={(orientation: Orientation) =>
        racine.modifier((e) => (e.documentOuvert ? { documentOuvert: { ...e.documentOuvert, orientation } } : {}))
      }
      onImprimer={async () => statut((await moteur.imprimerDocumentA4(doc)).message, 'Impression prête.')}
      onTelechargerPdf={async () =>
        statut((await moteur.exporterPdfDocumentA4(doc, fichier, false)).message, 'PDF enregistré.')
      }
      onOuvrirExterne={async () =>
        statut((await moteur.exporterPdfDocumentA4(doc, fichier, true)).message, 'PDF ouvert.')
      }
      onFermer={() => racine.modifier({ documentOuvert: null })}
    />
  );
}
