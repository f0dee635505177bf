// What a staff phone keeps for its members beside their queued changes: the conflicts their changes
// met and the changes the owner's device refused, each waiting for its member until they act on
// it; and, for a little while, how each answered change ended, so that a tab of the phone that did
// not get the answer itself can tell its form the truth. In local storage, shared by the tabs; what
// storage refuses to keep stays in this page's memory. Every read goes through one normaliser.
import type { RefusExterne } from '../module';
import type { ConflitSync, ContexteRacine, MembreConflit } from '../shell';
import type { FicheModule } from '../store';
import { ecrireCle, lireCle } from '../session';
import { refusDuMembre } from './file-membres';
import { lireJson, normaliserMutationWifi, type AuteurMutation, type MutationWifi } from './stockage';

/** Local storage: JSON list of the conflicts met by the members' changes (`ConflitSync`, source "wifi"). */
export const cleConflitsWifi = 'kestro-wifi-conflits';
/** Local storage: JSON list of `ChangementRefuse`, oldest first. */
export const cleRefusWifi = 'kestro-wifi-refusees';
/** Local storage: JSON object, operation id -> `IssueNotee`. */
export const cleIssuesWifi = 'kestro-wifi-issues';

/** What a refusal says when the owner's device gave no words of its own. */
export const texteRefusSansMots = "Action refusée par l'appareil maître.";

/** How long the outcome of an answered change is kept for the other tabs (they ask within seconds). */
export const dureeIssuesMs = 10 * 60_000;
/** How many outcomes are kept at most: a long import does not grow the note without end. */
export const issuesMax = 200;

/** A kept change the owner's device refused: it stays here, with its words, until its member acts on it. */
export interface ChangementRefuse {
  /** The change as it was kept, its member with it. */
  mutation: MutationWifi;
  /** The owner's device's words. */
  erreur: string;
  /** The HTTP status of the refusal, when one came. */
  statut?: number;
  /** When it was refused (ISO stamp). */
  le: string;
}

/** How an answered change ended. */
export type IssueChangement = 'prise' | 'conflit' | 'refusee' | 'remplacee';

