// Sync packages: the file two devices exchange when they cannot meet on a network, the one
// check every received package passes before anything is written, and the merge of one table.
import { configApplication, modulesMetier } from '../catalogue';
import { estFicheRecueBienFormee, estTableModule, normaliserTombstones, type FicheModule, type Tombstone } from '../store';
import type { ConflitSync } from '../shell';

/** The content of a sync package file, members in this order. */
export interface PaquetSync {
  version_format: 1;
  /** The exporting device's short identifier ("QMV-" and 8 upper-case hexadecimal digits). */
  appareil_emetteur: string;
  /** ISO-8601 UTC stamp of the export. */
  genere_le: string;
  /** One member per module table, in catalogue order: every non-training record, as stored. */
  tables: Record<string, FicheModule[]>;
  tombstones: Tombstone[];
}

export interface ResultatFusion {
  ajoutes: FicheModule[];
  remplaces: FicheModule[];
  conflits: ConflitSync[];
}

export const TYPE_MIME_PAQUET_SYNC = 'application/json';
export const MESSAGE_PAQUET_INVALIDE = 'Fichier de synchronisation invalide.';

/** "sync-qmv-<ms>.json": the device prefix in lower case and the export instant. */
export function nomFichierPaquetSync(instantMs: number, prefixe: string = configApplication.prefixeHwid): string {
  return `sync-${prefixe.toLowerCase()}-${instantMs}.json`;
}

/** The package of this device: training records left out, tables in catalogue order. */
export function construirePaquetSync(
  tables: Readonly<Record<string, readonly FicheModule[]>>,
  tombstones: readonly Tombstone[],
  appareilEmetteur: string,
  genereLe: string,
): PaquetSync {
  const membres: Record<string, FicheModule[]> = {};
  for (const module of modulesMetier) {
    membres[module.table] = (tables[module.table] ?? []).filter((f) => f.est_formation !== true);
  }
  return {
    version_format: 1,
    appareil_emetteur: appareilEmetteur,
    genere_le: genereLe,
    tables: membres,
    tombstones: [...tombstones],
  };
}

/** The file's text: JSON indented by two spaces. */
export function texteExportPaquetSync(paquet: PaquetSync): string {
  return JSON.stringify(paquet, null, 2);
}

export function messageExportPaquetSync(nbSuppressions: number, sauvegarde: { ok: boolean; message?: string }): string {
  const message = sauvegarde.message ?? '';
  return sauvegarde.ok ? `Paquet de synchronisation exporté (incluant ${nbSuppressions} suppression(s)). ${message}` : message;
}

export interface BilanImport {
  ajoutes: number;
  misAJour: number;
  supprimes: number;
  conflits: number;
  /** Records and tables of the package that were left out as malformed. */
  ignores: number;
}

