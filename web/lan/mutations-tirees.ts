// The operation ids of the collaborators' changes that the owner's device has applied. The LAN
// server keeps handing a change out until a snapshot names it applied, so the owner applies each
// operation once (a repeat would undo the edits made since), and its snapshots name them.
import { baseLocale } from '../store';

/** `meta` key of the list, oldest first. */
export const cleMutationsTireesAppliquees = 'mutations_wifi_appliquees';

/** As many as the server keeps of the operations it applied itself. */
export const mutationsTireesGardees = 1000;

/** The stored list; a value of another shape reads as empty. */
export async function lireMutationsTireesAppliquees(): Promise<string[]> {
  const valeur = (await baseLocale.meta.get(cleMutationsTireesAppliquees))?.valeur;
  return Array.isArray(valeur) ? valeur.filter((op): op is string => typeof op === 'string') : [];
}

/** The list with `op` last, the oldest dropped past the bound. */
export function avecMutationTiree(liste: readonly string[], op: string): string[] {
  return [...liste.filter((o) => o !== op), op].slice(-mutationsTireesGardees);
}

/** Stores the list (inside the caller's transaction on `meta`). */
export async function ecrireMutationsTireesAppliquees(liste: readonly string[]): Promise<void> {
  await baseLocale.meta.put({ cle: cleMutationsTireesAppliquees, valeur: [...liste] });
}
