import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import { racineEssai } from '../session/racine-essai.test-outils';
import { memoriserJetonWifi } from '../session';
import { baseLocale, type FicheModule } from '../store';
import {
  envoyerMutationSecondaire,
  rejouerFileHorsLigne,
  resoudreConflit,
  resynchroniserSecondaire,
  tablesAvecFile,
  texteRemplaceeParChoix,
  tourCollaborateur,
  type ConflitSync,
} from './boucle-collaborateur';
import {
  appliquerMutationSurTables,
  mutationWifiDepuis,
  texteConflitDunAutreMembre,
  texteGardeeApresEchecServeur,
  texteGardeeApresSession,
  texteNonGardeeHorsLigne,
} from './garde-avant-envoi';
import { differee, installerFauxMaitre, json, page } from './faux-maitre.test-outils';
import { fiche, racineCollaborateur, RESIDENTS } from './racine-collaborateur.test-outils';
import { conflitsVisibles } from '../shell';
import { ligneEchecsRepetes, lignesConflitsEtRefus, lignesFileGardee } from './file-membres';
import {
  garderConflitWifi,
  garderRefusWifi,
  lireConflitsWifi,
  lireIssue,
  lireRefusWifi,
  noterIssues,
  oublierConflitsWifi,
  oublierGardesEnMemoire,
  oublierRefus,
  oublierRefusWifi,
} from './gardes-membres';
import { chargerGardesDebordees, oublierGardesDebordeesEnMemoire } from './gardes-debordees';
import { ajouterFileHorsLigne, filtrerFileHorsLigne, lireFileHorsLigne, lireReconnexionWifi, memoriserReconnexionWifi, type MutationWifi } from './stockage';
import { definirEnvironnementWifi, environnementWifi, type RequeteWifi } from './transport';
import { deconnecterWifi, texteMutationTropVolumineuse } from './client';
import { cleEnvoiEnCours } from './verrou-envoi';

const entree = (op: string, id: string): MutationWifi => ({ op_uuid: op, type: 'upsert', table: RESIDENTS, record: fiche(id, op), cree_le: 'x' });

beforeEach(async () => {
  installerStockagesMemoire();
  oublierGardesEnMemoire();
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});
afterEach(() => definirEnvironnementWifi());

const snapshot = (lignes: FicheModule[]) => json(200, { ok: true, revision: 3, compte: { id: 'c-1', identifiant: 'awa', role: 'operateur' }, structure: { nomOrganisme: 'Les Palmiers' }, tables: { [RESIDENTS]: lignes } });

describe('tables en mémoire', () => {
  test('une modification remplace sa ligne, une création passe en tête, une suppression retire', () => {
    let tables: Record<string, FicheModule[]> = { [RESIDENTS]: [fiche('a', 'A'), fiche('b', 'B')] };
    tables = appliquerMutationSurTables(tables, entree('op', 'b'));
    tables = appliquerMutationSurTables(tables, entree('op2', 'c'));
    expect(tables[RESIDENTS].map((f) => `${f.id}:${String(f.nom_resident)}`)).toEqual(['c:op2', 'a:A', 'b:op']);
    tables = appliquerMutationSurTables(tables, { op_uuid: 'd', type: 'delete', table: RESIDENTS, id: 'a', cree_le: 'x' });
    expect(tables[RESIDENTS].map((f) => f.id)).toEqual(['c', 'b']);
    // A table outside the catalogue is left alone.
    expect(appliquerMutationSurTables(tables, { ...entree('x', 'z'), table: 'autre' })).toBe(tables);
  });

  test('le snapshot reçu : une table par module, la file posée dessus', () => {
    const tables = tablesAvecFile({ [RESIDENTS]: [fiche('a', 'A')], inconnue: [fiche('z', 'Z')] }, [entree('op', 'n')]);
    expect(Object.keys(tables)).toHaveLength(5);
    expect(tables[RESIDENTS].map((f) => f.id)).toEqual(['n', 'a']);
    expect('inconnue' in tables).toBe(false);
  });

  test('mutation complétée : op_uuid de la fiche, ou un nouveau ; membres absents omis', () => {
    const m = mutationWifiDepuis({ type: 'upsert', table: RESIDENTS, record: fiche('a', 'A', 3), base_version: 2 }, new Date('2026-01-01T00:00:00Z'));
    expect(JSON.stringify(m)).toBe(JSON.stringify({ op_uuid: 'op-a-3', type: 'upsert', table: RESIDENTS, record: fiche('a', 'A', 3), base_version: 2, cree_le: '2026-01-01T00:00:00.000Z' }));
    const d = mutationWifiDepuis({ type: 'delete', table: RESIDENTS, id: 'a' });
    expect(Object.keys(d)).toEqual(['op_uuid', 'type', 'table', 'id', 'cree_le']);
    expect(d.op_uuid).toMatch(/^[0-9a-f-]{36}$/);
  });
});

describe('resynchronisation', () => {
  test('succès : connecté, compte, structure et tables avec la file', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([fiche('r-1', 'Un'), fiche('r-2', 'Deux')]));
    ajouterFileHorsLigne(entree('op-n', 'r-3'));
    const racine = racineCollaborateur();
    racine.modifier({ connecteWifi: false });
    await resynchroniserSecondaire(racine, 'j');
    expect(racine.etat.connecteWifi).toBe(true);
    expect(racine.etat.synchroEnCours).toBe(false);
    expect(racine.etat.structure.nomOrganisme).toBe('Les Palmiers');
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-3', 'r-1', 'r-2']);
  });

  test('hors réseau : la copie reste ; révoqué : la session se ferme avec le message', async () => {
    let maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('GET', '/api/wifi/snapshot', 'reseau');
    const racine = racineCollaborateur();
    await resynchroniserSecondaire(racine, 'j');
    expect(racine.etat.connecteWifi).toBe(false);
    expect(racine.etat.tablesExternes[RESIDENTS]).toHaveLength(1);
    maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session révoquée par le Propriétaire.' }));
    await resynchroniserSecondaire(racine, 'j');
    expect(racine.etat).toMatchObject({ jetonWifi: '', compteCourant: null, tablesExternes: {}, messageSecondaire: 'Session révoquée par le Propriétaire.', modeSecondaire: true });
  });
});

