// The documents engine as the first screen sees it: the viewer and the operations that produce
// a PDF or print are loaded on first use, so the page's initial script stays small.
import { useEffect, useState } from 'preact/hooks';
import type { ComponentType } from 'preact';
import type { MoteurDocuments, PropsVisualiseurApplication } from '../shell/raccords';
import type { DocumentA4, ResultatDocumentA4 } from './modele';
import type { ProprietesVisualiseurA4 } from './VisualiseurA4';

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

function texteErreur(erreur: unknown): string {
  return erreur instanceof Error ? erreur.message : String(erreur);
}

/** The A4 viewer, drawn as soon as its code is there; a failed load says so and can be closed. */
export function VisualiseurA4Differe(props: ProprietesVisualiseurA4) {
  const [Composant, setComposant] = useState<ComponentType<ProprietesVisualiseurA4> | null>(null);
  const [erreur, setErreur] = useState('');
  useEffect(() => {
    let actif = true;
    chargerMoteurDocuments().then(
      (moteur) => actif && setComposant(() => moteur.VisualiseurA4),
      (e: unknown) => actif && setErreur(`Affichage du document impossible : ${texteErreur(e)}`),
    );
    return () => {
      actif = false;
    };
  }, []);
  if (Composant) return <Composant {...props} />;
  return (
    <div class="kestro-modal-backdrop" role="dialog" aria-modal="true" aria-label={`Visualiseur PDF A4 : ${props.titre}`}>
      <div class="kestro-modal-sheet kestro-modal-etroit" role={erreur ? 'alert' : 'status'}>
        <p>{erreur || 'Préparation du document…'}</p>
        {erreur && (
          <button type="button" class="kestro-btn" onClick={props.onFermer}>
            Fermer
          </button>
        )}
      </div>
    </div>
  );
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
