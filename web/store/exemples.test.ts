import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { modulesMetier } from '../catalogue';
import { baseLocale } from './base';
import { effacerExemples, genererExemples } from './exemples';
import { enregistrerFiche, supprimerFiches } from './fiches';
import { verifierChaineJournal } from './journal';
import { lireTombstones } from './tombstones';

const RESIDENTS = 'residents_seniors_chambres';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const audits = async () => (await baseLocale.journal.orderBy('horodatage').toArray()).map((l) => `${l.action} ${l.cible} ${l.details}`);

describe('génération des exemples', () => {
  test('deux fois de suite : 15 puis 0, et deux lignes de journal', async () => {
    expect(await genererExemples('dir01')).toBe(15);
    expect(await genererExemples('dir01')).toBe(0);
    expect(await audits()).toEqual(['GENERATION_EXEMPLES tous_modules nb=15', 'GENERATION_EXEMPLES tous_modules nb=0']);
    expect(await verifierChaineJournal()).toEqual({ intact: true, total: 2 });
  });

  test('chaque exemple porte ses champs communs, ses valeurs et ses champs calculés', async () => {
    const instant = Date.parse('2026-04-02T09:15:00.250Z');
    vi.useFakeTimers({ toFake: ['Date'], now: instant });
    try {
      await genererExemples('u');
    } finally {
      vi.useRealTimers();
    }
    for (const module of modulesMetier) {
      const fiches = await baseLocale.tableModule(module.table).toArray();
      expect(fiches.map((f) => f.id).sort()).toEqual(module.exemples.map((_, i) => `ex-${module.id}-${i + 1}`).sort());
      module.exemples.forEach((exemple, i) => {
        const fiche = fiches.find((f) => f.id === `ex-${module.id}-${i + 1}`)!;
        expect(fiche).toMatchObject({
          ...exemple,
          op_uuid: `op-ex-${module.id}-${i + 1}`,
          version_enregistrement: 1,
          cree_le: '2026-04-02T09:15:00.250Z',
          modifie_le: '2026-04-02T09:15:00.250Z',
          est_exemple: true,
          est_formation: false,
        });
        for (const champ of module.champs.filter((c) => c.type === 'calcule')) {
          expect(typeof fiche[champ.cle]).toBe('number');
          expect(fiche[champ.cle]).toBe(champ.calcule!(fiche));
        }
      });
    }
    // The stored computed values, worked out by hand from the example tables.
    const calculees = async (table: string, moduleId: string, cle: string) =>
      (await baseLocale.tableModule(table).bulkGet([1, 2, 3].map((n) => `ex-${moduleId}-${n}`))).map((f) => f?.[cle]);
    expect(await calculees('activites_adaptees_bien_etre_seniors', 'module4', 'montant_total')).toEqual([35000, 32000, 126000]);
    expect(await calculees('pensions_facturation_ombreval', 'module5', 'reste_a_payer')).toEqual([0, 0, 100000]);
  });

  test("un exemple modifié n'est jamais écrasé ; un exemple supprimé revient, son marqueur reste", async () => {
    await genererExemples('u');
    const modifie = await enregistrerFiche(RESIDENTS, { id: 'ex-module1-1', nom_resident: 'Modifié', est_exemple: false }, 'u');
    await supprimerFiches(RESIDENTS, ['ex-module1-2'], 'u');
    expect(await genererExemples('u')).toBe(1);
    expect(await baseLocale.tableModule(RESIDENTS).get('ex-module1-1')).toEqual(modifie);
    expect((await baseLocale.tableModule(RESIDENTS).get('ex-module1-2'))?.est_exemple).toBe(true);
    expect((await lireTombstones()).map((m) => m.id)).toEqual(['ex-module1-2']);
  });
});

describe('effacement des exemples', () => {
  test("n'efface que les fiches dont est_exemple vaut exactement true, sans marqueur", async () => {
    await genererExemples('u');
    await enregistrerFiche(RESIDENTS, { id: 'ex-module1-3', est_exemple: false }, 'u');
    await enregistrerFiche(RESIDENTS, { id: 'reelle' }, 'u');
    await baseLocale.tableModule(RESIDENTS).put({ id: 'texte', est_exemple: 'true' } as never);
    expect(await effacerExemples('dir01')).toBe(14);
    expect((await baseLocale.tableModule(RESIDENTS).toArray()).map((f) => f.id).sort()).toEqual(['ex-module1-3', 'reelle', 'texte']);
    for (const module of modulesMetier.slice(1)) expect(await baseLocale.tableModule(module.table).count()).toBe(0);
    expect((await audits()).at(-1)).toBe('EFFACEMENT_EXEMPLES tous_modules nb=14');
    expect(await lireTombstones()).toEqual([]);
  });

  test('sans exemple : 0, et la ligne de journal est écrite quand même', async () => {
    expect(await effacerExemples('u')).toBe(0);
    expect(await audits()).toEqual(['EFFACEMENT_EXEMPLES tous_modules nb=0']);
  });
});