describe('rejeu de la file hors ligne', () => {
  describe('une réponse dont la copie ne tient pas dans le stockage local à côté de la file', () => {
    // Megabytes of notes, scaled down with the quota.
    const grosse = (op: string): MutationWifi => ({
      ...entree(op, `r-${op}`),
      record: { ...fiche(`r-${op}`, op), observations: 'Allergie à la pénicilline. '.repeat(300) },
      base_version: 1,
    });
    const reponses = {
      conflit: json(409, { ok: false, conflit: true, current: fiche('r-x', 'Patron', 3), revision: 8 }),
      refus: json(403, { ok: false, erreur: 'Rôle Lecteur.' }),
    };

    test.each(['conflit', 'refus'] as const)('%s gardé dans la base du navigateur : l’entrée quitte la file ensuite, et rien ne repart', async (genre) => {
      installerStockagesMemoire(12_000);
      oublierGardesDebordeesEnMemoire();
      const maitre = installerFauxMaitre({ marqueur: true });
      maitre.repondre('POST', '/api/wifi/mutate', reponses[genre]);
      maitre.repondre('GET', '/api/wifi/snapshot', snapshot([]));
      const m = grosse(`op-base-${genre}`);
      ajouterFileHorsLigne(m);
      const racine = racineCollaborateur();
      await rejouerFileHorsLigne(racine, 'j');
      expect(lireFileHorsLigne()).toEqual([]);
      oublierGardesEnMemoire();
      oublierGardesDebordeesEnMemoire();
      await chargerGardesDebordees();
      const gardees = genre === 'conflit' ? lireConflitsWifi().map((c) => c.op) : lireRefusWifi().map((r) => r.mutation.op_uuid);
      expect(gardees).toEqual([m.op_uuid]);
      if (genre === 'conflit') oublierConflitsWifi([m.op_uuid]);
      else oublierRefusWifi(m.op_uuid);
    });

    /** Local storage with little room and no browser database: nowhere to keep a large answer. */
    async function sansPlaceNullePart(cas: () => Promise<void>): Promise<void> {
      installerStockagesMemoire(12_000);
      oublierGardesDebordeesEnMemoire();
      const base = globalThis.indexedDB;
      Object.defineProperty(globalThis, 'indexedDB', { value: undefined, configurable: true, writable: true });
      try {
        await cas();
      } finally {
        Object.defineProperty(globalThis, 'indexedDB', { value: base, configurable: true, writable: true });
        vi.restoreAllMocks();
        oublierGardesEnMemoire();
      }
    }

    test('nulle part où la garder : l’entrée reste dans la file, et la page ne la renvoie pas', () =>
      sansPlaceNullePart(async () => {
        const maitre = installerFauxMaitre({ marqueur: true });
        maitre.repondre('POST', '/api/wifi/mutate', reponses.refus);
        maitre.repondre('GET', '/api/wifi/snapshot', snapshot([]));
        const m = grosse('op-nulle-part');
        ajouterFileHorsLigne(m);
        const racine = racineCollaborateur();
        await rejouerFileHorsLigne(racine, 'j');
        await tourCollaborateur(racine, 'j');
        expect(lireFileHorsLigne().map((e) => e.op_uuid)).toEqual([m.op_uuid]);
        expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate'))).toHaveLength(1);
        expect((racine.etat.refusWifi as { mutation: MutationWifi }[]).map((r) => r.mutation.op_uuid)).toEqual([m.op_uuid]);
      }));

    // « Abandonner », « Reprendre la saisie » and a refused deletion said at once all let go the same way.
    test.each([
      ['le stockage local refuse ce qui grandit', false],
      ['le stockage local refuse toute écriture', true],
    ])('nulle part où la garder, puis son membre la lâche (%s) : elle quitte le téléphone, ne repart plus et son refus ne revient pas', (_cas, toutRefuse) =>
      sansPlaceNullePart(async () => {
        const maitre = installerFauxMaitre({ marqueur: true });
        maitre.repondre('POST', '/api/wifi/mutate', reponses.refus, json(200, { ok: true, revision: 9 }));
        maitre.repondre('GET', '/api/wifi/snapshot', snapshot([]));
        const m = grosse('op-lachee');
        ajouterFileHorsLigne(m);
        const racine = racineCollaborateur();
        await rejouerFileHorsLigne(racine, 'j');
        expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual([m.op_uuid]);
        if (toutRefuse) {
          vi.spyOn(localStorage, 'setItem').mockImplementation(() => {
            throw new DOMException('plein', 'QuotaExceededError');
          });
        }
        oublierRefus(racine, m.op_uuid);
        vi.restoreAllMocks();
        expect(lireRefusWifi()).toEqual([]);
        if (!toutRefuse) {
          expect(lireFileHorsLigne()).toEqual([]);
          expect(racine.etat.fileHorsLigne).toEqual([]);
        }
        await tourCollaborateur(racine, 'j');
        await tourCollaborateur(racine, 'j');
        // Sent once, the once it was refused: never again, and so never applied behind her back.
        expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate'))).toHaveLength(1);
        expect(racine.etat.refusWifi).toEqual([]);
      }));
  });

  test('cinq entrées, la deuxième sans réseau : la première part, les quatre autres restent dans l’ordre', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    for (const op of ['o1', 'o2', 'o3', 'o4', 'o5']) ajouterFileHorsLigne(entree(op, op));
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 1 }), 'reseau');
    const racine = racineCollaborateur();
    await rejouerFileHorsLigne(racine, 'j');
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['o2', 'o3', 'o4', 'o5']);
    expect(racine.etat.fileHorsLigne).toEqual(lireFileHorsLigne());
    expect(racine.etat.connecteWifi).toBe(false);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/snapshot'))).toHaveLength(0);
  });

  test('la deuxième non enregistrée chez le patron (503) : elle et la suite restent, le téléphone reste connecté', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    for (const op of ['o1', 'o2', 'o3']) ajouterFileHorsLigne(entree(op, op));
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true }), json(503, { ok: false, erreur: 'Enregistrement impossible.' }));
    const racine = racineCollaborateur();
    await rejouerFileHorsLigne(racine, 'j');
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['o2', 'o3']);
    expect(racine.etat.connecteWifi).toBe(true);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate'))).toHaveLength(2);
  });

  test('la troisième en conflit : elle quitte la file, un conflit "wifi" du membre, gardé ; la deuxième refusée, gardée avec les mots du patron ; la suite continue puis resynchronise', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    for (const op of ['o1', 'o2', 'o3', 'o4']) ajouterFileHorsLigne(entree(op, op));
    const courante = fiche('o3', 'Version du patron', 4);
    maitre.repondre(
      'POST',
      '/api/wifi/mutate',
      json(200, { ok: true }),
      json(403, { ok: false, erreur: 'Rôle Lecteur.' }),
      json(409, { ok: false, conflit: true, current: courante, revision: 8 }),
      json(200, { ok: true, idempotent: true }),
    );
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([]));
    const racine = racineCollaborateur();
    await rejouerFileHorsLigne(racine, 'j');
    expect(lireFileHorsLigne()).toEqual([]);
    const conflit = {
      id: 'o3',
      table: RESIDENTS,
      local: entree('o3', 'o3').record,
      distant: courante,
      source: 'wifi',
      op: 'o3',
      auteur: { id: 'c-1', identifiant: 'awa', nom: 'awa' },
    };
    expect(racine.etat.conflits).toEqual([conflit]);
    expect(lireConflitsWifi()).toEqual([conflit]);
    expect(racine.etat.refusWifi).toEqual([{ mutation: entree('o2', 'o2'), erreur: 'Rôle Lecteur.', le: expect.any(String) }]);
    expect(lireRefusWifi()).toEqual(racine.etat.refusWifi);
    expect(['o1', 'o2', 'o3', 'o4'].map((op) => lireIssue(op))).toEqual(['prise', 'refusee', 'conflit', 'prise']);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/snapshot'))).toHaveLength(1);
  });

  test('une révocation pendant le rejeu laisse dans la file tout ce qui n’a pas eu de réponse', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    for (const op of ['o1', 'o2', 'o3']) ajouterFileHorsLigne(entree(op, op));
    const avant = lireFileHorsLigne();
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true }), json(401, { ok: false, erreur: 'Révoquée.' }));
    const racine = racineCollaborateur();
    await rejouerFileHorsLigne(racine, 'j');
    // The first was answered and left; the refused one and the one after it stay, whole.
    expect(lireFileHorsLigne()).toEqual(avant.slice(1));
    expect(racine.etat.messageSecondaire).toBe('Révoquée.');
    expect(racine.etat.fileHorsLigne).toEqual(avant.slice(1));
  });

  test('une modification mise en file pendant le rejeu part derrière, dans le même tour', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    ajouterFileHorsLigne(entree('o1', 'o1'));
    const envoyer = (await import('./transport')).environnementWifi().envoyer;
    definirEnvironnementWifi({
      marqueurPage: () => true,
      envoyer: async (requete) => {
        // While the first entry is on its way, the user saves another change offline.
        if (requete.url.endsWith('/mutate')) ajouterFileHorsLigne(entree('o2', 'o2'));
        return envoyer(requete);
      },
    });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([]));
    await rejouerFileHorsLigne(racineCollaborateur(), 'j');
    expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate')).map((r) => (JSON.parse(r.corps ?? '{}') as MutationWifi).op_uuid)).toEqual(['o1', 'o2']);
    expect(lireFileHorsLigne()).toEqual([]);
  });
});

