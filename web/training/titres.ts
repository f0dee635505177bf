// Module certificates and the end-of-training diploma, issued in the publisher's name: their texts,
// their PDF (a definition of its own, not an A4 business document), their standalone printable
// page, and the export and print operations. Loaded with the training screen only.
import { imprimerDocument } from '../bridge/impression';
import { enregistrerFichierLocal } from '../bridge/fichiers';
import { configApplication, imagesEditeur, villeSignatureEditeur } from '../catalogue/configuration';
import { definitionPdfEnBase64 } from '../documents/differe';
import { echapperHtml } from '../documents/echappement';
import { sourceImageAffichable } from '../documents/images';
import { policeDocumentsPdf, type DefinitionPdf } from '../documents/pdf';

export type TypeTitre = 'certificat' | 'diplome';

export interface TitreFormation {
  typeTitre: TypeTitre;
  moduleNom?: string;
  note?: number;
  dateReussite: string;
  dateDelivrance: string;
  reference: string;
  apprenant: string;
  orientation?: 'portrait' | 'landscape';
  /** Export only: open the saved file afterwards (default true). */
  ouvrirExterne?: boolean;
}

export interface ResultatTitre {
  ok: boolean;
  chemin?: string;
  message?: string;
  definition: DefinitionPdf;
}

const BLEU = '#1D3F91';
const OR = '#E8A808';
const TEXTE = '#111318';
const ATTENUE = '#475569';
const SECONDAIRE = '#334155';
const GRIS = '#5A6070';
const LIGNES_TABLE = '#94A3B8';
const FOND_LIBELLE = '#F8FAFC';

export interface TextesTitre {
  titre: string;
  corpsPdf: string;
  corpsHtml: string;
  corpsEcran: string;
  nomFichier: string;
}

/** The texts of a title; a missing module name is written empty and a missing note as 0. */
export function textesTitre(t: TitreFormation): TextesTitre {
  const { nomEditeur } = configApplication;
  const nom = configApplication.nom;
  if (t.typeTitre === 'diplome') {
    const corps = `${nomEditeur} certifie que ${t.apprenant} a complété et réussi avec succès l'ensemble des 5 modules de la formation officielle à l'utilisation de l'application métier ${nom} (v${configApplication.version}).`;
    return {
      titre: 'DIPLÔME OFFICIEL KESTRO DE FIN DE FORMATION',
      corpsPdf: corps,
      corpsHtml: corps,
      corpsEcran: `${nomEditeur} certifie que ${t.apprenant} a réussi l'intégralité des 5 modules de formation officielle à l'utilisation de ${nom}.`,
      nomFichier: `Diplome-KESTRO-${t.reference}.pdf`,
    };
  }
  const moduleNom = t.moduleNom ?? '';
  const note = t.note ?? 0;
  const debut = `${nomEditeur} certifie que ${t.apprenant} a réussi avec succès le module « ${moduleNom} » de la formation officielle à l'utilisation de ${nom}, avec la note vérifiée de ${note}/20`;
  return {
    titre: 'CERTIFICAT OFFICIEL DE RÉUSSITE DE MODULE',
    corpsPdf: `${debut} (seuil requis : 14/20).`,
    corpsHtml: `${debut}.`,
    corpsEcran: `${nomEditeur} certifie que ${t.apprenant} a réussi le module « ${moduleNom} » de ${nom} avec la note vérifiée de ${note}/20.`,
    nomFichier: `Certificat-KESTRO-${t.reference}.pdf`,
  };
}

/** Content width in points: A4 less 36 points each side. */
export function largeurContenuTitre(orientation: 'portrait' | 'landscape'): number {
  return orientation === 'landscape' ? 770 : 523;
}

function lignesTableau(t: TitreFormation): [string, string][] {
  const application = `${configApplication.nom} (v${configApplication.version})`;
  const dates = `${t.dateReussite} / ${t.dateDelivrance}`;
  const parcours: [string, string] =
    t.typeTitre === 'diplome'
      ? ['Parcours validé', 'Intégralité des 5 modules métier']
      : ['Module validé', `${t.moduleNom ?? ''} — Note ${t.note ?? 0}/20`];
  return [['Application métier', application], parcours, ['Date de réussite / Date de délivrance', dates]];
}

