// What the start-up needs before the lock screen, read with IndexedDB alone: the accounts, two
// rows of settings and the record counts. The database code (Dexie) is fetched behind the lock
// screen, so this file must not import it.
import { CHAMP_ORDRE, ORDRE_RECENT } from './ordre';

/** What the start-up reads; empty when the database does not exist yet (first start). */
export interface LectureDemarrage {
  comptes: unknown[];
  /** The `valeur` of the settings row asked for, undefined when absent. */
  parametre: unknown;
  /** The `valeur` of the meta row asked for, undefined when absent. */
  meta: unknown;
  /**
   * Records that are not training records, per module table, counted on the order index. Null
   * when the database predates that index: the store counts once it has given every record its keys.
   */
  compteurs: Record<string, number> | null;
}

export interface DemandeDemarrage {
  nomBase: string;
  cleParametre: string;
  cleMeta: string;
  tablesModules: readonly string[];
}

const VIDE: LectureDemarrage = { comptes: [], parametre: undefined, meta: undefined, compteurs: null };

function requete<T>(demande: IDBRequest<T>): Promise<T> {
  return new Promise((ok, echec) => {
    demande.onsuccess = () => ok(demande.result);
    demande.onerror = () => echec(demande.error);
  });
}

/** Opens the database at its current version; null when it does not exist (nothing is created). */
function ouvrirSansCreer(nom: string): Promise<IDBDatabase | null> {
  return new Promise((ok, echec) => {
    const ouverture = indexedDB.open(nom);
    let absente = false;
    // A new database: the creation is cancelled, so the store later creates it with its own schema.
    ouverture.onupgradeneeded = () => {
      absente = true;
      ouverture.transaction?.abort();
    };
    ouverture.onsuccess = () => ok(ouverture.result);
    ouverture.onerror = (evenement) => {
      if (!absente) return echec(ouverture.error);
      evenement.preventDefault();
      ok(null);
    };
  });
}

const valeurDe = (ligne: unknown) => (ligne && typeof ligne === 'object' ? (ligne as { valeur?: unknown }).valeur : undefined);

/** One read transaction over what the start-up needs; the connection is closed at once after. */
export async function lireAuDemarrage(demande: DemandeDemarrage): Promise<LectureDemarrage> {
  const base = await ouvrirSansCreer(demande.nomBase);
  if (!base) return VIDE;
  // The store may open a newer version meanwhile: this connection never stands in its way.
  base.onversionchange = () => base.close();
  try {
    const noms = ['comptes', 'parametres', 'meta', ...demande.tablesModules].filter((nom) => base.objectStoreNames.contains(nom));
    if (noms.length === 0) return VIDE;
    const transaction = base.transaction(noms, 'readonly');
    const table = (nom: string) => (base.objectStoreNames.contains(nom) ? transaction.objectStore(nom) : null);
    const comptes = table('comptes');
    const parametres = table('parametres');
    const meta = table('meta');
    const indexRecent = `${CHAMP_ORDRE}.${ORDRE_RECENT}`;
    const indexees = demande.tablesModules.map((nom) => table(nom)).filter((t) => t?.indexNames.contains(indexRecent));
    const [listeComptes, ligneParametre, ligneMeta, ...nombres] = await Promise.all([
      comptes ? requete(comptes.getAll()) : Promise.resolve([]),
      parametres ? requete(parametres.get(demande.cleParametre)) : Promise.resolve(undefined),
      meta ? requete(meta.get(demande.cleMeta)) : Promise.resolve(undefined),
      // Mode 0 (not training) of the newest-first index: [0] sorts before every [0, …], an array after any key.
      ...indexees.map((t) => requete(t!.index(indexRecent).count(IDBKeyRange.bound([0], [0, []])))),
    ]);
    const compteurs =
      indexees.length === demande.tablesModules.length
        ? Object.fromEntries(demande.tablesModules.map((nom, i) => [nom, nombres[i] as number]))
        : null;
    return { comptes: listeComptes as unknown[], parametre: valeurDe(ligneParametre), meta: valeurDe(ligneMeta), compteurs };
  } finally {
    base.close();
  }
}
