export { droitsDuRole, type DroitsRole } from './droits';
