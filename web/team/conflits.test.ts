import { describe, expect, test } from 'vitest';
import type { FicheModule } from '../store';
import { badgeSourceConflit, lignesConflit, nomModuleConflit, titreConflits, versionAfficheeConflit } from './conflits';

const RESIDENTS = 'residents_seniors_chambres';

const commun = {
  id: 'abc',
  op_uuid: 'op',
  cree_le: '2026-03-01T08:00:00.000Z',
  modifie_le: '2026-03-01T09:00:00.000Z',
  version_enregistrement: 2,
  est_exemple: false,
  est_formation: false,
};

describe('ce que montre le dialogue', () => {
  test.each([
    [1, 'Conflit de synchronisation (1 restant)'],
    [3, 'Conflit de synchronisation (3 restants)'],
  ])('titre pour %d conflit(s)', (n, titre) => {
    expect(titreConflits(n)).toBe(titre);
  });

  test('nom du module, badge de la source, version affichée', () => {
    expect(nomModuleConflit(RESIDENTS)).toBe("Résidents Seniors, Chambres & Niveau d'Autonomie");
    expect(nomModuleConflit('table_inconnue')).toBe('table_inconnue');
    expect(badgeSourceConflit('wifi')).toBe('Conflit Wi-Fi (HTTP 409)');
    expect(badgeSourceConflit('paquet')).toBe('Conflit paquet local (.json)');
    expect(versionAfficheeConflit({})).toBe(1);
    expect(versionAfficheeConflit({ version_enregistrement: 4 })).toBe(4);
  });

  test('deux fiches qui ne diffèrent que par modifie_le et la version : aucune ligne surlignée', () => {
    const lignes = lignesConflit({
      table: RESIDENTS,
      local: { ...commun, nom_resident: 'Mme Ndoye' } as FicheModule,
      distant: { ...commun, version_enregistrement: 5, modifie_le: '2027-01-01T00:00:00.000Z', nom_resident: 'Mme Ndoye' } as FicheModule,
    });
    expect(lignes).toEqual([{ cle: 'nom_resident', libelle: 'Nom complet du résident', valeurLocale: 'Mme Ndoye', valeurDistante: 'Mme Ndoye', differente: false }]);
  });

  test('ordre des lignes, membres absents, 0 et texte vide, libellés du module', () => {
    const lignes = lignesConflit({
      table: RESIDENTS,
      local: { ...commun, nom_resident: 'Mme Ndoye', age_resident: 0, famille_referente: '', chambre_x: null } as FicheModule,
      distant: { ...commun, famille_referente: '', age_resident: 81, nom_resident: 'Mme Ndoye', statut_y: 'Actif' } as FicheModule,
    });
    expect(lignes.map((l) => [l.cle, l.valeurLocale, l.valeurDistante, l.differente])).toEqual([
      ['nom_resident', 'Mme Ndoye', 'Mme Ndoye', false],
      ['age_resident', '0', '81', true],
      ['famille_referente', '', '', false],
      ['chambre_x', '—', '—', false],
      ['statut_y', '—', 'Actif', true],
    ]);
    expect(lignes[1]?.libelle).toBe('Âge du résident');
    expect(lignes[3]?.libelle).toBe('chambre_x');
  });

  test('une table qu’aucun module n’emploie : noms bruts des membres', () => {
    const lignes = lignesConflit({ table: 'autre', local: { ...commun, nom_resident: 'A' } as FicheModule, distant: { ...commun, nom_resident: 'B' } as FicheModule });
    expect(lignes).toEqual([{ cle: 'nom_resident', libelle: 'nom_resident', valeurLocale: 'A', valeurDistante: 'B', differente: true }]);
  });
});
