import { beforeEach, expect, test } from 'vitest';
import { lireOrientationsDocuments } from '../documents';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import { choisirOrientation } from './CarteOrientation';

beforeEach(() => {
  installerStockagesMemoire();
});

test.each([
  ['fiche', 'landscape', 'Orientation des fiches individuelles enregistrée : Paysage.'],
  ['liste', 'portrait', 'Orientation des états récapitulatifs enregistrée : Portrait.'],
  ['vierge', 'portrait', 'Orientation des fiches vierges enregistrée : Portrait.'],
] as const)('%s en %s : mémorisée sur l’appareil, message', (type, orientation, message) => {
  const changement = choisirOrientation(type, orientation);
  expect(changement.messageParametres).toBe(message);
  expect(changement.orientationsDocuments[type]).toBe(orientation);
  expect(lireOrientationsDocuments()).toMatchObject({ [type]: orientation, derniere: orientation });
});