describe('envoi d’une modification du module', () => {
  test('hors ligne : file, ligne en tête aussitôt ; la supprimer hors ligne la retire et met la suppression en file', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', 'reseau');
    const racine = racineCollaborateur();
    const nouvelle = fiche('r-9', 'Nouvelle');
    const r = await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle });
    expect(r).toEqual({ ok: true, horsLigne: true, record: nouvelle, op: nouvelle.op_uuid, message: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.' });
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-9', 'r-1']);
    expect(racine.etat.fileHorsLigne).toHaveLength(1);
    expect(racine.etat.connecteWifi).toBe(false);
    await envoyerMutationSecondaire(racine, { type: 'delete', table: RESIDENTS, id: 'r-9' });
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-1']);
    expect(lireFileHorsLigne().map((m) => m.type)).toEqual(['upsert', 'delete']);
  });

  test('non enregistrée chez le patron (503) : gardée en file, le message du patron, toujours connecté', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const message = "Enregistrement impossible sur l'appareil du propriétaire : la modification reste sur ce téléphone.";
    maitre.repondre('POST', '/api/wifi/mutate', json(503, { ok: false, erreur: message }));
    const racine = racineCollaborateur();
    const nouvelle = fiche('r-9', 'Nouvelle');
    // Kept, and the form says so with the owner's words.
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({
      ok: true,
      horsLigne: true,
      record: nouvelle,
      op: nouvelle.op_uuid,
      message: texteGardeeApresEchecServeur(message),
    });
    expect(lireFileHorsLigne().map((m) => m.record?.id)).toEqual(['r-9']);
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-9', 'r-1']);
    expect(racine.etat.connecteWifi).toBe(true);
  });

  test('accepté : resynchronisé, la fiche du patron rendue', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const stockee = fiche('r-1', 'Stockée', 2);
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, record: stockee, revision: 4 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([stockee]));
    const racine = racineCollaborateur();
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: fiche('r-1', 'Stockée', 2), base_version: 1 })).toEqual({ ok: true, record: stockee });
    expect(racine.etat.tablesExternes[RESIDENTS]).toEqual([stockee]);
  });

  test.each([
    ['conflit', json(409, { ok: false, conflit: true, current: fiche('r-1', 'Patron', 3) }), { ok: false, conflit: true, message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.' }, 1],
    // A refusal names the refused change the phone keeps for the form that shows it.
    ['refus de rôle', json(403, { ok: false, erreur: 'Rôle Lecteur : accès strictement en lecture seule.' }), { ok: false, message: 'Rôle Lecteur : accès strictement en lecture seule.', refus: 'op-r-1-2' }, 0],
    ['refus sans message', json(400, { ok: false }), { ok: false, message: "Action refusée par l'appareil maître.", refus: 'op-r-1-2' }, 0],
  ])('%s', async (_cas, reponse, attendu, conflits) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', reponse);
    const racine = racineCollaborateur();
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: fiche('r-1', 'Moi', 2), base_version: 1 })).toEqual(attendu);
    expect(racine.etat.conflits).toHaveLength(conflits);
    expect(racine.etat.refusWifi).toHaveLength('refus' in attendu ? 1 : 0);
  });

  test('plus grosse que ce que le patron prend (4 Mio) : refusée aussitôt, jamais gardée pour partir plus tard ni envoyée ; le texte reste dans les refus du membre', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    const enorme = { ...fiche('r-9', 'Énorme'), observations: 'x'.repeat(4 * 1024 * 1024) } as FicheModule;
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: enorme })).toEqual({
      ok: false,
      message: texteMutationTropVolumineuse,
      refus: enorme.op_uuid,
    });
    expect(maitre.requetes).toEqual([]);
    expect(lireFileHorsLigne()).toEqual([]);
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-1']);
    expect(lireRefusWifi().map((r) => [r.mutation.record?.observations === enorme.observations, r.statut])).toEqual([[true, 413]]);
  });

  test('sans session : refusé sans envoi', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    racine.modifier({ jetonWifi: '' });
    expect(await envoyerMutationSecondaire(racine, { type: 'delete', table: RESIDENTS, id: 'x' })).toEqual({ ok: false, message: 'Session Wi-Fi non active.' });
    expect(maitre.requetes).toEqual([]);
  });
});

/** Holds the requests whose URL ends with `fin` until `relacher`; they then go to the scripted owner's device. */
function retenir(fin: string) {
  const envoyer = environnementWifi().envoyer;
  const retenues: RequeteWifi[] = [];
  let relacher = () => {};
  const relache = new Promise<void>((ok) => (relacher = ok));
  definirEnvironnementWifi({
    marqueurPage: () => true,
    envoyer: async (requete) => {
      if (requete.url.endsWith(fin)) {
        retenues.push(requete);
        await relache;
      }
      return envoyer(requete);
    },
  });
  return { retenues, relacher: () => relacher() };
}

const envoisDe = (maitre: ReturnType<typeof installerFauxMaitre>) =>
  maitre.requetes.filter((r) => r.url.endsWith('/mutate')).map((r) => JSON.parse(r.corps ?? '{}') as MutationWifi);

