import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test } from 'vitest';
import { baseLocale } from './base';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { verifierChaineJournal } from './journal';
import { CLE_TOMBSTONES, lireTombstones } from './tombstones';

const RESIDENTS = 'residents_seniors_chambres';
const SOINS = 'soins_piluliers_constantes_seniors';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;
const ISO = /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const journal = () => baseLocale.journal.orderBy('horodatage').toArray();

describe('écriture versionnée', () => {
  test('une nouvelle fiche reçoit id, opération, version 1, horodatages, et une ligne CREATION', async () => {
    const fiche = await enregistrerFiche(RESIDENTS, { nom_resident: 'Mme Ngoma', est_exemple: false }, 'dir01');
    expect(fiche).toMatchObject({ nom_resident: 'Mme Ngoma', version_enregistrement: 1, est_exemple: false, est_formation: false });
    expect(fiche.id).toMatch(UUID_V4);
    expect(fiche.op_uuid).toMatch(UUID_V4);
    expect(fiche.cree_le).toMatch(ISO);
    expect(fiche.modifie_le).toBe(fiche.cree_le);
    expect(await baseLocale.tableModule(RESIDENTS).get(fiche.id)).toEqual(fiche);
    const [ligne] = await journal();
    expect(ligne).toMatchObject({ utilisateur: 'dir01', action: 'CREATION', cible: `${RESIDENTS}:${fiche.id}`, details: 'version=1' });
  });

  test('la même opération rejouée est stockée une fois : même résultat, version inchangée, aucun nouvel audit', async () => {
    const envoi = { id: 'r-1', op_uuid: 'op-A', nom_resident: 'M. Mabiala' };
    const premier = await enregistrerFiche(RESIDENTS, envoi, 'collab_wifi');
    const second = await enregistrerFiche(RESIDENTS, { ...envoi, nom_resident: 'autre valeur' }, 'collab_wifi');
    expect(second).toEqual(premier);
    expect(await baseLocale.tableModule(RESIDENTS).get('r-1')).toEqual(premier);
    expect(await journal()).toHaveLength(1);
  });

  test('une nouvelle opération monte la version de un, garde cree_le et les champs non envoyés, ignore les champs réservés', async () => {
    const premiere = await enregistrerFiche(RESIDENTS, { id: 'r-2', nom_resident: 'Mme Okemba', age_resident: 82, est_exemple: true }, 'u');
    await new Promise((ok) => setTimeout(ok, 3));
    const seconde = await enregistrerFiche(
      RESIDENTS,
      {
        id: 'r-2',
        age_resident: 83,
        version_enregistrement: 41,
        cree_le: '1999-01-01T00:00:00.000Z',
        modifie_le: '1999-01-01T00:00:00.000Z',
        est_formation: true,
      },
      'u',
    );
    expect(seconde).toMatchObject({
      id: 'r-2',
      nom_resident: 'Mme Okemba',
      age_resident: 83,
      version_enregistrement: 2,
      cree_le: premiere.cree_le,
      est_exemple: true,
      est_formation: false,
    });
    expect(seconde.op_uuid).not.toBe(premiere.op_uuid);
    expect(seconde.modifie_le > premiere.modifie_le).toBe(true);
    expect((await journal()).map((l) => `${l.action} ${l.details}`)).toEqual(['CREATION version=1', 'MODIFICATION version=2']);
  });

  test('une fiche stockée en version 3 reçue avec la version 41 est stockée en version 4', async () => {
    await baseLocale.tableModule(RESIDENTS).put({ id: 'r-3', op_uuid: 'x', version_enregistrement: 3 } as never);
    const fiche = await enregistrerFiche(RESIDENTS, { id: 'r-3', version_enregistrement: 41 }, 'u');
    expect(fiche.version_enregistrement).toBe(4);
  });

  test('une fiche stockée sans version compte 0 et passe en version 1', async () => {
    await baseLocale.tableModule(RESIDENTS).put({ id: 'r-4', op_uuid: 'x' } as never);
    expect((await enregistrerFiche(RESIDENTS, { id: 'r-4' }, 'u')).version_enregistrement).toBe(1);
    expect((await journal())[0].action).toBe('MODIFICATION');
  });

  test('en formation : est_formation vrai, marqueurs intacts, aucun audit', async () => {
    await supprimerFiches(RESIDENTS, ['r-5'], 'u');
    const avant = await baseLocale.meta.get(CLE_TOMBSTONES);
    const fiche = await enregistrerFiche(RESIDENTS, { id: 'r-5', est_formation: false }, 'apprenant', true);
    expect(fiche.est_formation).toBe(true);
    expect(await baseLocale.meta.get(CLE_TOMBSTONES)).toEqual(avant);
    expect((await journal()).map((l) => l.action)).toEqual(['SUPPRESSION_GROUPEE']);
  });

  test("réécrire une fiche marquée supprimée retire son marqueur, et seulement le sien", async () => {
    await supprimerFiches(RESIDENTS, ['a', 'b'], 'u');
    await supprimerFiches(SOINS, ['a'], 'u');
    await enregistrerFiche(RESIDENTS, { id: 'a' }, 'u');
    expect((await lireTombstones()).map((m) => `${m.table}|${m.id}`)).toEqual([`${RESIDENTS}|b`, `${SOINS}|a`]);
  });

  test("une valeur de marqueurs qui n'est pas une liste est laissée telle quelle", async () => {
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: { abime: true } });
    await enregistrerFiche(RESIDENTS, { id: 'a' }, 'u');
    expect((await baseLocale.meta.get(CLE_TOMBSTONES))?.valeur).toEqual({ abime: true });
  });

  test("un échec dans la transaction n'écrit ni la fiche, ni l'audit, ni le retrait du marqueur", async () => {
    await supprimerFiches(RESIDENTS, ['r-6'], 'u');
    const marqueursAvant = await baseLocale.meta.get(CLE_TOMBSTONES);
    // A function cannot be stored: the put fails inside the transaction.
    await expect(enregistrerFiche(RESIDENTS, { id: 'r-6', rappel: () => 1 }, 'u')).rejects.toThrow();
    expect(await baseLocale.tableModule(RESIDENTS).get('r-6')).toBeUndefined();
    expect(await baseLocale.meta.get(CLE_TOMBSTONES)).toEqual(marqueursAvant);
    expect(await journal()).toHaveLength(1);
  });
});

