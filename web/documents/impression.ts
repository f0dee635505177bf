// The printable HTML page of a document (the same layout as the PDF, as one standalone page that
// runs no script and loads nothing), and printing through the bridge.
import { imprimerDocument } from '../bridge';
import { margesCelluleCss, type AlignementCellule, type AlignementH } from './alignement';
import { formatA4, geometriePage, type Orientation } from './geometrie';
import { echapperHtml } from './echappement';
import { sourceImageAffichable } from './images';
import {
  TEXTE_SOMME,
  alignementCorps,
  alignementEntete,
  alignementTotal,
  blocSignature,
  densiteDocument,
  logoDocument,
  orientationDuDocument,
  type DocumentA4,
  type ResultatDocumentA4,
} from './modele';
import { definitionPdfDocumentA4, definitionPdfEnBase64 } from './pdf';

/** An `img` only for an image carried in the document (PNG, JPEG or SVG data URL); else nothing. */
function image(source: unknown, alt: string, style: string): string {
  const sure = sourceImageAffichable(source);
  return sure ? `<img src="${echapperHtml(sure)}" alt="${echapperHtml(alt)}" style="${style}">` : '';
}

function styleCellule(h: AlignementH, entree: AlignementCellule | undefined, document: DocumentA4): string {
  const pad = margesCelluleCss[entree?.pad ?? densiteDocument(document)];
  return `text-align:${h};vertical-align:${entree?.v ?? 'middle'};padding:${pad}`;
}

function feuilleDeStyle(orientation: Orientation): string {
  const g = geometriePage(orientation);
  const paysage = orientation === 'landscape';
  return `@page{size:A4 ${paysage ? 'landscape' : 'portrait'};margin:${g.margeCssMm}mm}
*{box-sizing:border-box}
body{font-family:Inter,Arial,sans-serif;color:#111318;background:#fff;margin:0;padding:0;-webkit-print-color-adjust:exact;print-color-adjust:exact}
.stripe{height:5px;background:linear-gradient(90deg,#1D3F91 0%,#1D3F91 74%,#E8A808 74%,#E8A808 100%);margin-bottom:10px}
.hdr{display:grid;grid-template-columns:1fr auto 1fr;gap:14px;align-items:center;padding-bottom:12px;border-bottom:2px solid #1D3F91;margin-bottom:16px}
.org{font-weight:800;color:#1D3F91;font-size:15px}
.meta{text-align:right;font-size:11.5px;color:#334155;white-space:pre-line}
h1{text-align:center;font-size:16px;text-transform:uppercase;margin:0 0 12px;color:#1D3F91}
.fgrid-doc{display:grid;grid-template-columns:repeat(${paysage ? 3 : 2},1fr);gap:8px 10px;margin-bottom:12px}
.fbox{border:0.75pt solid #CBD5E1;border-radius:5px;padding:6px 9px;background:#F8FAFC;break-inside:avoid}
.fbox.full{grid-column:1/-1}
.fbox.amt{background:#EEF2FF}
.flbl{font-size:9.5px;font-weight:700;color:#475569;text-transform:uppercase}
.fval{font-size:12px;font-weight:600;color:#111318;margin-top:2px}
.fbox.amt .fval{font-weight:800;color:#1D3F91;text-align:right}
.sec-box{margin-bottom:10px;break-inside:avoid}
.sec-box.simple{border:0.75pt solid #CBD5E1;border-radius:6px;padding:8px 10px;background:#F8FAFC}
.sec-box.juridique{border:0.75pt solid #E8A808;border-radius:6px;padding:8px 10px;background:#FFFBEB}
.sec-box h3{margin:0 0 4px;font-size:12.5px;color:#1D3F91}
.sec-box p,.sec-box li{font-size:11.5px;line-height:1.45;margin:0 0 4px}
.somme-box{margin:10px 0;padding:8px 10px;border:0.75pt solid #1D3F91;border-radius:5px;background:#EEF2FF;font-size:11.5px}
table{width:100%;border-collapse:collapse;border:1pt solid #64748B;font-size:${paysage ? 11 : 12}px;table-layout:auto}
thead{display:table-header-group}
tr{break-inside:avoid;page-break-inside:avoid}
thead th{background:#1D3F91;color:#fff;padding:6px 7px;border:0.75pt solid #93A8D8;overflow-wrap:anywhere}
tbody td{padding:6px 7px;border:0.75pt solid #94A3B8;overflow-wrap:anywhere}
tbody tr:nth-child(even) td{background:#F8FAFC}
tbody tr.tot td,tr.tot td{background:#E4E7EC}
.sign{margin-top:20px;margin-left:auto;width:270px;text-align:center;font-size:12px;break-inside:avoid}
.ftr{margin-top:18px;padding-top:8px;border-top:1px solid #CBD5E1;display:flex;justify-content:space-between;font-size:10.5px;color:#5A6070}`;
}

// The printed page runs no script and loads nothing: its images are carried inside it.
const POLITIQUE_PAGE = "default-src 'none'; img-src data:; style-src 'unsafe-inline'";

