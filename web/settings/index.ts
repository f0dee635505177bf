export { structureParDefaut, structureDepuisValeur, type Structure } from './structure';
