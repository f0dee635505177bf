// The JSON text of every module record outside training, kept beside the database and brought up
// to date by each committed write, so that a whole table's text (the LAN snapshot, pushed after
// every pull) is joined from texts already made instead of read and serialised again. A table is
// read whole once, the first time its text is asked for; the store's write path tells the rest.
import { suivreEcrituresModules, type EcritureModule } from './base';
import { lireTableModule } from './lecture';

interface TextesTable {
  /** Record id -> JSON text. */
  textes: Map<string, string>;
  /** The ids in the table's key order; null when they must be sorted again. */
  ordre: string[] | null;
  /** The whole list's text; null when something changed since it was joined. */
  texte: string | null;
}

const tables = new Map<string, TextesTable>();
/** Tables being read whole: the writes committed meanwhile, laid over the reading afterwards. */
const lectures = new Map<string, { ecritures: EcritureModule[]; fin: Promise<TextesTable | null> }>();
let actif = false;

/** IndexedDB's order of text keys: code unit by code unit, as `<` compares. */
function comparerIds(a: string, b: string): number {
  return a < b ? -1 : a > b ? 1 : 0;
}

/** Where `id` stands, or would stand, in the sorted list. */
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

function retirer(table: TextesTable, id: string): void {
  if (!table.textes.delete(id)) return;
  table.texte = null;
  if (!table.ordre) return;
  const i = position(table.ordre, id);
  if (table.ordre[i] === id) table.ordre.splice(i, 1);
}

/** Lays one committed write over a table's texts; false when the table must be read again. */
function appliquer(table: TextesTable, ecriture: EcritureModule): boolean {
  switch (ecriture.type) {
    case 'vider':
      table.textes.clear();
      table.ordre = [];
      table.texte = null;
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
        if (texte === null) {
          retirer(table, id);
          continue;
        }
        if (!table.textes.has(id) && table.ordre) table.ordre.splice(position(table.ordre, id), 0, id);
        table.textes.set(id, texte);
        table.texte = null;
      }
      return true;
    default:
      return false;
  }
}

suivreEcrituresModules({
  actif: () => actif,
  ecrite(nom, ecriture) {
    lectures.get(nom)?.ecritures.push(ecriture);
    const table = tables.get(nom);
    if (table && !appliquer(table, ecriture)) tables.delete(nom);
  },
});

/** Reads the table whole; null when its ids are not all texts (it is then not kept). */
function lireTextes(nom: string): Promise<TextesTable | null> {
  const enCours = lectures.get(nom);
  if (enCours) return enCours.fin;
  const ecritures: EcritureModule[] = [];
  const fin = (async () => {
    try {
      const fiches = await lireTableModule(nom);
      const table: TextesTable = { textes: new Map(), ordre: [], texte: null };
      for (const fiche of fiches) {
        if (typeof fiche.id !== 'string') return null;
        if (fiche.est_formation === true) continue;
        table.textes.set(fiche.id, JSON.stringify(fiche));
        table.ordre!.push(fiche.id);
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

/**
 * The JSON text of the list of a module table's records outside training, in the table's key
 * order: what `JSON.stringify` gives of those records as read from the table.
 */
export async function texteFichesHorsFormation(nom: string): Promise<string> {
  actif = true;
  const table = tables.get(nom) ?? (await lireTextes(nom));
  if (!table) {
    const fiches = await lireTableModule(nom);
    return JSON.stringify(fiches.filter((fiche) => fiche.est_formation !== true));
  }
  if (table.texte === null) {
    if (!table.ordre) table.ordre = [...table.textes.keys()].sort(comparerIds);
    const textes = table.textes;
    table.texte = `[${table.ordre.map((id) => textes.get(id)).join(',')}]`;
  }
  return table.texte;
}

/** Forgets every kept text (the database was replaced, or tests). */
export function oublierTextesFiches(): void {
  tables.clear();
}
