// What the team plugs into the application root: the conflict dialog, drawn above the screens
// while conflicts wait, settling each choice with the resolution it is handed (the LAN loops',
// which the page's entry fetches on the first choice). Its "Reporter" drops every conflict it
// offers; on a staff phone, another member's conflicts are neither offered nor dropped: they wait
// for that member. The dialog is fetched when a conflict first shows.
import { conflitsVisibles, sansConflitsOfferts, type ConflitSync, type ContexteRacine, type RaccordsApplication, type ResultatResolutionConflit } from '../shell';
import { composantDiffere } from '../shell/Differe';
import type { ChoixConflit } from './conflits';

const ModaleConflitsSync = composantDiffere(() => import('./ModaleConflitsSync').then((m) => m.ModaleConflitsSync));

export type ResolutionConflit = (racine: ContexteRacine, conflit: ConflitSync, choix: ChoixConflit) => Promise<ResultatResolutionConflit>;

export function raccordsConflits(resoudreConflit: ResolutionConflit) {
  return {
    rendreConflits: (racine: ContexteRacine) => (
      <ModaleConflitsSync
        conflits={conflitsVisibles(racine.etat.conflits, racine.etat.compteCourant)}
        onResoudre={(conflit, choix) => resoudreConflit(racine, conflit, choix)}
        onFermer={() => racine.modifier((e) => ({ conflits: sansConflitsOfferts(e.conflits, e.compteCourant) }))}
        onContinuer={(conflit) => racine.modifier((e) => ({ conflits: e.conflits.filter((c) => c !== conflit) }))}
      />
    ),
  } satisfies RaccordsApplication;
}
