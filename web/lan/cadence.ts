// The pace of the collaboration's timers: the owner's pull every 2 s while sharing is on, the
// collaborator's refresh or replay every 4 s. Apart from the timers, so that the loops' code, fetched
// later, reads the same pace.
export const intervalleProprietaireMs = 2000;
export const intervalleCollaborateurMs = 4000;
