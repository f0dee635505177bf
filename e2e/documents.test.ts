// The A4 viewer and the documents engine in real chromium, on a test page built here with vite.
import { execFileSync } from 'node:child_process';
import { writeFile } from 'node:fs/promises';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import type { Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { lancerChromium, type Navigateur } from './outils/navigateur';
import { servirPage, type PageServie } from './outils/page-essai';

/** What the test page (documents/main.tsx) puts on its window, and what a hostile document would set. */
type FenetreEssai = Window & {
  __essai: {
    ouvrir(ouverture: { document: unknown; typeDocument: string; avecExterne: boolean }): void;
    journal: string[];
    chargerMoteurDocuments(): Promise<{
      htmlImpressionDocumentA4(document: object): string;
      pdfBase64DocumentA4(document: object): Promise<{ base64?: string }>;
    }>;
  };
  __kestroBackHandled?: boolean;
  __pirate?: unknown;
};

let serveur: PageServie;
let chrome: Navigateur;

beforeAll(async () => {
  serveur = await servirPage(fileURLToPath(new URL('./documents/', import.meta.url)), 'documents');
  chrome = await lancerChromium();
});

afterAll(async () => {
  await chrome?.fermer();
  await serveur?.fermer();
});

const STRUCTURE = {
  nomOrganisme: 'Résidence Ombreval',
  niveaux: ['Direction générale'],
  paysCode: 'CG',
  devise: 'FCFA',
  mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
  villeSignature: 'Brazzaville',
  signataireTitre: '',
  signataireNom: 'A. Mabiala',
  signataireFonction: 'La Directrice',
  afficherLogo: false,
  apposerSignature: false,
  apposerCachet: false,
};

function liste(lignes: number, orientation = 'portrait') {
  return {
    titre: 'État — Pensions',
    dateDocument: '13/12/2026',
    structure: STRUCTURE,
    orientation,
    entetes: ['Référence', 'Résident', 'Montant'],
    lignes: Array.from({ length: lignes }, (_, i) => [`R-${i + 1}`, `Résident ${i + 1}`, '1 000 FCFA']),
    alignements: ['center', 'left', 'right'],
    ligneTotaux: [`TOTAL (${lignes})`, '', `${lignes} 000 FCFA`],
    signable: true,
  };
}

async function nouvellePage(): Promise<Page> {
  const page = await chrome.contexte.newPage();
  await page.goto(serveur.url);
  await page.getByTestId('ferme').waitFor();
  return page;
}

async function ouvrir(page: Page, document: unknown, typeDocument = 'liste', avecExterne = false) {
  await page.evaluate(([d, t, e]) => (window as unknown as FenetreEssai).__essai.ouvrir({ document: d, typeDocument: t, avecExterne: e }), [
    document,
    typeDocument,
    avecExterne,
  ] as const);
  await page.getByTestId('apercu-feuille-a4').waitFor();
}

const journal = (page: Page) => page.evaluate(() => [...(window as unknown as FenetreEssai).__essai.journal] as string[]);

describe('A4 viewer', () => {
  test('draws the sheet, pages a 19-row portrait list and keeps the totals and signature for the last page', async () => {
    const page = await nouvellePage();
    await ouvrir(page, liste(19));
    const dialogue = page.getByRole('dialog', { name: 'Visualiseur PDF A4 : État — Pensions' });
    await expect.poll(() => dialogue.getAttribute('data-pdf-source')).toBe('a4-proportionnel');
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 1 sur 2');
    const entete = page.getByTestId('doc-a4-header-3col');
    for (const attendu of ['Résidence Ombreval', 'Direction générale', 'Format : A4 Portrait']) {
      await expect.poll(() => entete.innerText()).toContain(attendu);
    }
    const feuille = page.getByTestId('apercu-feuille-a4');
    await expect.poll(() => feuille.locator('h1').innerText()).toBe('ÉTAT — PENSIONS');
    await expect.poll(() => feuille.locator('tbody tr').count()).toBe(18);
    await expect.poll(() => feuille.locator('tr.tot').count()).toBe(0);
    await expect.poll(() => feuille.locator('.kestro-doc-a4-sign-single').count()).toBe(0);
    await expect.poll(() => page.getByTestId('doc-page-prec').isDisabled()).toBe(true);
    await page.getByTestId('doc-page-suiv').click();
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 2 sur 2');
    await expect.poll(() => feuille.locator('tbody tr').count()).toBe(1);
    await expect.poll(() => feuille.locator('tr.tot td').allInnerTexts()).toEqual(['TOTAL (19)', '', '19 000 FCFA']);
    const signature = feuille.locator('.kestro-doc-a4-sign-single');
    for (const attendu of ['Fait à Brazzaville, le 13/12/2026', 'La Directrice', 'A. Mabiala']) {
      await expect.poll(() => signature.innerText()).toContain(attendu);
    }
    await expect.poll(() => feuille.locator('.kestro-doc-a4-ftr').innerText()).toMatch(/A4 Portrait · Page 2 sur 2/);
    // Right-aligned money column, centred reference column, as in the PDF and the printed page.
    await expect.poll(() => feuille.locator('tbody td').nth(2).evaluate((td) => getComputedStyle(td).textAlign)).toBe('right');
    await expect.poll(() => feuille.locator('tbody td').nth(0).evaluate((td) => getComputedStyle(td).textAlign)).toBe('center');

    // Another orientation: the caller is told, and the viewer starts again on page 1.
    await page.getByTestId('orientation-apercu-landscape').click();
    await expect.poll(() => journal(page)).toContain('orientation:landscape');
    await expect.poll(() => page.getByTestId('doc-page-ind').textContent()).toBe('Page 1 sur 2');
    await expect.poll(() => feuille.getAttribute('data-orientation')).toBe('landscape');
    await expect.poll(() => feuille.locator('tbody tr').count()).toBe(12);
    await page.close();
  });

  test('zooms in steps, fits the width, and Escape closes the options menu before the viewer', async () => {
    const page = await nouvellePage();
    await ouvrir(page, liste(3), 'liste', true);
    const pourcentage = async () => Number((await page.getByTestId('doc-zoom-pct').textContent())!.replace(/\D/g, ''));
    // Each step waits for the percentage it changes before the next click.
    const cliquerPuisLire = async (bouton: string) => {
      const avant = await pourcentage();
      await page.getByTestId(bouton).click();
      await expect.poll(pourcentage).not.toBe(avant);
      return pourcentage();
    };
    const apres = await cliquerPuisLire('doc-zoom-plus');
    await cliquerPuisLire('doc-zoom-moins');
    const moins = await cliquerPuisLire('doc-zoom-moins');
    expect(apres - moins).toBe(24);
    await page.getByTestId('doc-zoom-fit').click();
    // The stage is about 1152 px wide: a portrait sheet fits at 100 %.
    await expect.poll(() => page.getByTestId('doc-zoom-pct').textContent()).toBe('100 %');

    await page.getByTestId('doc-menu-plus-actions').click();
    await page.getByTestId('apercu-ouvrir-externe').waitFor();
    await page.keyboard.press('Escape');
    await expect.poll(() => page.getByTestId('apercu-ouvrir-externe').count()).toBe(0);
    await expect.poll(() => page.getByTestId('apercu-feuille-a4').count()).toBe(1);
    await page.keyboard.press('Escape');
    await page.getByTestId('ferme').waitFor();
    await page.close();
  });

  test('the root back step closes the viewer and marks the step handled; a failed save says so', async () => {
    const page = await nouvellePage();
    await ouvrir(page, liste(2));
    await page.getByTestId('apercu-telecharger-pdf').click();
    await expect
      .poll(() => page.locator('.kestro-doc-v-status').textContent())
      .toBe('Document impossible à produire : disque plein');
    const annule = await page.evaluate(() => {
      const evenement = new Event('kestro-back-viewer', { cancelable: true });
      window.dispatchEvent(evenement);
      return evenement.defaultPrevented && (window as unknown as FenetreEssai).__kestroBackHandled === true;
    });
    expect(annule).toBe(true);
    await page.getByTestId('ferme').waitFor();
    await page.close();
  });
});

describe('documents engine in the page', () => {
  test('the printable page runs no script and shows no outside image; outside text stays text', async () => {
    const page = await nouvellePage();
    const piege = '<img src=x onerror="window.__pirate=1">';
    const svgScript = `data:image/svg+xml;charset=utf-8,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10" onload="parent.__pirate=2"><script>parent.__pirate=3</script><rect width="10" height="10"/></svg>')}`;
    const resultat = await page.evaluate(
      async ([p, svg]) => {
        const moteur = await (window as unknown as FenetreEssai).__essai.chargerMoteurDocuments();
        const html: string = moteur.htmlImpressionDocumentA4({
          titre: p,
          dateDocument: '13/12/2026',
          structure: {
            nomOrganisme: p,
            mentionsDroite: '',
            afficherLogo: true,
            logoDataUrl: 'javascript:window.__pirate=4',
            apposerSignature: true,
            signatureDataUrl: svg,
            apposerCachet: true,
            cachetDataUrl: 'data:image/webp;base64,UklGRhoAAABXRUJQVlA4TA0AAAAvAAAAEAcQERGIiP4HAA==',
          },
          entetes: ['Nom'],
          lignes: [[p]],
          signable: true,
        });
        const cadre = document.createElement('iframe');
        document.body.appendChild(cadre);
        cadre.contentDocument!.open();
        cadre.contentDocument!.write(html);
        cadre.contentDocument!.close();
        await new Promise((fin) => setTimeout(fin, 400));
        const doc = cadre.contentDocument!;
        return {
          pirate: (window as unknown as FenetreEssai).__pirate ?? (cadre.contentWindow as unknown as FenetreEssai).__pirate ?? null,
          images: [...doc.images].map((i) => i.getAttribute('src')!.slice(0, 19)),
          titre: doc.querySelector('h1')!.textContent,
          cellule: doc.querySelector('tbody td')!.textContent,
        };
      },
      [piege, svgScript] as const,
    );
    expect(resultat.pirate).toBeNull();
    expect(resultat.images).toEqual(['data:image/svg+xml;']);
    expect(resultat.titre).toBe(piege);
    expect(resultat.cellule).toBe(piege);
    await page.close();
  });

  test('the printed totals row keeps its own fill at an odd or even position, over the striped rows', async () => {
    const page = await nouvellePage();
    const fonds = await page.evaluate(async (documents) => {
      const moteur = await (window as unknown as FenetreEssai).__essai.chargerMoteurDocuments();
      const resultats: { total: string; pair: string | null }[] = [];
      for (const d of documents) {
        const cadre = document.createElement('iframe');
        document.body.appendChild(cadre);
        cadre.contentDocument!.open();
        cadre.contentDocument!.write(moteur.htmlImpressionDocumentA4(d));
        cadre.contentDocument!.close();
        const doc = cadre.contentDocument!;
        const fond = (selecteur: string) => {
          const cellule = doc.querySelector(selecteur);
          return cellule ? getComputedStyle(cellule).backgroundColor : null;
        };
        resultats.push({ total: fond('tr.tot td')!, pair: fond('tbody tr:nth-child(2):not(.tot) td') });
        cadre.remove();
      }
      return resultats;
    }, [liste(1), liste(2), liste(3)]);
    const total = 'rgb(228, 231, 236)';
    expect(fonds).toEqual([
      { total, pair: null },
      { total, pair: 'rgb(248, 250, 252)' },
      { total, pair: 'rgb(248, 250, 252)' },
    ]);
    await page.close();
  });

  test('an SVG logo reaches the PDF converted to PNG by the page canvas', async () => {
    const page = await nouvellePage();
    const base64 = await page.evaluate(async () => {
      const moteur = await (window as unknown as FenetreEssai).__essai.chargerMoteurDocuments();
      const logo = `data:image/svg+xml;charset=utf-8,${encodeURIComponent('<svg xmlns="http://www.w3.org/2000/svg" width="120" height="60"><rect width="120" height="60" fill="#1D3F91"/></svg>')}`;
      const r = await moteur.pdfBase64DocumentA4({
        titre: 'Logo',
        dateDocument: '13/12/2026',
        structure: { nomOrganisme: 'R', mentionsDroite: '', afficherLogo: true, logoDataUrl: logo },
        entetes: [],
        lignes: [],
        signable: false,
      });
      return r.base64 as string;
    });
    const fichier = join(serveur.dossier, 'logo.pdf');
    await writeFile(fichier, Buffer.from(base64, 'base64'));
    const images = execFileSync('pdfimages', ['-list', fichier], { encoding: 'utf8' });
    // One picture (with its transparency mask), 120 x 60 pixels as drawn by the canvas.
    const lignes = images.trim().split('\n').slice(2).map((l) => l.trim().split(/\s+/));
    expect(lignes.filter((l) => l[2] === 'image').map((l) => [l[3], l[4]])).toEqual([['120', '60']]);
    await page.close();
  });
});