export function messageImportPaquetSync(bilan: BilanImport): string {
  const message =
    `Synchronisation : ${bilan.ajoutes} ajouté(s), ${bilan.misAJour} mis à jour, ` +
    `${bilan.supprimes} supprimé(s), ${bilan.conflits} conflit(s) à arbitrer.`;
  return bilan.ignores > 0 ? `${message} ${bilan.ignores} élément(s) mal formé(s) ignoré(s).` : message;
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/**
 * A record's version as a number: a whole number as it is, a text of digits ("3") as its value,
 * anything else (missing included) as 1, the version a record has when first written.
 */
export function versionFiche(fiche: Readonly<Record<string, unknown>> | undefined): number {
  const valeur = fiche?.version_enregistrement;
  if (typeof valeur === 'number' && Number.isSafeInteger(valeur) && valeur >= 0) return valeur;
  if (typeof valeur === 'string' && /^\s*\d{1,15}\s*$/.test(valeur)) return Number(valeur);
  return 1;
}

/** What the import may write of a received package, once checked. */
export interface PaquetRecu {
  /** Module tables given as lists, with their well-formed records (versions as numbers). */
  tables: Map<string, FicheModule[]>;
  tombstones: Tombstone[];
  /** Records and members of `tables` left out because they are malformed. */
  ignores: number;
}

/**
 * The one check of a received package, before anything is written. Null when the text is not
 * JSON or not a JSON object. Inside it, a member of `tables` that names no module table, and a
 * malformed record (no non-empty text `id`, nested too deep, a version beyond the largest exact
 * whole number: `defautFicheRecue`), are left out and counted; a module table that is not a list
 * is left alone; versions become numbers.
 */
export function normaliserPaquetSync(texte: string): PaquetRecu | null {
  let valeur: unknown;
  try {
    valeur = JSON.parse(texte);
  } catch {
    return null; // the caller shows the invalid-file message
  }
  if (!estObjet(valeur)) return null;
  const paquet: PaquetRecu = { tables: new Map(), tombstones: normaliserTombstones(valeur.tombstones), ignores: 0 };
  if (!estObjet(valeur.tables)) return paquet;
  for (const [table, lignes] of Object.entries(valeur.tables)) {
    if (!estTableModule(table)) {
      paquet.ignores++;
      continue;
    }
    if (!Array.isArray(lignes)) continue;
    const fiches: FicheModule[] = [];
    for (const ligne of lignes) {
      if (!estFicheRecueBienFormee(ligne)) {
        paquet.ignores++;
        continue;
      }
      const version = versionFiche(ligne);
      fiches.push((ligne.version_enregistrement === version ? ligne : { ...ligne, version_enregistrement: version }) as FicheModule);
    }
    paquet.tables.set(table, fiches);
  }
  return paquet;
}

/** Members that change at every write without changing what the record says. */
const MEMBRES_ECRITURE = new Set(['op_uuid', 'modifie_le']);

/** Members that count: a member holding `undefined` counts as absent, as in the record's JSON text. */
function membres(objet: Readonly<Record<string, unknown>>, ignores?: ReadonlySet<string>): string[] {
  return Object.keys(objet).filter((cle) => objet[cle] !== undefined && !ignores?.has(cle));
}

/** Equal values whatever the order of their members; the order inside a list still counts. */
function valeursEgales(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((v, i) => valeursEgales(v, b[i]));
  }
  const x = a as Record<string, unknown>;
  const y = b as Record<string, unknown>;
  const cles = membres(x);
  return cles.length === membres(y).length && cles.every((cle) => Object.hasOwn(y, cle) && valeursEgales(x[cle], y[cle]));
}

/**
 * Whether two records say the same thing: their members compared whatever their order (records
 * that went through the host come back with their keys sorted), the operation id and the write
 * stamp left out, versions read as numbers. Any other difference of value counts.
 */
export function fichesEquivalentes(a: Readonly<Record<string, unknown>>, b: Readonly<Record<string, unknown>>): boolean {
  const cles = membres(a, MEMBRES_ECRITURE);
  if (cles.length !== membres(b, MEMBRES_ECRITURE).length) return false;
  return cles.every((cle) => {
    if (!Object.hasOwn(b, cle)) return false;
    return cle === 'version_enregistrement' ? versionFiche(a) === versionFiche(b) : valeursEgales(a[cle], b[cle]);
  });
}

/**
 * Merges the received rows of one table into the local ones: added when unknown here, replacing
 * when newer, ignored when older, a conflict when the same version says something else.
 */
export function fusionnerTable(
  lignesLocales: readonly FicheModule[],
  lignesRecues: readonly FicheModule[],
  table = '',
): ResultatFusion {
  const locales = new Map<string, FicheModule>();
  for (const ligne of lignesLocales) locales.set(ligne.id, ligne);
  const resultat: ResultatFusion = { ajoutes: [], remplaces: [], conflits: [] };
  for (const recue of lignesRecues) {
    const locale = locales.get(recue.id);
    if (!locale) {
      resultat.ajoutes.push(recue);
      continue;
    }
    const versionRecue = versionFiche(recue);
    const versionLocale = versionFiche(locale);
    if (versionRecue > versionLocale) resultat.remplaces.push(recue);
    else if (versionRecue === versionLocale && !fichesEquivalentes(recue, locale)) {
      resultat.conflits.push({ table, id: recue.id, local: locale, distant: recue, source: 'paquet' });
    }
  }
  return resultat;
}
