export { structureParDefaut, structureDepuisValeur, mentionsDuPays, structureAvecPays, type Structure } from '../catalogue';
export type { ModaleSauvegarde } from './operations-sauvegarde';
