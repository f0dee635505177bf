import { describe, expect, test } from 'vitest';
import { formaterMontant, moduleParId, type DefinitionModule } from '../catalogue';
import { contenuCellule, type DispositionListe } from './cellules';

const pensions = moduleParId('module5') as DefinitionModule;
const champ = (cle: string) => pensions.champs.find((c) => c.cle === cle);

const cellule = (cle: string, valeur: unknown, disposition: DispositionListe, premiereDExemple = false) =>
  contenuCellule(champ(cle), cle, valeur, 'FCFA', disposition, premiereDExemple);

describe('texte des cellules de la liste, tableau complet et tableau téléphone', () => {
  test.each<[string, string, unknown, ReturnType<typeof cellule>, ReturnType<typeof cellule>]>([
    [
      'statut renseigné : un badge, son libellé court sur téléphone',
      'statut',
      'Acompte familial reçu',
      { genre: 'statut', texte: 'Acompte familial reçu', court: 'Acompte' },
      { genre: 'statut', texte: 'Acompte familial reçu', court: 'Acompte' },
    ],
    ['statut vide : rien sur le tableau complet, « — » sur téléphone', 'statut', '', null, { genre: 'statut', texte: '', court: '—' }],
    [
      'montant absent : 0 dans la devise',
      'montant_attendu',
      undefined,
      { genre: 'montant', texte: formaterMontant(0, 'FCFA') },
      { genre: 'montant', texte: formaterMontant(0, 'FCFA') },
    ],
    [
      'montant saisi en texte',
      'montant_attendu',
      '280000',
      { genre: 'montant', texte: formaterMontant(280000, 'FCFA') },
      { genre: 'montant', texte: formaterMontant(280000, 'FCFA') },
    ],
    [
      'texte vide : la marque « — » ne s’affiche pas sur le tableau complet, elle reste sur téléphone',
      'observations',
      '  ',
      { genre: 'texte', texte: '', exemple: false },
      { genre: 'texte', texte: '—', exemple: false },
    ],
    [
      'date : son texte affiché',
      'date_echeance',
      '05/11/2026',
      { genre: 'texte', texte: '05/11/2026', exemple: false },
      { genre: 'texte', texte: '05/11/2026', exemple: false },
    ],
    [
      'clé sans champ : la valeur telle quelle',
      'inconnue',
      42,
      { genre: 'texte', texte: '42', exemple: false },
      { genre: 'texte', texte: '42', exemple: false },
    ],
  ])('%s', (_cas, cle, valeur, complete, telephone) => {
    expect(cellule(cle, valeur, 'complete')).toEqual(complete);
    expect(cellule(cle, valeur, 'telephone')).toEqual(telephone);
  });

  test('la marque d’exemple : sur le tableau complet seulement devant un texte, toujours sur téléphone', () => {
    expect(cellule('num_quittance', 'PEN-1', 'complete', true)).toEqual({ genre: 'texte', texte: 'PEN-1', exemple: true });
    expect(cellule('num_quittance', '', 'complete', true)).toEqual({ genre: 'texte', texte: '', exemple: false });
    expect(cellule('num_quittance', '', 'telephone', true)).toEqual({ genre: 'texte', texte: '—', exemple: true });
    expect(cellule('num_quittance', 'PEN-1', 'telephone', false)).toEqual({ genre: 'texte', texte: 'PEN-1', exemple: false });
  });
});