describe('suppression groupée et marqueurs', () => {
  test('supprimer ["a", "b"] dont seul "a" existe rend 2, pose deux marqueurs et audite nb=2', async () => {
    await enregistrerFiche(RESIDENTS, { id: 'a' }, 'u');
    expect(await supprimerFiches(RESIDENTS, ['a', 'b'], 'dir01')).toBe(2);
    expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(0);
    const marqueurs = await lireTombstones();
    expect(marqueurs.map((m) => m.id)).toEqual(['a', 'b']);
    expect(marqueurs[0]).toMatchObject({ table: RESIDENTS, deleted_by: 'dir01' });
    expect(marqueurs[0].deleted_at).toMatch(ISO);
    expect((await journal()).at(-1)).toMatchObject({ action: 'SUPPRESSION_GROUPEE', cible: RESIDENTS, details: 'nb=2' });
  });

  test('une liste vide rend 0 sans rien écrire', async () => {
    expect(await supprimerFiches(RESIDENTS, [], 'u')).toBe(0);
    expect(await journal()).toHaveLength(0);
    expect(await baseLocale.meta.count()).toBe(0);
  });

  test('supprimer une fiche déjà marquée remplace son marqueur à sa place', async () => {
    await supprimerFiches(RESIDENTS, ['a', 'b', 'c'], 'premier');
    await supprimerFiches(RESIDENTS, ['a'], 'second');
    const marqueurs = await lireTombstones();
    expect(marqueurs.map((m) => `${m.id}:${m.deleted_by}`)).toEqual(['a:second', 'b:premier', 'c:premier']);
  });

  test('au-delà de 2 000 marqueurs, les plus anciens disparaissent', async () => {
    const ids = Array.from({ length: 2001 }, (_, i) => `id-${i}`);
    await supprimerFiches(RESIDENTS, ids.slice(0, 1500), 'u');
    await supprimerFiches(RESIDENTS, ids.slice(1500), 'u');
    const marqueurs = await lireTombstones();
    expect(marqueurs).toHaveLength(2000);
    expect(marqueurs[0].id).toBe('id-1');
    expect(marqueurs.at(-1)?.id).toBe('id-2000');
  });

  test('les suppressions laissent la chaîne du journal intacte', async () => {
    await enregistrerFiche(RESIDENTS, { id: 'a' }, 'u');
    await supprimerFiches(RESIDENTS, ['a'], 'u');
    await enregistrerFiche(RESIDENTS, { id: 'a' }, 'u');
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 3 });
  });
});

describe('tables refusées', () => {
  test.each(['comptes', 'parametres', 'meta', 'journal', 'formation', '', 'inconnue', 'constructor', '__proto__'])(
    'la table « %s » est refusée avant toute écriture',
    async (table) => {
      await expect(enregistrerFiche(table, { id: 'x', cle: 'structure' }, 'u')).rejects.toThrow(/Table refusée/);
      await expect(supprimerFiches(table, ['x'], 'u')).rejects.toThrow(/Table refusée/);
      await expect(supprimerFiches(table, [], 'u')).rejects.toThrow(/Table refusée/);
      for (const t of baseLocale.tables) expect(await t.count()).toBe(0);
    },
  );
});
