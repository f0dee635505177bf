// Page side of the backup benchmark: real IndexedDB and Web Crypto in chromium. The driver calls
// window.bancSauvegarde.
import { render } from 'preact';
import { modulesMetier } from '../../web/catalogue';
import { enregistrerOctetsLocal, octetsVersBase64 } from '../../web/bridge';
import {
  baseLocale,
  genererUuid,
  HASH_INITIAL,
  lireTableModule,
  texteHashJournal,
  type EntreeJournal,
  type FicheModule,
} from '../../web/store';
import { empreinteSha256Sync } from '../../web/store/crypto';
import type { ContexteRacine, EtatApplication } from '../../web/shell';
import { structureParDefaut } from '../../web/settings';
import { EcranJournal } from '../../web/settings/EcranJournal';
import {
  choisirFichierSauvegarde,
  servicesSauvegardeLocaux,
  validerModaleSauvegarde,
  type ServicesSauvegarde,
} from '../../web/settings/operations-sauvegarde';
import {
  chiffrerSauvegarde,
  chiffrerSauvegardeEnOctets,
  construireContenuSauvegarde,
  octetsFichierSauvegarde,
} from '../../web/settings/sauvegarde';
import { restaurerSauvegarde } from '../../web/store';

const PHRASE = 'phrase du banc 2026';

/** The few members of the root the backup and the journal screen read and write. */
function racineBanc(): ContexteRacine {
  let etat = {
    structure: { ...structureParDefaut },
    compteCourant: null,
    modaleSauvegarde: null,
    messageParametres: '',
    entreesJournal: [],
    resultatJournal: '',
    empreinteCopiee: '',
    modeTelephone: false,
  } as unknown as EtatApplication;
  const racine = {
    get etat() {
      return etat;
    },
    lire: () => etat,
    modifier: (c: Parameters<ContexteRacine['modifier']>[0]) => {
      etat = { ...etat, ...(typeof c === 'function' ? c(etat) : c) };
    },
    recompterFiches: async () => undefined,
  };
  return racine as unknown as ContexteRacine;
}

function fiche(module: (typeof modulesMetier)[number], n: number): FicheModule {
  const maintenant = new Date().toISOString();
  const valeurs: Record<string, unknown> = {};
  for (const champ of module.champs) {
    valeurs[champ.cle] = champ.type === 'montant' || champ.type === 'entier' ? 1000 + n : `${champ.libelle} ${n} — valeur de banc`;
  }
  return {
    ...valeurs,
    id: genererUuid(),
    op_uuid: genererUuid(),
    version_enregistrement: 1,
    cree_le: maintenant,
    modifie_le: maintenant,
    est_exemple: false,
    est_formation: false,
  };
}

/** `nombre` records spread over the five modules, and as many chained journal rows. */
async function remplir(nombre: number) {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
  const parModule = Math.ceil(nombre / modulesMetier.length);
  for (const module of modulesMetier) {
    await baseLocale.tableModule(module.table).bulkPut(Array.from({ length: parModule }, (_, n) => fiche(module, n)));
  }
  const lignes: EntreeJournal[] = [];
  let precedent = HASH_INITIAL;
  const debut = Date.now() - nombre * 1000;
  for (let i = 0; i < nombre; i++) {
    const ligne: EntreeJournal = {
      id: genererUuid(),
      horodatage: new Date(debut + i * 1000).toISOString(),
      utilisateur: 'banc',
      action: 'CREATION',
      cible: `table:${i}`,
      details: 'version=1',
      hash_precedent: precedent,
      hash_courant: '',
    };
    ligne.hash_courant = empreinteSha256Sync(texteHashJournal(ligne));
    precedent = ligne.hash_courant;
    lignes.push(ligne);
  }
  await baseLocale.journal.bulkAdd(lignes);
  return { fiches: parModule * modulesMetier.length, journal: lignes.length };
}

let dernierFichier: Uint8Array | null = null;

/** The real services, the saved file's bytes kept for the restore (the browser download still happens). */
const services: ServicesSauvegarde = {
  ...servicesSauvegardeLocaux,
  enregistrerOctetsLocal: async (nom, type, octets, ouvrir) => {
    dernierFichier = octets;
    return enregistrerOctetsLocal(nom, type, octets, ouvrir);
  },
};

