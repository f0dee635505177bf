// Mounts the application root once, with the subsystems that plug into it.
import { render } from 'preact';
import { Application } from './Application';
import type { RaccordsApplication } from './shell';
import { raccordsSession } from './session';
import { lireOrientationsDocuments, moteurDocuments } from './documents';
import { raccordsMisesAJour } from './updates';
import { brancherLan, raccordsLan } from './lan';
import { chargerBoucles } from './lan/chargement-boucles';
import { raccordsParametres } from './settings/raccords';
import { brancherEchangesEquipe } from './team';
import { raccordsConflits } from './team/raccords';
import './shell/style.css';

brancherLan();
// The team screen starts the LAN server with the owner's snapshot, carries account and invitation
// changes to it, and hands its snapshots over in the owner's one publication queue.
brancherEchangesEquipe({
  construireSnapshotWifi: async (racine) => (await chargerBoucles()).construireSnapshotWifi(racine.lire()),
  tirerEtAppliquerMutations: async (racine) => (await chargerBoucles()).tirerEtAppliquerMutations(racine),
  porterComptesAuServeur: async (racine, options) => (await chargerBoucles()).porterComptesAuServeur(racine, options),
  porterInvitationsAuServeur: async (racine, options) => (await chargerBoucles()).porterInvitationsAuServeur(racine, options),
  publierDansLOrdre: async (travail) => (await chargerBoucles()).enFileDePublication(travail),
});

const raccords: RaccordsApplication = {
  ...raccordsSession,
  ...raccordsLan,
  crochets: [...raccordsSession.crochets, ...raccordsLan.crochets],
  documents: moteurDocuments,
  ...raccordsMisesAJour,
  ...raccordsParametres,
  // Each subsystem reads its own values at mount.
  valeursInitiales: () => ({
    ...raccordsLan.valeursInitiales(),
    ...raccordsMisesAJour.valeursInitiales(),
    orientationsDocuments: lireOrientationsDocuments(),
  }),
  lireOrientationsDocuments,
  // The conflict dialog comes with the LAN client's resolution, which keeps a choice before it waits.
  ...raccordsConflits(() => import('./lan/envoi-telephone').then((m) => m.resoudreConflitLan)),
};

render(<Application raccords={raccords} />, document.getElementById('root')!);
