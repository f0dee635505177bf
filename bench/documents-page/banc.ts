// Page of the documents benchmark: the engine as the application loads it (on first use).
import { chargerMoteurDocuments, pdfBase64DocumentA4, type DocumentA4 } from '../../web/documents';
import { structureParDefaut } from '../../web/settings';

function liste(lignes: number): DocumentA4 {
  return {
    titre: 'État — Pensions mensuelles',
    dateDocument: '13/12/2026',
    structure: { ...structureParDefaut },
    orientation: 'landscape',
    entetes: ['N° quittance', 'Date', 'Résident & famille', 'Forfait', 'Mode', 'Facturé', 'Réglé', 'Reste', 'Statut'],
    lignes: Array.from({ length: lignes }, (_, i) => [
      `Q-${i + 1}`,
      '10/12/2026',
      `Famille du résident ${i + 1}`,
      'Chambre simple',
      'Espèces',
      '150 000 FCFA',
      '100 000 FCFA',
      '50 000 FCFA',
      'Partiel',
    ]),
    alignements: ['center', 'center', 'left', 'left', 'left', 'right', 'right', 'right', 'center'],
    ligneTotaux: [`TOTAL (${lignes})`, '', '', '', '', '—', '—', '—', ''],
    signable: true,
  };
}

declare global {
  interface Window {
    bancDocuments: {
      premierUsage(): Promise<{ moteurMs: number; generateurMs: number }>;
      rendu(lignes: number): Promise<{ ms: number; octets: number }>;
    };
  }
}

window.bancDocuments = {
  async premierUsage() {
    const t0 = performance.now();
    const moteur = await chargerMoteurDocuments();
    const t1 = performance.now();
    await moteur.chargerGenerateurPdf();
    const t2 = performance.now();
    return { moteurMs: t1 - t0, generateurMs: t2 - t1 };
  },
  async rendu(lignes) {
    const document = liste(lignes);
    const t0 = performance.now();
    const { base64 } = await pdfBase64DocumentA4(document);
    return { ms: performance.now() - t0, octets: Math.floor(((base64 ?? '').length * 3) / 4) };
  },
};
