// Control of the LAN collaboration server, and the discovery of an owner's device.
//
// The owner's actions (start, stop, snapshot push, pull, join decision, revocation) pass their
// failures to the caller unchanged: a host failure rejects with the host's French text as a
// plain string. Reading the state and discovery never fail. The first native back end present
// is the only one tried: a failing host call is not retried on the plugin.
import { appelerAndroid, offreMethode, type MethodeAndroid, type PluginKestroNative } from './android';
import { pontAndroid, pontHote } from './detection';
import { lireObjetJson } from './reponse-json';
import type {
  EtatServeurWifi,
  InvocateurHote,
  ReponseMajSnapshotWifi,
  ReponseOkWifi,
  ReponseSondeWifi,
  ResultatDecisionWifi,
  ResultatTirageWifi,
} from './types';

export const PORT_SERVEUR_WIFI = 47820;

/** The state answered when no native server answers. */
export const etatServeurWifiDefaut: Readonly<EtatServeurWifi> = Object.freeze({
  actif: false,
  ip: '127.0.0.1',
  port: PORT_SERVEUR_WIFI,
  url_base: '',
  sessions: Object.freeze([]) as unknown as unknown[],
  // Readers also take a missing list of join requests as empty.
  demandes: Object.freeze([]) as unknown as unknown[],
  revision: 0,
});

function etatDefaut(): EtatServeurWifi {
  return { ...etatServeurWifiDefaut, sessions: [], demandes: [] };
}

/** The page's own origin, or an empty text where it has none (a file, a sandboxed frame). */
export function originePage(): string {
  try {
    const origine = globalThis.location?.origin;
    return typeof origine === 'string' && origine !== 'null' ? origine : '';
  } catch {
    return '';
  }
}

/** The plugin's LAN methods answer an object whose `json` member holds the host's JSON text. */
function lireReponseJsonAndroid<T>(reponse: unknown): T {
  const json = reponse && typeof reponse === 'object' ? (reponse as { json?: unknown }).json : undefined;
  return lireObjetJson<T>(json);
}

type Appel =
  | { arriere: 'hote'; hote: InvocateurHote }
  | { arriere: 'android'; plugin: PluginKestroNative }
  | { arriere: 'aucun' };

/** The host when present; else the plugin when it offers the method; else nothing. */
function choisirArriere(methodeAndroid: MethodeAndroid): Appel {
  const hote = pontHote();
  if (hote) return { arriere: 'hote', hote };
  const plugin = pontAndroid();
  if (plugin && offreMethode(plugin, methodeAndroid)) return { arriere: 'android', plugin };
  return { arriere: 'aucun' };
}

export async function demarrerServeurWifi(snapshotJson: string, port = PORT_SERVEUR_WIFI): Promise<EtatServeurWifi> {
  const appel = choisirArriere('startWifiServer');
  if (appel.arriere === 'hote') {
    return lireObjetJson(await appel.hote('demarrer_serveur_wifi', { port, snapshotJson }));
  }
  if (appel.arriere === 'android') {
    return lireReponseJsonAndroid(await appelerAndroid(appel.plugin, 'startWifiServer', { port, snapshotJson }));
  }
  return { ...etatDefaut(), url_base: originePage() };
}

export async function arreterServeurWifi(): Promise<ReponseOkWifi> {
  const appel = choisirArriere('stopWifiServer');
  if (appel.arriere === 'hote') {
    await appel.hote('arreter_serveur_wifi', {});
    return { ok: true };
  }
  if (appel.arriere === 'android') {
    return (await appelerAndroid(appel.plugin, 'stopWifiServer', {})) as ReponseOkWifi;
  }
  return { ok: true };
}

/** Never fails: any failure reads as a server that does not run. */
export async function etatServeurWifi(): Promise<EtatServeurWifi> {
  try {
    const appel = choisirArriere('wifiServerStatus');
    if (appel.arriere === 'hote') return lireObjetJson(await appel.hote('etat_serveur_wifi', {}));
    if (appel.arriere === 'android') {
      return lireReponseJsonAndroid(await appelerAndroid(appel.plugin, 'wifiServerStatus', {}));
    }
  } catch {
    /* read as a stopped server */
  }
  return etatDefaut();
}

