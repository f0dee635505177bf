// What the team plugs into the application root: the conflict dialog, drawn above the screens
// while conflicts wait, settling each choice with the resolution it is handed (the LAN loops',
// which the page's entry fetches on the first choice). Its "Reporter" drops every waiting
// conflict. The dialog is fetched when a conflict first shows.
import type { ConflitSync, ContexteRacine, RaccordsApplication, ResultatResolutionConflit } from '../shell';
import { composantDiffere } from '../shell/Differe';
import type { ChoixConflit } from './conflits';

const ModaleConflitsSync = composantDiffere(() => import('./ModaleConflitsSync').then((m) => m.ModaleConflitsSync));

export type ResolutionConflit = (racine: ContexteRacine, conflit: ConflitSync, choix: ChoixConflit) => Promise<ResultatResolutionConflit>;

export function raccordsConflits(resoudreConflit: ResolutionConflit) {
  return {
    rendreConflits: (racine: ContexteRacine) => (
      <ModaleConflitsSync
        conflits={racine.etat.conflits}
        onResoudre={(conflit, choix) => resoudreConflit(racine, conflit, choix)}
        onFermer={() => racine.modifier({ conflits: [] })}
        onContinuer={(conflit) => racine.modifier((e) => ({ conflits: e.conflits.filter((c) => c !== conflit) }))}
      />
    ),
  } satisfies RaccordsApplication;
}
