// Replacing the module tables with the content of a decrypted backup.
import { modulesMetier } from '../catalogue';
import { baseLocale } from './base';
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
 * hold objects with a non-empty text `id`. Members that are missing or not lists are skipped.
 */
export function preparerRestauration(contenu: unknown): PlanRestauration {
  if (!estObjet(contenu)) throw new Error('Sauvegarde illisible : le contenu n\u2019est pas un objet.');
  const plan: PlanRestauration = { tables: [] };
  for (const module of modulesMetier) {
    const lignes = contenu[module.table];
    if (!Array.isArray(lignes)) continue;
    lignes.forEach((ligne, position) => {
      if (!estObjet(ligne) || typeof ligne.id !== 'string' || ligne.id === '') {
        throw new Error(
          `Sauvegarde invalide : la fiche n° ${position + 1} de « ${module.nomCourt} » n\u2019a pas d\u2019identifiant.`,
        );
      }
    });
    plan.tables.push({ table: module.table, fiches: lignes as FicheModule[] });
  }
  if (estObjet(contenu.structure)) plan.structure = contenu.structure;
  return plan;
}

/**
 * Replaces each module table the payload holds with its records, unchanged, and the organisation
 * settings when present; accounts, journal, markers and training results stay as they were.
 * One transaction: a failure leaves the database exactly as it was.
 */
export async function restaurerSauvegarde(contenu: unknown, utilisateur: string): Promise<ResultatRestauration> {
  const plan = preparerRestauration(contenu);
  const tables = plan.tables.map((t) => baseLocale.tableModule(t.table));
  return baseLocale.transaction('rw', [...tables, baseLocale.parametres, baseLocale.journal], async () => {
    let lignesRestaurees = 0;
    for (const [i, { fiches }] of plan.tables.entries()) {
      await tables[i].clear();
      if (fiches.length > 0) await tables[i].bulkPut(fiches);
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