describe('une modification gardée sur le téléphone avant son envoi', () => {
  const nouvelle = fiche('r-9', 'Nouvelle');

  test('pendant l’envoi, la file la tient déjà (une page fermée la renverrait) et le brouillon est prévenu ; un tour du minuteur ne la renvoie pas ; répondue, elle quitte la file', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, record: nouvelle, revision: 2 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([fiche('r-1', 'Un'), nouvelle]));
    const { retenues, relacher } = retenir('/mutate');
    const racine = racineCollaborateur();
    const fileVueParLeBrouillon: string[][] = [];
    const envoi = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle }, () =>
      fileVueParLeBrouillon.push(lireFileHorsLigne().map((m) => m.op_uuid)),
    );
    await vi.waitFor(() => expect(retenues).toHaveLength(1));
    expect(fileVueParLeBrouillon).toEqual([[nouvelle.op_uuid]]);
    expect((racine.etat.fileHorsLigne as MutationWifi[]).map((m) => m.op_uuid)).toEqual([nouvelle.op_uuid]);
    // Kept, it shows in the list at once, before any answer.
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-9', 'r-1']);

    // The timer's round joins the send on its way: no second request for it.
    const tour = tourCollaborateur(racine, 'j');
    await new Promise((ok) => setTimeout(ok, 20));
    expect(retenues).toHaveLength(1);

    relacher();
    expect(await envoi).toEqual({ ok: true, record: nouvelle });
    await tour;
    expect(envoisDe(maitre).map((m) => m.op_uuid)).toEqual([nouvelle.op_uuid]);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/snapshot'))).toHaveLength(1);
    expect(lireFileHorsLigne()).toEqual([]);
    expect(racine.etat.fileHorsLigne).toEqual([]);
  });

  test('sans réponse, elle reste une fois et à sa place : une saisie gardée après elle reste après', async () => {
    installerFauxMaitre({ marqueur: true }).repondre('POST', '/api/wifi/mutate', 'reseau');
    const { retenues, relacher } = retenir('/mutate');
    const racine = racineCollaborateur();
    const envoi = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle });
    await vi.waitFor(() => expect(retenues).toHaveLength(1));
    ajouterFileHorsLigne(entree('apres', 'r-1'));
    relacher();
    expect(await envoi).toEqual({ ok: true, horsLigne: true, record: nouvelle, op: nouvelle.op_uuid, message: 'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.' });
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual([nouvelle.op_uuid, 'apres']);
    expect(racine.etat.fileHorsLigne).toEqual(lireFileHorsLigne());
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-9', 'r-1']);
  });

  test.each([
    ['500 avec un message', json(500, { ok: false, erreur: 'Lecture de la requête incomplète.' }), 'Lecture de la requête incomplète.'],
    ['408', json(408, { ok: false, erreur: 'Requête trop lente.' }), 'Requête trop lente.'],
    ['502 en texte brut', { status: 502, typeContenu: 'text/plain', texte: 'Bad Gateway' }, ''],
  ])('le poste patron ne peut pas la prendre (%s) : elle reste en file, jamais comptée comme refusée, et le formulaire dit qu’elle est gardée', async (_cas, reponse, motif) => {
    installerFauxMaitre({ marqueur: true }).repondre('POST', '/api/wifi/mutate', reponse);
    const racine = racineCollaborateur();
    const message = texteGardeeApresEchecServeur(motif);
    expect(message).toMatch(/ : elle est gardée sur ce téléphone et repartira à la prochaine synchronisation\.$/);
    if (motif) expect(message).toContain(`(« ${motif.replace(/\.$/, '')} »)`);
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({ ok: true, horsLigne: true, record: nouvelle, op: nouvelle.op_uuid, message });
    expect(racine.etat.refusWifi).toEqual([]);
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual([nouvelle.op_uuid]);
    expect(racine.etat.connecteWifi).toBe(true);
  });

  test.each([
    ['la session a pris fin (aucun enregistrement de reconnexion)', false],
    ['le membre a été retiré (la reconnexion est refusée)', true],
  ])('%s : la saisie reste en file, la session se ferme en disant qu’elle attend ; reconnecté, un tour l’envoie une fois', async (_cas, avecReconnexion) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const refus = "Session expirée après 5 minutes d'inactivité.";
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: refus }), json(200, { ok: true, idempotent: true, revision: 3 }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(401, { ok: false, erreur: 'Ce compte a été révoqué par le Propriétaire.' }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([nouvelle]));
    if (avecReconnexion) memoriserReconnexionWifi({ identifiant: 'awa', reconnect_secret: 'ab'.repeat(32), master_url: '' });
    const racine = racineCollaborateur();
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({
      ok: true,
      horsLigne: true,
      record: nouvelle,
      op: nouvelle.op_uuid,
      message: texteGardeeApresSession,
    });
    expect(lireFileHorsLigne().map((m) => [m.op_uuid, m.auteur?.id])).toEqual([[nouvelle.op_uuid, 'c-1']]);
    expect(racine.etat).toMatchObject({ jetonWifi: '', compteCourant: null, messageSecondaire: refus });
    // The join screen says whose change waits, and for what.
    expect(lignesFileGardee(racine.etat.fileHorsLigne as MutationWifi[], null)).toEqual([
      '1 opération(s) de awa en attente : elles partiront à sa prochaine connexion.',
    ]);
    // Withdrawn, the member is not let back in: the change stays on the phone, unsent.
    if (avecReconnexion) {
      expect(lireReconnexionWifi()).toBeNull();
      return;
    }

    // Signed in again: the timer's first round sends it, once, on the new session.
    racine.modifier({ jetonWifi: 'k', compteCourant: { id: 'c-1', identifiant: 'awa', role: 'operateur' } });
    await tourCollaborateur(racine, 'k');
    expect(envoisDe(maitre).map((m) => m.op_uuid)).toEqual([nouvelle.op_uuid, nouvelle.op_uuid]);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate')).at(-1)?.entetes.Authorization).toBe('Bearer k');
    expect(lireFileHorsLigne()).toEqual([]);
  });
});

describe('les tours du minuteur collaborateur', () => {
  test.each([
    ['une relecture', '/snapshot', false],
    ['un rejeu de la file', '/mutate', true],
  ])('un tour demandé pendant %s qui attend ne lance rien et finit avec lui ; le suivant repart', async (_cas, fin, avecFile) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 2 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([]));
    if (avecFile) ajouterFileHorsLigne(entree('o1', 'r-1'));
    const { retenues, relacher } = retenir(fin);
    const racine = racineCollaborateur();
    const premier = tourCollaborateur(racine, 'j');
    await vi.waitFor(() => expect(retenues).toHaveLength(1));
    const suivants = [tourCollaborateur(racine, 'j'), tourCollaborateur(racine, 'j')];
    expect(suivants.every((t) => t === premier)).toBe(true);
    relacher();
    await Promise.all([premier, ...suivants]);
    expect(retenues).toHaveLength(1);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate'))).toHaveLength(avecFile ? 1 : 0);
    // The round after it starts afresh: the queue is empty now, so it refreshes.
    await tourCollaborateur(racine, 'j');
    expect(maitre.requetes.filter((r) => r.url.endsWith('/snapshot'))).toHaveLength(2);
  });
});

