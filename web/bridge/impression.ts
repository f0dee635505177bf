// Printing a document prepared both as a PDF (Android prints it natively) and as a standalone
// printable HTML page (printed from a hidden frame everywhere else).
import { appelerAndroid } from './android';
import { pontAndroid } from './detection';
import { texteErreur } from './erreurs';
import type { OrientationImpression, ResultatNatif } from './types';

// The frame's document needs a moment to lay out before printing.
const DELAI_AVANT_IMPRESSION_MS = 180;
// Some browsers return from print() before the job has read the frame.
const DUREE_CADRE_APRES_IMPRESSION_MS = 3_000;

const ECHEC_IMPRESSION: ResultatNatif = { ok: false, message: 'Impression du document impossible.' };

function attendre(ms: number): Promise<void> {
  return new Promise((fin) => setTimeout(fin, ms));
}

function creerCadreInvisible(): HTMLIFrameElement {
  const cadre = document.createElement('iframe');
  cadre.setAttribute('aria-hidden', 'true');
  cadre.tabIndex = -1;
  Object.assign(cadre.style, {
    position: 'fixed',
    right: '0',
    bottom: '0',
    width: '0',
    height: '0',
    border: '0',
    visibility: 'hidden',
  });
  return cadre;
}

/**
 * Prints through a hidden frame holding `html`. When the frame cannot print, the answer says
 * so: printing the application window instead would put the screen on paper, not the document.
 */
async function imprimerParCadre(html: string): Promise<ResultatNatif> {
  let cadre: HTMLIFrameElement | null = null;
  try {
    cadre = creerCadreInvisible();
    document.body.appendChild(cadre);
    const doc = cadre.contentDocument ?? cadre.contentWindow?.document ?? null;
    if (!doc) {
      cadre.remove();
      return ECHEC_IMPRESSION;
    }
    doc.open();
    doc.write(html);
    doc.close();
    await attendre(DELAI_AVANT_IMPRESSION_MS);
    const fenetreCadre = cadre.contentWindow;
    if (!fenetreCadre) throw new Error('cadre sans fenêtre');
    fenetreCadre.focus();
    fenetreCadre.print();
    const cadrePlace = cadre;
    setTimeout(() => cadrePlace.remove(), DUREE_CADRE_APRES_IMPRESSION_MS);
    return { ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." };
  } catch {
    try {
      cadre?.remove();
    } catch {
      /* already gone */
    }
    return ECHEC_IMPRESSION;
  }
}

export async function imprimerDocument(
  pdfBase64: string,
  html: string,
  nomTache: string,
  orientation: OrientationImpression = 'portrait',
): Promise<ResultatNatif> {
  const android = pontAndroid();
  if (android) {
    try {
      await appelerAndroid(android, 'printPdf', {
        filename: `print-${Date.now()}.pdf`,
        base64: pdfBase64,
        jobName: nomTache,
        orientation,
      });
      const sens = orientation === 'landscape' ? 'Paysage' : 'Portrait';
      return { ok: true, message: `Service d'impression Android ouvert (${sens}).` };
    } catch (erreur) {
      return { ok: false, message: `Impression Android impossible : ${texteErreur(erreur)}` };
    }
  }
  return imprimerParCadre(html);
}
