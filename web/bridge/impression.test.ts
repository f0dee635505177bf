import { afterEach, describe, expect, test, vi } from 'vitest';
import { imprimerDocument } from './index';
import { installerAndroid, installerDocument, installerHote } from './faux-arrieres.test-outils';

afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const HTML = '<!doctype html><html><body><h1>FICHE RÉSIDENT</h1></body></html>';

describe('imprimerDocument sur Android', () => {
  test.each([
    ['landscape', 'Paysage'],
    ['portrait', 'Portrait'],
  ] as const)('printPdf en %s', async (orientation, libelle) => {
    vi.useFakeTimers({ now: 1_765_000_000_123 });
    const printPdf = vi.fn(async () => ({}));
    installerAndroid({ printPdf });
    const dom = installerDocument();
    const resultat = await imprimerDocument('JVBERi0=', HTML, 'Fiche résident', orientation);
    expect(printPdf).toHaveBeenCalledWith({
      filename: 'print-1765000000123.pdf',
      base64: 'JVBERi0=',
      jobName: 'Fiche résident',
      orientation,
    });
    expect(resultat).toEqual({ ok: true, message: `Service d'impression Android ouvert (${libelle}).` });
    expect(dom.elements).toHaveLength(0);
  });

  test("l'orientation par défaut est le portrait", async () => {
    const printPdf = vi.fn(async () => ({}));
    installerAndroid({ printPdf });
    expect((await imprimerDocument('JVBERi0=', HTML, 'x')).message).toBe("Service d'impression Android ouvert (Portrait).");
    expect(printPdf).toHaveBeenCalledWith(expect.objectContaining({ orientation: 'portrait' }));
  });

  test("un échec du service d'impression est rendu, sans cadre de repli", async () => {
    installerAndroid({ printPdf: async () => { throw new Error('Aucune imprimante'); } });
    const dom = installerDocument();
    expect(await imprimerDocument('JVBERi0=', HTML, 'x')).toEqual({
      ok: false,
      message: 'Impression Android impossible : Aucune imprimante',
    });
    expect(dom.elements).toHaveLength(0);
  });
});

describe('imprimerDocument par un cadre caché (Windows et navigateur)', () => {
  test("la page HTML est écrite dans un cadre invisible, imprimée 180 ms après, le cadre retiré 3 s plus tard", async () => {
    vi.useFakeTimers();
    installerHote({});
    const dom = installerDocument();
    const reponse = imprimerDocument('JVBERi0=', HTML, 'x', 'landscape');
    const [cadre] = dom.elements;
    expect(cadre.balise).toBe('iframe');
    expect(dom.ajoutes).toEqual([cadre]);
    expect(cadre.style).toMatchObject({ position: 'fixed', width: '0', height: '0', visibility: 'hidden' });
    expect(cadre.contentDocument!.ecrit).toEqual([HTML]);
    await vi.advanceTimersByTimeAsync(179);
    expect(dom.impressionsCadre).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(await reponse).toEqual({ ok: true, message: "Aperçu d'impression A4 envoyé vers l'imprimante." });
    expect(dom.impressionsCadre).toEqual([cadre]);
    expect(cadre.retire).toBe(false);
    await vi.advanceTimersByTimeAsync(3_000);
    expect(cadre.retire).toBe(true);
    expect(dom.impressionFenetre).not.toHaveBeenCalled();
  });

  test.each([
    ['le cadre sans document', (cadre: { contentDocument?: unknown; contentWindow?: unknown }) => {
      cadre.contentDocument = null;
      cadre.contentWindow = null;
    }],
    ['une impression du cadre qui échoue', (cadre: { contentWindow?: unknown }) => {
      cadre.contentWindow = {
        focus() {},
        print() {
          throw new Error('bloqué');
        },
      };
    }],
    ['une écriture dans le cadre qui échoue', (cadre: { contentDocument?: unknown }) => {
      cadre.contentDocument = {
        open() {
          throw new Error('refus');
        },
      };
    }],
  ])("%s : échec annoncé, la fenêtre de l'application n'est pas imprimée à la place", async (_cas, preparer) => {
    vi.useFakeTimers();
    const dom = installerDocument(preparer as never);
    const reponse = imprimerDocument('JVBERi0=', HTML, 'x');
    await vi.advanceTimersByTimeAsync(200);
    expect(await reponse).toEqual({ ok: false, message: 'Impression du document impossible.' });
    expect(dom.impressionFenetre).not.toHaveBeenCalled();
    expect(dom.elements[0].retire).toBe(true);
  });

  test("sans document (aucune page), l'échec est annoncé sans exception", async () => {
    expect(await imprimerDocument('JVBERi0=', HTML, 'x')).toEqual({ ok: false, message: 'Impression du document impossible.' });
  });
});
