// Turning PDF pages into images: only the Android host can, so its A4 viewer shows real pages.
import { appelerAndroid, offreMethode } from './android';
import { pontAndroid } from './detection';
import { texteErreur } from './erreurs';
import type { PagePdfRendue, ResultatNatif } from './types';

export function rendusPdfNatifsDisponibles(): boolean {
  return offreMethode(pontAndroid(), 'renderPdfPages');
}

export async function rendrePagesPdf(pdfBase64: string, largeurMax = 1200): Promise<ResultatNatif> {
  const android = pontAndroid();
  if (!android || !offreMethode(android, 'renderPdfPages')) {
    return { ok: false, pages: [], message: 'Rendu PDF natif indisponible hors Android.' };
  }
  try {
    const reponse = await appelerAndroid(android, 'renderPdfPages', { base64: pdfBase64, maxWidth: largeurMax });
    const pages = Array.isArray(reponse?.pages) ? (reponse.pages as PagePdfRendue[]) : [];
    return { ok: pages.length > 0, pages, message: '' };
  } catch (erreur) {
    return { ok: false, pages: [], message: `Échec rendu PDF natif : ${texteErreur(erreur)}` };
  }
}
