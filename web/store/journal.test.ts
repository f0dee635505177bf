import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { baseLocale } from './base';
import { HASH_INITIAL, horodatageSuivant, journaliser, texteHashJournal, verifierChaineJournal } from './journal';
import { empreinteSha256 } from './crypto';
import type { EntreeJournal } from './types';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

afterEach(() => {
  vi.restoreAllMocks();
});

async function lignesDansLOrdre(): Promise<EntreeJournal[]> {
  return baseLocale.journal.orderBy('horodatage').toArray();
}

async function remplir(n: number): Promise<EntreeJournal[]> {
  for (let i = 0; i < n; i++) await journaliser(`agent${i}`, 'MODIFICATION', `table:${i}`, `version=${i}`);
  return lignesDansLOrdre();
}

describe("empreinte d'une ligne", () => {
  test('valeur connue du texte haché (calculée une fois avec le SHA-256 de Node)', async () => {
    const ligne = {
      hash_precedent: HASH_INITIAL,
      horodatage: '2026-01-15T08:30:00.123Z',
      utilisateur: 'proprietaire',
      action: 'CREATION',
      cible: 'residents_seniors_chambres:ex-module1-1',
      details: 'version=1',
    };
    const texte = texteHashJournal(ligne);
    expect(texte).toBe(
      `${'0'.repeat(64)}|2026-01-15T08:30:00.123Z|proprietaire|CREATION|residents_seniors_chambres:ex-module1-1|version=1`,
    );
    expect(await empreinteSha256(texte)).toBe('a53bf55126d73903c85ea976e0b800cd9672c5e381a360804bc34fde7582ddda');
  });

  test("une barre verticale dans une valeur est hachée telle quelle, sans échappement", () => {
    const base = { hash_precedent: 'h', horodatage: 't', utilisateur: 'a|b', action: 'X', cible: 'c', details: 'd' };
    expect(texteHashJournal(base)).toBe('h|t|a|b|X|c|d');
  });
});

describe('ajout au journal', () => {
  test('la première ligne enchaîne sur 64 zéros, les suivantes sur la précédente', async () => {
    const premiere = await journaliser('proprietaire', 'INITIALISATION', 'appareil_maitre', 'Résidence Les Palmiers');
    const seconde = await journaliser('proprietaire', 'MAJ_PARAMETRES', 'structure', 'Résidence Les Palmiers');
    expect(premiere.hash_precedent).toBe(HASH_INITIAL);
    expect(premiere.horodatage).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
    expect(premiere.hash_courant).toBe(await empreinteSha256(texteHashJournal(premiere)));
    expect(seconde.hash_precedent).toBe(premiere.hash_courant);
    expect(await baseLocale.journal.get(premiere.id)).toEqual(premiere);
  });

  test('deux lignes dans la même milliseconde, puis une horloge qui recule : la chaîne reste intacte', async () => {
    const fige = Date.parse('2026-03-01T10:00:00.000Z');
    const horloge = vi.spyOn(Date, 'now').mockReturnValue(fige);
    const a = await journaliser('u', 'CREATION', 't:1', 'version=1');
    const b = await journaliser('u', 'CREATION', 't:2', 'version=1');
    horloge.mockReturnValue(fige - 3_600_000);
    const c = await journaliser('u', 'CREATION', 't:3', 'version=1');
    expect([a.horodatage, b.horodatage, c.horodatage]).toEqual([
      '2026-03-01T10:00:00.000Z',
      '2026-03-01T10:00:00.001Z',
      '2026-03-01T10:00:00.002Z',
    ]);
    expect((await lignesDansLOrdre()).map((l) => l.id)).toEqual([a.id, b.id, c.id]);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 3 });
  });

  test('des ajouts lancés ensemble sans attendre se suivent sans se chevaucher', async () => {
    await Promise.all(Array.from({ length: 25 }, (_, i) => journaliser('u', 'MODIFICATION', `t:${i}`, 'version=2')));
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 25 });
  });

  test.each([
    { maintenant: '2026-01-01T00:00:00.500Z', dernier: undefined, attendu: '2026-01-01T00:00:00.500Z' },
    { maintenant: '2026-01-01T00:00:00.500Z', dernier: '2026-01-01T00:00:00.100Z', attendu: '2026-01-01T00:00:00.500Z' },
    { maintenant: '2026-01-01T00:00:00.500Z', dernier: '2026-01-01T00:00:00.500Z', attendu: '2026-01-01T00:00:00.501Z' },
    { maintenant: '2026-01-01T00:00:00.500Z', dernier: '2026-01-01T00:00:00.999Z', attendu: '2026-01-01T00:00:01.000Z' },
    { maintenant: '2026-01-01T00:00:00.500Z', dernier: 'illisible', attendu: '2026-01-01T00:00:00.500Z' },
  ])('horodatage après $dernier', ({ maintenant, dernier, attendu }) => {
    expect(horodatageSuivant(Date.parse(maintenant), dernier)).toBe(attendu);
  });
});

describe('vérification de la chaîne', () => {
  test('un journal vide est intact', async () => {
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 0 });
  });

  test.each(['utilisateur', 'action', 'cible', 'details', 'horodatage'] as const)(
    'modifier le champ %s d’une ligne arrête la vérification à cette ligne',
    async (champ) => {
      const lignes = await remplir(5);
      const valeur = champ === 'horodatage' ? lignes[2].horodatage.replace(/Z$/, '') + 'Z ' : 'falsifié';
      await baseLocale.journal.update(lignes[2].id, { [champ]: valeur });
      expect(await verifierChaineJournal()).toEqual({ intact: false, total: 5, anomalieIndex: 2 });
    },
  );

  test("changer l'empreinte d'une ligne la fait échouer elle-même, pas la suivante", async () => {
    const lignes = await remplir(4);
    await baseLocale.journal.update(lignes[1].id, { hash_courant: 'f'.repeat(64) });
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 1 });
  });

  test('supprimer une ligne arrête la vérification à la ligne qui la suivait', async () => {
    const lignes = await remplir(5);
    await baseLocale.journal.delete(lignes[1].id);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 4, anomalieIndex: 1 });
  });

  test('supprimer la première ligne est détecté dès la position 0', async () => {
    const lignes = await remplir(3);
    await baseLocale.journal.delete(lignes[0].id);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 2, anomalieIndex: 0 });
  });

  test("supprimer les dernières lignes n'est pas détectable", async () => {
    const lignes = await remplir(5);
    await baseLocale.journal.bulkDelete([lignes[3].id, lignes[4].id]);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 3 });
  });

  test("deux lignes de même horodatage lues dans l'ordre des id, inverse de leur ajout : la première des deux est signalée", async () => {
    const lignes = await remplir(2);
    // Rebuild a row by hand so it shares the stamp of the first row with a smaller id.
    const intruse: EntreeJournal = {
      ...lignes[1],
      id: '00000000-0000-4000-8000-000000000000',
      horodatage: lignes[0].horodatage,
      hash_precedent: lignes[0].hash_courant,
    };
    intruse.hash_courant = await empreinteSha256(texteHashJournal(intruse));
    await baseLocale.journal.delete(lignes[1].id);
    await baseLocale.journal.add(intruse);
    expect(await verifierChaineJournal()).toEqual({ intact: false, total: 2, anomalieIndex: 0 });
  });
});
