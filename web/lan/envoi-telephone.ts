// A staff phone's change and conflict choice as the screens that make them hand them over: kept on
// the phone before anything is awaited (garde-avant-envoi.ts), then followed with the loops' code,
// whose wait is bounded there. Loaded with those screens (the module screen, the conflict dialog),
// never with the phone's first screen.
import type { MutationExterne, ResultatMutationExterne } from '../module';
import type { ConflitSync, ContexteRacine, ResultatResolutionConflit } from '../shell';
import { chargerBoucles, chargerBouclesDansLaLimite } from './chargement-boucles';
import { envoyerMutationGardee, resoudreConflitGarde, type SuiteEnvoiSecondaire } from './garde-avant-envoi';

/** The rest of a change's way on a staff phone: the loops' code, or null past the phone's bound. */
async function suiteDansLaLimite(): Promise<SuiteEnvoiSecondaire | null> {
  return (await chargerBouclesDansLaLimite())?.suiteEnvoiSecondaire ?? null;
}

/** The owner's device holds the loops' code in its own files: its waits need no bound. */
async function suiteSansLimite(): Promise<SuiteEnvoiSecondaire> {
  return (await chargerBoucles()).suiteEnvoiSecondaire;
}

/** The module screen's `onMutationExterne` on a collaborator device. */
export function envoyerMutationTelephone(
  racine: ContexteRacine,
  mutation: MutationExterne,
  quandGardee?: () => void,
): Promise<ResultatMutationExterne> {
  return envoyerMutationGardee(racine, mutation, quandGardee, suiteDansLaLimite);
}

/** The conflict dialog's choice, on any device (see `resoudreConflitGarde`). */
export function resoudreConflitLan(racine: ContexteRacine, conflit: ConflitSync, choix: 'local' | 'distant'): Promise<ResultatResolutionConflit> {
  return resoudreConflitGarde(racine, conflit, choix, racine.lire().modeSecondaire ? suiteDansLaLimite : suiteSansLimite);
}