export async function majSnapshotWifi(snapshotJson: string): Promise<ReponseMajSnapshotWifi> {
  const appel = choisirArriere('updateWifiSnapshot');
  if (appel.arriere === 'hote') return lireObjetJson(await appel.hote('maj_snapshot_wifi', { snapshotJson }));
  if (appel.arriere === 'android') {
    return lireReponseJsonAndroid(await appelerAndroid(appel.plugin, 'updateWifiSnapshot', { snapshotJson }));
  }
  return { ok: false, revision: 0 };
}

/**
 * `reconnectSecret`, when given, is the member's secret as the owner holds it: the accepted device
 * gets it rather than the one the server holds. Without it, the command's earlier form. The answer
 * says what the server made of the request (`decision`), when the back end says it.
 */
export async function deciderDemandeWifi(demandeId: string, accepter: boolean, reconnectSecret?: string): Promise<ResultatDecisionWifi> {
  const args = { demandeId, accepter, ...(reconnectSecret ? { reconnectSecret } : {}) };
  const appel = choisirArriere('decideWifiJoinRequest');
  if (appel.arriere === 'hote') return lireObjetJson(await appel.hote('decider_demande_wifi', args));
  if (appel.arriere === 'android') return lireReponseJsonAndroid(await appelerAndroid(appel.plugin, 'decideWifiJoinRequest', args));
  return etatDefaut();
}

/** Never fails: any failure reads as "no owner's device found". */
export async function decouvrirMaitreWifi(pkg: string, code = ''): Promise<ReponseSondeWifi> {
  try {
    const appel = choisirArriere('discoverWifiMaster');
    if (appel.arriere === 'hote') return lireObjetJson(await appel.hote('decouvrir_maitre_wifi', { pkg, code }));
    if (appel.arriere === 'android') {
      return lireReponseJsonAndroid(await appelerAndroid(appel.plugin, 'discoverWifiMaster', { pkg, code }));
    }
  } catch {
    /* not found */
  }
  return { ok: false };
}

export async function tirerMutationsWifi(): Promise<ResultatTirageWifi> {
  const appel = choisirArriere('pullWifiMutations');
  if (appel.arriere === 'hote') return lireObjetJson(await appel.hote('tirer_mutations_wifi', {}));
  if (appel.arriere === 'android') {
    return lireReponseJsonAndroid(await appelerAndroid(appel.plugin, 'pullWifiMutations', {}));
  }
  return { mutations: [], sessions: [], revision: 0 };
}

export async function revoquerSessionWifi(token: string): Promise<ReponseOkWifi> {
  const appel = choisirArriere('revokeWifiSession');
  if (appel.arriere === 'hote') {
    await appel.hote('revoquer_session_wifi', { token });
    return { ok: true };
  }
  if (appel.arriere === 'android') {
    return (await appelerAndroid(appel.plugin, 'revokeWifiSession', { token })) as ReponseOkWifi;
  }
  return { ok: true };
}

/** A request of a collaborator copy, as the host relays it to the owner's LAN API. */
export interface RequeteMaitreWifi {
  methode: 'GET' | 'POST';
  url: string;
  entetes: Record<string, string>;
  corps?: string;
  /** 0: the host's own time limit. */
  delaiMs?: number;
}

/** The owner's reply as the host received it. */
export interface ReponseMaitreWifi {
  status: number;
  type: string;
  corps: string;
}

/**
 * Inside the host, a collaborator copy's request to the owner's device goes through the host:
 * the page's security policy keeps its own connections to this machine. Null without the host
 * (the page then sends it itself); a refusal or an unreachable device rejects with the host's
 * French text.
 */
export async function requeteMaitreWifi(requete: RequeteMaitreWifi): Promise<ReponseMaitreWifi | null> {
  const hote = pontHote();
  if (!hote) return null;
  const reponse = lireObjetJson<Partial<ReponseMaitreWifi>>(
    await hote('requete_maitre_wifi', {
      methode: requete.methode,
      url: requete.url,
      entetes: requete.entetes,
      corps: requete.corps ?? '',
      delaiMs: Math.min(65535, Math.max(0, Math.round(requete.delaiMs ?? 0))),
    }),
  );
  return {
    status: typeof reponse.status === 'number' ? reponse.status : 0,
    type: typeof reponse.type === 'string' ? reponse.type : '',
    corps: typeof reponse.corps === 'string' ? reponse.corps : '',
  };
}