/** Export as the dialog runs it: read, derive, encrypt, serialise, save. */
async function sauvegarde() {
  const racine = racineBanc();
  racine.modifier({ modaleSauvegarde: { mode: 'export', phrase: PHRASE, erreur: '' } });
  const t = performance.now();
  await validerModaleSauvegarde(racine, services);
  const ms = performance.now() - t;
  if (racine.lire().modaleSauvegarde) throw new Error(racine.lire().modaleSauvegarde?.erreur);
  return { ms, octets: dernierFichier?.length ?? 0, message: racine.lire().messageParametres };
}

/** Restore as the dialog runs it: read the chosen file, decrypt, check, write. */
async function restauration() {
  if (!dernierFichier) throw new Error('Aucun fichier');
  const fichier = new File([dernierFichier as BlobPart], 'qmv-sauvegarde.kestro.json', { type: 'application/json' });
  const entree = { files: [fichier], value: 'x' } as unknown as HTMLInputElement;
  const racine = racineBanc();
  const t = performance.now();
  await choisirFichierSauvegarde(racine, entree);
  const modale = racine.lire().modaleSauvegarde;
  if (!modale) throw new Error('Fichier non lu');
  racine.modifier({ modaleSauvegarde: { ...modale, phrase: PHRASE } });
  await validerModaleSauvegarde(racine, services);
  const ms = performance.now() - t;
  if (racine.lire().modaleSauvegarde) throw new Error(racine.lire().modaleSauvegarde?.erreur);
  return { ms, message: racine.lire().messageParametres };
}

/**
 * The floor of a backup in this file format: each table read whole with the plain `toArray`, the
 * key derived and the payload encrypted, the numbers written from the ciphertext's bytes. Nothing
 * is saved.
 */
async function plancherSauvegarde() {
  const t = performance.now();
  const tables: Record<string, FicheModule[]> = {};
  for (const m of modulesMetier) tables[m.table] = await baseLocale.tableModule(m.table).toArray();
  const enveloppe = await chiffrerSauvegardeEnOctets(construireContenuSauvegarde({ ...structureParDefaut }, tables), PHRASE);
  const octets = octetsFichierSauvegarde(enveloppe);
  return { ms: performance.now() - t, octets: octets.length };
}

/** The payload of a backup of what the database holds now. */
async function contenuActuel() {
  const tables: Record<string, FicheModule[]> = {};
  for (const m of modulesMetier) tables[m.table] = await baseLocale.tableModule(m.table).toArray();
  return construireContenuSauvegarde({ ...structureParDefaut }, tables);
}

/**
 * The database step of a restore, timed three ways over the same 10,000-record payload: over a
 * database that differs from it by `differences` records (changed, missing, extra), onto an empty
 * device, and its floor: the same records put raw into IndexedDB with this schema after a clear.
 */
