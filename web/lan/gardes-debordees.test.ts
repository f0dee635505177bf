import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import type { ConflitSync } from '../shell';
import type { FicheModule } from '../store';
import { chargerGardesDebordees, cleGardesDebordees, oublierGardesDebordeesEnMemoire } from './gardes-debordees';
import {
  cleConflitsWifi,
  cleRefusWifi,
  garderConflitWifi,
  garderRefusWifi,
  lireConflitsWifi,
  lireRefusWifi,
  operationsGardeesEnPage,
  oublierConflitsWifi,
  oublierGardesEnMemoire,
  oublierRefusWifi,
  refusPourModule,
} from './gardes-membres';
import { ajouterFileHorsLigne, lireFileHorsLigne, type MutationWifi } from './stockage';

const RESIDENTS = 'residents_seniors_chambres';
const kadi = { id: 'c-kadi', identifiant: 'kadi', nom: 'Kadi Touré' };
const compteKadi = { id: 'c-kadi', identifiant: 'kadi', nom_complet: 'Kadi Touré', role: 'operateur' };
// The browser gives the page this many characters of local storage in all (scaled down).
const QUOTA = 10_000;
const notes = 'Régime sans sel. '.repeat(380);

const edition = (op: string): MutationWifi => ({
  op_uuid: op,
  type: 'upsert',
  table: RESIDENTS,
  record: { id: `r-${op}`, nom_resident: 'Awa Sow', observations: notes, version_enregistrement: 3 },
  base_version: 2,
  cree_le: 'x',
  auteur: kadi,
});
const conflitDe = (m: MutationWifi): ConflitSync => ({
  id: String(m.record?.id),
  table: RESIDENTS,
  local: m.record as FicheModule,
  distant: { id: m.record?.id, nom_resident: 'Awa Sow', version_enregistrement: 3 } as unknown as FicheModule,
  source: 'wifi',
  op: m.op_uuid,
  auteur: kadi,
});

/** The page closed and opened again: nothing of its memory is left, the database is read again. */
async function recharger(): Promise<void> {
  oublierGardesEnMemoire();
  oublierGardesDebordeesEnMemoire();
  await chargerGardesDebordees();
}

let stockage: ReturnType<typeof installerStockagesMemoire>;
beforeEach(async () => {
  stockage = installerStockagesMemoire(QUOTA);
  await recharger();
  // A clean database for each case.
  oublierConflitsWifi(lireConflitsWifi().map((c) => c.op ?? ''));
  for (const r of lireRefusWifi()) oublierRefusWifi(r.mutation.op_uuid);
  await recharger();
});
afterEach(async () => {
  await recharger();
});

describe('un conflit ou un refus trop gros pour le stockage local à côté de la file', () => {
  test.each(['conflit', 'refus'] as const)('%s : gardé dans la base du navigateur, il survit au rechargement, puis s’oublie', async (genre) => {
    const m = edition(`op-${genre}`);
    ajouterFileHorsLigne(m);
    expect(lireFileHorsLigne()).toHaveLength(1);
    const garde = genre === 'conflit' ? await garderConflitWifi(conflitDe(m)) : await garderRefusWifi({ mutation: m, erreur: 'Rôle Lecteur.', le: 'x' });
    expect(garde).toBe(true);
    // Local storage could not take it beside the queue; the other tabs are told to read again.
    expect(stockage.local.getItem(genre === 'conflit' ? cleConflitsWifi : cleRefusWifi)).toBeNull();
    expect(stockage.local.getItem(cleGardesDebordees)).not.toBeNull();

    await recharger();
    if (genre === 'conflit') {
      expect(lireConflitsWifi().map((c) => [c.op, (c.local as Record<string, unknown>).observations])).toEqual([[m.op_uuid, notes]]);
    } else {
      expect(lireRefusWifi().map((r) => [r.mutation.op_uuid, r.mutation.record?.observations])).toEqual([[m.op_uuid, notes]]);
      expect(refusPourModule(lireRefusWifi(), compteKadi, RESIDENTS).map((r) => [r.op, r.gardee])).toEqual([[m.op_uuid, true]]);
    }
    expect(operationsGardeesEnPage()).toEqual(new Set());

    if (genre === 'conflit') oublierConflitsWifi([m.op_uuid]);
    else oublierRefusWifi(m.op_uuid);
    expect([lireConflitsWifi(), lireRefusWifi()]).toEqual([[], []]);
    await recharger();
    expect([lireConflitsWifi(), lireRefusWifi()]).toEqual([[], []]);
  });

  test.each(['conflit', 'refus'] as const)(
    '%s réglé pendant que la page relit la base (un autre onglet l’a changée) : la lecture ne le ramène pas',
    async (genre) => {
      const m = edition(`op-regle-${genre}`);
      const autre = edition(`op-autre-${genre}`);
      ajouterFileHorsLigne(m);
      if (genre === 'conflit') await garderConflitWifi(conflitDe(m));
      else await garderRefusWifi({ mutation: m, erreur: 'Rôle Lecteur.', le: 'x' });
      // The other tab's stamp: this page reads the base again, and its member settles it meanwhile.
      const lecture = chargerGardesDebordees();
      if (genre === 'conflit') oublierConflitsWifi([m.op_uuid]);
      else oublierRefusWifi(m.op_uuid);
      await lecture;
      expect([lireConflitsWifi(), lireRefusWifi()]).toEqual([[], []]);
      // A read that begins after the forget still sees what is kept there since.
      expect(await garderRefusWifi({ mutation: autre, erreur: 'Rôle Lecteur.', le: 'x' })).toBe(true);
      await chargerGardesDebordees();
      expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual([autre.op_uuid]);
      await recharger();
      expect(lireConflitsWifi()).toEqual([]);
      expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual([autre.op_uuid]);
    },
  );

  test('gardé là-bas, puis gardé de nouveau quand la place revient : une seule copie', async () => {
    const m = edition('op-deux-fois');
    ajouterFileHorsLigne(m);
    expect(await garderConflitWifi(conflitDe(m))).toBe(true);
    stockage.local.removeItem('kestro-wifi-offline-queue');
    expect(await garderConflitWifi(conflitDe(m))).toBe(true);
    expect(JSON.parse(stockage.local.getItem(cleConflitsWifi) ?? '[]')).toHaveLength(1);
    await recharger();
    expect(lireConflitsWifi().map((c) => c.op)).toEqual([m.op_uuid]);
  });

  test('ni le stockage local ni la base : la page le tient, le dit non gardé, et en retient l’opération', async () => {
    const base = globalThis.indexedDB;
    oublierGardesDebordeesEnMemoire();
    Object.defineProperty(globalThis, 'indexedDB', { value: undefined, configurable: true, writable: true });
    try {
      const m = edition('op-nulle-part');
      ajouterFileHorsLigne(m);
      expect(await garderRefusWifi({ mutation: m, erreur: 'Rôle Lecteur.', le: 'x' })).toBe(false);
      expect(await garderConflitWifi(conflitDe(edition('op-conflit-nulle-part')))).toBe(false);
      expect(refusPourModule(lireRefusWifi(), compteKadi, RESIDENTS).map((r) => [r.op, r.gardee])).toEqual([[m.op_uuid, false]]);
      expect(operationsGardeesEnPage()).toEqual(new Set([m.op_uuid, 'op-conflit-nulle-part']));
    } finally {
      Object.defineProperty(globalThis, 'indexedDB', { value: base, configurable: true, writable: true });
    }
  });
});
