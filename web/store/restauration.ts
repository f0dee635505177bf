// Replacing the module tables with the content of a decrypted backup.
import { modulesMetier } from '../catalogue';
import { baseLocale } from './base';
import { defautFicheRecue } from './fiche-recue';
import { journaliser } from './journal';
import type { FicheModule, ResultatRestauration } from './types';

interface PlanRestauration {
  tables: { table: string; fiches: FicheModule[] }[];
  structure?: Record<string, unknown>;
}

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/**
 * Checks the whole payload before anything is written: every module member that is a list must
 * hold well-formed received records (`defautFicheRecue`). Members that are missing or not lists
 * are skipped.
 */
export function preparerRestauration(contenu: unknown): PlanRestauration {
  if (!estObjet(contenu)) throw new Error('Sauvegarde illisible : le contenu n\u2019est pas un objet.');
  const plan: PlanRestauration = { tables: [] };
  for (const module of modulesMetier) {
    const lignes = contenu[module.table];
    if (!Array.isArray(lignes)) continue;
    lignes.forEach((ligne, position) => {
      const defaut = defautFicheRecue(ligne, position + 1);
      if (defaut) throw new Error(`Sauvegarde invalide : « ${module.nomCourt} » : ${defaut}.`);
    });
    plan.tables.push({ table: module.table, fiches: lignes as FicheModule[] });
  }
  if (estObjet(contenu.structure)) plan.structure = contenu.structure;
  return plan;
}

/**
 * Whether two stored values are the same to the last detail: same members in the same order,
 * same numbers (0 and -0 apart), same texts. Anything but plain objects, lists and primitives
 * counts as different, so it is written again.
 */
export function memeValeur(a: unknown, b: unknown): boolean {
  if (typeof a === 'number' || typeof b === 'number') return Object.is(a, b);
  if (a === b) return true;
  if (typeof a !== 'object' || typeof b !== 'object' || a === null || b === null) return false;
  if (Array.isArray(a)) {
    if (!Array.isArray(b) || a.length !== b.length) return false;
    for (let i = 0; i < a.length; i++) if (!memeValeur(a[i], b[i])) return false;
    return true;
  }
  if (Array.isArray(b) || Object.getPrototypeOf(a) !== Object.prototype || Object.getPrototypeOf(b) !== Object.prototype) return false;
  const ca = Object.keys(a);
  const cb = Object.keys(b);
  if (ca.length !== cb.length) return false;
  for (let i = 0; i < ca.length; i++) {
    if (ca[i] !== cb[i] || !memeValeur((a as Record<string, unknown>)[ca[i]], (b as Record<string, unknown>)[cb[i]])) return false;
  }
  return true;
}

/** What a table must undergo to hold exactly `fiches`: the records that differ, the ids to remove. */
export function ecartTable(stockees: readonly FicheModule[], fiches: readonly FicheModule[]): { aEcrire: FicheModule[]; aSupprimer: string[] } {
  // A backup holding an id twice keeps its last record, as writing them all in order would.
  const voulues = new Map<string, FicheModule>();
  for (const fiche of fiches) voulues.set(fiche.id, fiche);
  const parId = new Map<string, FicheModule>();
  for (const fiche of stockees) parId.set(fiche.id, fiche);
  const aEcrire: FicheModule[] = [];
  for (const [id, fiche] of voulues) {
    const stockee = parId.get(id);
    if (!stockee || !memeValeur(stockee, fiche)) aEcrire.push(fiche);
  }
  const aSupprimer: string[] = [];
  for (const id of parId.keys()) if (!voulues.has(id)) aSupprimer.push(id);
  return { aEcrire, aSupprimer };
}

/**
 * Replaces each module table the payload holds with its records, unchanged, and the organisation
 * settings when present; accounts, journal, markers and training results stay as they were.
 * Only what differs is written: the records that are new or changed, the removal of those the
 * backup lacks (restoring a backup over the database it came from writes little).
 * One transaction: a failure leaves the database exactly as it was.
 */
export async function restaurerSauvegarde(contenu: unknown, utilisateur: string): Promise<ResultatRestauration> {
  const plan = preparerRestauration(contenu);
  const tables = plan.tables.map((t) => baseLocale.tableModule(t.table));
  return baseLocale.transaction('rw', [...tables, baseLocale.parametres, baseLocale.journal], async () => {
    let lignesRestaurees = 0;
    for (const [i, { fiches }] of plan.tables.entries()) {
      const table = tables[i];
      const stockees = await table.toArray();
      const { aEcrire, aSupprimer } = ecartTable(stockees, fiches);
      if (aSupprimer.length > 0 && aSupprimer.length === stockees.length) await table.clear();
      else if (aSupprimer.length > 0) await table.bulkDelete(aSupprimer);
      if (aEcrire.length > 0) await table.bulkPut(aEcrire);
      lignesRestaurees += fiches.length;
    }
    if (plan.structure) await baseLocale.parametres.put({ cle: 'structure', valeur: plan.structure });
    const tablesRestaurees = plan.tables.length;
    await journaliser(utilisateur, 'RESTAURATION_SAUVEGARDE', 'base_locale', `tables=${tablesRestaurees};lignes=${lignesRestaurees}`);
    const resultat: ResultatRestauration = { tablesRestaurees, lignesRestaurees };
    if (plan.structure) resultat.structure = plan.structure;
    return resultat;
  });
}
