import { execFileSync } from 'node:child_process';
import { beforeAll, describe, expect, it, vi } from 'vitest';
import { structureParDefaut, type Structure } from '../settings';
import { definirConvertisseurPng } from './images';
import { relirePdf } from './lecture-pdf.test-outils';
import type { DocumentA4 } from './modele';
import {
  avecExtensionPdf,
  chargerGenerateurPdf,
  definitionPdfDocumentA4,
  exporterPdfDocumentA4,
  grillePairesPdf,
  margeVerticalePdf,
  pdfBase64DocumentA4,
  policeDocumentsPdf,
  taillePoliceTableau,
} from './pdf';

vi.mock('../bridge', () => ({
  enregistrerFichierLocal: vi.fn(async (nom: string) => ({ ok: true, chemin: `/docs/${nom}`, message: `Fichier enregistré dans : /docs/${nom}` })),
}));

const structure: Structure = { ...structureParDefaut, nomOrganisme: 'Résidence Ombreval', villeSignature: 'Pointe-Noire' };
// A 1x1 PNG: the generator embeds it as it is.
const PNG_1PX = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg==';

function doc(partiel: Partial<DocumentA4> = {}): DocumentA4 {
  return { titre: 'Document', dateDocument: '13/12/2026', structure, entetes: [], lignes: [], signable: false, ...partiel };
}

const lire = (base64: string) => relirePdf(base64, { miseEnPage: true });

beforeAll(() => {
  try {
    execFileSync('pdfinfo', ['-v'], { stdio: 'ignore' });
  } catch {
    throw new Error('pdfinfo introuvable : installez poppler-utils (scripts/setup.sh le fait).');
  }
});

describe('PDF definition', () => {
  it.each([
    ['landscape', 8, 8],
    ['landscape', 7, 8.5],
    ['portrait', 6, 8.2],
    ['portrait', 5, 9],
  ] as const)('%s table of %i columns is set at %f points', (orientation, colonnes, taille) => {
    expect(taillePoliceTableau(orientation, colonnes)).toBe(taille);
  });

  it.each([
    ['top', 'normal', [0, 0, 0, 5]],
    ['bottom', 'compact', [0, 3, 0, 0]],
    ['middle', 'confort', [0, 4, 0, 4]],
    ['middle', 'normal', [0, 0, 0, 0]],
    [undefined, 'confort', [0, 4, 0, 4]],
  ] as const)('vertical %s with %s padding gives margins %j', (v, pad, attendu) => {
    expect(margeVerticalePdf(v, pad)).toEqual(attendu);
  });

  it('lays five portrait boxes in three rows, a full-width box closing its row', () => {
    const p = (n: number, pleine = false) => ({ libelle: `L${n}`, valeur: `V${n}`, pleineLargeur: pleine });
    const cinq = grillePairesPdf([p(1), p(2), p(3), p(4), p(5)], 'portrait') as { columns: unknown[] }[];
    expect(cinq.map((r) => r.columns.length)).toEqual([2, 2, 2]);
    expect((cinq[2].columns[1] as { text: string }).text).toBe('');
    const avecPleine = grillePairesPdf([p(1), p(2, true), p(3)], 'landscape') as Record<string, unknown>[];
    expect(avecPleine).toHaveLength(3);
    expect((avecPleine[0].columns as unknown[]).length).toBe(3);
    expect(avecPleine[1].table).toBeDefined();
  });

  it('keeps the logo column 108 points wide, empty without a logo, and fits the logo when shown', () => {
    const entete = (d: DocumentA4) => (definitionPdfDocumentA4(d).content as Record<string, unknown>[])[1].columns as Record<string, unknown>[];
    expect(entete(doc())[1]).toEqual({ width: 108, stack: [{ text: '' }] });
    const avecLogo = entete(doc({ structure: { ...structure, afficherLogo: true, logoDataUrl: PNG_1PX } }));
    expect(avecLogo[1]).toEqual({ width: 108, stack: [{ image: PNG_1PX, fit: [96, 54], alignment: 'center' }] });
  });

  it('aligns totals by column, ignoring cell overrides', () => {
    const d = doc({
      entetes: ['Nom', 'Montant'],
      lignes: [['A', '1']],
      alignements: ['left', 'right'],
      alignementsCellules: [[{ h: 'center' }, { h: 'left' }]],
      ligneTotaux: ['TOTAL (1)', '1 FCFA'],
    });
    const tableau = (definitionPdfDocumentA4(d).content as Record<string, unknown>[]).find((n) => n.table) as {
      table: { body: { alignment: string }[][] };
    };
    expect(tableau.table.body[1].map((c) => c.alignment)).toEqual(['center', 'left']);
    expect(tableau.table.body[2].map((c) => c.alignment)).toEqual(['left', 'right']);
  });

  it('has no table when there are no headings, even with rows', () => {
    const contenu = definitionPdfDocumentA4(doc({ lignes: [['x']] })).content as Record<string, unknown>[];
    expect(contenu.some((n) => n.table && (n.table as { headerRows?: number }).headerRows === 1)).toBe(false);
  });

  it('adds ".pdf" to a file name only when it is missing', () => {
    expect(avecExtensionPdf('etat')).toBe('etat.pdf');
    expect(avecExtensionPdf('etat.pdf')).toBe('etat.pdf');
  });
});

