// A scripted owner's device for the client's tests: each request is recorded and answered by
// the first rule whose method and path match; a rule may answer several times in turn.
import { definirEnvironnementWifi, type ReponseHttpWifi, type RequeteWifi } from './transport';

/** A reply, a network failure, or a reply that comes when the test lets it (`differee`). */
export type Reponse = ReponseHttpWifi | 'reseau' | (() => Promise<ReponseHttpWifi | 'reseau'>);

/** A reply held until `lacher` is called. */
export function differee(reponse: ReponseHttpWifi | 'reseau'): { reponse: Reponse; lacher: () => void } {
  let lacher: () => void = () => undefined;
  const lachee = new Promise<void>((ok) => (lacher = ok));
  return {
    reponse: async () => {
      await lachee;
      return reponse;
    },
    lacher,
  };
}

export interface Regle {
  methode: 'GET' | 'POST';
  /** The request URL starts with this text. */
  url: string;
  reponses: Reponse[];
}

export function json(status: number, corps: unknown): ReponseHttpWifi {
  return { status, typeContenu: 'application/json; charset=utf-8', texte: JSON.stringify(corps) };
}

export function page(status = 200): ReponseHttpWifi {
  return { status, typeContenu: 'text/html; charset=utf-8', texte: '<!doctype html><p>page</p>' };
}

export interface FauxMaitre {
  requetes: RequeteWifi[];
  regles: Regle[];
  /** Adds a rule; later rules with the same start are tried after earlier ones run out. */
  repondre(methode: 'GET' | 'POST', url: string, ...reponses: Reponse[]): void;
  corps(index: number): Record<string, unknown>;
}

export function installerFauxMaitre(
  options: { marqueur?: boolean; natif?: boolean; adresse?: { chemin: string; recherche: string }; agent?: string } = {},
): FauxMaitre {
  const regles: Regle[] = [];
  const requetes: RequeteWifi[] = [];
  definirEnvironnementWifi({
    envoyer: async (requete) => {
      requetes.push(requete);
      const regle = regles.find((r) => r.methode === requete.methode && requete.url.startsWith(r.url) && r.reponses.length > 0);
      if (!regle) throw new TypeError('Failed to fetch');
      const prevue = regle.reponses.length > 1 ? regle.reponses.shift()! : regle.reponses[0];
      const reponse = typeof prevue === 'function' ? await prevue() : prevue;
      if (reponse === 'reseau') throw new TypeError('Failed to fetch');
      return reponse;
    },
    marqueurPage: () => options.marqueur ?? false,
    supportNatif: () => options.natif ?? false,
    adressePage: () => options.adresse ?? { chemin: '/', recherche: '' },
    decouvrir: async () => ({ ok: false }),
    agentUtilisateur: () => options.agent ?? 'Mozilla/5.0 (Linux; Android 14) Mobile',
    hacher: async (secret, sel) => `h(${secret},${sel})`,
  });
  return {
    requetes,
    regles,
    repondre(methode, url, ...reponses) {
      regles.push({ methode, url, reponses });
    },
    corps(index) {
      return JSON.parse(requetes[index].corps ?? '{}') as Record<string, unknown>;
    },
  };
}
