// Shape of the business modules described as data. Screens, store and documents
// read these definitions; none of them names a module's fields.

/** The values of one record, by field key (common fields included when present). */
export type ValeursFiche = Readonly<Record<string, unknown>>;

/** A value a field may hold in a record. */
export type ValeurChamp = string | number | boolean;

export type TypeChamp =
  | 'texte'
  | 'date'
  | 'select'
  | 'statut'
  | 'entier'
  | 'decimal'
  | 'montant'
  | 'textarea'
  | 'calcule'
  | 'booleen';

export interface DefinitionChamp {
  /** Lower-case snake_case key of the value in the record, unique within the module. */
  readonly cle: string;
  readonly libelle: string;
  readonly type: TypeChamp;
  readonly obligatoire?: boolean;
  readonly court?: boolean;
  /** Choices of a `select` or `statut` field, in display order. */
  readonly options?: readonly string[];
  /** Default value of a new record. */
  readonly auto?: () => ValeurChamp;
  /** Formula of a `calcule` field, over the record's current values. */
  readonly calcule?: (valeurs: ValeursFiche) => number;
  /** While false the field is not shown, not laid out and not checked. */
  readonly afficheSi?: (valeurs: ValeursFiche) => boolean;
}

export type SensTri = 'asc' | 'desc';

export interface TriModule {
  readonly colonne: string;
  readonly sens: SensTri;
}

export interface IndicateurModule {
  readonly libelle: string;
  readonly estMontant?: boolean;
  readonly unite?: string;
  readonly formule: (fiches: readonly ValeursFiche[]) => number;
}

export interface DocumentModule {
  readonly id: string;
  readonly nom: string;
  readonly format: 'A4';
  readonly signable: boolean;
}

/** One example record: the module's own fields by key, computed fields excluded. */
export type ExempleModule = Readonly<Record<string, string | number>>;

export interface DefinitionModule {
  readonly id: string;
  readonly nom: string;
  readonly nomCourt: string;
  readonly icone: string;
  readonly table: string;
  readonly objetCentral: string;
  readonly champs: readonly DefinitionChamp[];
  readonly colonnes: readonly string[];
  readonly triDefaut: TriModule;
  readonly indicateurs: readonly IndicateurModule[];
  readonly documents: readonly DocumentModule[];
  readonly exemples: readonly ExempleModule[];
}
