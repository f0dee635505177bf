// The collaboration's work on the owner's database (the owner's pull and publication, the
// collaborator's refresh, replay and sending), fetched on first use with the database code:
// `chargerBoucles` is the only way in from what the first screen loads.
export {
  deciderDemande,
  enFileDePublication,
  porterComptesAuServeur,
  porterInvitationsAuServeur,
  tirerEtAppliquerMutations,
} from './boucle-proprietaire';
export { resynchroniserSecondaire, suiteEnvoiSecondaire, tourCollaborateur } from './boucle-collaborateur';
export { construireSnapshotWifi } from './snapshot';
