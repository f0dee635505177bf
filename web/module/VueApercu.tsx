// The preview of one of the module's documents in the A4 viewer; loaded with the documents code.
import { VisualiseurA4, pdfBase64DocumentA4 } from '../documents';
import type { EcranCourant } from './contexte';
import { construireDocument, nomPartagePdfModule, type DemandeApercu, type SourceDocuments } from './documents';

export interface ProprietesApercuModule {
  ecran: EcranCourant;
  source: SourceDocuments;
  demande: DemandeApercu;
  statut: string;
  onImprimer: () => Promise<void>;
  onTelechargerPdf: () => Promise<void>;
  onOuvrirExterne: () => Promise<void>;
  onFermer: () => void;
}

export function ApercuModule(props: ProprietesApercuModule) {
  const { ecran, source, demande } = props;
  const document = construireDocument(source, demande.cibles, demande.titre, demande.orientation, demande.typeDocument);
  const seule = demande.cibles.length === 1 ? demande.cibles[0] : null;
  return (
    <VisualiseurA4
      {...document}
      titre={demande.titre}
      structure={source.structure}
      orientation={demande.orientation}
      typeDocument={demande.typeDocument}
      genererPdfBase64={() => pdfBase64DocumentA4(document)}
      nomFichierPdf={nomPartagePdfModule(source.config, demande.typeDocument, demande.orientation)}
      onChangerOrientation={(o) => ecran.changerOrientation(demande.typeDocument, o)}
      onImprimer={props.onImprimer}
      onTelechargerPdf={props.onTelechargerPdf}
      onOuvrirExterne={props.onOuvrirExterne}
      onPartager={seule ? () => ecran.partagerFicheWhatsApp(seule) : undefined}
      onFermer={props.onFermer}
      statutOperation={props.statut}
    />
  );
}
