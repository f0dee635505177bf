// A module record for tests: the common members filled, `valeurs` on top.
import type { FicheModule } from './types';

export function ficheEssai(id: string, valeurs: Record<string, unknown> = {}): FicheModule {
  return {
    id,
    op_uuid: `op-${id}`,
    version_enregistrement: 1,
    cree_le: '2026-01-01T00:00:00.000Z',
    modifie_le: '2026-01-01T00:00:00.000Z',
    est_exemple: false,
    est_formation: false,
    ...valeurs,
  };
}
