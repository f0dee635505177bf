import 'fake-indexeddb/auto';
import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes } from 'node:crypto';
import { beforeEach, describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { baseLocale, genererExemples, restaurerSauvegarde, enregistrerFiche, PROFONDEUR_FICHE_MAX, type FicheModule } from '../store';
import { racineEssai } from '../session/racine-essai.test-outils';
import {
  choisirFichierSauvegarde,
  ouvrirExportSauvegarde,
  validerModaleSauvegarde,
  type ServicesSauvegarde,
} from './operations-sauvegarde';
import {
  chiffrerSauvegarde,
  dechiffrerSauvegarde,
  lireEnveloppeSauvegarde,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_SAUVEGARDE_INVALIDE,
  octetsFichierSauvegarde,
  type EnveloppeSauvegarde,
} from './sauvegarde';
import { structureDepuisValeur } from '../catalogue/structure';

const [RESIDENTS, SOINS] = modulesMetier.map((m) => m.table);
// Files made in these tests use the smallest count a file may carry; reading always takes the file's own count.
const ITERATIONS_ESSAI = 100_000;
const PHRASE = 'phrase secrète ombreval';

interface Enregistre {
  nom: string;
  type: string;
  texte: string;
}

function services(enregistres: Enregistre[] = [], partiel: Partial<ServicesSauvegarde> = {}): ServicesSauvegarde {
  return {
    lireTableModule: (table) => baseLocale.tableModule(table).toArray() as Promise<FicheModule[]>,
    enregistrerOctetsLocal: async (nom, type, octets) => {
      enregistres.push({ nom, type, texte: new TextDecoder().decode(octets) });
      return { ok: true, message: `Fichier enregistré dans : /docs/${nom}` };
    },
    restaurerSauvegarde,
    iterations: ITERATIONS_ESSAI,
    maintenant: () => new Date('2026-03-04T10:15:42.123Z'),
    ...partiel,
  };
}

/** What node:crypto makes of an envelope: PBKDF2-SHA-256, then AES-256-GCM with the tag at the end. */
function dechiffrerAvecNode(enveloppe: EnveloppeSauvegarde, phrase: string): unknown {
  const cle = pbkdf2Sync(Buffer.from(phrase, 'utf8'), Buffer.from(enveloppe.sel), enveloppe.iterations, 32, 'sha256');
  const donnees = Buffer.from(enveloppe.donnees);
  const dechiffreur = createDecipheriv('aes-256-gcm', cle, Buffer.from(enveloppe.iv));
  dechiffreur.setAuthTag(donnees.subarray(donnees.length - 16));
  const clair = Buffer.concat([dechiffreur.update(donnees.subarray(0, donnees.length - 16)), dechiffreur.final()]);
  return JSON.parse(clair.toString('utf8'));
}

/** An envelope written by node:crypto alone. */
function chiffrerAvecNode(contenu: unknown, phrase: string, iterations = ITERATIONS_ESSAI): EnveloppeSauvegarde {
  const sel = randomBytes(16);
  const iv = randomBytes(12);
  const cle = pbkdf2Sync(Buffer.from(phrase, 'utf8'), sel, iterations, 32, 'sha256');
  const chiffreur = createCipheriv('aes-256-gcm', cle, iv);
  const texte = typeof contenu === 'string' ? contenu : JSON.stringify(contenu);
  const chiffre = Buffer.concat([chiffreur.update(Buffer.from(texte, 'utf8')), chiffreur.final(), chiffreur.getAuthTag()]);
  return {
    version: 1,
    algorithme: 'AES-256-GCM',
    kdf: 'PBKDF2-SHA-256',
    iterations,
    sel: [...sel],
    iv: [...iv],
    donnees: [...chiffre],
  };
}

const fiche = (id: string, nom: string): FicheModule => ({
  id,
  op_uuid: `op-${id}`,
  version_enregistrement: 3,
  cree_le: '2025-01-01T00:00:00.000Z',
  modifie_le: '2025-02-01T00:00:00.000Z',
  est_exemple: false,
  est_formation: false,
  nom_resident: nom,
});

async function instantane(): Promise<Record<string, unknown[]>> {
  const tout: Record<string, unknown[]> = {};
  for (const t of baseLocale.tables) tout[t.name] = await t.toArray();
  return tout;
}

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

describe('fichier écrit par le front, lu par node:crypto', () => {
  test('600 000 itérations, membres dans l’ordre, octets en nombres sur leur ligne, nom du fichier', async () => {
    await genererExemples('directrice');
    await enregistrerFiche(RESIDENTS, { id: 'r-1', nom_resident: 'Mme Loubaki', est_formation: true }, 'directrice', true);
    const structure = structureDepuisValeur({ nomOrganisme: 'Résidence Ombreval', extra: 1 });
    const racine = racineEssai({ structure });
    const enregistres: Enregistre[] = [];
    ouvrirExportSauvegarde(racine);
    racine.modifier({ modaleSauvegarde: { mode: 'export', phrase: PHRASE, erreur: '' } });
    await validerModaleSauvegarde(racine, services(enregistres, { iterations: 600_000 }));

    expect(racine.etat.modaleSauvegarde).toBeNull();
    expect(racine.etat.messageParametres).toBe(
      'Sauvegarde chiffrée AES-256-GCM créée. Fichier enregistré dans : /docs/qmv-sauvegarde-1772619342123.kestro.json',
    );
    expect(enregistres).toHaveLength(1);
    const { nom, type, texte } = enregistres[0];
    expect(nom).toBe('qmv-sauvegarde-1772619342123.kestro.json');
    expect(type).toBe('application/json');
    const enveloppe = JSON.parse(texte) as EnveloppeSauvegarde;
    expect(texte).toBe(JSON.stringify(enveloppe, null, 2));
    expect(Object.keys(enveloppe)).toEqual(['version', 'algorithme', 'kdf', 'iterations', 'sel', 'iv', 'donnees']);
    expect(enveloppe).toMatchObject({ version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000 });
    expect(texte).toContain('"sel": [\n    ');
    expect([enveloppe.sel.length, enveloppe.iv.length]).toEqual([16, 12]);

    const contenu = dechiffrerAvecNode(enveloppe, PHRASE) as Record<string, unknown>;
    expect(Object.keys(contenu)).toEqual(['application', 'exporte_le', 'structure', ...modulesMetier.map((m) => m.table)]);
    expect(contenu.application).toBe('com.kestro.ombreval');
    expect(contenu.exporte_le).toBe('2026-03-04T10:15:42.123Z');
    expect(contenu.structure).toEqual(structure);
    for (const module of modulesMetier) {
      expect(contenu[module.table]).toEqual(await baseLocale.tableModule(module.table).toArray());
    }
    // Training rows travel too.
    expect((contenu[RESIDENTS] as FicheModule[]).some((f) => f.id === 'r-1' && f.est_formation)).toBe(true);
  }, 30_000);

  test('deux exports de la même phrase : sel, iv et données tous différents', async () => {
    const contenu = { application: 'x', exporte_le: 'y', structure: {} };
    const a = await chiffrerSauvegarde(contenu, PHRASE, ITERATIONS_ESSAI);
    const b = await chiffrerSauvegarde(contenu, PHRASE, ITERATIONS_ESSAI);
    expect(a.sel).not.toEqual(b.sel);
    expect(a.iv).not.toEqual(b.iv);
    expect(a.donnees).not.toEqual(b.donnees);
  });

  test.each([
    ['octets ordinaires', { sel: [0, 255, 7], iv: [10], donnees: [1, 2, 3, 200] }],
    ['listes vides', { sel: [], iv: [], donnees: [9] }],
  ])('les octets du fichier sont ceux de JSON.stringify(…, null, 2) : %s', (_nom, octets) => {
    const enveloppe: EnveloppeSauvegarde = { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000, ...octets };
    const attendu = JSON.stringify(enveloppe, null, 2);
    expect(new TextDecoder().decode(octetsFichierSauvegarde(enveloppe))).toBe(attendu);
    // The same envelope with its arrays held as bytes gives the same file.
    const enOctets = { ...enveloppe, sel: Uint8Array.from(octets.sel), iv: Uint8Array.from(octets.iv), donnees: Uint8Array.from(octets.donnees) };
    expect(new TextDecoder().decode(octetsFichierSauvegarde(enOctets))).toBe(attendu);
  });

  test('chaque valeur d’octet, de 0 à 255, est écrite comme JSON l’écrit', () => {
    const tous = Array.from({ length: 256 }, (_, n) => n);
    const enveloppe: EnveloppeSauvegarde = { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000, sel: tous, iv: [], donnees: [...tous].reverse() };
    expect(new TextDecoder().decode(octetsFichierSauvegarde({ ...enveloppe, sel: Uint8Array.from(tous), iv: new Uint8Array(0), donnees: Uint8Array.from(enveloppe.donnees) }))).toBe(
      JSON.stringify(enveloppe, null, 2),
    );
  });

  test.each([[256], [-1], [1.5], [Number.NaN]])('une valeur %s qui n’est pas un octet est refusée', (valeur) => {
    const enveloppe: EnveloppeSauvegarde = { version: 1, algorithme: 'AES-256-GCM', kdf: 'PBKDF2-SHA-256', iterations: 600000, sel: [1], iv: [2], donnees: [3, valeur] };
    expect(() => octetsFichierSauvegarde(enveloppe)).toThrow();
  });
});

describe('fichier écrit par node:crypto, restauré par le front', () => {
  test('remplace les tables présentes et la structure ; comptes, journal et formation intacts', async () => {
    await genererExemples('directrice');
    await baseLocale.comptes.put({ id: 'compte-1' });
    await baseLocale.formation.put({ id: 'f-1' });
    const journalAvant = await baseLocale.journal.count();
    const enveloppe = chiffrerAvecNode(
      {
        application: 'autre.paquet',
        exporte_le: '2026-01-01T00:00:00.000Z',
        structure: { nomOrganisme: 'Maison Bel Âge' },
        [RESIDENTS]: [fiche('a', 'M. Mabiala'), fiche('b', 'Mme Ngoma')],
        [SOINS]: [],
      },
      PHRASE,
    );
    const racine = racineEssai({
      compteCourant: { id: 'c', identifiant: 'directrice', role: 'proprietaire' },
      modaleSauvegarde: { mode: 'import', phrase: PHRASE, fichierTexte: JSON.stringify(enveloppe, null, 2), erreur: '' },
    });
    await validerModaleSauvegarde(racine, services());

    expect(racine.etat.modaleSauvegarde).toBeNull();
    expect(racine.etat.messageParametres).toBe('Sauvegarde restaurée : 2 module(s), 2 fiche(s).');
    expect(racine.etat.structure.nomOrganisme).toBe('Maison Bel Âge');
    expect(racine.etat.structure.signataireFonction).toBe('Le Responsable');
    expect(racine.recompterFiches).toHaveBeenCalled();
    expect(await baseLocale.tableModule(RESIDENTS).toArray()).toEqual([fiche('a', 'M. Mabiala'), fiche('b', 'Mme Ngoma')]);
    expect(await baseLocale.tableModule(SOINS).count()).toBe(0);
    expect(await baseLocale.tableModule(modulesMetier[2].table).count()).toBeGreaterThan(0);
    expect(await baseLocale.comptes.count()).toBe(1);
    expect(await baseLocale.formation.count()).toBe(1);
    const dernier = await baseLocale.journal.orderBy('horodatage').last();
    expect(await baseLocale.journal.count()).toBe(journalAvant + 1);
    expect(dernier).toMatchObject({ utilisateur: 'directrice', action: 'RESTAURATION_SAUVEGARDE', details: 'tables=2;lignes=2' });
  });

  test.each([
    ['« version » 2', { version: 2 }],
    ['sans « version »', { version: undefined }],
    ['un autre « algorithme »', { algorithme: 'AES-128-CBC' }],
    ['un autre « kdf »', { kdf: 'scrypt' }],
  ])('un fichier qui se déchiffre est restauré avec %s : ces textes ne sont pas lus', async (_nom, textes) => {
    const enveloppe = { ...chiffrerAvecNode({ application: 'com.kestro.ombreval', [RESIDENTS]: [fiche('v', 'Mme Okemba')] }, PHRASE), ...textes };
    const racine = racineEssai({ modaleSauvegarde: { mode: 'import', phrase: PHRASE, fichierTexte: JSON.stringify(enveloppe), erreur: '' } });
    await validerModaleSauvegarde(racine, services());
    expect(racine.etat.modaleSauvegarde).toBeNull();
    expect(racine.etat.messageParametres).toBe('Sauvegarde restaurée : 1 module(s), 1 fiche(s).');
    expect(await baseLocale.tableModule(RESIDENTS).toArray()).toEqual([fiche('v', 'Mme Okemba')]);
  });

  test('un fichier sans « iterations » se lit avec 600 000 ; zéro aussi', () => {
    const { iterations: _, ...sans } = chiffrerAvecNode({}, PHRASE);
    expect(lireEnveloppeSauvegarde(sans).iterations).toBe(600000);
    expect(lireEnveloppeSauvegarde({ ...sans, iterations: 0 }).iterations).toBe(600000);
  });
});

/** Lists inside lists, `niveaux` levels deep. */
function imbrique(niveaux: number): unknown {
  let valeur: unknown = [];
  for (let n = 1; n < niveaux; n++) valeur = [valeur];
  return valeur;
}

describe('fichiers refusés : le message unique et la base inchangée', () => {
  const valide = { application: 'com.kestro.ombreval', exporte_le: 'x', structure: { nomOrganisme: 'Pirate' }, [RESIDENTS]: [fiche('z', 'Z')] };
  // One envelope of the valid payload, altered member by member (each derivation costs 100,000 rounds).
  let base: EnveloppeSauvegarde | undefined;
  const modifier = (changement: (e: Record<string, unknown>) => unknown) => {
    base ??= chiffrerAvecNode(valide, PHRASE);
    const e = structuredClone(base) as unknown as Record<string, unknown>;
    return JSON.stringify(changement(e) ?? e, null, 2);
  };
  const avec = (membre: string, valeur: unknown) => modifier((e) => ({ ...e, [membre]: valeur }));
  const sans = (membre: string) =>
    modifier((e) => {
      delete e[membre];
      return e;
    });
  const seize = Array(16).fill(1);

  const cas: [string, () => string, string?][] = [
    ['fichier vide', () => ''],
    ['fichier d’espaces', () => '   '],
    ['pas du JSON', () => 'ceci n’est pas une sauvegarde'],
    ['JSON tronqué', () => modifier((e) => e).slice(0, 400)],
    ['un tableau JSON', () => '[1, 2, 3]'],
    ['itérations sous 100 000', () => avec('iterations', 99_999)],
    ['itérations au-dessus de 10 000 000', () => avec('iterations', 10_000_001)],
    ['itérations non entières', () => avec('iterations', 100_000.5)],
    ['itérations en texte', () => avec('iterations', '600000')],
    ['sel de 15 octets', () => avec('sel', seize.slice(1))],
    ['sel avec 256', () => avec('sel', [...seize.slice(1), 256])],
    ['sel manquant', () => sans('sel')],
    ['iv de 13 octets', () => avec('iv', Array(13).fill(0))],
    ['iv avec -1', () => avec('iv', [...Array(11).fill(0), -1])],
    ['iv en base64', () => avec('iv', 'AAAAAAAAAAAAAAAA')],
    ['données de 16 octets (l’étiquette seule)', () => avec('donnees', seize)],
    ['données avec un texte', () => modifier((e) => ({ ...e, donnees: [...(e.donnees as number[]).slice(1), '7'] }))],
    ['données tronquées', () => modifier((e) => ({ ...e, donnees: (e.donnees as number[]).slice(0, -1) }))],
    ['octet d’étiquette inversé', () => modifier((e) => ({ ...e, donnees: (e.donnees as number[]).map((n, i, t) => (i === t.length - 1 ? n ^ 1 : n)) }))],
    ['octet chiffré modifié', () => modifier((e) => ({ ...e, donnees: (e.donnees as number[]).map((n, i) => (i === 0 ? (n + 1) % 256 : n)) }))],
    ['mauvaise phrase secrète', () => modifier((e) => e), 'une autre phrase'],
    ['contenu qui n’est pas un objet', () => JSON.stringify(chiffrerAvecNode([valide], PHRASE))],
    ['contenu qui n’est pas du JSON', () => JSON.stringify(chiffrerAvecNode('{"application":', PHRASE))],
    ['module qui n’est pas une liste', () => JSON.stringify(chiffrerAvecNode({ ...valide, [RESIDENTS]: { a: 1 } }, PHRASE))],
    ['fiche sans identifiant', () => JSON.stringify(chiffrerAvecNode({ ...valide, [RESIDENTS]: [fiche('a', 'A'), { nom: 'sans id' }] }, PHRASE))],
    ['fiche à identifiant vide', () => JSON.stringify(chiffrerAvecNode({ ...valide, [SOINS]: [{ id: '' }] }, PHRASE))],
    [
      'fiche imbriquée sur 61 niveaux',
      () => JSON.stringify(chiffrerAvecNode({ ...valide, [RESIDENTS]: [{ id: 'p', notes: imbrique(PROFONDEUR_FICHE_MAX) }] }, PHRASE)),
    ],
    [
      'fiche de version au-delà de 2^53−1',
      () => JSON.stringify(chiffrerAvecNode({ ...valide, [RESIDENTS]: [{ ...fiche('v', 'V'), version_enregistrement: 2 ** 53 }] }, PHRASE)),
    ],
  ];

  test.each(cas)('%s', async (_nom, texte, phrase = PHRASE) => {
    await genererExemples('directrice');
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Avant' } });
    const avant = await instantane();
    const racine = racineEssai({ modaleSauvegarde: { mode: 'import', phrase, fichierTexte: texte(), erreur: '' } });
    await validerModaleSauvegarde(racine, services());
    expect(racine.etat.modaleSauvegarde?.erreur).toBe(MESSAGE_SAUVEGARDE_INVALIDE);
    expect(racine.etat.messageParametres).toBe('');
    expect(await instantane()).toEqual(avant);
  });

  test('l’échec de la base donne le même message', async () => {
    const enveloppe = chiffrerAvecNode(valide, PHRASE);
    const racine = racineEssai({ modaleSauvegarde: { mode: 'import', phrase: PHRASE, fichierTexte: JSON.stringify(enveloppe), erreur: '' } });
    await validerModaleSauvegarde(racine, services([], { restaurerSauvegarde: async () => Promise.reject(new Error('QuotaExceededError')) }));
    expect(racine.etat.modaleSauvegarde?.erreur).toBe(MESSAGE_SAUVEGARDE_INVALIDE);
  });

  test('dechiffrerSauvegarde échoue aussi, seule, sur une enveloppe malformée', async () => {
    await expect(dechiffrerSauvegarde({ version: 1 }, PHRASE)).rejects.toThrow();
  });
});

describe('la boîte de dialogue', () => {
  test.each([
    ['5 caractères refusés', 'abcde', MESSAGE_PHRASE_COURTE],
    ['une phrase vide refusée', '', MESSAGE_PHRASE_COURTE],
    ['six espaces acceptés', '      ', ''],
  ])('%s', async (_nom, phrase, erreur) => {
    const enregistres: Enregistre[] = [];
    const racine = racineEssai({ modaleSauvegarde: { mode: 'export', phrase, erreur: '' } });
    await validerModaleSauvegarde(racine, services(enregistres));
    expect(racine.etat.modaleSauvegarde?.erreur ?? '').toBe(erreur);
    expect(enregistres).toHaveLength(erreur ? 0 : 1);
  });

  test('un enregistrement refusé par le pont ferme la boîte et montre son seul message', async () => {
    const racine = racineEssai({ modaleSauvegarde: { mode: 'export', phrase: PHRASE, erreur: '' } });
    await validerModaleSauvegarde(
      racine,
      services([], { enregistrerOctetsLocal: async () => ({ ok: false, message: "Échec d'enregistrement Windows : disque plein" }) }),
    );
    expect(racine.etat.modaleSauvegarde).toBeNull();
    expect(racine.etat.messageParametres).toBe("Échec d'enregistrement Windows : disque plein");
  });

  test('une lecture impossible garde la boîte ouverte avec son message, sinon « Échec de la sauvegarde. »', async () => {
    for (const [erreur, attendu] of [
      [new Error('Base fermée.'), 'Base fermée.'],
      [new Error(''), 'Échec de la sauvegarde.'],
    ] as const) {
      const racine = racineEssai({ modaleSauvegarde: { mode: 'export', phrase: PHRASE, erreur: '' } });
      await validerModaleSauvegarde(racine, services([], { lireTableModule: async () => Promise.reject(erreur) }));
      expect(racine.etat.modaleSauvegarde?.erreur).toBe(attendu);
    }
  });

  test('sans fichier lu, la validation d’une restauration ne fait rien', async () => {
    const racine = racineEssai({ modaleSauvegarde: { mode: 'import', phrase: PHRASE, erreur: '' } });
    await validerModaleSauvegarde(racine, services());
    expect(racine.etat.modaleSauvegarde).toEqual({ mode: 'import', phrase: PHRASE, erreur: '' });
  });

  test('choisir deux fois le même fichier ouvre la boîte les deux fois ; aucun fichier : rien', async () => {
    const fichier = new File(['{"version":1}'], 'qmv-sauvegarde-1.kestro.json', { type: 'application/json' });
    const entree = { files: [fichier] as unknown as FileList, value: 'C:\\fakepath\\qmv.json' } as HTMLInputElement;
    const racine = racineEssai();
    for (let fois = 0; fois < 2; fois++) {
      entree.files = [fichier] as unknown as FileList;
      entree.value = 'C:\\fakepath\\qmv.json';
      await choisirFichierSauvegarde(racine, entree);
      expect(entree.value).toBe('');
      expect(racine.etat.modaleSauvegarde).toEqual({ mode: 'import', phrase: '', fichierTexte: '{"version":1}', erreur: '' });
      racine.modifier({ modaleSauvegarde: null });
    }
    entree.files = [] as unknown as FileList;
    await choisirFichierSauvegarde(racine, entree);
    expect(racine.etat.modaleSauvegarde).toBeNull();
  });
});
