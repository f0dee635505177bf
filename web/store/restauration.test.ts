import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { baseLocale } from './base';
import { genererExemples } from './exemples';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { verifierChaineJournal } from './journal';
import { PROFONDEUR_FICHE_MAX } from './fiche-recue';
import { memeValeur, restaurerSauvegarde } from './restauration';

const [RESIDENTS, SOINS, PERSONNEL] = modulesMetier.map((m) => m.table);

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

/** Lists nested `niveaux` deep: with the record around them, one level too many when niveaux = the maximum. */
function imbriquer(niveaux: number): unknown {
  let valeur: unknown = 'fond';
  for (let i = 0; i < niveaux; i++) valeur = [valeur];
  return valeur;
}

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
    { cas: 'fiche trop imbriquée', contenu: { [RESIDENTS]: [{ ...fiche('s1'), notes: imbriquer(PROFONDEUR_FICHE_MAX) }] } },
    { cas: 'version au-delà des nombres exacts', contenu: { [RESIDENTS]: [fiche('s1', Number.MAX_SAFE_INTEGER + 2)] } },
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

  test('sur une base qui diffère de quelques fiches, seules celles-ci sont écrites et la table devient exactement la sauvegarde', async () => {
    const sauvegarde = Array.from({ length: 40 }, (_, i) => fiche(`r${String(i).padStart(2, '0')}`, 3));
    await restaurerSauvegarde({ [RESIDENTS]: sauvegarde }, 'u');
    const table = baseLocale.tableModule(RESIDENTS);
    // Since the backup: one record changed, one gained a member, one lost one, one deleted, two added.
    await enregistrerFiche(RESIDENTS, { id: 'r03', nom_resident: 'Changé' }, 'u');
    await table.put({ ...sauvegarde[5], chambre: 'B12' });
    const { nom_resident: _retire, ...sansNom } = sauvegarde[7];
    await table.put(sansNom as typeof sauvegarde[7]);
    await supprimerFiches(RESIDENTS, ['r11'], 'u');
    await table.bulkPut([fiche('nouvelle-1'), fiche('nouvelle-2')]);
    await baseLocale.tableModule(SOINS).put(fiche('soin-1'));

    const ecritures: string[] = [];
    const creation = (id: string) => void ecritures.push(id);
    const modification = (_changements: object, id: string) => void ecritures.push(id);
    table.hook('creating', creation);
    table.hook('updating', modification);
    try {
      // The backup holds r20 twice: the last record wins, as before.
      const doublon = { ...sauvegarde[20], nom_resident: 'Dernière' };
      const resultat = await restaurerSauvegarde({ [RESIDENTS]: [...sauvegarde, doublon] }, 'u');
      expect(resultat).toEqual({ tablesRestaurees: 1, lignesRestaurees: 41 });
      const attendu = sauvegarde.map((f) => (f.id === 'r20' ? doublon : f));
      expect(await table.toArray()).toEqual(attendu);
      expect(ecritures.sort()).toEqual(['r03', 'r05', 'r07', 'r11', 'r20']);
    } finally {
      table.hook('creating').unsubscribe(creation);
      table.hook('updating').unsubscribe(modification);
    }
    // Tables the backup does not hold stay as they were.
    expect((await baseLocale.tableModule(SOINS).toArray()).map((f) => f.id)).toEqual(['soin-1']);
    expect(await verifierChaineJournal()).toMatchObject({ intact: true });
  });

  test('sur un appareil vide, et sur une table dont aucune fiche ne reste, la table devient la sauvegarde', async () => {
    const sauvegarde = [fiche('a'), fiche('b'), { ...fiche('c'), est_formation: true }];
    await restaurerSauvegarde({ [RESIDENTS]: sauvegarde }, 'u');
    expect(await baseLocale.tableModule(RESIDENTS).toArray()).toEqual(sauvegarde);
    const autre = [fiche('x'), fiche('y')];
    await restaurerSauvegarde({ [RESIDENTS]: autre }, 'u');
    expect(await baseLocale.tableModule(RESIDENTS).toArray()).toEqual(autre);
  });

  test.each([
    ['égales', { a: 1, b: [1, { c: 'x' }] }, { a: 1, b: [1, { c: 'x' }] }, true],
    ['un texte différent', { a: 'x' }, { a: 'y' }, false],
    ['un membre en plus', { a: 1 }, { a: 1, b: null }, false],
    ['membres dans un autre ordre', { a: 1, b: 2 }, { b: 2, a: 1 }, false],
    ['0 et -0', { a: 0 }, { a: -0 }, false],
    ['nombre et texte', { a: 1 }, { a: '1' }, false],
    ['liste et objet', { a: [] }, { a: {} }, false],
    ['null et objet', { a: null }, { a: {} }, false],
    ['une date', { a: new Date(0) }, { a: new Date(0) }, false],
    ['une liste plus longue', [1, 2], [1, 2, 3], false],
  ])('memeValeur : %s', (_cas, a, b, attendu) => {
    expect(memeValeur(a, b)).toBe(attendu);
    expect(memeValeur(b, a)).toBe(attendu);
  });
});