interface IssueNotee {
  issue: IssueChangement;
  /** Epoch milliseconds. */
  le: number;
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

function texte(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

/** Writes `valeur` and tells whether storage now holds it (a full or refused storage drops it). */
function ecrireJson(cle: string, valeur: unknown): boolean {
  const brut = JSON.stringify(valeur);
  ecrireCle('local', cle, brut);
  return lireCle('local', cle) === brut;
}

function membreDepuis(valeur: unknown): MembreConflit | undefined {
  if (!estObjet(valeur) || !texte(valeur.id)) return undefined;
  return { id: texte(valeur.id), identifiant: texte(valeur.identifiant), nom: texte(valeur.nom) || texte(valeur.identifiant) };
}

/** A stored conflict, or null when it is not one. */
export function normaliserConflitWifi(valeur: unknown): ConflitSync | null {
  if (!estObjet(valeur) || valeur.source !== 'wifi') return null;
  const { id, table, local, distant, op } = valeur;
  if (!texte(id) || !texte(table) || !estObjet(local) || !estObjet(distant) || !texte(op)) return null;
  const auteur = membreDepuis(valeur.auteur);
  return {
    id: texte(id),
    table: texte(table),
    local: local as FicheModule,
    distant: distant as FicheModule,
    source: 'wifi',
    op: texte(op),
    ...(auteur ? { auteur } : {}),
  };
}

/** A stored refusal, or null when it is not one. */
export function normaliserChangementRefuse(valeur: unknown): ChangementRefuse | null {
  if (!estObjet(valeur)) return null;
  const mutation = normaliserMutationWifi(valeur.mutation);
  if (!mutation) return null;
  const statut = valeur.statut;
  return {
    mutation,
    erreur: texte(valeur.erreur),
    ...(typeof statut === 'number' && Number.isInteger(statut) ? { statut } : {}),
    le: texte(valeur.le),
  };
}

function lireListe<T>(cle: string, normaliser: (valeur: unknown) => T | null): T[] {
  const valeur = lireJson(cle);
  if (!Array.isArray(valeur)) return [];
  return valeur.map(normaliser).filter((v): v is T => v !== null);
}

// What storage refused to keep, for this page's life: it is still shown and still waits.
let conflitsEnMemoire: ConflitSync[] = [];
let refusEnMemoire: ChangementRefuse[] = [];

const opRefus = (r: ChangementRefuse) => r.mutation.op_uuid;

/** Each item once, by its key; the stored ones first. */
function sansDoublon<T>(liste: readonly T[], cle: (item: T) => string): T[] {
  const vues = new Set<string>();
  return liste.filter((item) => {
    const k = cle(item);
    if (vues.has(k)) return false;
    vues.add(k);
    return true;
  });
}

export function lireConflitsWifi(): ConflitSync[] {
  return sansDoublon([...lireListe(cleConflitsWifi, normaliserConflitWifi), ...conflitsEnMemoire], (c) => c.op ?? '');
}

export function lireRefusWifi(): ChangementRefuse[] {
  return sansDoublon([...lireListe(cleRefusWifi, normaliserChangementRefuse), ...refusEnMemoire], opRefus);
}

/** Keeps a conflict of a member's change (it needs its `op`); storage refusing it, this page keeps it. */
export function garderConflitWifi(conflit: ConflitSync): void {
  const stockes = lireListe(cleConflitsWifi, normaliserConflitWifi).filter((c) => c.op !== conflit.op);
  if (!ecrireJson(cleConflitsWifi, [...stockes, conflit])) conflitsEnMemoire = [...conflitsEnMemoire, conflit];
}

/** Forgets the conflicts met by these operations (settled, or dropped by their member). */
export function oublierConflitsWifi(ops: readonly string[]): void {
  if (ops.length === 0) return;
  const partis = new Set(ops);
  conflitsEnMemoire = conflitsEnMemoire.filter((c) => !partis.has(c.op ?? ''));
  const stockes = lireListe(cleConflitsWifi, normaliserConflitWifi);
  if (stockes.some((c) => partis.has(c.op ?? ''))) ecrireJson(cleConflitsWifi, stockes.filter((c) => !partis.has(c.op ?? '')));
}

export function garderRefusWifi(refus: ChangementRefuse): void {
  const stockes = lireListe(cleRefusWifi, normaliserChangementRefuse).filter((r) => opRefus(r) !== opRefus(refus));
  if (!ecrireJson(cleRefusWifi, [...stockes, refus])) refusEnMemoire = [...refusEnMemoire, refus];
}

/** Forgets a refused change: its member took it up again, or let it go. */
export function oublierRefusWifi(op: string): void {
  refusEnMemoire = refusEnMemoire.filter((r) => opRefus(r) !== op);
  const stockes = lireListe(cleRefusWifi, normaliserChangementRefuse);
  if (stockes.some((r) => opRefus(r) === op)) ecrireJson(cleRefusWifi, stockes.filter((r) => opRefus(r) !== op));
}

function lireIssues(maintenant: number): Record<string, IssueNotee> {
  const valeur = lireJson(cleIssuesWifi);
  const issues: Record<string, IssueNotee> = {};
  if (!estObjet(valeur)) return issues;
  for (const [op, notee] of Object.entries(valeur)) {
    if (!estObjet(notee) || typeof notee.le !== 'number' || maintenant - notee.le > dureeIssuesMs) continue;
    if (notee.issue === 'prise' || notee.issue === 'conflit' || notee.issue === 'refusee' || notee.issue === 'remplacee') {
      issues[op] = { issue: notee.issue, le: notee.le };
    }
  }
  return issues;
}

/** Notes how these answered changes ended, for the tabs that wait for them; older notes lapse. */
export function noterIssues(ops: readonly string[], issue: IssueChangement, maintenant = Date.now()): void {
  if (ops.length === 0) return;
  const issues = lireIssues(maintenant);
  for (const op of ops) {
    delete issues[op];
    issues[op] = { issue, le: maintenant };
  }
  // The newest last: past the bound, the oldest go first.
  const gardees = Object.entries(issues).slice(-issuesMax);
  ecrireJson(cleIssuesWifi, Object.fromEntries(gardees));
}

/** How this answered change ended, when a tab of the phone noted it lately. */
export function lireIssue(op: string, maintenant = Date.now()): IssueChangement | null {
  return lireIssues(maintenant)[op]?.issue ?? null;
}

/**
 * The root's conflicts with the phone's stored ones in place of its conflicts of members' changes:
 * a conflict already listed keeps its object (the dialog follows the one it shows by identity).
 */
export function avecConflitsGardes(conflits: readonly ConflitSync[], gardes: readonly ConflitSync[]): ConflitSync[] {
  const parOp = new Map(conflits.filter((c) => c.op).map((c) => [c.op as string, c]));
  return [...conflits.filter((c) => !c.op), ...gardes.map((c) => parOp.get(c.op as string) ?? c)];
}

/** The root takes the conflicts and refusals the phone keeps now (another tab may have changed them). */
export function rafraichirGardes(racine: ContexteRacine): void {
  racine.modifier((e) => ({ conflits: avecConflitsGardes(e.conflits, lireConflitsWifi()), refusWifi: lireRefusWifi() }));
}

/** The member a conflict or a refusal belongs to, from the change's own. */
export function membreDe(auteur: AuteurMutation | undefined): MembreConflit | undefined {
  return auteur ? { id: auteur.id, identifiant: auteur.identifiant, nom: auteur.nom } : undefined;
}

/** Resets what this page keeps in memory (tests). */
export function oublierGardesEnMemoire(): void {
  conflitsEnMemoire = [];
  refusEnMemoire = [];
}

/** The refused changes of `table` that are `compte`'s, as the module screen lists them. */
export function refusPourModule(refus: readonly unknown[], compte: { id: string } | null, table: string): RefusExterne[] {
  return refusDuMembre(refus as ChangementRefuse[], compte)
    .filter((r) => r.mutation.table === table)
    .map(({ mutation, erreur }) => ({
      op: mutation.op_uuid,
      type: mutation.type,
      ...(mutation.record ? { record: mutation.record as FicheModule } : {}),
      ...(mutation.id !== undefined ? { id: mutation.id } : {}),
      ...(mutation.base_version !== undefined ? { base_version: mutation.base_version } : {}),
      message: erreur || texteRefusSansMots,
    }));
}

/** The member lets a refused change go (taken up again and kept, or abandoned): the root follows. */
export function oublierRefus(racine: ContexteRacine, op: string): void {
  oublierRefusWifi(op);
  racine.modifier({ refusWifi: lireRefusWifi() });
}