describe('résolution d’un conflit', () => {
  const conflit: ConflitSync = { id: 'r-1', table: RESIDENTS, local: fiche('r-1', 'Moi', 2), distant: fiche('r-1', 'Patron', 4), source: 'wifi' };

  test('Wi-Fi, "distant" : rien n’est envoyé, la file de cette fiche est vidée, le snapshot est relu', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    ajouterFileHorsLigne(entree('o1', 'r-1'));
    ajouterFileHorsLigne(entree('o2', 'r-2'));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([conflit.distant]));
    const racine = racineCollaborateur();
    racine.modifier({ conflits: [conflit, { ...conflit, id: 'r-2' }] });
    await resoudreConflit(racine, conflit, 'distant');
    expect(maitre.requetes.map((r) => r.methode)).toEqual(['GET']);
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['o2']);
    expect(racine.etat.conflits.map((c) => (c as ConflitSync).id)).toEqual(['r-2']);
  });

  test('Wi-Fi, "local" : la version locale renvoyée de force sur la version du patron', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(400, { ok: false, erreur: 'Refusée' }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([conflit.local]));
    ajouterFileHorsLigne(entree('o1', 'r-1'));
    const racine = racineCollaborateur();
    racine.modifier({ conflits: [conflit] });
    expect(await resoudreConflit(racine, conflit, 'local')).toBe('resolue');
    const corps = maitre.corps(0);
    expect(corps).toMatchObject({ type: 'upsert', table: RESIDENTS, record: conflit.local, base_version: 4, force: true });
    expect(corps.op_uuid).not.toBe(conflit.local.op_uuid);
    // Answered (even refused): nothing stays queued for the record, the snapshot tells the rest.
    expect(lireFileHorsLigne()).toEqual([]);
    expect(racine.etat.conflits).toEqual([]);
  });

  test('Wi-Fi, "local" hors réseau : le choix attend dans la file avec le drapeau force, le conflit reste jusqu’à l’accord du patron', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    // Out of reach twice (no answer, then a page that is not JSON), then accepted.
    maitre.repondre('POST', '/api/wifi/mutate', 'reseau', page(405), json(200, { ok: true, record: conflit.local, revision: 5 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshot([conflit.local]));
    ajouterFileHorsLigne(entree('o1', 'r-1'));
    ajouterFileHorsLigne(entree('o2', 'r-2'));
    const racine = racineCollaborateur();
    const autre: ConflitSync = { ...conflit, id: 'r-3' };
    racine.modifier({ conflits: [conflit, autre] });

    // The dialog is told the choice waits on this device, so it can say so and let the user go on.
    expect(await resoudreConflit(racine, conflit, 'local')).toBe('en_attente');
    const [o2, forcee] = lireFileHorsLigne();
    expect(o2?.op_uuid).toBe('o2');
    expect(forcee).toMatchObject({ type: 'upsert', table: RESIDENTS, record: conflit.local, base_version: 4, force: true });
    expect(lireFileHorsLigne()).toHaveLength(2);
    expect(racine.etat.fileHorsLigne).toEqual(lireFileHorsLigne());
    expect(racine.etat.conflits).toEqual([conflit, autre]);
    expect(racine.etat.connecteWifi).toBe(false);
    expect(racine.etat.tablesExternes[RESIDENTS]).toEqual([conflit.local]);

    // Chosen again while still out of reach: still one forced entry for the record.
    await resoudreConflit(racine, conflit, 'local');
    expect(lireFileHorsLigne().filter((m) => m.force === true)).toHaveLength(1);
    expect(lireFileHorsLigne()).toHaveLength(2);

    // The replay sends the forced entry with its flag; once accepted, its conflict leaves the list.
    await rejouerFileHorsLigne(racine, 'j');
    const envois = maitre.requetes.filter((r) => r.methode === 'POST').map((r) => JSON.parse(r.corps ?? '{}'));
    expect(envois).toHaveLength(4);
    expect(envois[2]).toMatchObject({ op_uuid: 'o2', force: false });
    expect(envois[3]).toMatchObject({ record: conflit.local, force: true });
    expect(lireFileHorsLigne()).toEqual([]);
    expect(racine.etat.conflits).toEqual([autre]);
  });

  test('paquet : version max + 1, nouvel op_uuid, journal et message', async () => {
    const racine = racineEssai({ compteCourant: { id: 'p', identifiant: 'patron', role: 'proprietaire' }, conflits: [] });
    const paquet: ConflitSync = { ...conflit, source: 'paquet' };
    racine.modifier({ conflits: [paquet] });
    expect(await resoudreConflit(racine, paquet, 'local')).toBe('resolue');
    const stockee = await baseLocale.tableModule(RESIDENTS).get('r-1');
    expect(stockee).toMatchObject({ nom_resident: 'Moi', version_enregistrement: 5 });
    expect(stockee?.op_uuid).not.toBe(conflit.local.op_uuid);
    const [ligne] = await baseLocale.journal.toArray();
    expect(ligne).toMatchObject({ utilisateur: 'patron', action: 'CONFLIT_RESOLU_LOCAL', cible: `${RESIDENTS}:r-1`, details: 'version=5' });
    expect(racine.etat.messageEquipe).toBe('Conflit résolu sur r-1 (version locale conservée).');
    expect(racine.etat.conflits).toEqual([]);
  });
});

