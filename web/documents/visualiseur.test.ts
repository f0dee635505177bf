import { describe, expect, it } from 'vitest';
import { nombrePages, pourcentageZoom, tranchePage, zoomAjuste, zoomMoins, zoomPlus } from './visualiseur';

const table = (orientation: 'portrait' | 'landscape', nombreLignes: number) => ({ orientation, nombreLignes, pageUnique: false, pagesNatives: 0 });

describe('viewer paging', () => {
  it.each([
    ['portrait', 19, 2],
    ['portrait', 18, 1],
    ['landscape', 13, 2],
    ['landscape', 12, 1],
    ['landscape', 0, 1],
  ] as const)('a %s list of %i rows has %i page(s)', (orientation, lignes, pages) => {
    expect(nombrePages(table(orientation, lignes))).toBe(pages);
  });

  it('never pages a record sheet, and follows the platform pages when there are some', () => {
    expect(nombrePages({ ...table('portrait', 100), pageUnique: true })).toBe(1);
    expect(nombrePages({ ...table('portrait', 100), pagesNatives: 3 })).toBe(3);
  });

  it('numbers the rows of later pages from where the previous page stopped', () => {
    const lignes = Array.from({ length: 30 }, (_, i) => i);
    expect(tranchePage(lignes, 1, table('landscape', 30))).toEqual({ lignes: [12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23], debut: 12 });
    expect(tranchePage(lignes, 1, table('portrait', 30)).debut).toBe(18);
  });
});

describe('viewer zoom', () => {
  const base = { zoom: 1, largeurScene: 500, hauteurScene: 600, largeurFeuille: 794, hauteurContenu: 1123 };

  it('fits a portrait sheet to a 500 px stage at 0.6045, shown as 60 %', () => {
    const z = zoomAjuste({ ...base, mode: 'width' });
    expect(z).toBe(0.6045);
    expect(pourcentageZoom(z)).toBe('60 %');
  });

  it('fits the whole page by the smaller ratio, never above 100 %', () => {
    expect(zoomAjuste({ ...base, mode: 'page' })).toBe(Math.round((580 / 1123) * 10000) / 10000);
    expect(zoomAjuste({ ...base, mode: 'width', largeurScene: 3000 })).toBe(1);
  });

  it('keeps the zoom in manual mode, and ignores changes of 0.004 or less', () => {
    expect(zoomAjuste({ ...base, mode: 'manual', zoom: 1.5 })).toBe(1.5);
    expect(zoomAjuste({ ...base, mode: 'width', zoom: 0.607 })).toBe(0.607);
  });

  it('steps down by 12 points to 20 % and up to 200 % at most', () => {
    const vus: string[] = [];
    let z = 1;
    for (let i = 0; i < 8; i += 1) {
      z = zoomMoins(z);
      vus.push(pourcentageZoom(z));
    }
    expect(vus).toEqual(['88 %', '76 %', '64 %', '52 %', '40 %', '28 %', '20 %', '20 %']);
    z = 1.9;
    expect(zoomPlus(zoomPlus(z))).toBe(2);
  });
});
