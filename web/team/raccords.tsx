// What the team plugs into the application root: the conflict dialog, drawn above the screens
// while conflicts wait, settling with the LAN loops' resolution. Its "Reporter" drops every
// waiting conflict. Imported by the page's entry only (it reaches the LAN client). The dialog and
// the resolution are fetched when a conflict first shows.
import { chargerBoucles } from '../lan/chargement-boucles';
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { composantDiffere } from '../shell/Differe';

const ModaleConflitsSync = composantDiffere(() => import('./ModaleConflitsSync').then((m) => m.ModaleConflitsSync));

export const raccordsConflits = {
  rendreConflits: (racine: ContexteRacine) => (
    <ModaleConflitsSync
      conflits={racine.etat.conflits}
      onResoudre={async (conflit, choix) => (await chargerBoucles()).resoudreConflit(racine, conflit, choix)}
      onFermer={() => racine.modifier({ conflits: [] })}
      onContinuer={(conflit) => racine.modifier((e) => ({ conflits: e.conflits.filter((c) => c !== conflit) }))}
    />
  ),
} satisfies RaccordsApplication;
