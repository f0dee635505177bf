export { structureParDefaut, structureDepuisValeur, mentionsDuPays, structureAvecPays, type Structure } from '../catalogue/structure';
export type { ModaleSauvegarde } from './operations-sauvegarde';
