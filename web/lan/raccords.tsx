// What the LAN client plugs into the application root and the session: the collaborator
// client for the start-up sequence, the join screen drawn in the pre-session frame, the two
// loops and their banners, and the module screen's hand-over of a change.
import type { MutationExterne } from '../module';
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { brancherClientCollaborateur, proprietesRejoindreEquipe, type ClientCollaborateur } from '../session';
import { rendreBandeauxLan } from './Bandeaux';
import { envoyerMutationSecondaire, resynchroniserSecondaire } from './boucle-collaborateur';
import { tirerEtAppliquerMutations } from './boucle-proprietaire';
import { deconnecterWifi, detecterModeDemarrage, lireSnapshotWifi, reconnecterWifi } from './client';
import { crochetBoucleCollaborateur, crochetBoucleProprietaire } from './crochets';
import { EcranRejoindreEquipe } from './EcranRejoindreEquipe';
import { lireFileHorsLigne, lireReconnexionWifi } from './stockage';

export const clientCollaborateurLan: ClientCollaborateur = {
  detecterModeDemarrage,
  lireReconnexionWifi,
  reconnecterWifi,
  lireSnapshotWifi,
  deconnecterWifi,
  resynchroniserSecondaire,
};

/** Plugs the collaborator client into the session: "Rejoindre mon équipe" is offered from then on. */
export function brancherLan(): void {
  brancherClientCollaborateur(clientCollaborateurLan);
}

export const raccordsLan = {
  valeursInitiales: () => ({ fileHorsLigne: lireFileHorsLigne() }),
  rendreRejoindreEquipe: (racine: ContexteRacine) => <EcranRejoindreEquipe {...proprietesRejoindreEquipe(racine)} />,
  crochets: [(racine: ContexteRacine) => crochetBoucleProprietaire(racine), crochetBoucleCollaborateur],
  rendreBandeaux: rendreBandeauxLan,
  apresModificationDonnees: (racine: ContexteRacine) => void tirerEtAppliquerMutations(racine),
  envoyerMutationSecondaire: (racine: ContexteRacine, mutation: unknown) =>
    envoyerMutationSecondaire(racine, mutation as MutationExterne),
} satisfies RaccordsApplication;
