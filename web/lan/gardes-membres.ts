// What a staff phone keeps for its members beside their queued changes: the conflicts their changes
// met and the changes the owner's device refused, each waiting for its member until they act on
// it; and, for a little while, how each answered change ended, so that a tab of the phone that did
// not get the answer itself can tell its form the truth. In local storage, shared by the tabs; a
// conflict or refusal too large for it beside the queue goes to the browser's database
// (`gardes-debordees`); what neither keeps stays in this page's memory, and the change it replaces
// then stays in the queue. Every read goes through one normaliser.
import type { RefusExterne } from '../module';
import type { ConflitSync, ContexteRacine, MembreConflit } from '../shell';
import type { FicheModule } from '../store';
import { ecrireCle, lireCle } from '../session';
import { refusDuMembre } from './file-membres';
import { deborder, estDebordee, gardesDebordees, oublierGardesDebordees } from './gardes-debordees';
import { filtrerFileHorsLigne, lireFileHorsLigne, lireJson, normaliserMutationWifi, type AuteurMutation, type MutationWifi } from './stockage';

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
// Refused changes their member let go of, that storage would not take out of the queue.
const lacheesEnPage = new Set<string>();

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
  const debordes = gardesDebordees('conflit').map(normaliserConflitWifi).filter((c): c is ConflitSync => c !== null);
  return sansDoublon([...lireListe(cleConflitsWifi, normaliserConflitWifi), ...debordes, ...conflitsEnMemoire], (c) => c.op ?? '');
}

export function lireRefusWifi(): ChangementRefuse[] {
  const debordes = gardesDebordees('refus').map(normaliserChangementRefuse).filter((r): r is ChangementRefuse => r !== null);
  return sansDoublon([...lireListe(cleRefusWifi, normaliserChangementRefuse), ...debordes, ...refusEnMemoire], opRefus);
}

/**
 * Keeps an item in the list of `cle`, else in the browser's database; whether either now holds it
 * (when neither does, the caller keeps it in this page's memory).
 */
async function garderDansUnStockage<T>(
  cle: string,
  genre: 'conflit' | 'refus',
  op: string,
  item: T,
  stockes: readonly T[],
): Promise<boolean> {
  if (ecrireJson(cle, [...stockes, item])) {
    // Kept there before, too large then: one copy is enough.
    if (estDebordee(op)) await oublierGardesDebordees([op]);
    return true;
  }
  return deborder(genre, op, item);
}

/**
 * Keeps a conflict of a member's change (it needs its `op`); whether the phone's storage holds it.
 * When it does not, this page keeps it, and the change it came from must stay in the queue.
 */
export async function garderConflitWifi(conflit: ConflitSync): Promise<boolean> {
  const op = conflit.op ?? '';
  const stockes = lireListe(cleConflitsWifi, normaliserConflitWifi).filter((c) => c.op !== op);
  if (await garderDansUnStockage(cleConflitsWifi, 'conflit', op, conflit, stockes)) return true;
  conflitsEnMemoire = [...conflitsEnMemoire.filter((c) => c.op !== op), conflit];
  return false;
}

/** Forgets the conflicts met by these operations (settled, or dropped by their member). */
export function oublierConflitsWifi(ops: readonly string[]): void {
  if (ops.length === 0) return;
  const partis = new Set(ops);
  conflitsEnMemoire = conflitsEnMemoire.filter((c) => !partis.has(c.op ?? ''));
  const stockes = lireListe(cleConflitsWifi, normaliserConflitWifi);
  if (stockes.some((c) => partis.has(c.op ?? ''))) ecrireJson(cleConflitsWifi, stockes.filter((c) => !partis.has(c.op ?? '')));
  void oublierGardesDebordees(ops);
}

/** Keeps a refused change; whether the phone's storage holds it (see `garderConflitWifi`). */
export async function garderRefusWifi(refus: ChangementRefuse): Promise<boolean> {
  const op = opRefus(refus);
  const stockes = lireListe(cleRefusWifi, normaliserChangementRefuse).filter((r) => opRefus(r) !== op);
  if (await garderDansUnStockage(cleRefusWifi, 'refus', op, refus, stockes)) return true;
  refusEnMemoire = [...refusEnMemoire.filter((r) => opRefus(r) !== op), refus];
  return false;
}

/**
 * Forgets a refused change: its member took it up again, or let it go. The change leaves the phone
 * with it, wherever its refusal was kept: when only this page held the refusal, the queue still held
 * the change, which would otherwise go again (a change leaves the phone only through a new save).
 */
export function oublierRefusWifi(op: string): void {
  const dansLaFile = (file: readonly MutationWifi[]) => file.some((m) => m.op_uuid === op);
  // A storage that refuses even this write keeps the change: this page never sends it again.
  if (dansLaFile(lireFileHorsLigne())) {
    filtrerFileHorsLigne((m) => m.op_uuid !== op);
    if (dansLaFile(lireFileHorsLigne())) lacheesEnPage.add(op);
  }
  refusEnMemoire = refusEnMemoire.filter((r) => opRefus(r) !== op);
  const stockes = lireListe(cleRefusWifi, normaliserChangementRefuse);
  if (stockes.some((r) => opRefus(r) === op)) ecrireJson(cleRefusWifi, stockes.filter((r) => opRefus(r) !== op));
  void oublierGardesDebordees([op]);
}

/**
 * The operations whose conflict or refusal only this page holds (storage had no room): their
 * changes stay in the queue, and this page does not send them again (a reload does, and keeps
 * their answer then if storage can). So too a refused change let go of that storage kept queued.
 */
export function operationsGardeesEnPage(): Set<string> {
  return new Set([...conflitsEnMemoire.map((c) => c.op ?? ''), ...refusEnMemoire.map(opRefus), ...lacheesEnPage].filter(Boolean));
}

/** Whether a refused change the phone lists is kept by its storage, not by this page's memory alone. */
export function refusGardeParLeTelephone(op: string): boolean {
  return !refusEnMemoire.some((r) => opRefus(r) === op);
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
  lacheesEnPage.clear();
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
      gardee: refusGardeParLeTelephone(mutation.op_uuid),
    }));
}

/** The operation ids of the root's copy of the queue (its entries as the root holds them). */
export function operationsDeLaFile(file: readonly unknown[]): string[] {
  return file.map(normaliserMutationWifi).flatMap((m) => (m ? [m.op_uuid] : []));
}

/** The member lets a refused change go (taken up again and kept, or abandoned): the root follows. */
export function oublierRefus(racine: ContexteRacine, op: string): void {
  oublierRefusWifi(op);
  racine.modifier({ refusWifi: lireRefusWifi(), fileHorsLigne: lireFileHorsLigne() });
}
