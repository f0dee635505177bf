import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { installerStockagesMemoire } from '../session/faux-stockage.test-outils';
import type { MutationExterne } from '../module';
import type { FicheModule } from '../store';
import { suiteEnvoiSecondaire, tourCollaborateur, type ConflitSync } from './boucle-collaborateur';
import { installerFauxMaitre, json } from './faux-maitre.test-outils';
import { fiche, racineCollaborateur as racineTelephone, RESIDENTS } from './racine-collaborateur.test-outils';
import {
  envoyerMutationGardee,
  resoudreConflitGarde,
  texteGardeeApresSession,
  texteHorsLigneBrouillon,
  texteNonGardeeHorsLigne,
  type SuiteEnvoiSecondaire,
} from './garde-avant-envoi';
import { oublierGardesEnMemoire } from './gardes-membres';
import { ajouterFileHorsLigne, cleFileHorsLigne, lireFileHorsLigne, type MutationWifi } from './stockage';
import { definirEnvironnementWifi } from './transport';

const awa = { id: 'c-1', identifiant: 'awa', nom_complet: 'Awa', role: 'operateur' };

beforeEach(() => {
  installerStockagesMemoire();
  oublierGardesEnMemoire();
});
afterEach(() => {
  vi.restoreAllMocks();
  definirEnvironnementWifi();
});

const racineCollaborateur = () => racineTelephone({ connecteWifi: true, compteCourant: awa });

/** The loops' code as a page waiting for it sees it: it comes (or not) when the test says. */
function suiteAttendue() {
  let donner: (suite: SuiteEnvoiSecondaire | null) => void = () => undefined;
  const attente = new Promise<SuiteEnvoiSecondaire | null>((ok) => (donner = ok));
  const charger = vi.fn(() => attente);
  return { charger, donner };
}

/** Lets every pending step of the page run (no timer involved). */
const laisserCourir = () => new Promise((ok) => setTimeout(ok, 0));

const changements: [string, MutationExterne, (lignes: FicheModule[]) => unknown][] = [
  ['une nouvelle fiche', { type: 'upsert', table: RESIDENTS, record: fiche('r-2', 'Deux') }, (l) => l.map((f) => f.id)],
  ['une modification', { type: 'upsert', table: RESIDENTS, record: fiche('r-1', 'Un bis', 2), base_version: 1 }, (l) => l.map((f) => f.nom_resident)],
  ['une suppression', { type: 'delete', table: RESIDENTS, id: 'r-1' }, (l) => l.length],
];
const vuesAttendues: Record<string, unknown> = { 'une nouvelle fiche': ['r-2', 'r-1'], 'une modification': ['Un bis'], 'une suppression': 0 };

describe('un changement du téléphone est gardé avant toute attente', () => {
  test.each(changements)('%s : gardée sous son membre et montrée avant que le code des boucles arrive ; sans lui dans la limite, hors ligne', async (nom, changement, vue) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    const { charger, donner } = suiteAttendue();
    const quandGardee = vi.fn();
    const envoi = envoyerMutationGardee(racine, changement, quandGardee, charger);
    await laisserCourir();
    // Nothing is sent, yet the change is on the phone, under Awa, in the list, and the form is told.
    expect(charger).toHaveBeenCalledTimes(1);
    expect(maitre.requetes).toEqual([]);
    const [gardee] = lireFileHorsLigne();
    expect(lireFileHorsLigne()).toHaveLength(1);
    expect(gardee).toMatchObject({ type: changement.type, table: RESIDENTS, auteur: { id: 'c-1', identifiant: 'awa' } });
    expect(racine.etat.fileHorsLigne).toEqual([gardee]);
    expect(vue(racine.etat.tablesExternes[RESIDENTS])).toEqual(vuesAttendues[nom]);
    expect(quandGardee).toHaveBeenCalledTimes(1);

    donner(null);
    expect(await envoi).toMatchObject({ ok: true, horsLigne: true, message: texteHorsLigneBrouillon, op: gardee.op_uuid });
    expect(racine.etat.connecteWifi).toBe(false);
    expect(lireFileHorsLigne()).toEqual([gardee]);
  });

  test.each([
    ['elle s’est déconnectée', { jetonWifi: '', compteCourant: null, connecteWifi: false }, false],
    ['Kadi s’est connectée sur le téléphone', { jetonWifi: 'k', compteCourant: { id: 'c-2', identifiant: 'kadi', role: 'operateur' }, connecteWifi: true }, true],
  ])('la session quittée pendant l’attente (%s) : la saisie reste gardée pour sa prochaine connexion, et la session ouverte depuis n’est pas dite hors réseau', async (_cas, ensuite, connecte) => {
    installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    const { charger, donner } = suiteAttendue();
    const envoi = envoyerMutationGardee(racine, changements[0][1], undefined, charger);
    await laisserCourir();
    racine.modifier(ensuite);
    donner(null);
    expect(await envoi).toMatchObject({ ok: true, horsLigne: true, message: texteGardeeApresSession });
    expect(lireFileHorsLigne()).toHaveLength(1);
    expect(racine.etat.connecteWifi).toBe(connecte);
  });

  test('le stockage plein : rien n’est dit gardé, et sans le code dans la limite la saisie reste dans le formulaire', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    // Local storage with no room for a change.
    installerStockagesMemoire(10);
    const { charger, donner } = suiteAttendue();
    const quandGardee = vi.fn();
    const envoi = envoyerMutationGardee(racine, changements[0][1], quandGardee, charger);
    await laisserCourir();
    donner(null);
    expect(await envoi).toEqual({ ok: false, message: texteNonGardeeHorsLigne });
    expect(quandGardee).not.toHaveBeenCalled();
    expect(maitre.requetes).toEqual([]);
    expect(lireFileHorsLigne()).toEqual([]);
  });

  test('gardée sans le code, elle part une fois, sous son membre, au premier tour des boucles venues ensuite', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    const recue = { ...fiche('r-2', 'Deux'), version_enregistrement: 1 };
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, record: recue, revision: 4 }));
    maitre.repondre('GET', '/api/wifi/snapshot', json(200, { ok: true, revision: 4, compte: awa, tables: { [RESIDENTS]: [recue, fiche('r-1', 'Un')] } }));
    expect(await envoyerMutationGardee(racine, changements[0][1], undefined, async () => null)).toMatchObject({ horsLigne: true });
    const op = lireFileHorsLigne()[0]?.op_uuid;

    await tourCollaborateur(racine, 'j');
    await tourCollaborateur(racine, 'j');
    const envois = maitre.requetes.filter((r) => r.methode === 'POST');
    expect(envois.map((r) => [JSON.parse(r.corps ?? '{}').op_uuid, r.entetes.Authorization])).toEqual([[op, 'Bearer j']]);
    expect(lireFileHorsLigne()).toEqual([]);
    expect(racine.etat.connecteWifi).toBe(true);
  });

  test('le code là, la suite est celle des boucles : la même saisie gardée puis suivie jusqu’à sa réponse', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    maitre.repondre('POST', '/api/wifi/mutate', json(200, { ok: true, record: fiche('r-2', 'Deux'), revision: 4 }));
    maitre.repondre('GET', '/api/wifi/snapshot', json(200, { ok: true, revision: 4, compte: awa, tables: { [RESIDENTS]: [fiche('r-2', 'Deux')] } }));
    const resultat = await envoyerMutationGardee(racine, changements[0][1], undefined, async () => suiteEnvoiSecondaire);
    expect(resultat).toMatchObject({ ok: true, record: { id: 'r-2' } });
    expect(resultat.horsLigne).toBeUndefined();
    expect(lireFileHorsLigne()).toEqual([]);
  });
});

