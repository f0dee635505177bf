// The documents engine as the first screen sees it: the viewer and the operations that produce
// a PDF or print are loaded on first use, so the page's initial script stays small.
import { useEffect, useState } from 'preact/hooks';
import type { ComponentType } from 'preact';
import type { MoteurDocuments, PropsVisualiseurApplication } from '../shell/raccords';
import type { DocumentA4, ResultatDocumentA4 } from './modele';
import type { ProprietesVisualiseurA4 } from './VisualiseurA4';
import { texteErreur } from '../bridge/erreurs';

type Moteur = typeof import('./moteur');

let chargementMoteur: Promise<Moteur> | null = null;

/** The engine's code, loaded once (a failed load is tried again next time). */
export function chargerMoteurDocuments(): Promise<Moteur> {
  if (!chargementMoteur) {
    chargementMoteur = import('./moteur').catch((erreur: unknown) => {
      chargementMoteur = null;
      throw erreur;
    });
  }
  return chargementMoteur;
}

export async function pdfBase64DocumentA4(document: DocumentA4): Promise<ResultatDocumentA4> {
  return (await chargerMoteurDocuments()).pdfBase64DocumentA4(document);
}

export async function exporterPdfDocumentA4(document: DocumentA4, nomFichier: string, ouvrirApres = true): Promise<ResultatDocumentA4> {
  return (await chargerMoteurDocuments()).exporterPdfDocumentA4(document, nomFichier, ouvrirApres);
}

export async function imprimerDocumentA4(document: DocumentA4): Promise<ResultatDocumentA4> {
  return (await chargerMoteurDocuments()).imprimerDocumentA4(document);
}

export async function definitionPdfEnBase64(definition: Record<string, unknown>): Promise<string> {
  return (await chargerMoteurDocuments()).definitionPdfEnBase64(definition);
}

/**
 * A component whose code loads on first use: null until it is there; a failed load gives the
 * French message to show.
 */
export function useComposantDiffere<P>(charger: () => Promise<ComponentType<P>>): { Composant: ComponentType<P> | null; erreur: string } {
  const [Composant, setComposant] = useState<ComponentType<P> | null>(null);
  const [erreur, setErreur] = useState('');
  useEffect(() => {
    let actif = true;
    charger().then(
      (composant) => actif && setComposant(() => composant),
      (e: unknown) => actif && setErreur(`Affichage du document impossible : ${texteErreur(e)}`),
    );
    return () => {
      actif = false;
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- loaded once per mount: callers hand a new loader function at every render
  }, []);
  return { Composant, erreur };
}

/** What shows while a document's code loads, or why it could not (with a way out). */
export function AttenteDocument({ titre, erreur, onFermer }: { titre: string; erreur: string; onFermer: () => void }) {
  return (
    <div class="kestro-modal-backdrop" role="dialog" aria-modal="true" aria-label={`Visualiseur PDF A4 : ${titre}`}>
      <div class="kestro-modal-sheet kestro-modal-etroit" role={erreur ? 'alert' : 'status'}>
        <p>{erreur || 'Préparation du document…'}</p>
        {erreur && (
          <button type="button" class="kestro-btn" onClick={onFermer}>
            Fermer
          </button>
        )}
      </div>
    </div>
  );
}

/** The A4 viewer, drawn as soon as its code is there; a failed load says so and can be closed. */
export function VisualiseurA4Differe(props: ProprietesVisualiseurA4) {
  const { Composant, erreur } = useComposantDiffere(async () => (await chargerMoteurDocuments()).VisualiseurA4);
  if (Composant) return <Composant {...props} />;
  return <AttenteDocument titre={props.titre} erreur={erreur} onFermer={props.onFermer} />;
}

/** A rejected operation becomes a result with its French message, for the caller's status line. */
async function enResultat(prefixe: string, operation: () => Promise<ResultatDocumentA4>): Promise<ResultatDocumentA4> {
  try {
    return await operation();
  } catch (erreur) {
    return { ok: false, message: `${prefixe}${texteErreur(erreur)}` };
  }
}

/** What the application root plugs in for its own viewer (settings, journal, team documents). */
export const moteurDocuments: MoteurDocuments = {
  VisualiseurA4: VisualiseurA4Differe as unknown as ComponentType<PropsVisualiseurApplication>,
  pdfBase64DocumentA4: async (document) => ({
    ...(await enResultat('Erreur export PDF : ', () => pdfBase64DocumentA4(document as unknown as DocumentA4))),
  }),
  imprimerDocumentA4: (document) =>
    enResultat('Erreur impression : ', () => imprimerDocumentA4(document as unknown as DocumentA4)),
  exporterPdfDocumentA4: (document, nomFichier, ouvrirApres) =>
    enResultat('Erreur export PDF : ', () =>
      exporterPdfDocumentA4(document as unknown as DocumentA4, nomFichier, ouvrirApres),
    ),
};
