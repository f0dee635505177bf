import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { baseLocale } from './base';
import { genererExemples } from './exemples';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { verifierChaineJournal } from './journal';
import { restaurerSauvegarde } from './restauration';

const [RESIDENTS, SOINS, PERSONNEL] = modulesMetier.map((m) => m.table);

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

/** Every table's rows, to compare the whole database before and after. */
async function instantane(): Promise<Record<string, unknown[]>> {
  const tout: Record<string, unknown[]> = {};
  for (const t of baseLocale.tables) tout[t.name] = await t.toArray();
  return tout;
}

async function preparerBase() {
  await genererExemples('u');
  await enregistrerFiche(RESIDENTS, { id: 'reelle', nom_resident: 'Mme Loubaki' }, 'u');
  await supprimerFiches(SOINS, ['ex-module2-1'], 'u');
  await baseLocale.comptes.put({ id: 'compte-1' });
  await baseLocale.formation.put({ id: 'f-1' });
  await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Avant' } });
}

const fiche = (id: string, version = 7) => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: version,
  cree_le: '2025-01-01T00:00:00.000Z',
  modifie_le: '2025-06-01T00:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  nom_resident: `Résident ${id}`,
});

describe('restauration', () => {
  test('une sauvegarde des seuls résidents remplace cette table et laisse le reste', async () => {
    await preparerBase();
    const avant = await instantane();
    const resultat = await restaurerSauvegarde({ application: 'com.kestro.ombreval', [RESIDENTS]: [fiche('s1'), fiche('s2')], autre: [1] }, 'dir01');
    expect(resultat).toEqual({ tablesRestaurees: 1, lignesRestaurees: 2 });
    const apres = await instantane();
    expect(apres[RESIDENTS]).toEqual([fiche('s1'), fiche('s2')]);
    for (const nom of ['comptes', 'parametres', 'meta', 'formation', SOINS, PERSONNEL]) expect(apres[nom]).toEqual(avant[nom]);
    const derniere = await baseLocale.journal.orderBy('horodatage').last();
    expect(derniere).toMatchObject({ utilisateur: 'dir01', action: 'RESTAURATION_SAUVEGARDE', cible: 'base_locale', details: 'tables=1;lignes=2' });
    expect(await verifierChaineJournal()).toMatchObject({ intact: true });
  });

  test('une liste vide vide la table et compte une table de 0 ligne ; une table non-liste est ignorée', async () => {
    await preparerBase();
    const resultat = await restaurerSauvegarde({ [RESIDENTS]: [], [SOINS]: { pas: 'une liste' }, [PERSONNEL]: null }, 'u');
    expect(resultat).toEqual({ tablesRestaurees: 1, lignesRestaurees: 0 });
    expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(0);
    expect(await baseLocale.tableModule(SOINS).count()).toBe(2);
    expect(await baseLocale.tableModule(PERSONNEL).count()).toBe(3);
  });

  test('la structure présente remplace les réglages et revient dans le résultat', async () => {
    await preparerBase();
    const structure = { nomOrganisme: 'Résidence Les Flamboyants', devise: 'FCFA' };
    const resultat = await restaurerSauvegarde({ structure, [RESIDENTS]: [fiche('s1')] }, 'u');
    expect(resultat.structure).toEqual(structure);
    expect(await baseLocale.parametres.get('structure')).toEqual({ cle: 'structure', valeur: structure });
    expect((await restaurerSauvegarde({ structure: ['pas', 'un objet'] }, 'u')).structure).toBeUndefined();
  });

  test('une fiche restaurée garde sa version et ses horodatages : une écriture ensuite la monte de un', async () => {
    await restaurerSauvegarde({ [RESIDENTS]: [fiche('s1', 12)] }, 'u');
    const reecrite = await enregistrerFiche(RESIDENTS, { id: 's1', nom_resident: 'Changé' }, 'u');
    expect(reecrite).toMatchObject({ version_enregistrement: 13, cree_le: '2025-01-01T00:00:00.000Z' });
  });

  test.each([
    { cas: 'contenu qui n’est pas un objet', contenu: 'texte' },
    { cas: 'fiche sans id dans la troisième table', contenu: { [RESIDENTS]: [fiche('s1')], [SOINS]: [fiche('s2')], [PERSONNEL]: [fiche('s3'), { nom: 'sans id' }] } },
    { cas: 'id numérique', contenu: { [RESIDENTS]: [{ ...fiche('s1'), id: 5 }] } },
    { cas: 'id vide', contenu: { [RESIDENTS]: [{ ...fiche('s1'), id: '' }] } },
    { cas: 'ligne qui n’est pas un objet', contenu: { [RESIDENTS]: [fiche('s1'), 'texte'] } },
    { cas: 'ligne tableau', contenu: { [RESIDENTS]: [['id']] } },
  ])('sauvegarde invalide ($cas) : refusée, base inchangée', async ({ contenu }) => {
    await preparerBase();
    const avant = await instantane();
    await expect(restaurerSauvegarde(contenu, 'u')).rejects.toThrow(/Sauvegarde/);
    expect(await instantane()).toEqual(avant);
  });

  test('un échec à mi-chemin de l’écriture laisse la base exactement comme avant', async () => {
    await preparerBase();
    const avant = await instantane();
    // The third table's second record cannot be stored: the failure comes after two tables were replaced.
    const contenu = {
      structure: { nomOrganisme: 'Après' },
      [RESIDENTS]: [fiche('s1')],
      [SOINS]: [],
      [PERSONNEL]: [fiche('s3'), { ...fiche('s4'), rappel: () => 0 }],
    };
    await expect(restaurerSauvegarde(contenu, 'u')).rejects.toThrow();
    expect(await instantane()).toEqual(avant);
  });
});
