// One tab at a time sends a phone's kept changes. The tabs of the staff page on one phone share the
// queue in local storage; each may hold another member's session. The tab that sends holds a
// lease there, renewed while it sends and naming the change on its way, so that another tab neither
// sends the same changes meanwhile (out of their order) nor takes that change out of the queue
// before the owner's device answered it. A tab closed while it sends lets its lease lapse.
// Pages served over plain http have no Web Locks (a secure-context interface): hence the lease.
import { ecrireCle, lireCle, retirerCle } from '../session';
import { genererUuid } from '../store/uuid';

/** Local storage: JSON {onglet, jusqua, op} of the tab sending now. */
export const cleEnvoiEnCours = 'kestro-wifi-envoi-en-cours';

/**
 * How long a lease lasts without renewal: longer than a request waits with nothing arriving
 * (15 s), so a live tab never loses it mid-request, and short enough that a closed tab's lapses soon.
 */
export const dureeBailEnvoiMs = 20_000;
const renouvellementMs = 5_000;
const sondeMs = 250;
/** After taking a free lease, the wait before reading it back: another tab may have taken it too. */
const reglageMs = 40;

const ongletCourant = genererUuid();

interface Bail {
  onglet: string;
  jusqua: number;
  op: string;
}

function lireBail(): Bail | null {
  const texte = lireCle('local', cleEnvoiEnCours);
  if (texte === null) return null;
  try {
    const valeur = JSON.parse(texte) as Partial<Bail> | null;
    if (!valeur || typeof valeur.onglet !== 'string' || typeof valeur.jusqua !== 'number') return null;
    return { onglet: valeur.onglet, jusqua: valeur.jusqua, op: typeof valeur.op === 'string' ? valeur.op : '' };
  } catch {
    return null;
  }
}

function bailVivant(bail: Bail | null, maintenant: number): bail is Bail {
  return bail !== null && bail.jusqua > maintenant;
}

/** The change a tab of this phone is sending now, or an empty text. */
export function operationEnvoyeeMaintenant(maintenant = Date.now()): string {
  const bail = lireBail();
  return bailVivant(bail, maintenant) ? bail.op : '';
}

/** The lease of the tab that sends; `noter` names the change on its way and renews it. */
export interface VerrouEnvoi {
  noter(op: string): void;
  liberer(): void;
}

const attendre = (ms: number) => new Promise<void>((ok) => setTimeout(ok, ms));

/**
 * Waits until no other tab holds a live lease, then takes it for `onglet` (this tab by default).
 * Storage that cannot be written coordinates nothing: the lease is then taken at once.
 */
export async function prendreVerrouEnvoi(onglet = ongletCourant): Promise<VerrouEnvoi> {
  let op = '';
  const ecrire = () => ecrireCle('local', cleEnvoiEnCours, JSON.stringify({ onglet, jusqua: Date.now() + dureeBailEnvoiMs, op }));
  for (;;) {
    const bail = lireBail();
    if (!bailVivant(bail, Date.now()) || bail.onglet === onglet) {
      ecrire();
      await attendre(reglageMs);
      const relu = lireBail();
      if (relu === null || relu.onglet === onglet) break;
    }
    await attendre(sondeMs);
  }
  const renouvellement = setInterval(ecrire, renouvellementMs);
  return {
    noter(suivante) {
      op = suivante;
      ecrire();
    },
    liberer() {
      clearInterval(renouvellement);
      if (lireBail()?.onglet === onglet) retirerCle('local', cleEnvoiEnCours);
    },
  };
}
