import 'fake-indexeddb/auto';
import Dexie from 'dexie';
import { beforeEach, describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { baseLocale } from './base';
import { ficheEssai } from './fiche-essai.test-outils';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { restaurerSauvegarde } from './restauration';
import { oublierTextesFiches, texteFichesHorsFormation, texteFichesHorsFormationEnTransaction } from './textes-fiches';
import { appliquerTombstones } from './tombstones';

const [RESIDENTS, SOINS] = modulesMetier.map((m) => m.table);

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  oublierTextesFiches();
});

/** What the text must be: the table read whole, training records left out, as JSON. */
async function texteAttendu(table: string): Promise<string> {
  return JSON.stringify((await baseLocale.tableModule(table).toArray()).filter((f) => f.est_formation !== true));
}

/** Counts the records the table hands out while `travail` runs. */
async function lecturesPendant(table: string, travail: () => Promise<unknown>): Promise<number> {
  let lues = 0;
  const lecture = (fiche: unknown) => {
    lues += 1;
    return fiche;
  };
  baseLocale.tableModule(table).hook('reading', lecture);
  try {
    await travail();
  } finally {
    baseLocale.tableModule(table).hook('reading').unsubscribe(lecture);
  }
  return lues;
}

const fiche = (id: string, partiel: Record<string, unknown> = {}) => ficheEssai(id, { nom_resident: `Résident ${id}`, ...partiel });