// Producing PDFs is heavy work: on a busy machine it may take far longer than the default limit.
describe('PDF read back by poppler', { timeout: 60_000 }, () => {
  it('loads the generator once and sets documents in Roboto', async () => {
    const a = await chargerGenerateurPdf();
    expect(await chargerGenerateurPdf()).toBe(a);
    expect(policeDocumentsPdf).toBe('Roboto');
  });

  it('a record sheet: A4 portrait, upper-case title, reference, date, amount in words, signature', async () => {
    const { base64 } = await pdfBase64DocumentA4(
      doc({
        titre: 'Reçu de pension',
        sousTitre: 'Pension — Document officiel Portrait (A4 vertical)',
        reference: 'REC-0042',
        pairesFiche: [
          { libelle: 'Résident', valeur: 'Mme Ngoma Thérèse' },
          { libelle: 'Montant versé', valeur: '150 000 FCFA', estMontant: true },
          { libelle: 'Observations', valeur: 'Réglé en espèces au bureau.', pleineLargeur: true },
        ],
        mentionSommeEnLettres: 'cent cinquante mille francs CFA',
        signable: true,
      }),
    );
    const { info, texte } = lire(base64!);
    expect(info).toMatch(/Page size:\s+595\.28 x 841\.89 pts \(A4\)/);
    expect(info).toMatch(/Pages:\s+1\n/);
    expect(texte).toContain('REÇU DE PENSION');
    expect(texte).toContain('Réf. : REC-0042');
    expect(texte).toContain('Date : 13/12/2026');
    expect(texte).toContain('150 000 FCFA');
    expect(texte).toMatch(/Arrêté le présent document à la somme de : cent cinquante mille francs\s+CFA\./);
    expect(texte).toContain('Fait à Pointe-Noire, le 13/12/2026');
    expect(texte).toContain('Le Responsable');
    expect(texte).toContain('A4 Portrait · Page 1 sur 1');
  });

  it('a 300-row landscape list: the header row on every page, totals once, each footer numbered', async () => {
    const lignes = Array.from({ length: 300 }, (_, i) => [`R-${String(i + 1).padStart(3, '0')}`, `Résident ${i + 1}`, '10/12/2026', '1 000 FCFA']);
    const { base64 } = await pdfBase64DocumentA4(
      doc({
        titre: 'État — Pension mensuelle',
        orientation: 'landscape',
        entetes: ['Référence', 'Résident', 'Date', 'Montant'],
        lignes,
        alignements: ['center', 'left', 'center', 'right'],
        ligneTotaux: ['TOTAL (300)', '', '', '300 000 FCFA'],
        signable: true,
      }),
    );
    const { info, pages } = lire(base64!);
    expect(info).toMatch(/Page size:\s+841\.89 x 595\.28 pts \(A4\)/);
    const nombre = Number(/Pages:\s+(\d+)/.exec(info)![1]);
    expect(nombre).toBeGreaterThan(5);
    expect(pages).toHaveLength(nombre);
    pages.forEach((page, i) => {
      expect(page).toMatch(/Référence\s+Résident\s+Date\s+Montant/);
      expect(page).toContain(`A4 Paysage · Page ${i + 1} sur ${nombre}`);
    });
    expect(pages[0]).toContain('ÉTAT — PENSION MENSUELLE');
    const tout = pages.join('\n');
    expect(tout.match(/TOTAL \(300\)/g)).toHaveLength(1);
    expect(pages[nombre - 1]).toMatch(/TOTAL \(300\)\s+300 000 FCFA/);
    for (const r of ['R-001', 'R-150', 'R-300']) expect(tout).toContain(r);
  });

  it('an image other than PNG or JPEG is converted before it reaches the PDF, never dropped', async () => {
    const svg = 'data:image/svg+xml;charset=utf-8,%3Csvg%20xmlns%3D%22http%3A%2F%2Fwww.w3.org%2F2000%2Fsvg%22%2F%3E';
    const avecLogoSvg = doc({ structure: { ...structure, afficherLogo: true, logoDataUrl: svg } });
    // In node there is no canvas: the failure says so instead of leaving the logo out.
    await expect(pdfBase64DocumentA4(avecLogoSvg)).rejects.toThrow(/aucun canevas/);
    const convertisseur = vi.fn(async () => PNG_1PX);
    definirConvertisseurPng(convertisseur);
    try {
      const { base64 } = await pdfBase64DocumentA4(avecLogoSvg);
      expect(convertisseur).toHaveBeenCalledWith(svg);
      expect(lire(base64!).info).toMatch(/Pages:\s+1\n/);
    } finally {
      definirConvertisseurPng(null);
    }
  });

  it.each(['javascript:alert(1)', 'https://exemple.invalid/logo.png', 'data:text/html,<b>x</b>'])(
    'leaves out an image source %s and still produces the document, as the printed page does',
    async (source) => {
      const d = doc({
        signable: true,
        structure: {
          ...structure,
          afficherLogo: true,
          logoDataUrl: source,
          apposerSignature: true,
          signatureDataUrl: source,
          apposerCachet: true,
          cachetDataUrl: PNG_1PX,
        },
      });
      const definition = JSON.stringify(definitionPdfDocumentA4(d));
      expect(definition).not.toContain(JSON.stringify(source).slice(1, -1));
      expect(definition).toContain(PNG_1PX);
      const { base64 } = await pdfBase64DocumentA4(d);
      const relu = lire(base64!);
      expect(relu.info).toMatch(/Pages:\s+1\n/);
      expect(relu.texte).toContain('Signature importée');
    },
  );

  it('saves under the given name with ".pdf" and reports the save', async () => {
    const resultat = await exporterPdfDocumentA4(doc({ titre: 'Liste' }), 'module1-landscape-1', false);
    expect(resultat).toMatchObject({ ok: true, chemin: '/docs/module1-landscape-1.pdf' });
    expect(resultat.definition).toBeDefined();
  });
});
