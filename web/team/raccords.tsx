// What the team plugs into the application root: the conflict dialog, drawn above the screens
// while conflicts wait, settling each choice with the resolution it is handed (the LAN client's).
// The dialog and its resolution are fetched together when a conflict first shows, so that a choice
// waits on no code. Its "Reporter" drops every conflict it offers; on a staff phone, another
// member's conflicts are neither offered nor dropped: they wait for that member.
import { conflitsVisibles, sansConflitsOfferts, type ConflitSync, type ContexteRacine, type RaccordsApplication, type ResultatResolutionConflit } from '../shell';
import { composantDiffere } from '../shell/Differe';
import type { ChoixConflit } from './conflits';
import type { PropsModaleConflitsSync } from './ModaleConflitsSync';

export type ResolutionConflit = (racine: ContexteRacine, conflit: ConflitSync, choix: ChoixConflit) => Promise<ResultatResolutionConflit>;

type PropsDialogue = Omit<PropsModaleConflitsSync, 'onResoudre'> & { racine: ContexteRacine };

export function raccordsConflits(chargerResolution: () => Promise<ResolutionConflit>) {
  const ModaleConflitsSync = composantDiffere<PropsDialogue>(async () => {
    const [{ ModaleConflitsSync: Modale }, resoudreConflit] = await Promise.all([import('./ModaleConflitsSync'), chargerResolution()]);
    return function ModaleAvecResolution({ racine, ...proprietes }: PropsDialogue) {
      return <Modale {...proprietes} onResoudre={(conflit, choix) => resoudreConflit(racine, conflit, choix)} />;
    };
  });
  return {
    rendreConflits: (racine: ContexteRacine) => (
      <ModaleConflitsSync
        racine={racine}
        conflits={conflitsVisibles(racine.etat.conflits, racine.etat.compteCourant)}
        onFermer={() => racine.modifier((e) => ({ conflits: sansConflitsOfferts(e.conflits, e.compteCourant) }))}
        onContinuer={(conflit) => racine.modifier((e) => ({ conflits: e.conflits.filter((c) => c !== conflit) }))}
      />
    ),
  } satisfies RaccordsApplication;
}