/** The PDF generator's definition of a title. */
export function definitionTitreFormation(t: TitreFormation): DefinitionPdf {
  const orientation = t.orientation ?? 'portrait';
  const w = largeurContenuTitre(orientation);
  const bleu = Math.round(0.74 * w);
  const textes = textesTitre(t);
  const c = configApplication;
  const cellule = (texte: string, libelle: boolean) =>
    libelle ? { text: texte, bold: true, fillColor: FOND_LIBELLE } : { text: texte };
  return {
    pageSize: 'A4',
    pageOrientation: orientation,
    pageMargins: [36, 32, 36, 40],
    info: { title: textes.titre, author: c.nomEditeur, subject: t.reference },
    defaultStyle: { font: policeDocumentsPdf, fontSize: 10, color: TEXTE },
    footer: () => ({
      margin: [36, 8, 36, 14],
      columns: [
        { text: [`${c.nomEditeur} — ${c.sloganEditeur}`, c.telephoneEditeur].filter(Boolean).join(' · '), fontSize: 7.5, color: GRIS },
        { text: `Réf. ${t.reference} · Page 1 sur 1`, fontSize: 7.5, color: GRIS, alignment: 'right' },
      ],
    }),
    content: [
      {
        canvas: [
          { type: 'rect', x: 0, y: 0, w: bleu, h: 8, color: BLEU },
          { type: 'rect', x: bleu, y: 0, w: w - bleu, h: 8, color: OR },
        ],
        margin: [0, 0, 0, 14],
      },
      {
        columns: [
          {
            width: '*',
            stack: [
              { text: c.nomEditeur, bold: true, fontSize: 16, color: BLEU },
              { text: c.sloganEditeur, italics: true, fontSize: 8.5, color: ATTENUE },
              // No support number configured: no bare "WhatsApp officiel :" line.
              ...(c.telephoneEditeur
                ? [{ text: `WhatsApp officiel : ${c.telephoneEditeur}`, fontSize: 8.5, color: SECONDAIRE, margin: [0, 3, 0, 0] }]
                : []),
            ],
          },
          { width: 130, stack: [{ svg: imagesEditeur.logo.svg, fit: [120, 60], alignment: 'center' }] },
          {
            width: '*',
            alignment: 'right',
            stack: [
              { text: `Réf. : ${t.reference}`, bold: true, fontSize: 9 },
              { text: `Réussite : ${t.dateReussite}`, fontSize: 8.5, color: SECONDAIRE },
              { text: `Délivré le : ${t.dateDelivrance}`, fontSize: 8.5, color: SECONDAIRE },
            ],
          },
        ],
        margin: [0, 0, 0, 12],
      },
      {
        canvas: [
          { type: 'line', x1: 0, y1: 0, x2: w, y2: 0, lineWidth: 1.8, lineColor: BLEU },
          { type: 'line', x1: 0, y1: 3, x2: w, y2: 3, lineWidth: 0.9, lineColor: OR },
        ],
        margin: [0, 0, 0, 20],
      },
      { text: textes.titre, alignment: 'center', bold: true, fontSize: 17, color: BLEU, margin: [0, 0, 0, 10] },
      { text: 'Décerné à', alignment: 'center', fontSize: 11, color: GRIS, margin: [0, 0, 0, 4] },
      { text: t.apprenant, alignment: 'center', bold: true, fontSize: 20, color: TEXTE, margin: [0, 0, 0, 14] },
      { text: textes.corpsPdf, alignment: 'center', fontSize: 11.5, lineHeight: 1.5, margin: [20, 0, 20, 18] },
      {
        table: { widths: ['*', '*'], body: lignesTableau(t).map(([l, v]) => [cellule(l, true), cellule(v, false)]) },
        layout: {
          hLineWidth: () => 0.75,
          vLineWidth: () => 0.75,
          hLineColor: () => LIGNES_TABLE,
          vLineColor: () => LIGNES_TABLE,
          paddingLeft: () => 8,
          paddingRight: () => 8,
          paddingTop: () => 6,
          paddingBottom: () => 6,
        },
        margin: [20, 0, 20, 20],
      },
      {
        unbreakable: true,
        columns: [
          { width: '*', text: '' },
          {
            width: 270,
            alignment: 'center',
            stack: [
              { text: `Fait à ${villeSignatureEditeur}, le ${t.dateDelivrance}`, fontSize: 9, color: ATTENUE, margin: [0, 0, 0, 4] },
              { text: `POUR ${c.nomEditeur}`, bold: true, fontSize: 8.5, color: BLEU },
              { text: c.titreSignataireEditeur, bold: true, fontSize: 12, margin: [0, 2, 0, 8] },
              {
                columns: [
                  { width: '*', text: '' },
                  { width: 'auto', svg: imagesEditeur.signature.svg, fit: [118, 76] },
                  { width: 'auto', svg: imagesEditeur.cachet.svg, fit: [94, 94] },
                  { width: '*', text: '' },
                ],
                columnGap: 10,
                margin: [0, 0, 0, 8],
              },
              { canvas: [{ type: 'line', x1: 20, y1: 0, x2: 250, y2: 0, lineWidth: 1.2, lineColor: OR }] },
              { text: c.nomSignataireEditeur, bold: true, fontSize: 11.5, color: BLEU },
            ],
          },
        ],
      },
    ],
  };
}

