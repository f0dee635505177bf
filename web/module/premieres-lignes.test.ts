// The list read through its indexes, and searched over texts made at read time, against the whole
// table read first and searched from scratch: the same rows, order, counts, indicators and totals.
import 'fake-indexeddb/auto';
import { beforeAll, describe, expect, test } from 'vitest';
import { fichesBanc } from '../../bench/donnees-module';
import { champStatut, fichesPourIndicateurs, modulesMetier } from '../catalogue';
import { colonnesTelephone, totauxColonnes } from '../fields';
import { baseLocale, type FicheModule } from '../store';
import { lireFichesLocales, lirePremieresFiches, servicesModuleLocaux } from './actions';
import { filtrerFiches, ordonnerVisibles, ordreDeChargement, trierFiches, valeursIndicateurs, type SensTri } from './liste';

const residents = modulesMetier[0];
const N = 60;

// The benchmark's residents at a small size, and rows that the index alone cannot tell apart or
// order: equal names written with other accents or case and equal stamps, a second spelling of the
// one autonomy level, texts with characters outside the known alphabet, empty and missing values,
// numbers written as text, training records.
function fichesEssai(): Record<string, unknown>[] {
  const banc = fichesBanc(1500, 7);
  const memeStamp = banc[1400].modifie_le as string;
  const autres: Record<string, unknown>[] = [];
  const base = (i: number, champs: Record<string, unknown>) => ({
    id: `z-${String(i).padStart(3, '0')}`,
    op_uuid: `op-z-${i}`,
    version_enregistrement: 1,
    cree_le: memeStamp,
    modifie_le: i % 3 === 0 ? memeStamp : `2025-01-0${1 + (i % 5)}T00:00:00.000Z`,
    est_exemple: i % 4 === 0,
    est_formation: i % 6 === 5,
    ...champs,
  });
  const noms = ['élodie Ngoma', 'Élodie Ngoma', 'Elodie Ngoma', 'ELODIE NGOMA', 'Zoé 😀', '', undefined, '  Awa', "l'Abbé", 'l’abbé', 'Œuvre', 'oeuvre'];
  noms.forEach((nom, i) =>
    autres.push(
      base(i, {
        nom_resident: nom,
        num_resident: i % 2 ? `CH-${i}` : undefined,
        niveau_autonomie: i % 2 ? 'autonomie partielle (aide toilette / marche)' : 'Autonomie partielle (aide toilette / marche)',
        age_resident: i % 3 === 0 ? '' : i % 3 === 1 ? String(70 + i) : 70 + i,
        forfait_mensuel: i % 2 ? '150000' : undefined,
        famille_referente: i % 5 === 0 ? 'Fils\nFille' : 'Famille Ngoma',
        statut: 'En séjour convalescence',
      }),
    ),
  );
  // Training rows of the benchmark too, so that each mode has more than one slice.
  for (const f of banc.slice(0, 200)) f.est_formation = true;
  return [...banc, ...autres];
}

/** The list as the whole table read first gives it: copies of the records, searched and sorted apart. */
function reference(toutes: readonly FicheModule[], modeFormation: boolean, colonne: string, sens: SensTri, recherche = '', filtre = 'TOUS') {
  const lignes = toutes.filter((f) => (f.est_formation === true) === modeFormation);
  const filtrees = filtrerFiches(lignes, champStatut(residents), filtre, recherche);
  return { filtrees, ordonnees: trierFiches(ordreDeChargement(filtrees), residents.champs, colonne, sens) };
}

const ordres: [string, SensTri][] = [['', 'desc'], ...residents.colonnes.slice(0, 6).flatMap((c): [string, SensTri][] => [[c, 'asc'], [c, 'desc']])];
let stockees: FicheModule[];

beforeAll(async () => {
  const table = baseLocale.tableModule(residents.table);
  await table.clear();
  await table.bulkPut(fichesEssai() as FicheModule[]);
  // Other objects than those the screen's reads give, so that no search text is shared.
  stockees = JSON.parse(JSON.stringify(await table.toArray())) as FicheModule[];
}, 120_000);

describe('les premières lignes lues par l’index', () => {
  test.each([false, true])('formation %s : pour chaque ordre, les mêmes premières lignes dans le même ordre que la table entière', async (modeFormation) => {
    for (const [colonne, sens] of ordres) {
      const debut = await lirePremieresFiches(servicesModuleLocaux, residents, modeFormation, { colonne, sens }, N);
      const attendu = reference(stockees, modeFormation, colonne, sens).ordonnees.slice(0, N);
      expect([colonne, sens, debut?.toutes, debut?.fiches.map((f) => f.id)]).toEqual([colonne, sens, false, attendu.map((f) => f.id)]);
      expect(debut?.fiches).toEqual(attendu);
    }
  });

  test('moins de lignes que la première tranche : ce sont toutes les lignes du mode', async () => {
    const formation = stockees.filter((f) => f.est_formation === true).length;
    const debut = await lirePremieresFiches(servicesModuleLocaux, residents, true, { colonne: 'nom_resident', sens: 'asc' }, formation + 1);
    expect(debut?.toutes).toBe(true);
    expect(debut?.fiches.map((f) => f.id)).toEqual(reference(stockees, true, 'nom_resident', 'asc').ordonnees.map((f) => f.id));
  });

  test('un tri sur une clé sans index : rien par l’index, la table entière sera lue', async () => {
    expect(await lirePremieresFiches(servicesModuleLocaux, residents, false, { colonne: 'observations', sens: 'asc' }, N)).toBeNull();
  });
});

describe('la recherche sur les textes faits à la lecture', () => {
  test('lignes, ordre, compte, indicateurs et totaux égaux à ceux d’une recherche sur la table lue d’abord', { timeout: 60_000 }, async () => {
    const lues = await lireFichesLocales(servicesModuleLocaux, residents.table, false);
    expect(lues).not.toBeNull();
    const colonnes = colonnesTelephone(residents, 3);
    const recherches = ['', 'e', 'É', '  ngoma  ', 'true', 'ch-0001', 'ABBE', '😀', 'zzz'];
    const filtres = ['TOUS', 'En séjour convalescence'];
    const tris: [string, SensTri][] = [['', 'desc'], ['nom_resident', 'asc'], ['forfait_mensuel', 'desc']];
    for (const recherche of recherches) {
      for (const filtre of filtres) {
        for (const [colonne, sens] of tris) {
          const visibles = filtrerFiches(lues!, champStatut(residents), filtre, recherche);
          const ordonnees = ordonnerVisibles(visibles, residents.champs, colonne, sens).toutes();
          const attendu = reference(stockees, false, colonne, sens, recherche, filtre);
          const cas = `${recherche}|${filtre}|${colonne}|${sens}`;
          expect([cas, ordonnees.map((f) => f.id)]).toEqual([cas, attendu.ordonnees.map((f) => f.id)]);
          expect([cas, visibles.length]).toEqual([cas, attendu.filtrees.length]);
          expect(valeursIndicateurs(residents, fichesPourIndicateurs(visibles), 'FCFA')).toEqual(
            valeursIndicateurs(residents, fichesPourIndicateurs(attendu.filtrees), 'FCFA'),
          );
          expect(totauxColonnes(visibles, colonnes)).toEqual(totauxColonnes(attendu.filtrees, colonnes));
        }
      }
    }
  });
});
