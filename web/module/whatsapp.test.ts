import { expect, test } from 'vitest';
import { moduleParId, type DefinitionModule } from '../catalogue';
import type { FicheModule } from '../store';
import { texteRecapitulatifWhatsApp } from './whatsapp';

const pensions = moduleParId('module5') as DefinitionModule;

test('récapitulatif : ligne en gras, champs renseignés, montants toujours présents, observations vides omises', () => {
  const fiche = {
    id: 'x',
    num_quittance: 'PEN-9',
    date_echeance: '05/11/2026',
    resident_payeur: '  ',
    montant_attendu: 250000,
    statut: 'Acompte familial reçu',
    observations: '',
  } as unknown as FicheModule;
  const lignes = texteRecapitulatifWhatsApp(pensions, fiche, 'Résidence Ombreval', 'FCFA').split('\n');
  expect(lignes[0]).toBe('*Résidence Ombreval — Quittance de pension mensuelle*');
  expect(lignes).toContain('- N° facture / quittance : PEN-9');
  expect(lignes).toContain('- Montant mensuel facturé : 250\u00a0000 FCFA');
  expect(lignes).toContain('- Montant réglé : 0 FCFA');
  expect(lignes).toContain('- Reste à régler : 0 FCFA');
  expect(lignes.some((l) => l.startsWith('- Résident'))).toBe(false);
  expect(lignes.some((l) => l.startsWith('- Période'))).toBe(false);
  expect(lignes).toHaveLength(7);
});