function image(src: string, alt: string, style: string): string {
  const sur = sourceImageAffichable(src);
  return sur ? `<img src="${echapperHtml(sur)}" alt="${echapperHtml(alt)}" style="${style}">` : '';
}

/** The standalone printable page of a title: no script, every inserted value escaped. */
export function htmlTitreFormation(t: TitreFormation): string {
  const orientation = t.orientation ?? 'portrait';
  const textes = textesTitre(t);
  const c = configApplication;
  const e = echapperHtml;
  return `<!DOCTYPE html>
<html lang="fr"><head><meta charset="utf-8"><title>${e(textes.titre)}</title>
<style>
@page{size:A4 ${orientation};margin:12mm;}
body{font-family:Inter,Arial,sans-serif;color:${TEXTE};background:#fff;margin:0;-webkit-print-color-adjust:exact;print-color-adjust:exact;}
.bande{height:6px;background:linear-gradient(90deg,${BLEU} 0 74%,${OR} 74% 100%);margin-bottom:12px;}
.entete{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;border-bottom:2px solid ${BLEU};padding-bottom:10px;margin-bottom:18px;}
.editeur{font-weight:700;color:${BLEU};font-size:16px;}
.slogan{font-size:11px;font-style:italic;color:${ATTENUE};}
.tel{font-size:11px;}
.refs{text-align:right;font-size:11.5px;}
h1{text-align:center;color:${BLEU};font-size:18px;}
.apprenant{text-align:center;font-size:20px;font-weight:800;}
.corps{text-align:center;font-size:13px;line-height:1.55;max-width:620px;margin:0 auto 22px;}
.signature{margin-left:auto;width:300px;text-align:center;border:1px solid #CBD5E1;border-radius:8px;padding:10px;}
.fait{font-size:11px;color:${ATTENUE};}
.pour{font-size:10.5px;font-weight:800;color:${BLEU};}
.qualite{font-size:13px;font-weight:900;}
.images{display:flex;justify-content:center;align-items:center;gap:12px;}
.regle{height:1.5px;width:80%;margin:6px auto;background:${OR};}
.signataire{font-size:13px;font-weight:900;color:${BLEU};}
</style></head>
<body>
<div class="bande"></div>
<div class="entete">
<div><div class="editeur">${e(c.nomEditeur)}</div><div class="slogan">${e(c.sloganEditeur)}</div>${c.telephoneEditeur ? `<div class="tel">${e(c.telephoneEditeur)}</div>` : ''}</div>
<div>${image(imagesEditeur.logo.urlDonnees, imagesEditeur.logo.texteAlternatif, 'height:52px')}</div>
<div class="refs"><div><strong>Réf. :</strong> ${e(t.reference)}</div><div>Réussite : ${e(t.dateReussite)}</div><div>Délivré le : ${e(t.dateDelivrance)}</div></div>
</div>
<h1>${e(textes.titre)}</h1>
<div class="apprenant">${e(t.apprenant)}</div>
<p class="corps">${e(textes.corpsHtml)}</p>
<div class="signature">
<div class="fait">Fait à ${e(villeSignatureEditeur)}, le ${e(t.dateDelivrance)}</div>
<div class="pour">POUR ${e(c.nomEditeur)}</div>
<div class="qualite">${e(c.titreSignataireEditeur)}</div>
<div class="images">${image(imagesEditeur.signature.urlDonnees, imagesEditeur.signature.texteAlternatif, 'height:68px')}${image(imagesEditeur.cachet.urlDonnees, imagesEditeur.cachet.texteAlternatif, 'width:82px;height:82px')}</div>
<div class="regle"></div>
<div class="signataire">${e(c.nomSignataireEditeur)}</div>
</div>
</body></html>`;
}

/** Saves a title's PDF under its file name, opened afterwards unless `ouvrirExterne` is false. */
export async function exporterTitreFormationPdf(t: TitreFormation): Promise<ResultatTitre> {
  const definition = definitionTitreFormation(t);
  const base64 = await definitionPdfEnBase64(definition);
  const resultat = await enregistrerFichierLocal(textesTitre(t).nomFichier, 'application/pdf', base64, t.ouvrirExterne !== false);
  return { ok: resultat.ok, chemin: resultat.chemin, message: resultat.message, definition };
}

/** Hands a title's PDF and printable page to the printing service. */
export async function imprimerTitreFormation(t: TitreFormation): Promise<ResultatTitre> {
  const definition = definitionTitreFormation(t);
  const base64 = await definitionPdfEnBase64(definition);
  const resultat = await imprimerDocument(base64, htmlTitreFormation(t), textesTitre(t).titre, t.orientation ?? 'portrait');
  return { ok: resultat.ok, message: resultat.message, definition };
}
