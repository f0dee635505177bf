// What the LAN client plugs into the application root and the session: the collaborator
// client for the start-up sequence, the join screen drawn in the pre-session frame, the two
// loops and their banners. The module screen's hand-over of a change comes with that screen
// (envoi-telephone.ts).
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { brancherClientCollaborateur, proprietesRejoindreEquipe, type ClientCollaborateur } from '../session';
import { composantDiffere } from '../shell/Differe';
import { rendreBandeauxLan } from './Bandeaux';
import { avecBoucles, chargerBoucles } from './chargement-boucles';
import { deconnecterWifi, detecterModeDemarrage, lireSnapshotWifi, reconnecterWifi } from './client';
import { crochetBoucleCollaborateur, crochetBoucleProprietaire } from './crochets';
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

export const raccordsLan = {
  // A staff phone's kept changes, and its members' conflicts and refused changes, outlive the page.
  valeursInitiales: () => ({ fileHorsLigne: lireFileHorsLigne(), refusWifi: lireRefusWifi(), conflits: lireConflitsWifi() }),
  rendreRejoindreEquipe: (racine: ContexteRacine) => <EcranRejoindreEquipe {...proprietesRejoindreEquipe(racine)} />,
  crochets: [(racine: ContexteRacine) => crochetBoucleProprietaire(racine), crochetBoucleCollaborateur],
  rendreBandeaux: rendreBandeauxLan,
  apresModificationDonnees: (racine: ContexteRacine) => avecBoucles((boucles) => boucles.tirerEtAppliquerMutations(racine)),
} satisfies RaccordsApplication;
