// The team: role rights, accounts and invitations.
export { droitsDuRole, type DroitsRole } from './droits';
export { delaiInactiviteWifiMs, dureeInvitationMs, type Compte } from './comptes';
