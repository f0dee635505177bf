// Reading a module table: the whole of it, part by part, or only what its list shows first.
import { modulesMetier } from '../catalogue';
import { baseLocale, type BaseLocale } from './base';
import { CHAMP_ORDRE, CLE_HORS_ALPHABET, cleOrdre, colonnesOrdonnables, ORDRE_RECENT } from './ordre';
import type { FicheModule } from './types';

// Ids are mostly random UUIDs (lower-case hex), which these bounds split into 32 even parts
// ("08", "10", … "f8"). The parts are asked for together in one read transaction (one consistent
// view of the table): the browser hands each over as soon as it is read, so the page unpacks a
// few hundred records at a time and stays free to draw and answer between parts. Any other id
// still falls into exactly one part, and the parts follow one another in key order.
export const BORNES_PARTIES_ID = /* @__PURE__ */ Array.from({ length: 31 }, (_, i) => ((i + 1) * 8).toString(16).padStart(2, '0'));

/**
 * Every record of a module table, in the order of their ids (as `toArray` gives them).
 * `surPartie` sees each part as it arrives, in that order.
 */
export async function lireTableModule(
  nom: string,
  base: BaseLocale = baseLocale,
  surPartie?: (partie: FicheModule[]) => void,
): Promise<FicheModule[]> {
  const table = base.tableModule(nom);
  return base.transaction('r', table, async () => {
    const parId = () => table.where(':id');
    const requetes = [
      parId().below(BORNES_PARTIES_ID[0]),
      ...BORNES_PARTIES_ID.slice(1).map((borne, i) => parId().between(BORNES_PARTIES_ID[i], borne, true, false)),
      parId().aboveOrEqual(BORNES_PARTIES_ID[BORNES_PARTIES_ID.length - 1]),
    ];
    const parties = await Promise.all(
      requetes.map((requete) =>
        requete.toArray().then((partie) => {
          surPartie?.(partie);
          return partie;
        }),
      ),
    );
    return parties.flat();
  });
}

/** The number of records of a module table that are not training records, counted on its order index. */
export async function compterFichesHorsFormation(nom: string, base: BaseLocale = baseLocale): Promise<number> {
  return base.tableModule(nom).where(`${CHAMP_ORDRE}.${ORDRE_RECENT}`).between([0], [0, []], true, true).count();
}

export interface OrdreListe {
  /** Field key of the sort column; empty for newest first. */
  colonne: string;
  sens: 'asc' | 'desc';
}

export interface DebutTable {
  /** Records among which the list's first rows are, whatever the rest of the table holds. */
  fiches: FicheModule[];
  /** True when these are every record of the mode: the table holds no other. */
  toutes: boolean;
}

/**
 * Reads, through the table's order index, the records of one mode (training or not) that the list
 * shows first in the given order: at least the first `n`, in a time that does not grow with the
 * table. Rows equal in the index are read together (the list sorts them finely itself), as are
 * those whose text the index cannot order. Null when the order has no index: read the whole table.
 */
export async function lireDebutTable(
  nom: string,
  modeFormation: boolean,
  ordre: OrdreListe,
  n: number,
  base: BaseLocale = baseLocale,
): Promise<DebutTable | null> {
  const module = modulesMetier.find((m) => m.table === nom);
  const table = base.tableModule(nom);
  const cle = ordre.colonne || ORDRE_RECENT;
  if (!module || (ordre.colonne && !colonnesOrdonnables(module).includes(ordre.colonne))) return null;
  const index = `${CHAMP_ORDRE}.${cle}`;
  const mode = modeFormation ? 1 : 0;
  // The mode's whole range: [mode] sorts before every [mode, …], and an array after any number or text.
  const fin: unknown[] = [mode, []];
  // Fewer rows than asked are the whole mode only when every record of the table is in the index:
  // a record written to IndexedDB around this store has no order keys and only the whole read finds it.
  const toutIndexe = async () => {
    const [enTout, indexees] = await Promise.all([table.count(), table.where(index).between([0], [1, []], true, true).count()]);
    return enTout === indexees;
  };
  return base.transaction('r', table, async () => {
    if (!ordre.colonne) {
      const fiches = await table.where(index).between([mode], fin, true, true).limit(n).toArray();
      return { fiches, toutes: fiches.length < n && (await toutIndexe()) };
    }
    const horsAlphabet = await table.where(index).equals([mode, CLE_HORS_ALPHABET]).toArray();
    const rangees = table.where(index).between([mode, CLE_HORS_ALPHABET], fin, false, true);
    const tete = await (ordre.sens === 'asc' ? rangees : rangees.reverse()).limit(n).toArray();
    if (tete.length < n) return { fiches: [...horsAlphabet, ...tete], toutes: await toutIndexe() };
    // The last group read (one value key) may go on past the first n rows: when it holds one text
    // only, the index gives its rows in the list's order; otherwise the list orders the whole group.
    const valeurGroupe = cleOrdre(tete[n - 1], cle, module.champs)[1];
    const groupe = () => table.where(index).between([mode, valeurGroupe], [mode, valeurGroupe, []], true, true);
    const [premiere] = await groupe().limit(1).toArray();
    const [derniere] = await groupe().reverse().limit(1).toArray();
    const texte = (f: FicheModule | undefined) => (f ? cleOrdre(f, cle, module.champs)[2] : undefined);
    const avant = tete.filter((f) => cleOrdre(f, cle, module.champs)[1] !== valeurGroupe);
    const dansGroupe = tete.length - avant.length;
    const suite = texte(premiere) === texte(derniere) ? await groupe().limit(dansGroupe).toArray() : await groupe().toArray();
    return { fiches: [...horsAlphabet, ...avant, ...suite], toutes: false };
  });
}
