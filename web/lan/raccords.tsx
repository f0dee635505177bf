// What the LAN client plugs into the application root and the session: the collaborator
// client for the start-up sequence, and the join screen drawn in the pre-session frame.
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { brancherClientCollaborateur, proprietesRejoindreEquipe, type ClientCollaborateur } from '../session';
import { deconnecterWifi, detecterModeDemarrage, lireSnapshotWifi, reconnecterWifi } from './client';
import { EcranRejoindreEquipe } from './EcranRejoindreEquipe';
import { lireReconnexionWifi } from './stockage';

export const clientCollaborateurLan: ClientCollaborateur = {
  detecterModeDemarrage,
  lireReconnexionWifi,
  reconnecterWifi,
  lireSnapshotWifi,
  deconnecterWifi,
};

/** Plugs the collaborator client into the session: "Rejoindre mon équipe" is offered from then on. */
export function brancherLan(): void {
  brancherClientCollaborateur(clientCollaborateurLan);
}

export const raccordsLan = {
  rendreRejoindreEquipe: (racine: ContexteRacine) => <EcranRejoindreEquipe {...proprietesRejoindreEquipe(racine)} />,
} satisfies RaccordsApplication;
