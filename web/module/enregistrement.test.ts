import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { baseLocale } from '../store';
import {
  construireRecordUpsert,
  enregistrerFicheModule,
  supprimerFichesModule,
  type MutationExterne,
  type ResultatMutationExterne,
} from './enregistrement';

const RESIDENTS = 'residents_seniors_chambres';
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

function collaborateur(reponses: ResultatMutationExterne[]) {
  const envoyees: MutationExterne[] = [];
  const onMutationExterne = vi.fn(async (m: MutationExterne) => {
    envoyees.push(m);
    return reponses[envoyees.length - 1] ?? { ok: true };
  });
  return { envoyees, ctx: { utilisateur: 'op1', modeFormation: false, onMutationExterne } };
}

describe('appareil collaborateur', () => {
  test('une modification envoie base_version = version stockée et version_enregistrement = +1', async () => {
    const { envoyees, ctx } = collaborateur([{ ok: true }]);
    const r = await enregistrerFicheModule(ctx, RESIDENTS, { id: 'r-1', nom_resident: 'A', est_exemple: false }, 4);
    expect(envoyees).toHaveLength(1);
    const m = envoyees[0] as Extract<MutationExterne, { type: 'upsert' }>;
    expect(m).toMatchObject({ type: 'upsert', table: RESIDENTS, base_version: 4 });
    expect(m.record).toMatchObject({ id: 'r-1', version_enregistrement: 5, est_formation: false, est_exemple: false, nom_resident: 'A' });
    expect(m.record.op_uuid).toMatch(UUID_V4);
    expect(r).toEqual({ ok: true, record: m.record, conflit: false, message: '' });
    expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(0);
  });

  test('une création n’envoie pas de base_version et la version 1', async () => {
    const { envoyees, ctx } = collaborateur([{ ok: true, record: { id: 'du-maitre' } as never, message: 'ok maître' }]);
    const r = await enregistrerFicheModule(ctx, RESIDENTS, { nom_resident: 'B' });
    const m = envoyees[0] as Extract<MutationExterne, { type: 'upsert' }>;
    expect(m).not.toHaveProperty('base_version');
    expect(m.record.version_enregistrement).toBe(1);
    expect(m.record.id).toMatch(UUID_V4);
    expect(m.record.modifie_le).toBe(m.record.cree_le);
    expect(r.record).toEqual({ id: 'du-maitre' });
    expect(r.message).toBe('ok maître');
  });

  test.each([
    [{ ok: false, conflit: true }, false, true, 'Conflit détecté : choisissez la version dans la fenêtre de résolution.'],
    [{ ok: false, horsLigne: true }, true, false, 'Hors ligne : fiche enregistrée en brouillon et mise en attente de synchronisation.'],
    [{ ok: false }, false, false, "Enregistrement refusé par l'appareil maître."],
    [{ ok: false, message: 'Rôle insuffisant.' }, false, false, 'Rôle insuffisant.'],
  ])('réponse %j', async (reponse, ok, conflit, message) => {
    const { ctx } = collaborateur([reponse]);
    const r = await enregistrerFicheModule(ctx, RESIDENTS, { nom_resident: 'C' });
    expect(r).toMatchObject({ ok, conflit, message });
  });

  test('un refus que l’appareil garde est nommé pour le formulaire qui le montre', async () => {
    const { ctx } = collaborateur([{ ok: false, message: 'Trop long.', refus: 'op-9' }]);
    expect(await enregistrerFicheModule(ctx, RESIDENTS, { nom_resident: 'C' })).toEqual({ ok: false, conflit: false, message: 'Trop long.', refus: 'op-9' });
  });

  test('trois suppressions dont la deuxième est refusée : la première reste, la troisième n’est pas envoyée ; le refus, dit aussitôt, n’est pas gardé', async () => {
    const { envoyees, ctx: base } = collaborateur([{ ok: true }, { ok: false, message: 'Refusé.', refus: 'op-b' }, { ok: true }]);
    const onOublierRefus = vi.fn();
    const ctx = { ...base, onOublierRefus };
    const r = await supprimerFichesModule(ctx, RESIDENTS, ['a', 'b', 'c']);
    expect(onOublierRefus.mock.calls).toEqual([['op-b']]);
    expect(envoyees).toEqual([
      { type: 'delete', table: RESIDENTS, id: 'a' },
      { type: 'delete', table: RESIDENTS, id: 'b' },
    ]);
    expect(r).toEqual({ supprimes: ['a'], refus: 'Refusé.' });
  });

  test('une suppression hors ligne part de la liste mais reste dite gardée, avec son opération ; une réponse vide est un refus', async () => {
    const { ctx } = collaborateur([{ ok: true, horsLigne: true, op: 'op-a', message: 'Hors ligne.' }, {}] as ResultatMutationExterne[]);
    expect(await supprimerFichesModule(ctx, RESIDENTS, ['a', 'b'])).toEqual({
      supprimes: ['a'],
      refus: "Suppression refusée par l'appareil maître.",
      gardees: { nombre: 1, ops: ['op-a'], message: 'Hors ligne.' },
    });
  });
});

describe('appareil du propriétaire et formation', () => {
  test('enregistre dans la base locale ; la formation écrit une fiche de formation même sur un collaborateur', async () => {
    const { envoyees, ctx } = collaborateur([]);
    const r = await enregistrerFicheModule({ ...ctx, modeFormation: true }, RESIDENTS, { nom_resident: 'D', est_exemple: false });
    expect(envoyees).toHaveLength(0);
    expect(r.ok).toBe(true);
    expect(await baseLocale.tableModule(RESIDENTS).get(r.record!.id)).toMatchObject({ nom_resident: 'D', est_formation: true });
  });

  test('une table inconnue fait échouer l’écriture locale (l’appelant affiche son message)', async () => {
    await expect(enregistrerFicheModule({ utilisateur: 'x', modeFormation: false }, 'comptes', { id: 'x' })).rejects.toThrow();
  });

  test('la suppression locale retire toutes les fiches d’un coup', async () => {
    const ctx = { utilisateur: 'dir', modeFormation: false };
    const a = await enregistrerFicheModule(ctx, RESIDENTS, { nom_resident: 'E' });
    const b = await enregistrerFicheModule(ctx, RESIDENTS, { nom_resident: 'F' });
    expect(await supprimerFichesModule(ctx, RESIDENTS, [a.record!.id, b.record!.id])).toEqual({ supprimes: [a.record!.id, b.record!.id] });
    expect(await baseLocale.tableModule(RESIDENTS).count()).toBe(0);
  });
});

test('le record d’un upsert garde les membres donnés (id, opération, création) quand ils existent', () => {
  const r = construireRecordUpsert({ id: 'x', op_uuid: 'op', cree_le: '2020-01-01T00:00:00.000Z', a: 1 }, 2, '2026-05-05T00:00:00.000Z');
  expect(r).toEqual({
    id: 'x',
    op_uuid: 'op',
    cree_le: '2020-01-01T00:00:00.000Z',
    modifie_le: '2026-05-05T00:00:00.000Z',
    version_enregistrement: 3,
    est_exemple: false,
    est_formation: false,
    a: 1,
  });
});