describe('textes des fiches hors formation', () => {
  test('chaque sorte d’écriture est suivie : le texte reste celui de la table relue, sans la relire', async () => {
    await baseLocale.tableModule(RESIDENTS).bulkPut([fiche('m'), fiche('c'), fiche('x', { est_formation: true })]);
    expect(await texteFichesHorsFormation(RESIDENTS)).toBe(await texteAttendu(RESIDENTS));

    const ecritures: [string, () => Promise<unknown>][] = [
      ['écriture versionnée d’une nouvelle fiche', () => enregistrerFiche(RESIDENTS, { id: 'a', nom_resident: 'Awa' }, 'u')],
      ['écriture versionnée d’une fiche existante', () => enregistrerFiche(RESIDENTS, { id: 'm', nom_resident: 'Changé' }, 'u')],
      ['fiche passée en formation', () => enregistrerFiche(RESIDENTS, { id: 'c' }, 'u', true)],
      ['fiche de formation revenue', () => baseLocale.tableModule(RESIDENTS).put(fiche('x'))],
      ['suppression avec marqueur', () => supprimerFiches(RESIDENTS, ['m', 'absente'], 'u')],
      ['écriture directe de plusieurs fiches', () => baseLocale.tableModule(RESIDENTS).bulkPut([fiche('z'), fiche('b'), fiche('\u00e9')])],
      // Ids on and around the bounds of the parts the texts are kept in, and of every shape.
      ['ids de toutes formes', () => baseLocale.tableModule(RESIDENTS).bulkPut(['08', '07ff', '080', 'f8', 'f7', 'ff-z', '0', 'A1', '~', '', '10'].map((id) => fiche(id)))],
      ['quelques-uns retirés', () => baseLocale.tableModule(RESIDENTS).bulkDelete(['08', 'f8', '0', '~'])],
      ['suppression directe', () => baseLocale.tableModule(RESIDENTS).bulkDelete(['b', 'inconnue'])],
      ['marqueurs appliqués', () => appliquerTombstones([{ table: RESIDENTS, id: 'z', deleted_at: '2026-01-02T00:00:00.000Z', deleted_by: 'u' }], 'u')],
      ['ajout', () => baseLocale.tableModule(RESIDENTS).add(fiche('d'))],
      ['suppression par une requête', () => baseLocale.tableModule(RESIDENTS).where('id').equals('d').delete()],
      ['restauration', () => restaurerSauvegarde({ [RESIDENTS]: [fiche('r1'), fiche('a', { nom_resident: 'Restauré' })] }, 'u')],
      ['table vidée', () => baseLocale.tableModule(RESIDENTS).clear()],
      ['remplie à nouveau', () => baseLocale.tableModule(RESIDENTS).bulkAdd([fiche('k'), fiche('j')])],
    ];
    for (const [cas, ecrire] of ecritures) {
      await ecrire();
      let texte = '';
      expect(await lecturesPendant(RESIDENTS, async () => (texte = await texteFichesHorsFormation(RESIDENTS))), cas).toBe(0);
      expect(texte, cas).toBe(await texteAttendu(RESIDENTS));
    }
  });

  test('une transaction annulée ne change pas le texte ; une autre table a le sien', async () => {
    await baseLocale.tableModule(RESIDENTS).bulkPut([fiche('a'), fiche('b')]);
    await baseLocale.tableModule(SOINS).put(fiche('s'));
    const avant = await texteFichesHorsFormation(RESIDENTS);
    await expect(
      baseLocale.transaction('rw', [baseLocale.tableModule(RESIDENTS), baseLocale.journal, baseLocale.meta], async () => {
        await enregistrerFiche(RESIDENTS, { id: 'c' }, 'u');
        await supprimerFiches(RESIDENTS, ['a'], 'u');
        throw new Error('annulée');
      }),
    ).rejects.toThrow('annulée');
    expect(await texteFichesHorsFormation(RESIDENTS)).toBe(avant);
    expect(avant).toBe(await texteAttendu(RESIDENTS));
    expect(await texteFichesHorsFormation(SOINS)).toBe(await texteAttendu(SOINS));
    // A deletion over a range of ids is not told record by record: the table is read again.
    await baseLocale.tableModule(RESIDENTS).where('id').between('a', 'b', true, true).delete();
    expect(await texteFichesHorsFormation(RESIDENTS)).toBe(await texteAttendu(RESIDENTS));
    expect(await texteFichesHorsFormation(RESIDENTS)).toBe(JSON.stringify([]));
  });

  test('une écriture validée pendant la première lecture de la table est dans le texte', async () => {
    await baseLocale.tableModule(RESIDENTS).bulkPut(Array.from({ length: 300 }, (_, i) => fiche(`f${i}`)));
    const [texte] = await Promise.all([
      texteFichesHorsFormation(RESIDENTS),
      enregistrerFiche(RESIDENTS, { id: 'f7', nom_resident: 'Écrite pendant la lecture' }, 'u'),
      supprimerFiches(RESIDENTS, ['f8'], 'u'),
    ]);
    // Whatever the order in which they ran, the next text is the table's.
    expect([texte, await texteAttendu(RESIDENTS)]).toContain(await texteFichesHorsFormation(RESIDENTS));
    expect(await texteFichesHorsFormation(RESIDENTS)).toBe(await texteAttendu(RESIDENTS));
  });

  test.each([
    ['validée', false],
    ['annulée', true],
  ])('un texte demandé pendant une écriture encore ouverte attend sa fin : écriture %s', async (_cas, annulee) => {
    const table = baseLocale.tableModule(RESIDENTS);
    await table.put(fiche('a'));
    await texteFichesHorsFormation(RESIDENTS);
    let demande: Promise<string> | undefined;
    const ecriture = baseLocale.transaction('rw', table, async () => {
      await table.put(fiche('b'));
      // Asked from outside the transaction while it is still open, as the page may resume from
      // a commit before the commit's listeners have run.
      demande = Dexie.ignoreTransaction(() => texteFichesHorsFormation(RESIDENTS));
      if (annulee) throw new Error('annulée');
    });
    await (annulee ? expect(ecriture).rejects.toThrow('annulée') : ecriture);
    const texte = await demande!;
    expect(texte).toBe(await texteAttendu(RESIDENTS));
    expect(JSON.parse(texte).map((f: { id: string }) => f.id)).toEqual(annulee ? ['a'] : ['a', 'b']);
  });

  /** The text as a read transaction over the table sees it, asked after a first read in it. */
  const texteEnTransaction = (pendant: () => void = () => undefined) =>
    baseLocale.transaction('r', [baseLocale.tableModule(RESIDENTS), baseLocale.meta], async () => {
      await baseLocale.meta.get('premiere-lecture');
      pendant();
      return texteFichesHorsFormationEnTransaction(RESIDENTS);
    });

  test('dans une transaction de lecture : une écriture commencée pendant elle n’y est pas, elle est dans le texte suivant', async () => {
    await baseLocale.tableModule(RESIDENTS).bulkPut([fiche('a'), fiche('b')]);
    await texteFichesHorsFormation(RESIDENTS);
    let ecriture: Promise<unknown> = Promise.resolve();
    const texte = await texteEnTransaction(() => {
      ecriture = Dexie.ignoreTransaction(() => enregistrerFiche(RESIDENTS, { id: 'c', nom_resident: 'Écrite pendant' }, 'u'));
    });
    await ecriture;
    expect(JSON.parse(texte).map((f: { id: string }) => f.id)).toEqual(['a', 'b']);
    expect(await texteEnTransaction()).toBe(await texteAttendu(RESIDENTS));
  });

  test('dans une transaction de lecture juste après une écriture finie : ses textes gardés, sans relire la table', async () => {
    await baseLocale.tableModule(RESIDENTS).bulkPut([fiche('a'), fiche('b')]);
    await texteFichesHorsFormation(RESIDENTS);
    // The page goes on from the write's commit straight into the read.
    await enregistrerFiche(RESIDENTS, { id: 'c', nom_resident: 'Écrite juste avant' }, 'u');
    let texte = '';
    expect(await lecturesPendant(RESIDENTS, async () => (texte = await texteEnTransaction()))).toBe(0);
    expect(texte).toBe(await texteAttendu(RESIDENTS));
  });
});
