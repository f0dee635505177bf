// What a staff phone keeps for its members but cannot fit in local storage: a conflict or a refused
// change that carries megabytes of notes, while the queue still holds the same text (the browser
// gives a page about five million characters of local storage in all). Such an item goes to the
// browser's database, which has room for it, and survives a reload as the others do. Every
// operation of this page on it runs in turn, so a reading never misses what this page wrote before
// it; the other tabs learn of each change through a stamp in local storage, and read it again.
import { ecrireCle } from '../session';

const nomBase = 'kestro-wifi-gardes';
const nomMagasin = 'gardes';

/** Local storage: a stamp rewritten after each change here, so that the phone's other tabs read again. */
export const cleGardesDebordees = 'kestro-wifi-gardes-debordees';

export type GenreGarde = 'conflit' | 'refus';

interface GardeDebordee {
  op: string;
  genre: GenreGarde;
  valeur: unknown;
  /** Order of arrival, the oldest first. */
  rang: number;
}

// What this page last read or wrote: the synchronous readers see it.
let connues: GardeDebordee[] = [];
// Each forget of this page counts one; the count at which each operation was last forgotten. A read
// that began before a forget finds the item still there (the deletion runs after it): it must not
// bring it back.
let oublis = 0;
const oublieesA = new Map<string, number>();
let suite: Promise<unknown> = Promise.resolve();
let base: Promise<IDBDatabase> | null = null;

/** Runs `operation` after this page's earlier ones, whatever became of them. */
function enSuite<T>(operation: () => Promise<T>): Promise<T> {
  const resultat = suite.then(operation, operation);
  suite = resultat.catch(() => undefined);
  return resultat;
}

function ouvrirBase(): Promise<IDBDatabase> {
  if (base) return base;
  base = new Promise<IDBDatabase>((resoudre, rejeter) => {
    if (typeof indexedDB === 'undefined') {
      rejeter(new Error('Base du navigateur indisponible.'));
      return;
    }
    const ouverture = indexedDB.open(nomBase, 1);
    ouverture.onupgradeneeded = () => {
      if (!ouverture.result.objectStoreNames.contains(nomMagasin)) ouverture.result.createObjectStore(nomMagasin, { keyPath: 'op' });
    };
    ouverture.onsuccess = () => {
      const db = ouverture.result;
      // Another page upgrading the base, or the browser closing it: the next operation opens it again.
      db.onversionchange = () => {
        db.close();
        base = null;
      };
      db.onclose = () => {
        base = null;
      };
      resoudre(db);
    };
    ouverture.onerror = () => rejeter(ouverture.error ?? new Error('Ouverture refusée.'));
    ouverture.onblocked = () => rejeter(new Error('Ouverture bloquée.'));
  });
  base.catch(() => {
    base = null;
  });
  return base;
}

/** One transaction on the store; settled once it is committed (or failed). */
async function transaction<T>(mode: IDBTransactionMode, agir: (magasin: IDBObjectStore) => IDBRequest<T> | void): Promise<T | undefined> {
  const db = await ouvrirBase();
  return new Promise<T | undefined>((resoudre, rejeter) => {
    const tx = db.transaction(nomMagasin, mode);
    const requete = agir(tx.objectStore(nomMagasin));
    tx.oncomplete = () => resoudre(requete ? requete.result : undefined);
    tx.onerror = () => rejeter(tx.error ?? new Error('Transaction refusée.'));
    tx.onabort = () => rejeter(tx.error ?? new Error('Transaction abandonnée.'));
  });
}

function signaler(): void {
  ecrireCle('local', cleGardesDebordees, String(Date.now()) + Math.random().toString(16).slice(2, 6));
}

function normaliser(valeur: unknown): GardeDebordee | null {
  if (!valeur || typeof valeur !== 'object') return null;
  const { op, genre, rang } = valeur as Partial<GardeDebordee>;
  if (typeof op !== 'string' || !op || (genre !== 'conflit' && genre !== 'refus')) return null;
  return { op, genre, valeur: (valeur as GardeDebordee).valeur, rang: typeof rang === 'number' ? rang : 0 };
}

/** The items of this kind kept in the browser's database, as this page knows them, the oldest first. */
export function gardesDebordees(genre: GenreGarde): unknown[] {
  return connues.filter((g) => g.genre === genre).map((g) => g.valeur);
}

/** Reads the database again (another tab changed it, or the page starts). */
export function chargerGardesDebordees(): Promise<void> {
  const debut = oublis;
  return enSuite(async () => {
    try {
      const lues = ((await transaction('readonly', (m) => m.getAll())) ?? []) as unknown[];
      // What this page forgot since the read began stays forgotten (its deletion comes next).
      connues = lues
        .map(normaliser)
        .filter((g): g is GardeDebordee => g !== null && (oublieesA.get(g.op) ?? 0) <= debut)
        .sort((a, b) => a.rang - b.rang);
    } catch {
      // No database: nothing was kept there either.
    }
  });
}

/** Keeps an item there; whether the database took it (it is then read by this page at once). */
export function deborder(genre: GenreGarde, op: string, valeur: unknown): Promise<boolean> {
  return enSuite(async () => {
    const garde: GardeDebordee = { op, genre, valeur, rang: Date.now() };
    try {
      await transaction('readwrite', (m) => m.put(garde));
    } catch {
      return false;
    }
    connues = [...connues.filter((g) => g.op !== op), garde];
    signaler();
    return true;
  });
}

/** Whether the item of this operation is kept there, as this page knows. */
export function estDebordee(op: string): boolean {
  return connues.some((g) => g.op === op);
}

/**
 * Forgets the items of these operations. This page stops reading them at once; the database follows
 * in turn (resolved once it did, or failed).
 */
export function oublierGardesDebordees(ops: readonly string[]): Promise<void> {
  const partis = new Set(ops);
  if (partis.size === 0) return Promise.resolve();
  // Another tab may have kept one there that this page has not read yet: the database is asked anyway.
  connues = connues.filter((g) => !partis.has(g.op));
  oublis += 1;
  for (const op of partis) oublieesA.set(op, oublis);
  return enSuite(async () => {
    try {
      await transaction('readwrite', (m) => {
        for (const op of partis) m.delete(op);
      });
      signaler();
    } catch {
      // Read again at the next start: its member is offered it once more, nothing is lost.
    }
  });
}

/** Forgets what this page read, and its connection to the database, as a reload would (tests). */
export function oublierGardesDebordeesEnMemoire(): void {
  connues = [];
  oublieesA.clear();
  void base?.then((db) => db.close()).catch(() => undefined);
  base = null;
}
