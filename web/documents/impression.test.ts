import { describe, expect, it, vi } from 'vitest';
import { moduleParId, modulesMetier, type DefinitionModule } from '../catalogue';
import { structureParDefaut, type Structure } from '../settings';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import { echapperHtml } from './echappement';
import { htmlImpressionDocumentA4, imprimerDocumentA4 } from './impression';
import type { DocumentA4 } from './modele';
import { documentFicheVierge } from './vierge';

const imprimerDocument = vi.fn(async () => ({ ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." }));
vi.mock('../bridge', () => ({ imprimerDocument: (...args: unknown[]) => imprimerDocument(...(args as [])) }));

const structure: Structure = { ...structureParDefaut };
function doc(partiel: Partial<DocumentA4> = {}): DocumentA4 {
  return { titre: 'Document', dateDocument: '13/12/2026', structure, entetes: [], lignes: [], signable: false, ...partiel };
}

describe('HTML escaping', () => {
  it.each([
    ['a & b', 'a &amp; b'],
    ['<img src=x onerror=alert(1)>', '&lt;img src=x onerror=alert(1)&gt;'],
    ['"cité"', '&quot;cité&quot;'],
    ['&lt;', '&amp;lt;'],
    [undefined, ''],
    [null, ''],
    [42, '42'],
  ])('%j -> %j', (entree, sortie) => {
    expect(echapperHtml(entree)).toBe(sortie);
  });
});

describe('printable page', { timeout: 60_000 }, () => {
  it('writes outside text as text and leaves out images that are not carried in the document', () => {
    const piege = '<img src=x onerror=alert(1)>';
    const html = htmlImpressionDocumentA4(
      doc({
        titre: piege,
        reference: '"><script>alert(2)</script>',
        entetes: ['Nom'],
        lignes: [[piege]],
        pairesFiche: [{ libelle: piege, valeur: piege }],
        sections: [{ titre: piege, paragraphes: [piege], points: [piege] }],
        signable: true,
        structure: {
          ...structure,
          nomOrganisme: piege,
          afficherLogo: true,
          logoDataUrl: 'javascript:alert(3)',
          apposerSignature: true,
          signatureDataUrl: 'data:image/webp;base64,UklGRg==',
          apposerCachet: true,
          cachetDataUrl: 'https://exemple.invalid/cachet.png',
        },
      }),
    );
    expect(html).not.toContain('<img src=x');
    expect(html).not.toContain('<script');
    expect(html).not.toContain('javascript:');
    expect(html).not.toContain('exemple.invalid');
    expect(html).not.toMatch(/<img/);
    expect(html).toContain('&lt;img src=x onerror=alert(1)&gt;');
    expect(html).toContain("default-src 'none'");
  });

  it('keeps PNG, JPEG and SVG data URLs as images', () => {
    const svg = 'data:image/svg+xml;charset=utf-8,%3Csvg%2F%3E';
    const html = htmlImpressionDocumentA4(doc({ structure: { ...structure, afficherLogo: true, logoDataUrl: svg } }));
    expect(html).toContain(`<img src="${svg}" alt="Logo"`);
  });

  it('lays the header, the table with its inline alignments, the totals, the signature and the footer', () => {
    const html = htmlImpressionDocumentA4(
      doc({
        orientation: 'landscape',
        reference: 'R-1',
        entetes: ['Nom', 'Montant'],
        lignes: [['A', '1 FCFA'], ['B', '2 FCFA']],
        alignements: ['left', 'right'],
        alignementsEntetes: [{ h: 'center', v: 'top', pad: 'compact' }, {}],
        alignementsCellules: [[{}, { h: 'center' }], []],
        densiteTableau: 'confort',
        ligneTotaux: ['TOTAL (2)', '3 FCFA'],
        mentionSommeEnLettres: 'trois francs CFA',
        signable: true,
      }),
    );
    expect(html).toContain('@page{size:A4 landscape;margin:10mm}');
    expect(html).toContain('République du Congo\nDevise : FCFA (XAF)\nRéf. : R-1\nDate : 13/12/2026');
    expect(html).toContain('<th style="text-align:center;vertical-align:top;padding:6px 9px">Nom</th>');
    expect(html).toContain('<th style="text-align:right;vertical-align:middle;padding:14px 16px">Montant</th>');
    expect(html).toContain('<td style="text-align:center;vertical-align:middle;padding:14px 16px">1 FCFA</td>');
    expect(html).toContain('<tr class="tot"><td style="text-align:left;vertical-align:middle;padding:14px 16px;font-weight:700">TOTAL (2)</td>');
    expect(html).toContain('<strong>Arrêté le présent document à la somme de :</strong> trois francs CFA.');
    expect(html).toContain('Fait à ________, le 13/12/2026');
    expect(html).toContain('Signature et cachet');
    expect(html).toContain('A4 Paysage · Page 1 sur 1');
    expect(html).not.toContain('Réf. : \n');
  });

  it('shows only the mentions and the date without a reference; the title and name when either is set', () => {
    const html = htmlImpressionDocumentA4(doc({ signable: true, structure: { ...structure, signataireTitre: 'Dr' } }));
    expect(html).not.toContain('Réf. :');
    expect(html).toContain('>Dr</div>');
  });

  it('prints through the bridge with the PDF, the page, the title and the orientation', async () => {
    const resultat = await imprimerDocumentA4(doc({ titre: 'État', orientation: 'landscape' }));
    expect(resultat.ok).toBe(true);
    const [pdf, html, titre, orientation] = imprimerDocument.mock.calls[0] as unknown as [string, string, string, string];
    expect(pdf.length).toBeGreaterThan(100);
    expect(html).toContain('<h1>État</h1>');
    expect([titre, orientation]).toEqual(['État', 'landscape']);
  });
});

describe('blank paper form', () => {
  const config = modulesMetier[0];

  it.each([
    ['landscape', 8, 10],
    ['portrait', 5, 12],
  ] as const)('in %s: up to %i field columns and %i rows', (orientation, champs, rangees) => {
    const vierge = documentFicheVierge(config, structure, orientation);
    const attendus = config.champs.filter((c) => c.type !== 'calcule').slice(0, champs).map((c) => c.libelle);
    expect(vierge.entetes).toEqual(['Repère', ...attendus, 'Reporté', 'Réf. app']);
    expect(vierge.lignes).toHaveLength(rangees);
    expect(vierge.lignes[2]).toEqual(['3', ...attendus.map(() => ''), '[ ]', '']);
    expect(vierge).toMatchObject({
      titre: `Fiche de saisie vierge — ${config.nom}`,
      sousTitre: "Registre papier de terrain à reporter sans doublon dans l'application",
      signable: false,
      orientation,
    });
  });

  it('keeps only the fields a module has, and starts in the remembered orientation', () => {
    installerStockagesMemoire();
    const petit: DefinitionModule = { ...config, champs: config.champs.filter((c) => c.type !== 'calcule').slice(0, 3) };
    expect(documentFicheVierge(petit, structure, 'portrait').entetes).toHaveLength(6);
    expect(documentFicheVierge(moduleParId(config.id)!, structure).orientation).toBe('landscape');
  });
});