describe('le choix d’un conflit Wi-Fi est gardé avant toute attente', () => {
  const conflit: ConflitSync = { id: 'r-1', table: RESIDENTS, local: fiche('r-1', 'Moi', 2), distant: fiche('r-1', 'Patron', 4), source: 'wifi' };
  const entree = (op: string, id: string): MutationWifi => ({
    op_uuid: op,
    type: 'upsert',
    table: RESIDENTS,
    record: fiche(id, op),
    cree_le: 'x',
    auteur: { id: 'c-1', identifiant: 'awa', nom: 'Awa' },
  });

  test('« Garder ma version locale » sans le code : la version forcée attend dans la file, le conflit reste, en attente', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    ajouterFileHorsLigne(entree('o1', 'r-1'));
    ajouterFileHorsLigne(entree('o2', 'r-2'));
    racine.modifier({ conflits: [conflit] });
    const { charger, donner } = suiteAttendue();
    const choix = resoudreConflitGarde(racine, conflit, 'local', charger);
    await laisserCourir();
    const [o2, forcee] = lireFileHorsLigne();
    expect(o2?.op_uuid).toBe('o2');
    expect(forcee).toMatchObject({ type: 'upsert', record: conflit.local, base_version: 4, force: true, auteur: { id: 'c-1' } });
    expect(racine.etat.tablesExternes[RESIDENTS]).toEqual([conflit.local]);
    donner(null);
    expect(await choix).toBe('en_attente');
    expect(racine.etat.conflits).toEqual([conflit]);
    expect(racine.etat.connecteWifi).toBe(false);
    expect(maitre.requetes).toEqual([]);
  });

  test.each([
    ['non répondue', 'reseau' as const, ['o1', 'o2']],
    ['répondue', json(200, { ok: true, record: fiche('r-1', 'Moi', 5), revision: 6 }), ['o2']],
  ])('« Garder ma version locale » que le stockage ne peut garder, envoyée aussitôt et %s : ses changements remplacés ne quittent le téléphone qu’avec une réponse', async (_cas, reponse, restent) => {
    const maitre = installerFauxMaitre({ marqueur: true });
    maitre.repondre('POST', '/api/wifi/mutate', reponse);
    const racine = racineCollaborateur();
    ajouterFileHorsLigne(entree('o1', 'r-1'));
    ajouterFileHorsLigne(entree('o2', 'r-2'));
    racine.modifier({ conflits: [conflit] });
    // Storage has no room for the queue with the choice in it.
    const ecrire = localStorage.setItem.bind(localStorage);
    vi.spyOn(localStorage, 'setItem').mockImplementation((cle, valeur) => {
      if (cle === cleFileHorsLigne && valeur.includes('"force":true')) throw new DOMException('Quota dépassé.', 'QuotaExceededError');
      ecrire(cle, valeur);
    });
    await resoudreConflitGarde(racine, conflit, 'local', async () => null);
    expect(maitre.corps(0)).toMatchObject({ record: conflit.local, force: true });
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(restent);
  });

  test('« Prendre la version distante » sans le code : la file de la fiche est vidée et le conflit réglé, rien n’est envoyé', async () => {
    const maitre = installerFauxMaitre({ marqueur: true });
    const racine = racineCollaborateur();
    ajouterFileHorsLigne(entree('o1', 'r-1'));
    ajouterFileHorsLigne(entree('o2', 'r-2'));
    racine.modifier({ conflits: [conflit] });
    expect(await resoudreConflitGarde(racine, conflit, 'distant', async () => null)).toBe('resolue');
    expect(lireFileHorsLigne().map((m) => m.op_uuid)).toEqual(['o2']);
    expect(racine.etat.conflits).toEqual([]);
    expect(maitre.requetes).toEqual([]);
  });
});