async function restaurationBase(differences: number) {
  const contenu = await contenuActuel();
  const tables = modulesMetier.map((m) => baseLocale.tableModule(m.table));
  // A mostly equal database: a few records changed, a few gone, a few that the backup lacks.
  const parTable = Math.max(1, Math.floor(differences / (3 * modulesMetier.length)));
  for (const table of tables) {
    const fiches = await table.toArray();
    await table.bulkPut(fiches.slice(0, parTable).map((f) => ({ ...f, version_enregistrement: f.version_enregistrement + 1, modifie_le: new Date().toISOString() })));
    await table.bulkDelete(fiches.slice(parTable, 2 * parTable).map((f) => f.id));
    await table.bulkPut(Array.from({ length: parTable }, () => ({ ...fiches[0], id: genererUuid() })));
  }
  let t = performance.now();
  await restaurerSauvegarde(contenu, 'banc');
  const presqueEgale = performance.now() - t;

  await Promise.all(tables.map((table) => table.clear()));
  t = performance.now();
  await restaurerSauvegarde(contenu, 'banc');
  const appareilVide = performance.now() - t;

  // The floor: a plain IndexedDB connection (no store code at all) to the same database.
  baseLocale.close();
  const idb = await new Promise<IDBDatabase>((ok, ko) => {
    const requete = indexedDB.open(baseLocale.name);
    requete.onsuccess = () => ok(requete.result);
    requete.onerror = () => ko(requete.error);
  });
  const noms = modulesMetier.map((m) => m.table);
  const vider = () =>
    new Promise<void>((ok, ko) => {
      const tx = idb.transaction(noms, 'readwrite');
      for (const nom of noms) tx.objectStore(nom).clear();
      tx.oncomplete = () => ok();
      tx.onerror = () => ko(tx.error);
    });
  await vider();
  // Records as the store keeps them: with their order keys, computed beforehand (not timed).
  await baseLocale.open();
  const avecCles: Record<string, unknown[]> = {};
  for (const nom of noms) {
    await baseLocale.tableModule(nom).bulkPut(contenu[nom] as FicheModule[]);
  }
  baseLocale.close();
  const brutes = await new Promise<Record<string, unknown[]>>((ok, ko) => {
    const tx = idb.transaction(noms, 'readonly');
    for (const nom of noms) {
      const r = tx.objectStore(nom).getAll();
      r.onsuccess = () => (avecCles[nom] = r.result);
    }
    tx.oncomplete = () => ok(avecCles);
    tx.onerror = () => ko(tx.error);
  });
  await vider();
  t = performance.now();
  await new Promise<void>((ok, ko) => {
    const tx = idb.transaction(noms, 'readwrite');
    for (const nom of noms) {
      const magasin = tx.objectStore(nom);
      for (const fiche of brutes[nom]) magasin.put(fiche);
    }
    tx.oncomplete = () => ok();
    tx.onerror = () => ko(tx.error);
  });
  const plancherVide = performance.now() - t;
  idb.close();
  await baseLocale.open();
  return { presqueEgale, appareilVide, plancherVide, lignes: modulesMetier.reduce((n, m) => n + (contenu[m.table] as unknown[]).length, 0) };
}

/** The export's steps one by one, and the serialisation beside JSON.stringify(…, null, 2). */
async function etapes() {
  const tables: Record<string, FicheModule[]> = {};
  let t = performance.now();
  for (const m of modulesMetier) tables[m.table] = await lireTableModule(m.table);
  const lecture = performance.now() - t;
  const contenu = construireContenuSauvegarde({ ...structureParDefaut }, tables);
  t = performance.now();
  const enveloppe = await chiffrerSauvegarde(contenu, PHRASE);
  const chiffrement = performance.now() - t;
  t = performance.now();
  const octets = octetsFichierSauvegarde(enveloppe);
  const serialisation = performance.now() - t;
  t = performance.now();
  const octetsJson = new TextEncoder().encode(JSON.stringify(enveloppe, null, 2));
  const serialisationJson = performance.now() - t;
  t = performance.now();
  octetsVersBase64(octets);
  const base64 = performance.now() - t;
  return {
    lecture,
    chiffrement,
    serialisation,
    serialisationJson,
    identiques: octets.length === octetsJson.length && octets.every((o, i) => o === octetsJson[i]),
    base64,
  };
}

/** Opening the journal screen: the root's read of the latest 80 rows, then the screen drawn. */
async function ouvertureJournal() {
  const hote = document.createElement('div');
  document.body.appendChild(hote);
  const t = performance.now();
  const entrees = await baseLocale.journal.orderBy('horodatage').reverse().limit(80).toArray();
  const racine = racineBanc();
  racine.modifier({ entreesJournal: entrees });
  render(<EcranJournal racine={racine} />, hote);
  await new Promise((ok) => requestAnimationFrame(() => setTimeout(ok, 0)));
  const ms = performance.now() - t;
  const lignes = hote.querySelectorAll('tbody tr').length;
  render(null, hote);
  hote.remove();
  return { ms, lignes };
}

declare global {
  interface Window {
    bancSauvegarde: {
      remplir: typeof remplir;
      sauvegarde: typeof sauvegarde;
      restauration: typeof restauration;
      etapes: typeof etapes;
      plancherSauvegarde: typeof plancherSauvegarde;
      restaurationBase: typeof restaurationBase;
      ouvertureJournal: typeof ouvertureJournal;
    };
  }
}

window.bancSauvegarde = { remplir, sauvegarde, restauration, etapes, plancherSauvegarde, restaurationBase, ouvertureJournal };
