// Test helpers: the real host in its windowless mode (`kestro --sans-fenetre`, one JSON command
// per line), and a relay that gives a Playwright page the window's `window.__KESTRO__.core.invoke`.
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { mkdtemp, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createInterface } from 'node:readline';
import type { BrowserContext, Page } from 'playwright-core';

/** The built host; KESTRO_HOTE overrides it. */
export const CHEMIN_HOTE = process.env.KESTRO_HOTE ?? fileURLToPath(new URL('../../build/host/kestro', import.meta.url));

export interface OptionsHote {
  /** Variables added to (or, when undefined, removed from) the test process's environment. */
  env?: Record<string, string | undefined>;
  /** Program to run instead of CHEMIN_HOTE. */
  chemin?: string;
  /** Folders to use instead of fresh ones, kept when the host closes (a host started again on them). */
  dossiers?: { profil: string; local: string };
}

export interface HoteSansFenetre {
  /** Same promise as the window's invoker: the text or null; rejected with the French message. */
  invoquer(commande: string, args?: unknown): Promise<string | null>;
  /** The folders given to the host as USERPROFILE and LOCALAPPDATA (unless `env` set them). */
  dossiers: { profil: string; local: string };
  /** Closes the host's input, waits for its pending replies and its end; removes fresh folders. */
  fermer(): Promise<number | null>;
  processus: ChildProcessWithoutNullStreams;
}

interface Reponse {
  id: number;
  ok: boolean;
  valeur?: string | null;
  erreur?: string;
}

/** The host's USERPROFILE and LOCALAPPDATA inside `racine`. */
export function dossiersSous(racine: string): { profil: string; local: string } {
  return { profil: join(racine, 'profil'), local: join(racine, 'local') };
}

/** Starts the windowless host. Saved files and updates land in temporary folders by default. */
export async function lancerHote(options: OptionsHote = {}): Promise<HoteSansFenetre> {
  const racine = options.dossiers ? null : await mkdtemp(join(tmpdir(), 'kestro-hote-'));
  const dossiers = options.dossiers ?? dossiersSous(racine ?? '');
  const env: Record<string, string> = {};
  for (const [cle, valeur] of Object.entries({
    ...process.env,
    USERPROFILE: dossiers.profil,
    LOCALAPPDATA: dossiers.local,
    ...options.env,
  })) {
    if (valeur !== undefined) env[cle] = valeur;
  }
  const processus = spawn(options.chemin ?? CHEMIN_HOTE, ['--sans-fenetre'], { env, stdio: ['pipe', 'pipe', 'pipe'] });
  const enAttente = new Map<number, { resoudre: (v: string | null) => void; rejeter: (e: string) => void }>();
  let prochainId = 1;
  let termine: string | null = null;

  createInterface({ input: processus.stdout }).on('line', (ligne) => {
    let reponse: Reponse;
    try {
      reponse = JSON.parse(ligne) as Reponse;
    } catch {
      return;
    }
    const appel = enAttente.get(reponse.id);
    if (!appel) return;
    enAttente.delete(reponse.id);
    if (reponse.ok) appel.resoudre(reponse.valeur ?? null);
    else appel.rejeter(String(reponse.erreur));
  });
  processus.stderr.resume();
  // A host that stopped makes its input fail (EPIPE): the calls are rejected by the exit below.
  processus.stdin.on('error', () => {});
  const fin = new Promise<number | null>((ok) => {
    const arreter = (raison: string, code: number | null) => {
      termine = raison;
      for (const appel of enAttente.values()) appel.rejeter(raison);
      enAttente.clear();
      ok(code);
    };
    processus.on('exit', (code) => arreter(`Hôte arrêté (code ${code}).`, code));
    processus.on('error', (e) => arreter(`Hôte impossible à lancer : ${e.message}`, null));
  });

  return {
    dossiers,
    processus,
    invoquer(commande, args = {}) {
      return new Promise<string | null>((resoudre, rejeter) => {
        if (termine) {
          rejeter(termine);
          return;
        }
        const id = prochainId++;
        enAttente.set(id, { resoudre, rejeter });
        processus.stdin.write(JSON.stringify({ id, commande, args }) + '\n');
      });
    },
    async fermer() {
      processus.stdin.end();
      const code = await fin;
      if (racine) await rm(racine, { recursive: true, force: true });
      return code;
    },
  };
}

/**
 * Gives the page's top frame (or that of every page of a context) `window.__KESTRO__.core.invoke(commande, args)` and
 * `window.__KESTRO_INTERNALS__.invoke`, relayed to the host, with the window's semantics: a
 * Promise of the text or null, rejected with the French message as a plain string.
 */
export async function relierHote(cible: Page | BrowserContext, hote: HoteSansFenetre): Promise<void> {
  await cible.exposeBinding('__kestroRelaisHote', async (_source, commande: string, args: unknown) => {
    try {
      return { ok: true, valeur: await hote.invoquer(commande, args) };
    } catch (erreur) {
      return { ok: false, erreur: String(erreur) };
    }
  });
  await cible.addInitScript(() => {
    // As in the window: only the top frame is given the invoker.
    if (window.top !== window) return;
    type Relais = (commande: string, args: unknown) => Promise<{ ok: boolean; valeur?: string | null; erreur?: string }>;
    const invoke = (commande: string, args?: unknown): Promise<string | null> => {
      const relais = (window as unknown as { __kestroRelaisHote: Relais }).__kestroRelaisHote;
      return relais(String(commande), args === undefined ? {} : args).then((r) =>
        r.ok ? (r.valeur ?? null) : Promise.reject(String(r.erreur)),
      );
    };
    const definir = (nom: string, valeur: unknown) =>
      Object.defineProperty(window, nom, { value: valeur, writable: false, configurable: false });
    definir('__KESTRO__', Object.freeze({ core: Object.freeze({ invoke }) }));
    definir('__KESTRO_INTERNALS__', Object.freeze({ invoke }));
  });
}
