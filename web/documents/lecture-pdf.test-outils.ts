// Reads a produced PDF back with poppler (an independent reader), from its base64 text.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

export interface PdfRelu {
  /** What `pdfinfo` prints (page size, page count…). */
  info: string;
  /** What `pdftotext` prints. */
  texte: string;
  /** The text page by page. */
  pages: string[];
}

/** `pdfinfo` and `pdftotext` over the PDF, with the page layout kept when `miseEnPage` is set. */
export function relirePdf(base64: string, options: { miseEnPage?: boolean } = {}): PdfRelu {
  const dossier = mkdtempSync(join(tmpdir(), 'kestro-pdf-'));
  try {
    const chemin = join(dossier, 'document.pdf');
    writeFileSync(chemin, Buffer.from(base64, 'base64'));
    const info = execFileSync('pdfinfo', [chemin], { encoding: 'utf8' });
    const texte = execFileSync('pdftotext', [...(options.miseEnPage ? ['-layout'] : []), '-enc', 'UTF-8', chemin, '-'], { encoding: 'utf8' });
    return { info, texte, pages: texte.split('\f').filter((p) => p.trim() !== '') };
  } finally {
    rmSync(dossier, { recursive: true, force: true });
  }
}

/** The PDF's text with every run of blanks as one space. */
export function texteRelu(base64: string): string {
  return relirePdf(base64).texte.replace(/\s+/g, ' ');
}
