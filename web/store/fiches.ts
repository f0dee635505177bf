// The one write path of module records: versioned, idempotent by operation id, audited;
// and the bulk deletion that leaves deletion markers.
import { baseLocale } from './base';
import { derniereLigneJournal, journaliser, ligneJournalSuivante } from './journal';
import { CLE_TOMBSTONES, fusionnerListesTombstones, normaliserTombstones } from './tombstones';
import { genererUuid } from './uuid';
import type { FicheModule, Tombstone } from './types';

/** A present, non-empty value as text; otherwise a new random UUID. */
function texteOuUuid(valeur: unknown): string {
  if (valeur === undefined || valeur === null) return genererUuid();
  const texte = String(valeur);
  return texte === '' ? genererUuid() : texte;
}

function versionStockee(valeur: unknown): number {
  return typeof valeur === 'number' && Number.isFinite(valeur) ? valeur : 0;
}

/**
 * Writes a module record and gives the stored version. A write whose `op_uuid` equals the
 * stored record's is a replay: the stored record comes back unchanged, nothing is audited.
 * Outside training, the write lifts the record's deletion marker and appends an audit row,
 * all in one transaction with the record.
 */
export async function enregistrerFiche(
  table: string,
  fiche: Readonly<Record<string, unknown>>,
  utilisateur: string,
  formation = false,
): Promise<FicheModule> {
  const tableFiches = baseLocale.tableModule(table);
  const entrante = fiche && typeof fiche === 'object' ? fiche : {};
  const maintenant = new Date().toISOString();
  const id = texteOuUuid(entrante.id);
  const opUuid = texteOuUuid(entrante.op_uuid);

  return baseLocale.transaction('rw', [tableFiches, baseLocale.journal, baseLocale.meta], async () => {
    // The three reads go out together: one round trip instead of three.
    const [stockee, marqueurs, derniere] = await Promise.all([
      tableFiches.get(id),
      formation === true ? undefined : baseLocale.meta.get(CLE_TOMBSTONES),
      formation === true ? undefined : derniereLigneJournal(),
    ]);
    if (stockee && stockee.op_uuid === opUuid) return stockee;

    const nouvelle: FicheModule = {
      ...stockee,
      ...entrante,
      id,
      op_uuid: opUuid,
      version_enregistrement: versionStockee(stockee?.version_enregistrement) + 1,
      cree_le: stockee?.cree_le || maintenant,
      modifie_le: maintenant,
      est_formation: formation === true,
    } as FicheModule;
    const ecritures: Promise<unknown>[] = [tableFiches.put(nouvelle)];

    if (formation !== true) {
      if (Array.isArray(marqueurs?.valeur)) {
        const liste = marqueurs.valeur as unknown[];
        const restants = liste.filter((m) => !estMarqueurDe(m, table, id));
        if (restants.length !== liste.length) ecritures.push(baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: restants }));
      }
      const ligne = ligneJournalSuivante(
        derniere,
        utilisateur,
        stockee ? 'MODIFICATION' : 'CREATION',
        `${table}:${id}`,
        `version=${nouvelle.version_enregistrement}`,
      );
      ecritures.push(baseLocale.journal.add(ligne));
    }
    await Promise.all(ecritures);
    return nouvelle;
  });
}

function estMarqueurDe(marqueur: unknown, table: string, id: string): boolean {
  return !!marqueur && typeof marqueur === 'object' && (marqueur as Tombstone).table === table && (marqueur as Tombstone).id === id;
}

/**
 * Deletes records by id and leaves a marker for each id given (absent ids included), so the
 * deletion reaches other devices. Gives the number of ids given.
 */
export async function supprimerFiches(table: string, ids: readonly string[], utilisateur: string): Promise<number> {
  const tableFiches = baseLocale.tableModule(table);
  if (!Array.isArray(ids) || ids.length === 0) return 0;
  const cles = ids.map((id) => String(id));
  const maintenant = new Date().toISOString();

  return baseLocale.transaction('rw', [tableFiches, baseLocale.journal, baseLocale.meta], async () => {
    await tableFiches.bulkDelete(cles);
    const entree = await baseLocale.meta.get(CLE_TOMBSTONES);
    const nouveaux: Tombstone[] = cles.map((id) => ({ table, id, deleted_at: maintenant, deleted_by: String(utilisateur ?? '') }));
    const fusion = fusionnerListesTombstones(normaliserTombstones(entree?.valeur), nouveaux);
    await baseLocale.meta.put({ cle: CLE_TOMBSTONES, valeur: fusion });
    await journaliser(utilisateur, 'SUPPRESSION_GROUPEE', table, `nb=${cles.length}`);
    return cles.length;
  });
}

