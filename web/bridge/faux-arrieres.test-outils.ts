// Test doubles for the native back ends and the few browser objects the bridge touches.
// Used only by the tests beside this file.
import { vi } from 'vitest';
import type { PluginKestroNative } from './android';

export interface AppelHote {
  commande: string;
  args: Record<string, unknown> | undefined;
}

type ReponseHote = (args: Record<string, unknown> | undefined) => unknown;

/**
 * Installs a host invoker answering from `reponses`: a function's return value resolves the
 * call, a thrown value rejects it (as the host rejects with its French text). Unknown commands
 * reject like the shell does.
 */
export function installerHote(reponses: Record<string, ReponseHote>, forme: 'noyau' | 'interne' = 'noyau') {
  const appels: AppelHote[] = [];
  const invoke = vi.fn(async (commande: string, args?: Record<string, unknown>) => {
    appels.push({ commande, args });
    const reponse = reponses[commande];
    if (!reponse) throw `commande ${commande} introuvable`;
    return reponse(args);
  });
  if (forme === 'noyau') vi.stubGlobal('__KESTRO__', { core: { invoke } });
  else vi.stubGlobal('__KESTRO_INTERNALS__', { invoke });
  return { appels, invoke };
}

/** Installs the Android plugin interface with `plugin` as KestroNative. */
export function installerAndroid(plugin: PluginKestroNative, natif = true): PluginKestroNative {
  vi.stubGlobal('Capacitor', { isNativePlatform: () => natif, Plugins: { KestroNative: plugin } });
  return plugin;
}

/** A local storage kept in memory. */
export function installerStockageLocal(): Map<string, string> {
  const valeurs = new Map<string, string>();
  vi.stubGlobal('localStorage', {
    getItem: (cle: string) => valeurs.get(cle) ?? null,
    setItem: (cle: string, valeur: string) => void valeurs.set(cle, String(valeur)),
    removeItem: (cle: string) => void valeurs.delete(cle),
  });
  return valeurs;
}

export interface ElementFaux {
  balise: string;
  style: Record<string, string>;
  attributs: Record<string, string>;
  href?: string;
  download?: string;
  tabIndex?: number;
  cliques: number;
  retire: boolean;
  contentDocument?: { open: () => void; write: (html: string) => void; close: () => void; ecrit: string[] } | null;
  contentWindow?: { focus: () => void; print: () => void; document?: unknown } | null;
  click(): void;
  remove(): void;
  setAttribute(nom: string, valeur: string): void;
}

/**
 * A document with just what downloads and the print frame use. `preparerCadre` shapes each
 * new frame (a frame without a document, a print that throws…).
 */
export function installerDocument(preparerCadre: (cadre: ElementFaux) => void = () => {}) {
  const elements: ElementFaux[] = [];
  const ajoutes: ElementFaux[] = [];
  const impressionFenetre = vi.fn();
  const impressionsCadre: ElementFaux[] = [];
  const document = {
    createElement(balise: string): ElementFaux {
      const element: ElementFaux = {
        balise,
        style: {},
        attributs: {},
        cliques: 0,
        retire: false,
        click() {
          this.cliques++;
        },
        remove() {
          this.retire = true;
        },
        setAttribute(nom, valeur) {
          this.attributs[nom] = valeur;
        },
      };
      if (balise === 'iframe') {
        const ecrit: string[] = [];
        element.contentDocument = { open() {}, write: (html) => void ecrit.push(html), close() {}, ecrit };
        element.contentWindow = { focus() {}, print: () => void impressionsCadre.push(element) };
        preparerCadre(element);
      }
      elements.push(element);
      return element;
    },
    body: { appendChild: (element: ElementFaux) => void ajoutes.push(element) },
  };
  vi.stubGlobal('document', document);
  vi.stubGlobal('print', impressionFenetre);
  return { elements, ajoutes, impressionFenetre, impressionsCadre };
}

/** Object URLs recorded with the blob each one stands for. */
export function installerUrlsObjet() {
  const blobs = new Map<string, Blob>();
  const liberees: string[] = [];
  let numero = 0;
  vi.spyOn(URL, 'createObjectURL').mockImplementation((blob) => {
    const url = `blob:test/${++numero}`;
    blobs.set(url, blob as Blob);
    return url;
  });
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void liberees.push(url));
  return { blobs, liberees };
}
