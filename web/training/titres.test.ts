import { afterAll, describe, expect, it, vi } from 'vitest';
import { relirePdf, texteRelu } from '../documents/lecture-pdf.test-outils';
import { definitionPdfEnBase64 } from '../documents/pdf';
import { definitionTitreFormation, exporterTitreFormationPdf, htmlTitreFormation, textesTitre, type TitreFormation } from './titres';

const enregistrer = vi.fn(async (nom: string) => ({ ok: true, chemin: `/docs/${nom}`, message: `Fichier enregistré dans : /docs/${nom}` }));
vi.mock('../bridge/fichiers', () => ({ enregistrerFichierLocal: (...a: unknown[]) => enregistrer(...(a as [string])) }));

const certificat: TitreFormation = {
  typeTitre: 'certificat',
  moduleNom: 'Soins & piluliers',
  note: 16,
  dateReussite: '11/12/2026',
  dateDelivrance: '11/12/2026',
  reference: 'CERT-QMV-MODULE2-1111',
  apprenant: 'Awa <b>Diallo</b> & fils',
};

function texteDuPdf(base64: string): string {
  expect(relirePdf(base64).info).toMatch(/Pages:\s+1\b/);
  return texteRelu(base64);
}

describe('certificate and diploma', () => {
  it('the certificate PDF holds the learner as typed, the module, the reference, the date and the threshold', async () => {
    const texte = texteDuPdf(await definitionPdfEnBase64(definitionTitreFormation(certificat)));
    expect(texte).toContain('CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE');
    expect(texte).toContain('Awa <b>Diallo</b> & fils');
    expect(texte).toContain('« Soins & piluliers »');
    expect(texte).toContain('Réf. : CERT-QMV-MODULE2-1111');
    expect(texte).toContain('Délivré le : 11/12/2026');
    expect(texte).toContain('(seuil requis : 14/20)');
    expect(texte).toContain('Page 1 sur 1');
  }, 30_000);

  it('the diploma PDF in landscape is one page with its own texts', async () => {
    const diplome: TitreFormation = { typeTitre: 'diplome', dateReussite: '13/12/2026', dateDelivrance: '13/12/2026', reference: 'DIPL-QMV-0042', apprenant: 'Awa Diallo', orientation: 'landscape' };
    const texte = texteDuPdf(await definitionPdfEnBase64(definitionTitreFormation(diplome)));
    expect(texte).toContain('DIPLÔME OFFICIEL KESTRO DE FIN DE FORMATION');
    expect(texte).toContain('Intégralité des 5 modules métier');
    expect(textesTitre(diplome).nomFichier).toBe('Diplome-KESTRO-DIPL-QMV-0042.pdf');
  }, 30_000);

  it.each([
    ['portrait', 523, 387, 136],
    ['landscape', 770, 570, 200],
  ] as const)('a %s title is %i points wide, its stripe %i blue and %i gold', (orientation, largeur, bleu, or) => {
    const definition = definitionTitreFormation({ ...certificat, orientation }) as { content: { canvas?: { w: number }[] }[] };
    const bande = definition.content[0]?.canvas ?? [];
    expect(bande.map((r) => r.w)).toEqual([bleu, or]);
    expect(bleu + or).toBe(largeur);
  });

  it('the printable page has no script, escapes every value and leaves out the threshold', () => {
    const html = htmlTitreFormation(certificat);
    expect(html).not.toMatch(/<script/i);
    expect(html).toContain('Awa &lt;b&gt;Diallo&lt;/b&gt; &amp; fils');
    expect(html).not.toContain('<b>Diallo');
    expect(html).not.toContain('seuil requis');
    expect(html).toContain('avec la note vérifiée de 16/20.');
    expect(html).toContain('@page{size:A4 portrait;margin:12mm;}');
  });

  it('texts: a missing module name is empty and a missing note 0; the on-screen body is shorter', () => {
    const t = textesTitre({ ...certificat, moduleNom: undefined, note: undefined, apprenant: 'A' });
    expect(t.corpsEcran).toBe('KESTRO certifie que A a réussi le module «  » de KESTRO Ombreval Pro avec la note vérifiée de 0/20.');
    expect(t.nomFichier).toBe('Certificat-KESTRO-CERT-QMV-MODULE2-1111.pdf');
  });

  it('an export with ouvrirExterne false is saved but not opened', async () => {
    const resultat = await exporterTitreFormationPdf({ ...certificat, ouvrirExterne: false });
    expect(resultat.ok).toBe(true);
    expect(enregistrer).toHaveBeenCalledWith('Certificat-KESTRO-CERT-QMV-MODULE2-1111.pdf', 'application/pdf', expect.any(String), false);
    await exporterTitreFormationPdf(certificat);
    expect(enregistrer).toHaveBeenLastCalledWith('Certificat-KESTRO-CERT-QMV-MODULE2-1111.pdf', 'application/pdf', expect.any(String), true);
  }, 30_000);
});

describe('support number on titles', () => {
  afterAll(() => {
    vi.doUnmock('../catalogue/configuration');
    vi.resetModules();
  });

  // The number is configuration: each case loads the titles with its own value.
  async function titresAvecTelephone(telephone: string) {
    vi.resetModules();
    vi.doMock('../catalogue/configuration', async (original) => {
      const module = await original<typeof import('../catalogue/configuration')>();
      return { ...module, configApplication: { ...module.configApplication, telephoneEditeur: telephone } };
    });
    return import('./titres');
  }

  it.each([
    ['none configured', '', []],
    ['configured', '+242 06 123 45 67', ['WhatsApp officiel : +242 06 123 45 67']],
  ] as const)('%s: no bare "WhatsApp officiel :" line and no dangling separator in the footer', async (_cas, telephone, lignes) => {
    const titres = await titresAvecTelephone(telephone);
    const definition = titres.definitionTitreFormation(certificat) as {
      footer: () => { columns: { text: string }[] };
      content: { columns?: { stack?: { text?: unknown }[] }[] }[];
    };
    const entete = definition.content[1].columns![0].stack!.map((ligne) => ligne.text);
    expect(entete.filter((texte) => String(texte).startsWith('WhatsApp'))).toEqual(lignes);
    const pied = definition.footer().columns[0].text;
    expect(pied).toBe(telephone ? `KESTRO — Gestion hors ligne des résidences pour seniors · ${telephone}` : 'KESTRO — Gestion hors ligne des résidences pour seniors');
    const html = titres.htmlTitreFormation(certificat);
    expect(html.includes('class="tel"')).toBe(telephone !== '');
    if (telephone) expect(html).toContain(`<div class="tel">${telephone}</div>`);
  });
});
