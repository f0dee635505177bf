import { beforeEach, describe, expect, test, vi } from 'vitest';
import { installerStockagesMemoire, type StockageMemoire } from '../session/faux-stockage.test-outils';
import type { ConflitSync } from '../shell';
import type { FicheModule } from '../store';
import { lignesConflitsEtRefus, refusDuMembre } from './file-membres';
import {
  avecConflitsGardes,
  cleConflitsWifi,
  cleIssuesWifi,
  cleRefusWifi,
  dureeIssuesMs,
  garderConflitWifi,
  garderRefusWifi,
  issuesMax,
  lireConflitsWifi,
  lireIssue,
  lireRefusWifi,
  noterIssues,
  oublierConflitsWifi,
  oublierGardesEnMemoire,
  oublierRefusWifi,
  refusPourModule,
} from './gardes-membres';
import type { MutationWifi } from './stockage';

const RESIDENTS = 'residents_seniors_chambres';
const kadi = { id: 'c-kadi', identifiant: 'kadi', nom: 'Kadi Touré' };
const binta = { id: 'c-binta', identifiant: 'binta', nom: 'Binta Sow' };
const fiche = (id: string, nom: string) => ({ id, nom_resident: nom, version_enregistrement: 2 }) as unknown as FicheModule;
const conflit = (op: string, auteur = kadi): ConflitSync => ({
  id: 'r-1',
  table: RESIDENTS,
  local: fiche('r-1', 'Moi'),
  distant: fiche('r-1', 'Patron'),
  source: 'wifi',
  op,
  auteur,
});
const mutation = (op: string, auteur = kadi, autres: Partial<MutationWifi> = {}): MutationWifi => ({
  op_uuid: op,
  type: 'upsert',
  table: RESIDENTS,
  record: fiche(`r-${op}`, op),
  cree_le: 'x',
  auteur,
  ...autres,
});

let stockage: { local: StockageMemoire; session: StockageMemoire };
beforeEach(() => {
  stockage = installerStockagesMemoire();
  oublierGardesEnMemoire();
});

describe('ce que le téléphone garde pour ses membres', () => {
  test('conflits et refus : gardés, relus, oubliés chacun par son opération, une fois chacun', async () => {
    await garderConflitWifi(conflit('k1'));
    await garderConflitWifi(conflit('b1', binta));
    await garderConflitWifi(conflit('k1'));
    expect(lireConflitsWifi().map((c) => c.op)).toEqual(['b1', 'k1']);
    oublierConflitsWifi(['k1', 'inconnu']);
    expect(lireConflitsWifi()).toEqual([conflit('b1', binta)]);

    await garderRefusWifi({ mutation: mutation('k2'), erreur: 'Trop long.', statut: 413, le: '2026-12-15T10:00:00.000Z' });
    await garderRefusWifi({ mutation: mutation('b2', binta), erreur: 'Refusé.', le: 'y' });
    expect(lireRefusWifi().map((r) => [r.mutation.op_uuid, r.erreur, r.statut])).toEqual([
      ['k2', 'Trop long.', 413],
      ['b2', 'Refusé.', undefined],
    ]);
    oublierRefusWifi('k2');
    expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual(['b2']);
  });

  test('ce qui est stocké passe par un normaliseur : le reste est ignoré, jamais une erreur', () => {
    stockage.local.setItem(
      cleConflitsWifi,
      JSON.stringify([conflit('k1'), { ...conflit('x'), source: 'paquet' }, { ...conflit('y'), local: 'texte' }, { ...conflit('z'), op: 3 }, null, 'texte']),
    );
    stockage.local.setItem(cleRefusWifi, JSON.stringify([{ mutation: mutation('k2'), erreur: 'Non.', le: 'x' }, { mutation: {}, erreur: 'x' }, 4]));
    expect(lireConflitsWifi().map((c) => c.op)).toEqual(['k1']);
    expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual(['k2']);
    stockage.local.setItem(cleConflitsWifi, '{pas du json');
    stockage.local.setItem(cleRefusWifi, '{"a":1}');
    expect(lireConflitsWifi()).toEqual([]);
    expect(lireRefusWifi()).toEqual([]);
  });

  test('un stockage plein, sans base du navigateur : la page les garde en mémoire, toujours montrés et oubliables', async () => {
    vi.spyOn(stockage.local, 'setItem').mockImplementation(() => {
      throw new DOMException('plein', 'QuotaExceededError');
    });
    await garderConflitWifi(conflit('k1'));
    await garderRefusWifi({ mutation: mutation('k2'), erreur: 'Trop long.', le: 'x' });
    expect(lireConflitsWifi().map((c) => c.op)).toEqual(['k1']);
    expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual(['k2']);
    oublierConflitsWifi(['k1']);
    oublierRefusWifi('k2');
    expect(lireConflitsWifi()).toEqual([]);
    expect(lireRefusWifi()).toEqual([]);
  });

  test('l’issue d’une saisie répondue se lit dans un autre onglet quelques minutes, puis s’efface', () => {
    noterIssues(['o1', 'o2'], 'prise', 1_000);
    noterIssues(['o3'], 'conflit', 1_000 + dureeIssuesMs);
    expect([lireIssue('o1', 1_000 + dureeIssuesMs), lireIssue('o3', 1_000 + dureeIssuesMs), lireIssue('o4', 0)]).toEqual(['prise', 'conflit', null]);
    expect(lireIssue('o1', 2_000 + dureeIssuesMs)).toBeNull();
    // A later note drops the lapsed ones from storage.
    noterIssues(['o5'], 'refusee', 2_000 + dureeIssuesMs);
    expect(Object.keys(JSON.parse(stockage.local.getItem(cleIssuesWifi) ?? '{}'))).toEqual(['o3', 'o5']);
    // At most `issuesMax` are kept, the oldest going first.
    noterIssues(Array.from({ length: issuesMax }, (_, i) => `lot-${i}`), 'prise', 3_000 + dureeIssuesMs);
    expect([lireIssue('o5', 3_000 + dureeIssuesMs), lireIssue('lot-0', 3_000 + dureeIssuesMs), lireIssue(`lot-${issuesMax - 1}`, 3_000 + dureeIssuesMs)]).toEqual([null, 'prise', 'prise']);
    stockage.local.setItem(cleIssuesWifi, JSON.stringify({ o6: { issue: 'inventee', le: 5 }, o7: 'x' }));
    expect([lireIssue('o6', 5), lireIssue('o7', 5)]).toEqual([null, null]);
  });

  test('la liste de la racine prend les conflits gardés, ceux déjà là gardent leur objet, ceux d’un paquet restent', () => {
    const paquet: ConflitSync = { ...conflit('p'), source: 'paquet', op: undefined, auteur: undefined };
    const deja = conflit('k1');
    const liste = avecConflitsGardes([paquet, deja, conflit('parti')], [{ ...deja }, conflit('b1', binta)]);
    expect(liste.map((c) => c.op)).toEqual([undefined, 'k1', 'b1']);
    expect(liste[1]).toBe(deja);
  });
});

