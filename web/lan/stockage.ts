// What a collaborator device keeps in browser storage: the owner's base URL, the reconnection
// record and the offline queue. The mode flag and the session token belong to the session and
// are read through it. Every read is guarded: absent, unavailable or invalid storage reads as
// nothing, and a refused write is dropped.
import {
  cleReconnexionWifi,
  cleUrlMaitre,
  ecrireCle,
  lireCle,
  retirerCle,
  definirModeSecondaire,
} from '../session';

/** Local storage: JSON list of `MutationWifi`, oldest first, one entry per `op_uuid`. */
export const cleFileHorsLigne = 'kestro-wifi-offline-queue';

/** The member who made a change on this device: it goes only under that member's session. */
export interface AuteurMutation {
  /** The account's id. */
  id: string;
  /** The account's identifier (a reconnection record names its member by it). */
  identifiant: string;
  /** The name shown to the people using the phone. */
  nom: string;
  /** The owner's device said the member was withdrawn: the change waits for a reactivation. */
  retire?: boolean;
}

/** The same failure of the owner's device (a 5xx other than a busy 503), answered in a row. */
export interface EchecServeurMutation {
  statut: number;
  fois: number;
}

/** One change made on this device, as it is queued and sent. */
export interface MutationWifi {
  op_uuid: string;
  type: 'upsert' | 'delete';
  table: string;
  record?: Record<string, unknown>;
  id?: string;
  base_version?: number;
  cree_le: string;
  /**
   * Only on the re-send of the version a person kept in the conflict dialog while the owner's
   * device could not be reached: the queued choice must still override when it goes out.
   */
  force?: boolean;
  /** Kept on this device only, never sent: who made the change (absent from older entries). */
  auteur?: AuteurMutation;
  /** Kept on this device only, never sent: the failure the owner's device keeps answering. */
  echec_serveur?: EchecServeurMutation;
}

/** How this device opens a new session without its PIN. */
export interface ReconnexionWifi {
  identifiant: string;
  reconnect_secret: string;
  master_url: string;
}

/** A local storage value as JSON; absent, unreadable or invalid reads as null. */
export function lireJson(cle: string): unknown {
  const texte = lireCle('local', cle);
  if (texte === null) return null;
  try {
    return JSON.parse(texte);
  } catch {
    return null;
  }
}

/** The base URL without its trailing "/" characters. */
function sansBarreFinale(url: string): string {
  return url.trim().replace(/\/+$/, '');
}

export function lireUrlMaitre(): string {
  return sansBarreFinale(lireCle('local', cleUrlMaitre) ?? '');
}

export function memoriserUrlMaitre(url: string | null | undefined): void {
  const propre = sansBarreFinale(String(url ?? ''));
  if (propre) ecrireCle('local', cleUrlMaitre, propre);
  else retirerCle('local', cleUrlMaitre);
}

export function lireReconnexionWifi(): ReconnexionWifi | null {
  const valeur = lireJson(cleReconnexionWifi) as Partial<Record<keyof ReconnexionWifi, unknown>> | null;
  if (!valeur || typeof valeur !== 'object') return null;
  const { identifiant, reconnect_secret, master_url } = valeur;
  if (typeof identifiant !== 'string' || !identifiant || typeof reconnect_secret !== 'string' || !reconnect_secret) {
    return null;
  }
  return { identifiant, reconnect_secret, master_url: typeof master_url === 'string' ? master_url : '' };
}

/** A record also marks the device as a collaborator device and remembers the owner's URL. */
export function memoriserReconnexionWifi(enregistrement: ReconnexionWifi | null): void {
  if (!enregistrement) {
    retirerCle('local', cleReconnexionWifi);
    return;
  }
  ecrireCle('local', cleReconnexionWifi, JSON.stringify(enregistrement));
  definirModeSecondaire(true);
  if (enregistrement.master_url) memoriserUrlMaitre(enregistrement.master_url);
}

/** A stored change, or null when it is not one (it must at least name its operation). */
export function normaliserMutationWifi(valeur: unknown): MutationWifi | null {
  return !!valeur && typeof valeur === 'object' && typeof (valeur as MutationWifi).op_uuid === 'string' ? (valeur as MutationWifi) : null;
}

export function lireFileHorsLigne(): MutationWifi[] {
  const valeur = lireJson(cleFileHorsLigne);
  if (!Array.isArray(valeur)) return [];
  return valeur.map(normaliserMutationWifi).filter((m): m is MutationWifi => m !== null);
}

export function ecrireFileHorsLigne(file: readonly MutationWifi[]): void {
  ecrireCle('local', cleFileHorsLigne, JSON.stringify(file));
}

/**
 * Queues one change; an older entry with the same operation id leaves the queue, and so do the
 * entries it `remplace`, in the same write: they never go before it is kept.
 */
export function ajouterFileHorsLigne(mutation: MutationWifi, remplace: readonly string[] = []): MutationWifi[] {
  const file = lireFileHorsLigne().filter((m) => m.op_uuid !== mutation.op_uuid && !remplace.includes(m.op_uuid));
  file.push(mutation);
  ecrireFileHorsLigne(file);
  return file;
}

/**
 * Rewrites the stored entries `changer` returns changed (the same object when it leaves one
 * alone); the queue is read at that moment. Nothing is written when nothing changed.
 */
export function modifierEntreesFile(changer: (mutation: MutationWifi) => MutationWifi): MutationWifi[] {
  const avant = lireFileHorsLigne();
  const apres = avant.map(changer);
  if (apres.some((m, i) => m !== avant[i])) ecrireFileHorsLigne(apres);
  return apres;
}

/**
 * Keeps in the stored queue only the entries `garder` accepts. The queue is read again at that
 * moment, so a change queued while a replay or a resolution was running stays queued.
 */
export function filtrerFileHorsLigne(garder: (mutation: MutationWifi) => boolean): MutationWifi[] {
  const file = lireFileHorsLigne().filter(garder);
  ecrireFileHorsLigne(file);
  return file;
}
