// When the owner's device needs to hand its LAN server a new snapshot. A whole snapshot of a
// large residence is megabytes that the server parses again: a cycle that pulled nothing,
// while nothing changed in the owner's data since the last push, would only send the same
// text again. Changes are seen through the database's own change events (every write of this
// page), the small tables are compared directly (a write from elsewhere), and a push goes out
// at least every minute whatever happens.
import Dexie from 'dexie';
import { modulesMetier } from '../catalogue';
import { baseLocale, CLE_TOMBSTONES } from '../store';

export const intervalleMaxPublicationMs = 60_000;

const tablesSuivies = new Set([...modulesMetier.map((m) => m.table), 'comptes', 'meta', 'parametres']);

let generation = 0;
let ecoute = false;

function suivreChangements(): void {
  if (ecoute) return;
  ecoute = true;
  try {
    Dexie.on('storagemutated', (parties) => {
      const prefixe = `idb://${baseLocale.name}/`;
      for (const partie of Object.keys(parties)) {
        if (partie.startsWith(prefixe) && tablesSuivies.has(partie.slice(prefixe.length).split('/')[0])) {
          generation += 1;
          return;
        }
      }
    });
  } catch {
    // Without change events every cycle pushes, as if something had changed.
    generation = Number.NaN;
  }
}

/** The small tables that others than this page might change, as one text. */
async function empreintePetitesTables(): Promise<string> {
  const [comptes, invitations, marqueurs, structure] = await Promise.all([
    baseLocale.comptes.toArray(),
    baseLocale.meta.get('invitations_equipe'),
    baseLocale.meta.get(CLE_TOMBSTONES),
    baseLocale.parametres.get('structure'),
  ]);
  return JSON.stringify([comptes, invitations?.valeur ?? null, marqueurs?.valeur ?? null, structure?.valeur ?? null]);
}

interface DernierePublication {
  generation: number;
  empreinte: string;
  quand: number;
}

let derniere: DernierePublication | null = null;

/** What the owner's data look like now, to be kept once a push with them has succeeded. */
export interface EtatPublication {
  generation: number;
  empreinte: string;
}

export async function etatPublication(): Promise<EtatPublication> {
  suivreChangements();
  const avant = generation;
  return { generation: avant, empreinte: await empreintePetitesTables() };
}

/** Whether the snapshot must go out: something was pulled, or the data changed, or it is time. */
export function publicationNecessaire(etat: EtatPublication, tirageNonVide: boolean, maintenant = Date.now()): boolean {
  if (tirageNonVide || !derniere || Number.isNaN(etat.generation)) return true;
  return (
    etat.generation !== derniere.generation ||
    etat.empreinte !== derniere.empreinte ||
    maintenant - derniere.quand >= intervalleMaxPublicationMs
  );
}

export function publicationFaite(etat: EtatPublication, maintenant = Date.now()): void {
  derniere = { ...etat, quand: maintenant };
}

/** Forgets the last push (the server was started again, or tests). */
export function oublierPublication(): void {
  derniere = null;
}