describe('les modifications gardées de chaque membre du téléphone', () => {
  const awa = { id: 'c-1', identifiant: 'awa', nom_complet: 'Awa Diallo', role: 'operateur' };
  const binta = { id: 'c-2', identifiant: 'binta', nom_complet: 'Binta Sow', role: 'operateur' };
  const de = (membre: typeof awa, op: string, id: string): MutationWifi => ({
    ...entree(op, id),
    auteur: { id: membre.id, identifiant: membre.identifiant, nom: membre.nom_complet },
  });
  const racineDe = (membre: typeof awa, jeton: string) => {
    memoriserJetonWifi(jeton);
    return racineEssai({ modeSecondaire: true, jetonWifi: jeton, compteCourant: membre, tablesExternes: { [RESIDENTS]: [fiche('r-1', 'Un')] } });
  };
  /** Awa signs out on the page and Binta signs in, as the join screen leaves it. */
  const bintaPrendLaPage = (racine: ReturnType<typeof racineDe>) => {
    memoriserJetonWifi('jeton-binta');
    racine.modifier({ jetonWifi: 'jeton-binta', compteCourant: binta, messageSecondaire: '' });
  };
  const conflitDe = (membre: typeof awa, op: string, id: string): ConflitSync => ({
    id,
    table: RESIDENTS,
    local: fiche(id, `De ${membre.identifiant}`, 2),
    distant: fiche(id, 'Patron', 4),
    source: 'wifi',
    op,
    auteur: { id: membre.id, identifiant: membre.identifiant, nom: membre.nom_complet },
  });
  const snapshotDe = (membre: typeof awa, lignes: FicheModule[]) => json(200, { ok: true, revision: 3, compte: membre, tables: { [RESIDENTS]: lignes } });
  const envoyees = (maitre: ReturnType<typeof installerFauxMaitre>) =>
    maitre.requetes.filter((r) => r.url.endsWith('/mutate')).map((r) => [(JSON.parse(r.corps ?? '{}') as MutationWifi).op_uuid, r.entetes.Authorization]);

  test('la saisie de Binta pendant que celle d’Awa, déconnectée, attend encore sa réponse : elle ne suit pas le tour d’Awa, et reçoit la réponse du patron', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const attenteAwa = differee('reseau');
    maitre.repondre('POST', '/api/wifi/mutate', attenteAwa.reponse, json(200, { ok: true, revision: 5 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(binta, [fiche('r-1', 'Un')]));
    const racine = racineDe(awa, 'jeton-awa');
    const saisieAwa = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: fiche('r-1', 'D’Awa', 2), base_version: 1 });
    await vi.waitFor(() => expect(envoyees(maitre)).toHaveLength(1));
    bintaPrendLaPage(racine);
    const nouvelle = fiche('r-binta', 'Nouvelle de Binta');
    const saisieBinta = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle });
    attenteAwa.lacher();
    expect(await saisieBinta).toEqual({ ok: true, record: nouvelle });
    expect(envoyees(maitre).at(-1)).toEqual([nouvelle.op_uuid, 'Bearer jeton-binta']);
    // Awa's stays on the phone for her.
    expect(await saisieAwa).toMatchObject({ ok: true, horsLigne: true });
    expect(lireFileHorsLigne().map((m) => m.auteur?.identifiant)).toEqual(['awa']);
  });

  test('celle d’Awa ne part jamais sous la session de Binta, ni ne se montre dans sa liste ; une d’une version précédente part sous la session ouverte ; Awa reconnectée, la sienne part', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 4 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(binta, [fiche('r-1', 'Un')]));
    ajouterFileHorsLigne(de(awa, 'op-awa', 'r-awa'));
    ajouterFileHorsLigne(entree('op-ancienne', 'r-ancienne'));
    const racine = racineDe(binta, 'jeton-binta');
    await tourCollaborateur(racine, 'jeton-binta');
    await tourCollaborateur(racine, 'jeton-binta');
    expect(envoyees(maitre)).toEqual([['op-ancienne', 'Bearer jeton-binta']]);
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['op-awa']);
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-1']);
    expect(lignesFileGardee(racine.etat.fileHorsLigne as MutationWifi[], binta)).toEqual([
      '1 opération(s) de Awa Diallo en attente : elles partiront à sa prochaine connexion.',
    ]);

    // Binta's own save is not held back by Awa's change.
    const nouvelle = fiche('r-binta', 'De Binta');
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({ ok: true, record: nouvelle });
    expect(envoyees(maitre).at(-1)).toEqual([nouvelle.op_uuid, 'Bearer jeton-binta']);

    // Awa signs in on the phone: her change goes under her session.
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, []));
    maitre.regles.splice(1, 1);
    const racineAwa = racineDe(awa, 'jeton-awa');
    await tourCollaborateur(racineAwa, 'jeton-awa');
    expect(envoyees(maitre).at(-1)).toEqual(['op-awa', 'Bearer jeton-awa']);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  test('une nouvelle saisie part derrière celles gardées avant elle et reçoit sa réponse à son tour', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const creation = de(awa, 'op-creation', 'r-9');
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 5 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, [fiche('r-9', 'Modifiée', 2)]));
    ajouterFileHorsLigne(creation);
    const { retenues, relacher } = retenir('/mutate');
    const racine = racineDe(awa, 'j');
    // The timer's round sends the kept creation; the edit made meanwhile waits its turn.
    const tour = tourCollaborateur(racine, 'j');
    await vi.waitFor(() => expect(retenues).toHaveLength(1));
    let repondue = false;
    const edition = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: fiche('r-9', 'Modifiée', 2), base_version: 1 }).then((r) => {
      repondue = true;
      return r;
    });
    await new Promise((ok) => setTimeout(ok, 20));
    expect(retenues).toHaveLength(1);
    expect(repondue).toBe(false);
    relacher();
    expect(await edition).toEqual({ ok: true, record: fiche('r-9', 'Modifiée', 2) });
    await tour;
    expect(envoyees(maitre).map(([op]) => op)).toEqual(['op-creation', 'op-r-9-2']);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  test('une modification sur laquelle le patron échoue encore et encore (500) ne retient plus les suivantes après trois fois ; un 503 ne compte pas ; la suite de sa fiche l’attend', async () => {
    const reponses: Record<string, (ReturnType<typeof json> | 'reseau')[]> = {
      e1: [json(500, { ok: false, erreur: 'Erreur interne du serveur.' }), json(503, { ok: false, erreur: 'Occupé.' })],
    };
    const envois: string[] = [];
    definirEnvironnementWifi({
      marqueurPage: () => true,
      envoyer: async (requete) => {
        if (requete.url.endsWith('/snapshot')) return snapshotDe(awa, []);
        const op = (JSON.parse(requete.corps ?? '{}') as MutationWifi).op_uuid;
        envois.push(op);
        const suite = reponses[op];
        if (!suite) return json(200, { ok: true, revision: 1 });
        const reponse = suite.shift() ?? json(500, { ok: false, erreur: 'Erreur interne du serveur.' });
        if (reponse === 'reseau') throw new TypeError('Failed to fetch');
        return reponse;
      },
    });
    ajouterFileHorsLigne(de(awa, 'e1', 'r-1'));
    ajouterFileHorsLigne(de(awa, 'e2', 'r-2'));
    ajouterFileHorsLigne(de(awa, 'e3', 'r-1'));
    const racine = racineDe(awa, 'j');
    // 500, 503 (busy: does not count), 500, 500: each round stops at e1 until the third 500.
    for (let i = 0; i < 3; i++) await tourCollaborateur(racine, 'j');
    expect(envois).toEqual(['e1', 'e1', 'e1']);
    expect(ligneEchecsRepetes(lireFileHorsLigne(), awa)).toBe('');
    await tourCollaborateur(racine, 'j');
    // Set aside: the change of another record goes; the later change of its own record waits.
    expect(envois).toEqual(['e1', 'e1', 'e1', 'e1', 'e2']);
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['e1', 'e3']);
    expect(racine.etat.connecteWifi).toBe(true);
    expect(ligneEchecsRepetes(racine.etat.fileHorsLigne as MutationWifi[], awa)).toBe(
      "1 opération(s) que le poste patron n'a pas pu enregistrer 3 fois de suite (erreur 500) : gardée(s) sur ce téléphone et renvoyée(s) à chaque synchronisation ; les opérations sur d'autres fiches partent sans l'attendre, celles sur la même fiche l'attendent.",
    );
    // Kept, and tried again at each round; once taken, its record's next change follows.
    reponses.e1 = [json(200, { ok: true, revision: 2 }), json(200, { ok: true, revision: 2 })];
    await tourCollaborateur(racine, 'j');
    expect(envois.slice(5)).toEqual(['e1', 'e3']);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  test('le patron a retiré le membre pendant son envoi : sa saisie reste, et le téléphone dit qu’elle ne partira que s’il est réactivé', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session révoquée par le Propriétaire.', compte_retire: true }));
    const racine = racineDe(awa, 'j');
    const nouvelle = fiche('r-9', 'Nouvelle');
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({
      ok: true,
      horsLigne: true,
      record: nouvelle,
      op: nouvelle.op_uuid,
      message: "Compte retiré par le patron : votre saisie reste sur ce téléphone et ne partira que s'il réactive votre compte.",
    });
    expect(racine.etat).toMatchObject({ jetonWifi: '', compteCourant: null, messageSecondaire: 'Session révoquée par le Propriétaire.' });
    const lignes = lignesFileGardee(racine.etat.fileHorsLigne as MutationWifi[], null);
    expect(lignes).toEqual([
      '1 opération(s) de Awa Diallo en attente : elles restent sur ce téléphone et ne partiront que si le patron réactive son compte.',
    ]);
    expect(lignes.join(' ')).not.toMatch(/prochaine connexion|reconnexion/);

    // Reactivated, she signs in again: the change goes, and is no longer said to wait for it.
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 3 }));
    maitre.regles.shift();
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, [nouvelle]));
    const racineAwa = racineDe(awa, 'k');
    await tourCollaborateur(racineAwa, 'k');
    expect(lireFileHorsLigne()).toEqual([]);
  });

  test('une réponse reçue après que la page a changé de membre n’agit pas sur la session ouverte : ni fermeture, ni reconnexion, ni compte ou tables de l’autre', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    // Awa joined by quick invitation: the reconnection record is hers.
    memoriserReconnexionWifi({ identifiant: 'awa', reconnect_secret: 'ab'.repeat(32), master_url: '' });
    maitre.repondre('POST', '/api/wifi/mutate', json(401, { ok: false, erreur: 'Session terminée.' }));
    maitre.repondre('POST', '/api/wifi/reconnexion', json(200, { ok: true, token: 'jeton-awa-2' }));
    const { retenues, relacher } = retenir('/mutate');
    const racine = racineDe(awa, 'jeton-awa');
    const nouvelle = fiche('r-9', 'Nouvelle');
    const envoi = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle });
    await vi.waitFor(() => expect(retenues).toHaveLength(1));
    bintaPrendLaPage(racine);
    relacher();
    expect(await envoi).toEqual({ ok: true, horsLigne: true, record: nouvelle, op: nouvelle.op_uuid, message: texteGardeeApresSession });
    expect(racine.etat).toMatchObject({ jetonWifi: 'jeton-binta', compteCourant: binta, messageSecondaire: '' });
    expect(sessionStorage.getItem('kestro-wifi-secondary-token')).toBe('jeton-binta');
    expect(maitre.requetes.filter((r) => r.url.endsWith('/reconnexion'))).toEqual([]);
    // Awa's change stays hers, for her next sign-in.
    expect(lireFileHorsLigne().map((m) => [m.op_uuid, m.auteur?.id])).toEqual([[nouvelle.op_uuid, 'c-1']]);

    // A refresh started under Awa's session and answered once Binta is in changes nothing either.
    const racineAwa = racineDe(awa, 'jeton-awa');
    const tablesAvant = racineAwa.etat.tablesExternes;
    const lecture = retenir('/snapshot');
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, [fiche('r-awa', 'Vue par Awa')]), json(401, { ok: false, erreur: 'Session terminée.' }));
    for (let i = 0; i < 2; i++) {
      const tour = resynchroniserSecondaire(racineAwa, 'jeton-awa');
      await vi.waitFor(() => expect(lecture.retenues).toHaveLength(i + 1));
      bintaPrendLaPage(racineAwa);
      lecture.relacher();
      await tour;
      expect(racineAwa.etat).toMatchObject({ jetonWifi: 'jeton-binta', compteCourant: binta, messageSecondaire: '' });
      expect(racineAwa.etat.tablesExternes).toBe(tablesAvant);
      racineAwa.modifier({ jetonWifi: 'jeton-awa', compteCourant: awa });
      memoriserJetonWifi('jeton-awa');
    }
  });

  test.each([
    ['acceptée', json(200, { ok: true, token: 'jeton-awa-tardif' })],
    ['refusée', json(401, { ok: false, revoque: true, erreur: 'Révoquée.' })],
  ])('la reconnexion d’Awa %s après qu’elle est partie et que Binta s’est connectée : la page reste à Binta, même rechargée', async (_cas, reponseReconnexion) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    memoriserReconnexionWifi({ identifiant: 'awa', reconnect_secret: 'ab'.repeat(32), master_url: '' });
    // Awa's session ended on the owner's side: the timed read is refused and the phone reconnects, slowly.
    maitre.repondre('GET', '/api/wifi/snapshot', json(401, { ok: false, erreur: 'Session terminée.' }));
    maitre.repondre('POST', '/api/wifi/reconnexion', reponseReconnexion);
    maitre.repondre('POST', '/api/wifi/logout', json(200, { ok: true }));
    const reconnexion = retenir('/reconnexion');
    const racine = racineDe(awa, 'jeton-awa');
    const tour = resynchroniserSecondaire(racine, 'jeton-awa');
    await vi.waitFor(() => expect(reconnexion.retenues).toHaveLength(1));
    // « Déconnexion », then Binta signs in with her PIN.
    await deconnecterWifi('jeton-awa');
    racine.modifier({ jetonWifi: '', compteCourant: null, tablesExternes: {} });
    bintaPrendLaPage(racine);
    reconnexion.relacher();
    await tour;
    expect(racine.etat).toMatchObject({ jetonWifi: 'jeton-binta', compteCourant: binta, messageSecondaire: '' });
    // What a reload resumes: Binta's session.
    expect(sessionStorage.getItem('kestro-wifi-secondary-token')).toBe('jeton-binta');
    // The session opened for nobody is closed on the owner's device.
    const fermees = maitre.requetes.filter((r) => r.url.endsWith('/logout')).map((r) => r.entetes.Authorization);
    expect(fermees).toEqual(reponseReconnexion.status === 200 ? ['Bearer jeton-awa', 'Bearer jeton-awa-tardif'] : ['Bearer jeton-awa']);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/snapshot'))).toHaveLength(1);
  });

  test('le conflit d’un membre ne s’offre qu’à lui et ne se règle jamais sous la session d’un autre ; le conflit d’un membre réglé ne retire que ses propres saisies de la fiche', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(binta, []));
    const deAwa = conflitDe(awa, 'a-conflit', 'r-1');
    const deBinta = conflitDe(binta, 'b-conflit', 'r-1');
    await garderConflitWifi(deAwa);
    await garderConflitWifi(deBinta);
    ajouterFileHorsLigne(de(awa, 'a-gardee', 'r-1'));
    ajouterFileHorsLigne(de(binta, 'b-gardee', 'r-1'));
    ajouterFileHorsLigne(de(binta, 'b-autre', 'r-2'));
    const racine = racineDe(binta, 'jeton-binta');
    racine.modifier({ conflits: lireConflitsWifi() });
    expect(conflitsVisibles(racine.etat.conflits, binta)).toEqual([deBinta]);
    expect(conflitsVisibles(racine.etat.conflits, awa)).toEqual([deAwa]);

    await expect(resoudreConflit(racine, deAwa, 'local')).rejects.toThrow(texteConflitDunAutreMembre);
    expect(maitre.requetes).toEqual([]);
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['a-gardee', 'b-gardee', 'b-autre']);

    expect(await resoudreConflit(racine, deBinta, 'distant')).toBe('resolue');
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['a-gardee', 'b-autre']);
    expect(lireIssue('b-gardee')).toBe('remplacee');
    expect(racine.etat.conflits).toEqual([deAwa]);
    expect(lireConflitsWifi()).toEqual([deAwa]);
    // Another member's conflict and kept change are named on the phone, never shown.
    expect(lignesConflitsEtRefus(racine.etat.conflits, [], binta)).toEqual([
      '1 conflit(s) de version de Awa Diallo à arbitrer : proposé(s) à sa prochaine connexion.',
    ]);
  });

  test.each([
    ['un conflit', 'conflit' as const, { ok: false, conflit: true, message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.' }],
    ['un refus', 'refusee' as const, { ok: false, message: 'Trop long.', refus: 'op-r-9-2' }],
    ['une prise', 'prise' as const, { ok: true, record: fiche('r-9', 'Modifiée', 2) }],
    ['un remplacement par le choix fait dans la fenêtre de conflit', 'remplacee' as const, { ok: false, message: texteRemplaceeParChoix }],
  ])('l’autre onglet du membre a eu la réponse de sa saisie (%s) : le formulaire dit cette réponse', async (_cas, issue, attendu) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, []));
    // The other tab sends now.
    localStorage.setItem(cleEnvoiEnCours, JSON.stringify({ onglet: 'autre-onglet', jusqua: Date.now() + 60_000, op: '' }));
    const racine = racineDe(awa, 'j');
    const edition = fiche('r-9', 'Modifiée', 2);
    const envoi = envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: edition, base_version: 1 });
    await vi.waitFor(() => expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual([edition.op_uuid]));
    // What the other tab does with the owner's answer.
    const [gardee] = lireFileHorsLigne();
    if (issue === 'conflit') await garderConflitWifi({ ...conflitDe(awa, gardee.op_uuid, 'r-9'), local: edition });
    if (issue === 'refusee') await garderRefusWifi({ mutation: gardee, erreur: 'Trop long.', le: 'x' });
    noterIssues([gardee.op_uuid], issue);
    filtrerFileHorsLigne(() => false);
    localStorage.removeItem(cleEnvoiEnCours);
    expect(await envoi).toEqual(attendu);
    expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate'))).toEqual([]);
    // This tab lists what the other kept: the conflict is offered here too.
    expect(racine.etat.conflits).toHaveLength(issue === 'conflit' ? 1 : 0);
    expect(racine.etat.refusWifi).toHaveLength(issue === 'refusee' ? 1 : 0);
  });

  test('le téléphone ne peut pas la garder (mémoire pleine) et le patron est hors d’atteinte : jamais dite synchronisée plus tard', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', 'reseau', json(413, { ok: false, erreur: 'Modification trop volumineuse.' }));
    const racine = racineDe(awa, 'j');
    const ecrire = localStorage.setItem.bind(localStorage);
    vi.spyOn(localStorage, 'setItem').mockImplementation((cle: string, valeur: string) => {
      if (cle === 'kestro-wifi-offline-queue' && valeur.includes('r-9')) throw new DOMException('plein', 'QuotaExceededError');
      ecrire(cle, valeur);
    });
    const nouvelle = fiche('r-9', 'Nouvelle');
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({
      ok: false,
      message: texteNonGardeeHorsLigne,
    });
    expect(racine.etat.tablesExternes[RESIDENTS].map((f) => f.id)).toEqual(['r-1']);
    // Refused once it goes: said, and kept in this page's memory where storage cannot keep it.
    expect(await envoyerMutationSecondaire(racine, { type: 'upsert', table: RESIDENTS, record: nouvelle })).toEqual({
      ok: false,
      message: 'Modification trop volumineuse.',
      refus: nouvelle.op_uuid,
    });
    expect(lireRefusWifi().map((r) => r.mutation.op_uuid)).toEqual([nouvelle.op_uuid]);
    vi.restoreAllMocks();
  });

  test('deux onglets : tant que l’autre envoie, celui-ci n’envoie rien, et la résolution d’un conflit laisse la modification en route', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 2 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, []));
    ajouterFileHorsLigne(de(awa, 'o1', 'r-1'));
    ajouterFileHorsLigne(de(awa, 'o2', 'r-1'));
    // The other tab sends o1 now.
    localStorage.setItem(cleEnvoiEnCours, JSON.stringify({ onglet: 'autre-onglet', jusqua: Date.now() + 60_000, op: 'o1' }));
    const racine = racineDe(awa, 'j');
    const tour = tourCollaborateur(racine, 'j');
    await new Promise((ok) => setTimeout(ok, 600));
    expect(maitre.requetes.filter((r) => r.url.endsWith('/mutate'))).toHaveLength(0);

    // Keeping the owner's version drops the record's queued changes, not the one on its way.
    const conflit: ConflitSync = { id: 'r-1', table: RESIDENTS, local: fiche('r-1', 'Moi', 2), distant: fiche('r-1', 'Patron', 4), source: 'wifi' };
    racine.modifier({ conflits: [conflit] });
    await resoudreConflit(racine, conflit, 'distant');
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['o1']);

    // The other tab is done (o1 answered there): this one goes on with what is left.
    filtrerFileHorsLigne((m) => m.op_uuid !== 'o1');
    localStorage.removeItem(cleEnvoiEnCours);
    ajouterFileHorsLigne(de(awa, 'o3', 'r-3'));
    await tour;
    expect(envoyees(maitre).map(([op]) => op)).toEqual(['o3']);
    expect(localStorage.getItem(cleEnvoiEnCours)).toBeNull();
  });

  test('le bail d’un onglet fermé pendant son envoi expire : un autre onglet reprend l’envoi', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, revision: 2 }));
    maitre.repondre('GET', '/api/wifi/snapshot', snapshotDe(awa, []));
    ajouterFileHorsLigne(de(awa, 'o1', 'r-1'));
    localStorage.setItem(cleEnvoiEnCours, JSON.stringify({ onglet: 'ferme', jusqua: Date.now() - 1, op: 'o1' }));
    await tourCollaborateur(racineDe(awa, 'j'), 'j');
    expect(envoyees(maitre).map(([op]) => op)).toEqual(['o1']);
    expect(lireFileHorsLigne()).toEqual([]);
  });
});
