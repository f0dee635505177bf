// How a collaborator device reaches the owner's device: one HTTP exchange at a time, and what it
// asks of the page around it (its address, its marker, the native discovery). Tests replace
// these through `definirEnvironnementWifi`.
import { decouvrirMaitreWifi, requeteMaitreWifi, supportNatifDisponible, type ReponseSondeWifi } from '../bridge';
import { hacherPbkdf2 } from '../store/crypto';

export interface RequeteWifi {
  methode: 'GET' | 'POST';
  /** A path relative to the page, or an absolute URL. */
  url: string;
  entetes: Record<string, string>;
  corps?: string;
  /** Abandoned after this many milliseconds in all (none by default). */
  delaiMs?: number;
  /**
   * Abandoned once this many milliseconds pass with nothing arriving: no reply yet, or no part of
   * its body since the last one (none by default). A large reply still coming on a slow link goes
   * on; an owner's device that stopped answering, or a link that dropped, ends the wait.
   */
  inactiviteMs?: number;
}

/** A reply of any status; a network failure rejects instead. */
export interface ReponseHttpWifi {
  status: number;
  typeContenu: string;
  texte: string;
}

export interface EnvironnementWifi {
  envoyer(requete: RequeteWifi): Promise<ReponseHttpWifi>;
  /** The page carries the marker of a page served by an owner's device. */
  marqueurPage(): boolean;
  /** The Windows or Android host is present. */
  supportNatif(): boolean;
  /** The page's path and its query text. */
  adressePage(): { chemin: string; recherche: string };
  decouvrir(pkg: string, code: string): Promise<ReponseSondeWifi>;
  agentUtilisateur(): string;
  hacher(secret: string, selHex: string): Promise<string>;
}

/** The wait ended with nothing arriving (`inactiviteMs`), as a network failure does. */
export class DelaiSansReponseWifi extends Error {
  constructor(ms: number) {
    super(`Aucune réponse du poste patron depuis ${Math.round(ms / 1000)} s.`);
    this.name = 'DelaiSansReponseWifi';
  }
}

/** The body as text, read part by part so that each part that arrives tells the wait it lives. */
async function lireCorps(reponse: Response, surPartie: () => void): Promise<string> {
  const lecteur = reponse.body?.getReader();
  if (!lecteur) return reponse.text();
  const decodeur = new TextDecoder();
  let texte = '';
  for (;;) {
    const { done, value } = await lecteur.read();
    if (done) break;
    surPartie();
    texte += decodeur.decode(value, { stream: true });
  }
  return texte + decodeur.decode();
}

/**
 * One exchange with `fetch`: GETs bypass the cache; the total time-out and the wait with nothing
 * arriving each abort the request, which then fails as a network failure does.
 */
export async function envoyerParFetch(requete: RequeteWifi): Promise<ReponseHttpWifi> {
  const { delaiMs, inactiviteMs } = requete;
  const abandon = delaiMs !== undefined || inactiviteMs !== undefined ? new AbortController() : null;
  const minuterie = abandon && delaiMs !== undefined ? setTimeout(() => abandon.abort(), delaiMs) : null;
  let veille: ReturnType<typeof setTimeout> | null = null;
  // The wait starts again whenever something arrives (the reply's head, then each part of its body).
  const relancerVeille = () => {
    if (!abandon || inactiviteMs === undefined) return;
    if (veille) clearTimeout(veille);
    veille = setTimeout(() => abandon.abort(new DelaiSansReponseWifi(inactiviteMs)), inactiviteMs);
  };
  relancerVeille();
  try {
    const reponse = await fetch(requete.url, {
      method: requete.methode,
      headers: requete.entetes,
      body: requete.corps,
      ...(requete.methode === 'GET' ? { cache: 'no-store' as RequestCache } : {}),
      ...(abandon ? { signal: abandon.signal } : {}),
    });
    relancerVeille();
    const texte = await lireCorps(reponse, relancerVeille);
    return { status: reponse.status, typeContenu: reponse.headers.get('content-type') ?? '', texte };
  } finally {
    if (minuterie) clearTimeout(minuterie);
    if (veille) clearTimeout(veille);
  }
}

/**
 * A page inside the host sends its requests to the owner's device through the host (its
 * security policy keeps the page's own connections to this machine); any other page, and a
 * path relative to the page, goes with `fetch`.
 */
export async function envoyerParHoteOuFetch(requete: RequeteWifi): Promise<ReponseHttpWifi> {
  if (/^https?:\/\//i.test(requete.url)) {
    const relayee = await requeteMaitreWifi(requete);
    if (relayee) return { status: relayee.status, typeContenu: relayee.type, texte: relayee.corps };
  }
  return envoyerParFetch(requete);
}

function marqueurPresent(): boolean {
  try {
    return globalThis.document?.querySelector('meta[name="kestro-wifi-host"]') != null;
  } catch {
    return false;
  }
}

const environnementNatif: EnvironnementWifi = {
  envoyer: envoyerParHoteOuFetch,
  marqueurPage: marqueurPresent,
  supportNatif: supportNatifDisponible,
  adressePage: () => {
    try {
      return { chemin: globalThis.location?.pathname ?? '', recherche: globalThis.location?.search ?? '' };
    } catch {
      return { chemin: '', recherche: '' };
    }
  },
  decouvrir: decouvrirMaitreWifi,
  agentUtilisateur: () => {
    try {
      return String(globalThis.navigator?.userAgent ?? '');
    } catch {
      return '';
    }
  },
  hacher: (secret, selHex) => hacherPbkdf2(secret, selHex),
};

let environnement: EnvironnementWifi = environnementNatif;

export function environnementWifi(): EnvironnementWifi {
  return environnement;
}

/** Replaces parts of the environment (tests); no argument restores the page's own. */
export function definirEnvironnementWifi(remplacement?: Partial<EnvironnementWifi>): void {
  environnement = remplacement ? { ...environnementNatif, ...remplacement } : environnementNatif;
}

/** The owner's JSON reply as an object; anything else (text, page, array) is null. */
export function lireObjetWifi(texte: string): Record<string, unknown> | null {
  try {
    const valeur: unknown = JSON.parse(texte);
    return valeur && typeof valeur === 'object' && !Array.isArray(valeur) ? (valeur as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

export function texteDe(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

export function statutSucces(status: number): boolean {
  return status >= 200 && status < 300;
}
