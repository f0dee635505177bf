export { structureParDefaut, structureDepuisValeur, mentionsDuPays, structureAvecPays, type Structure } from './structure';
export type { ModaleSauvegarde } from './operations-sauvegarde';
