// What the LAN client plugs into the application root and the session: the collaborator
// client for the start-up sequence, the join screen drawn in the pre-session frame, the two
// loops and their banners, and the module screen's hand-over of a change.
import type { MutationExterne } from '../module';
import type { ConflitSync, ContexteRacine, RaccordsApplication, ResultatResolutionConflit } from '../shell';
import { brancherClientCollaborateur, proprietesRejoindreEquipe, type ClientCollaborateur } from '../session';
import { composantDiffere } from '../shell/Differe';
import { rendreBandeauxLan } from './Bandeaux';
import { avecBoucles, chargerBoucles, chargerBouclesDansLaLimite } from './chargement-boucles';
import { deconnecterWifi, detecterModeDemarrage, lireSnapshotWifi, reconnecterWifi } from './client';
import { crochetBoucleCollaborateur, crochetBoucleProprietaire } from './crochets';
import { envoyerMutationGardee, resoudreConflitGarde, type SuiteEnvoiSecondaire } from './garde-avant-envoi';
import { lireConflitsWifi, lireRefusWifi } from './gardes-membres';
import { lireFileHorsLigne, lireReconnexionWifi } from './stockage';

// The join screen shows only on a device that joins a team: fetched then.
const EcranRejoindreEquipe = composantDiffere(() => import('./EcranRejoindreEquipe').then((m) => m.EcranRejoindreEquipe));

export const clientCollaborateurLan: ClientCollaborateur = {
  detecterModeDemarrage,
  lireReconnexionWifi,
  reconnecterWifi,
  lireSnapshotWifi,
  deconnecterWifi,
  resynchroniserSecondaire: async (racine, jeton) => (await chargerBoucles()).resynchroniserSecondaire(racine, jeton),
};

/** Plugs the collaborator client into the session: "Rejoindre mon équipe" is offered from then on. */
export function brancherLan(): void {
  brancherClientCollaborateur(clientCollaborateurLan);
}

/** The rest of a change's way on a staff phone: the loops' code, or null past the phone's bound. */
async function suiteDansLaLimite(): Promise<SuiteEnvoiSecondaire | null> {
  return (await chargerBouclesDansLaLimite())?.suiteEnvoiSecondaire ?? null;
}

/** The owner's device holds the loops' code in its own files: its waits need no bound. */
async function suiteSansLimite(): Promise<SuiteEnvoiSecondaire> {
  return (await chargerBoucles()).suiteEnvoiSecondaire;
}

/**
 * The conflict dialog's choice. On a staff phone the choice is kept before the loops' code is
 * awaited, and that wait is bounded (see `resoudreConflitGarde`).
 */
export function resoudreConflitLan(racine: ContexteRacine, conflit: ConflitSync, choix: 'local' | 'distant'): Promise<ResultatResolutionConflit> {
  return resoudreConflitGarde(racine, conflit, choix, racine.lire().modeSecondaire ? suiteDansLaLimite : suiteSansLimite);
}

export const raccordsLan = {
  // A staff phone's kept changes, and its members' conflicts and refused changes, outlive the page.
  valeursInitiales: () => ({ fileHorsLigne: lireFileHorsLigne(), refusWifi: lireRefusWifi(), conflits: lireConflitsWifi() }),
  rendreRejoindreEquipe: (racine: ContexteRacine) => <EcranRejoindreEquipe {...proprietesRejoindreEquipe(racine)} />,
  crochets: [(racine: ContexteRacine) => crochetBoucleProprietaire(racine), crochetBoucleCollaborateur],
  rendreBandeaux: rendreBandeauxLan,
  apresModificationDonnees: (racine: ContexteRacine) => avecBoucles((boucles) => boucles.tirerEtAppliquerMutations(racine)),
  // Kept on the phone before the loops' code is awaited, within the phone's bound.
  envoyerMutationSecondaire: (racine: ContexteRacine, mutation: unknown, quandGardee?: () => void) =>
    envoyerMutationGardee(racine, mutation as MutationExterne, quandGardee, suiteDansLaLimite),
} satisfies RaccordsApplication;
