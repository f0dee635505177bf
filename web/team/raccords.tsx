// What the team plugs into the application root: the conflict dialog, drawn above the screens
// while conflicts wait, settling with the LAN loops' resolution. Its "Reporter" drops every
// waiting conflict. Imported by the page's entry only (it reaches the LAN client).
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { ModaleConflitsSync } from './ModaleConflitsSync';
import { resoudreConflit } from '../lan';

export const raccordsConflits = {
  rendreConflits: (racine: ContexteRacine) => (
    <ModaleConflitsSync
      conflits={racine.etat.conflits}
      onResoudre={(conflit, choix) => resoudreConflit(racine, conflit, choix)}
      onFermer={() => racine.modifier({ conflits: [] })}
    />
  ),
} satisfies RaccordsApplication;
