// Test helpers: the rows of the application's database, read and written with the page's own
// IndexedDB (the way another device's sync or an earlier version would have left them).
import type { Page } from 'playwright-core';

/** One read request on a table of the application's database, run with the page's own IndexedDB. */
function lireMagasin<T>(page: Page, table: string, requete: 'getAll' | 'count'): Promise<T> {
  return page.evaluate(
    ([nomTable, nomRequete]) =>
      new Promise<T>((ok, echec) => {
        const ouverture = indexedDB.open('kestro_com_kestro_ombreval');
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const lecture = base.transaction(nomTable, 'readonly').objectStore(nomTable)[nomRequete]();
          lecture.onsuccess = () => {
            ok(lecture.result as T);
            base.close();
          };
          lecture.onerror = () => echec(lecture.error);
        };
      }),
    [table, requete] as const,
  );
}

/** Every row of one table of the application's database, read with the page's own IndexedDB. */
export function lireTable(page: Page, table: string): Promise<Record<string, unknown>[]> {
  return lireMagasin(page, table, 'getAll');
}

/** How many rows one table of the application's database holds, without reading them. */
export function compterLignes(page: Page, table: string): Promise<number> {
  return lireMagasin(page, table, 'count');
}

/** Who the journal says created or changed these rows of `table`, oldest first ("CREATION par awa"). */
export async function auteursDesFiches(page: Page, table: string, fiches: readonly Record<string, unknown>[]): Promise<string[]> {
  const cibles = new Set(fiches.map((f) => `${table}:${String(f.id)}`));
  return (await lireTable(page, 'journal'))
    .filter((l) => cibles.has(String(l.cible)) && (l.action === 'CREATION' || l.action === 'MODIFICATION'))
    .sort((a, b) => String(a.horodatage).localeCompare(String(b.horodatage)))
    .map((l) => `${String(l.action)} par ${String(l.utilisateur)}`);
}

/** Writes (or, with `supprimer`, deletes) rows of one table, as another device's sync would. */
export function ecrireTable(page: Page, table: string, lignes: Record<string, unknown>[], supprimer = false): Promise<void> {
  return page.evaluate(
    ([nomTable, contenu, retirer]) =>
      new Promise<void>((ok, echec) => {
        const ouverture = indexedDB.open('kestro_com_kestro_ombreval');
        ouverture.onerror = () => echec(ouverture.error);
        ouverture.onsuccess = () => {
          const base = ouverture.result;
          const transaction = base.transaction(nomTable, 'readwrite');
          const magasin = transaction.objectStore(nomTable);
          for (const ligne of contenu) {
            if (retirer) magasin.delete(ligne.id as string);
            else magasin.put(ligne);
          }
          transaction.oncomplete = () => {
            base.close();
            ok();
          };
          transaction.onerror = () => echec(transaction.error);
        };
      }),
    [table, lignes, supprimer] as const,
  );
}

/** A resident as the application stores it, at its first version. */
export function resident(id: string, numero: string, nom: string, age: number, pension: number): Record<string, unknown> {
  return {
    id,
    num_resident: numero,
    nom_resident: nom,
    date_entree: '01/02/2026',
    niveau_autonomie: 'Autonome',
    famille_referente: 'Fatou',
    age_resident: age,
    forfait_mensuel: pension,
    statut: 'Actif',
    est_exemple: false,
    est_formation: false,
    version_enregistrement: 1,
    cree_le: '2026-02-01T08:00:00.000Z',
    modifie_le: '2026-02-01T08:00:00.000Z',
  };
}