/** The standalone printable page of a document. Every text and attribute value is escaped. */
export function htmlImpressionDocumentA4(document: DocumentA4): string {
  const orientation = orientationDuDocument(document);
  const e = echapperHtml;
  const s = document.structure;
  const parties: string[] = [];
  parties.push('<!DOCTYPE html>');
  parties.push(
    `<html lang="fr"><head><meta charset="UTF-8"><meta http-equiv="Content-Security-Policy" content="${POLITIQUE_PAGE}"><title>${e(document.titre)}</title><style>${feuilleDeStyle(orientation)}</style></head><body>`,
  );
  parties.push('<div class="stripe"></div>');
  const mentions = [e(s?.mentionsDroite)];
  if (document.reference) mentions.push(`Réf. : ${e(document.reference)}`);
  mentions.push(`Date : ${e(document.dateDocument)}`);
  parties.push(
    `<div class="hdr"><div class="org">${e(s?.nomOrganisme)}</div><div>${image(logoDocument(s), 'Logo', 'max-height:54px;max-width:110px;object-fit:contain')}</div><div class="meta">${mentions.join('\n')}</div></div>`,
  );
  parties.push(`<h1>${e(document.titre)}</h1>`);
  if (document.pairesFiche && document.pairesFiche.length) {
    const boites = document.pairesFiche.map(
      (p) =>
        `<div class="fbox${p.pleineLargeur ? ' full' : ''}${p.estMontant ? ' amt' : ''}"><div class="flbl">${e(p.libelle)}</div><div class="fval">${e(p.valeur)}</div></div>`,
    );
    parties.push(`<div class="fgrid-doc">${boites.join('')}</div>`);
  }
  if (document.entetes && document.entetes.length) {
    const n = document.entetes.length;
    const entete = document.entetes
      .map((t, j) => `<th style="${styleCellule(alignementEntete(document, j), document.alignementsEntetes?.[j], document)}">${e(t)}</th>`)
      .join('');
    const corps = document.lignes.map(
      (ligne, i) =>
        `<tr>${Array.from({ length: n }, (_, j) => `<td style="${styleCellule(alignementCorps(document, i, j), document.alignementsCellules?.[i]?.[j], document)}">${e(ligne?.[j] ?? '')}</td>`).join('')}</tr>`,
    );
    if (document.ligneTotaux && document.ligneTotaux.length) {
      corps.push(
        `<tr class="tot">${Array.from({ length: n }, (_, j) => `<td style="${styleCellule(alignementTotal(document, j), undefined, document)};font-weight:700">${e(document.ligneTotaux?.[j] ?? '')}</td>`).join('')}</tr>`,
      );
    }
    parties.push(`<table><thead><tr>${entete}</tr></thead><tbody>\n${corps.join('\n')}\n</tbody></table>`);
  }
  for (const section of document.sections ?? []) {
    const paragraphes = (section.paragraphes ?? []).map((p) => `<p>${e(p)}</p>`).join('');
    const points = section.points && section.points.length ? `<ul>${section.points.map((p) => `<li>${e(p)}</li>`).join('')}</ul>` : '';
    const encadre = section.encadre === 'simple' || section.encadre === 'juridique' ? ` ${section.encadre}` : '';
    parties.push(`<div class="sec-box${encadre}"><h3>${e(section.titre)}</h3>${paragraphes}${points}</div>`);
  }
  if (document.mentionSommeEnLettres) {
    parties.push(`<div class="somme-box"><strong>${TEXTE_SOMME}</strong> ${e(document.mentionSommeEnLettres)}.</div>`);
  }
  if (document.signable) {
    const bloc = blocSignature(s, document.dateDocument);
    const lignes = [`<div>${e(bloc.faitA)}</div>`, `<div style="font-weight:700;margin-top:4px">${e(bloc.fonction)}</div>`];
    if (bloc.signature || bloc.cachet) {
      lignes.push(
        `<div style="display:flex;justify-content:center;align-items:center;gap:12px;margin:8px 0">${image(bloc.signature, 'Signature', 'max-height:66px;max-width:130px;object-fit:contain')}${image(bloc.cachet, 'Cachet', 'max-height:76px;max-width:76px;object-fit:contain')}</div>`,
      );
      lignes.push('<div style="font-size:10px;color:#64748B;font-style:italic">Signature importée</div>');
    } else {
      lignes.push('<div style="font-size:11px;color:#64748B;margin:26px 0 34px">Signature et cachet</div>');
    }
    if (bloc.nomComplet) lignes.push(`<div style="font-weight:800;color:#1D3F91;margin-top:6px">${e(bloc.nomComplet)}</div>`);
    parties.push(`<div class="sign">${lignes.join('')}</div>`);
  }
  parties.push(`<div class="ftr"><span></span><span>${formatA4(orientation)} · Page 1 sur 1</span></div>`);
  parties.push('</body></html>');
  return parties.join('\n');
}

/** Prints the document: its PDF and its printable page are both handed to the bridge. */
export async function imprimerDocumentA4(document: DocumentA4): Promise<ResultatDocumentA4> {
  const orientation = orientationDuDocument(document);
  const complet = { ...document, orientation };
  const definition = definitionPdfDocumentA4(complet);
  const base64 = await definitionPdfEnBase64(definition);
  const html = htmlImpressionDocumentA4(complet);
  const resultat = await imprimerDocument(base64, html, document.titre, orientation);
  return { ok: resultat.ok, message: resultat.message, definition };
}
