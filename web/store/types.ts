// Records of the local database shared by every subsystem.

/** A record of one of the five module tables: common fields, then the module's own fields by key. */
export interface FicheModule {
  id: string;
  /** Identifier of the write that produced this version of the record. */
  op_uuid: string;
  /** 1 at creation, one more at every write. */
  version_enregistrement: number;
  /** ISO-8601 UTC stamps with milliseconds. */
  cree_le: string;
  modifie_le: string;
  est_exemple: boolean;
  est_formation: boolean;
  [cle: string]: unknown;
}

/** A deletion marker; the store keeps the last 2,000 in `meta` under "tombstones_sync". */
export interface Tombstone {
  table: string;
  id: string;
  deleted_at: string;
  deleted_by: string;
}

/** A row of `parametres` or `meta`. */
export interface EntreeCleValeur {
  cle: string;
  valeur: unknown;
}

/** One row of the hash-chained audit journal. */
export interface EntreeJournal {
  id: string;
  horodatage: string;
  utilisateur: string;
  action: string;
  cible: string;
  details: string;
  hash_precedent: string;
  hash_courant: string;
}

export interface ResultatVerificationJournal {
  intact: boolean;
  /** Number of rows read. */
  total: number;
  /** Position (from 0, in chain order) of the first bad row; only when not intact. */
  anomalieIndex?: number;
}

export interface ResultatRestauration {
  tablesRestaurees: number;
  lignesRestaurees: number;
  /** The restored organisation settings, only when the payload held them. */
  structure?: Record<string, unknown>;
}

/** Minimal shape of the rows of `comptes` and `formation`; their owners give the full types. */
export interface LigneAvecId {
  id: string;
}
