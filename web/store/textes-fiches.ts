// The JSON text of every module record outside training, kept beside the database and brought up
// to date by each committed write, so that a whole table's text (the LAN snapshot, pushed after
// every pull) is joined from texts already made instead of read and serialised again. A table is
// read whole once, the first time its text is asked for; the store's write path tells the rest.
import { suivreEcrituresModules, type EcritureModule } from './base';
import { BORNES_PARTIES_ID, lireTableModule } from './lecture';

// A table's ids are split into the parts a whole read hands over (`BORNES_PARTIES_ID`), each part
// joining its own texts: a write joins one part again, a few hundred records, and the table's
// text is the parts put end to end, in the order a whole read gives.

interface Partie {
  /** The part's ids in the table's key order. */
  ids: string[];
  /** The part's records' texts joined; null when something changed since. */
  texte: string | null;
}

interface TextesTable {
  /** Record id -> JSON text. */
  textes: Map<string, string>;
  parties: Partie[];
  /** The whole list's text; null when something changed since it was put together. */
  texte: string | null;
}

const tables = new Map<string, TextesTable>();
/** Tables being read whole: the writes committed meanwhile, laid over the reading afterwards. */
const lectures = new Map<string, { ecritures: EcritureModule[]; fin: Promise<TextesTable | null> }>();
let actif = false;

/** Where `id` stands, or would stand, in a sorted list (IndexedDB's order of texts, as `<` compares). */
function position(ordre: readonly string[], id: string): number {
  let bas = 0;
  let haut = ordre.length;
  while (bas < haut) {
    const milieu = (bas + haut) >>> 1;
    if (ordre[milieu] < id) bas = milieu + 1;
    else haut = milieu;
  }
  return bas;
}

function partieDe(table: TextesTable, id: string): Partie {
  const i = position(BORNES_PARTIES_ID, id);
  return table.parties[BORNES_PARTIES_ID[i] === id ? i + 1 : i];
}

function tableVide(): TextesTable {
  return { textes: new Map(), parties: Array.from({ length: BORNES_PARTIES_ID.length + 1 }, () => ({ ids: [], texte: null })), texte: null };
}

function retirer(table: TextesTable, id: string): void {
  if (!table.textes.delete(id)) return;
  const partie = partieDe(table, id);
  const i = position(partie.ids, id);
  if (partie.ids[i] === id) partie.ids.splice(i, 1);
  partie.texte = null;
  table.texte = null;
}

function poser(table: TextesTable, id: string, texte: string): void {
  const partie = partieDe(table, id);
  if (!table.textes.has(id)) partie.ids.splice(position(partie.ids, id), 0, id);
  table.textes.set(id, texte);
  partie.texte = null;
  table.texte = null;
}

/** Lays one committed write over a table's texts; false when the table must be read again. */
function appliquer(table: TextesTable, ecriture: EcritureModule): boolean {
  switch (ecriture.type) {
    case 'vider':
      Object.assign(table, tableVide());
      return true;
    case 'delete':
      for (const id of ecriture.ids) if (typeof id === 'string') retirer(table, id);
      return true;
    case 'put':
      for (let i = 0; i < ecriture.ids.length; i++) {
        const id = ecriture.ids[i];
        // Keys other than texts sort apart in IndexedDB: such a table is read again each time.
        if (typeof id !== 'string') return false;
        const texte = ecriture.textes[i];
        if (texte === null) retirer(table, id);
        else poser(table, id, texte);
      }
      return true;
    default:
      return false;
  }
}

/** Writes asked of each table whose transaction has not ended yet. */
const ouvertes = new Map<string, Set<Promise<unknown>>>();

function ecrite(nom: string, ecriture: EcritureModule): void {
  lectures.get(nom)?.ecritures.push(ecriture);
  const table = tables.get(nom);
  if (table && !appliquer(table, ecriture)) tables.delete(nom);
}

suivreEcrituresModules({
  actif: () => actif,
  ecriture(nom, fin) {
    const enCours = ouvertes.get(nom) ?? new Set<Promise<unknown>>();
    ouvertes.set(nom, enCours);
    const suivie = fin.then((ecriture) => {
      enCours.delete(suivie);
      if (ecriture) ecrite(nom, ecriture);
    });
    enCours.add(suivie);
  },
});

/** Waits until every write asked of the table so far has been told or dropped. */
async function attendreEcritures(nom: string): Promise<void> {
  const enCours = ouvertes.get(nom);
  while (enCours && enCours.size > 0) await Promise.all(enCours);
}

/** Reads the table whole; null when its ids are not all texts (it is then not kept). */
function lireTextes(nom: string): Promise<TextesTable | null> {
  const enCours = lectures.get(nom);
  if (enCours) return enCours.fin;
  const ecritures: EcritureModule[] = [];
  const fin = (async () => {
    try {
      const fiches = await lireTableModule(nom);
      const table = tableVide();
      for (const fiche of fiches) {
        if (typeof fiche.id !== 'string') return null;
        if (fiche.est_formation === true) continue;
        // Read in key order: each id goes at the end of its part.
        table.textes.set(fiche.id, JSON.stringify(fiche));
        partieDe(table, fiche.id).ids.push(fiche.id);
      }
      // Writes committed while the table was read: laid over it in order. One that the reading
      // already saw gives the same texts again.
      for (const ecriture of ecritures) if (!appliquer(table, ecriture)) return null;
      tables.set(nom, table);
      return table;
    } finally {
      lectures.delete(nom);
    }
  })();
  lectures.set(nom, { ecritures, fin });
  return fin;
}

/** A table's text from its kept texts. */
function texteJoint(table: TextesTable): string {
  if (table.texte === null) {
    const textes = table.textes;
    let texte = '';
    for (const partie of table.parties) {
      if (partie.ids.length === 0) continue;
      partie.texte ??= partie.ids.map((id) => textes.get(id)).join(',');
      // Put end to end without copying the parts: the text is copied once, when it is sent.
      texte = texte === '' ? partie.texte : texte + ',' + partie.texte;
    }
    table.texte = `[${texte}]`;
  }
  return table.texte;
}

async function texteRelu(nom: string): Promise<string> {
  const fiches = await lireTableModule(nom);
  return JSON.stringify(fiches.filter((fiche) => fiche.est_formation !== true));
}

/**
 * The JSON text of the list of a module table's records outside training, in the table's key
 * order: what `JSON.stringify` gives of those records as read from the table.
 */
export async function texteFichesHorsFormation(nom: string): Promise<string> {
  actif = true;
  await attendreEcritures(nom);
  const table = tables.get(nom) ?? (await lireTextes(nom));
  return table ? texteJoint(table) : texteRelu(nom);
}

/**
 * The same text as the caller's read transaction sees the table, asked inside it once a first
 * read in it has come back: from then on every write begun before the transaction has ended and
 * been told here, and none begun since can end before it. A write not told yet (one that waits for
 * the transaction) makes the table read inside it; nothing is waited for outside it.
 */
export async function texteFichesHorsFormationEnTransaction(nom: string): Promise<string> {
  actif = true;
  if ((ouvertes.get(nom)?.size ?? 0) > 0 || lectures.has(nom)) return texteRelu(nom);
  const table = tables.get(nom) ?? (await lireTextes(nom));
  return table ? texteJoint(table) : texteRelu(nom);
}

/** Forgets every kept text, so that a test starts again from the database alone (no read may be running). */
export function oublierTextesFiches(): void {
  tables.clear();
}
