// The operation ids of the collaborators' changes that the owner's device has applied. The LAN
// server keeps handing a change out until a snapshot names it applied, so the owner applies each
// operation once (a repeat would undo the edits made since), and its snapshots name them.
import { baseLocale } from '../store';

/** `meta` key of the list, oldest first. */
export const cleMutationsTireesAppliquees = 'mutations_wifi_appliquees';

/**
 * The most recent applied operations, always kept.
 *
 * Invariant: the list holds every applied operation that the LAN server may still hand out, so
 * none is applied twice, whatever the number of changes waiting. It only grows while a pulled
 * batch is being applied; once no batch waits, an operation leaves it only when it is older than
 * the last `mutationsTireesGardees` and the latest pull did not hand it out:
 * - while the server runs, its queue only loses its head (up to the last operation a snapshot
 *   names), so an operation a pull no longer hands out never comes back;
 * - after a restart, the server reads its queue back from its state file and drops its head up to
 *   the last operation of that queue which the start snapshot names. The owner applies the
 *   operations in queue order and the most recent one it applied is always kept, so every one it
 *   applied lies in that head.
 */
export const mutationsTireesGardees = 1000;

/** The stored list; a value of another shape reads as empty. */
export async function lireMutationsTireesAppliquees(): Promise<string[]> {
  const valeur = (await baseLocale.meta.get(cleMutationsTireesAppliquees))?.valeur;
  return Array.isArray(valeur) ? valeur.filter((op): op is string => typeof op === 'string') : [];
}

/** The list without what it may forget now that the latest pull handed out `encoreDistribuees`. */
export function mutationsTireesAGarder(liste: readonly string[], encoreDistribuees: ReadonlySet<string>): string[] {
  const debutRecentes = liste.length - mutationsTireesGardees;
  if (debutRecentes <= 0) return [...liste];
  return liste.filter((op, i) => i >= debutRecentes || encoreDistribuees.has(op));
}

/** Stores the list (inside the caller's transaction on `meta`). */
export async function ecrireMutationsTireesAppliquees(liste: readonly string[]): Promise<void> {
  await baseLocale.meta.put({ cle: cleMutationsTireesAppliquees, valeur: [...liste] });
}

/** Whether the stored list may hold more than the most recent: unknown until a first pruning. */
let elagageUtile = true;

/**
 * Drops from the stored list what it may forget after a pull that handed out `encoreDistribuees`.
 * With `siUtile`, only when the last pruning left more than the most recent (the list grows only
 * while a batch is applied, and every batch ends with a pruning).
 */
export async function elaguerMutationsTirees(encoreDistribuees: ReadonlySet<string>, siUtile = false): Promise<void> {
  if (siUtile && !elagageUtile) return;
  await baseLocale.transaction('rw', baseLocale.meta, async () => {
    const liste = await lireMutationsTireesAppliquees();
    const gardees = mutationsTireesAGarder(liste, encoreDistribuees);
    if (gardees.length < liste.length) await ecrireMutationsTireesAppliquees(gardees);
    elagageUtile = gardees.length > mutationsTireesGardees;
  });
}