describe('ce qui en est dit, et à qui', () => {
  const kadiCompte = { id: 'c-kadi', identifiant: 'kadi', nom_complet: 'Kadi Touré', role: 'operateur' };
  const refus = [
    { mutation: mutation('k1') },
    { mutation: mutation('k2', kadi, { type: 'delete', record: undefined, id: 'r-7', table: 'autre' }) },
    { mutation: mutation('b1', binta) },
    { mutation: mutation('x', undefined, { auteur: undefined }) },
  ];

  test('les conflits et refus des autres membres sont nommés, pas montrés ; sans personne de connecté, ceux de chacun', () => {
    const conflits = [conflit('k1'), conflit('k2'), conflit('b1', binta), { ...conflit('p'), source: 'paquet' as const, auteur: undefined }];
    expect(lignesConflitsEtRefus(conflits, refus, kadiCompte)).toEqual([
      '1 conflit(s) de version de Binta Sow à arbitrer : proposé(s) à sa prochaine connexion.',
      "1 saisie(s) de Binta Sow refusée(s) par le poste patron : gardée(s) sur ce téléphone jusqu'à sa prochaine connexion.",
    ]);
    expect(lignesConflitsEtRefus(conflits, refus, null)).toEqual([
      '2 conflit(s) de version de Kadi Touré à arbitrer : proposé(s) à sa prochaine connexion.',
      '1 conflit(s) de version de Binta Sow à arbitrer : proposé(s) à sa prochaine connexion.',
      "2 saisie(s) de Kadi Touré refusée(s) par le poste patron : gardée(s) sur ce téléphone jusqu'à sa prochaine connexion.",
      "1 saisie(s) de Binta Sow refusée(s) par le poste patron : gardée(s) sur ce téléphone jusqu'à sa prochaine connexion.",
    ]);
  });

  test('les refus d’un membre, et ceux de personne, sont à lui ; le module ne liste que ceux de sa table', () => {
    expect(refusDuMembre(refus, kadiCompte).map((r) => r.mutation.op_uuid)).toEqual(['k1', 'k2', 'x']);
    expect(refusDuMembre(refus, null)).toEqual([]);
    const complets = refus.map((r) => ({ ...r, erreur: r.mutation.op_uuid === 'k1' ? 'Trop long.' : '', le: 'x' }));
    expect(refusPourModule(complets, kadiCompte, RESIDENTS)).toEqual([
      { op: 'k1', type: 'upsert', record: fiche('r-k1', 'k1'), message: 'Trop long.', gardee: true },
      { op: 'x', type: 'upsert', record: fiche('r-x', 'x'), message: "Action refusée par l'appareil maître.", gardee: true },
    ]);
    expect(refusPourModule(complets, kadiCompte, 'autre')).toEqual([
      { op: 'k2', type: 'delete', id: 'r-7', message: "Action refusée par l'appareil maître.", gardee: true },
    ]);
    expect(refusPourModule(complets, null, RESIDENTS)).toEqual([]);
  });
});
