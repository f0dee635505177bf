// The training screen's reads and writes: the learner's rows of the `formation` table and the
// number of practice records each module table holds.
import type { DefinitionModule } from '../catalogue/modele';
import { baseLocale, type BaseLocale } from '../store/base';
import { resultatsApprenant, type ResultatFormation, type ResultatLu } from './quiz';

export async function lireResultatsFormation(apprenant: string, base: BaseLocale = baseLocale): Promise<Record<string, ResultatLu>> {
  const lignes = (await base.formation.toArray()) as unknown as Record<string, unknown>[];
  return resultatsApprenant(lignes, apprenant);
}

/** Practice records per module id: the rows of its table written in training mode. */
export async function compterPratique(
  modules: readonly Pick<DefinitionModule, 'id' | 'table'>[],
  base: BaseLocale = baseLocale,
): Promise<Record<string, number>> {
  const comptes = await Promise.all(
    modules.map((m) => base.tableModule(m.table).filter((fiche) => fiche.est_formation === true).count()),
  );
  return Object.fromEntries(modules.map((m, rang) => [m.id, comptes[rang] ?? 0]));
}

/** Writes a learner's result for a module, replacing the previous row. */
export async function enregistrerResultatFormation(ligne: ResultatFormation, base: BaseLocale = baseLocale): Promise<void> {
  await base.formation.put(ligne);
}
