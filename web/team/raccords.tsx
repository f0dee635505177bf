// What the sync packages plug into the application root: the conflict dialog, drawn above the
// screens while conflicts wait. Its "Reporter" drops every waiting conflict.
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { ModaleConflitsSync } from './ModaleConflitsSync';
import { resoudreConflit } from './synchronisation';

export const raccordsConflits = {
  rendreConflits: (racine: ContexteRacine) => (
    <ModaleConflitsSync
      conflits={racine.etat.conflits}
      onResoudre={(conflit, choix) => resoudreConflit(racine, conflit, choix)}
      onFermer={() => racine.modifier({ conflits: [] })}
    />
  ),
} satisfies RaccordsApplication;
