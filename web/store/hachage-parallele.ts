// PBKDF2 where Web Crypto is missing: each derivation in a worker of its own, so the hashes of
// one sign-in (up to four) run at the same time on a phone's cores. Workers are kept between
// derivations (their script costs a round trip to the owner's device) and can be started ahead
// of time. Where workers are unavailable or fail, the derivation runs on the page itself.
import { pbkdf2Sha256 } from './pbkdf2';

interface ReponseTravailleur {
  id: number;
  octets?: Uint8Array;
  erreur?: string;
}

/** At most this many workers are kept (a sign-in needs up to four hashes). */
const travailleursMax = 4;

const libres: Worker[] = [];
let vivants = 0;
let travailleursIndisponibles = false;
let prochainId = 1;

function creerTravailleur(): Worker | null {
  if (travailleursIndisponibles || typeof Worker === 'undefined') return null;
  try {
    vivants++;
    return new Worker(new URL('./pbkdf2.travailleur.ts', import.meta.url), { type: 'module', name: 'pbkdf2' });
  } catch {
    vivants--;
    travailleursIndisponibles = true;
    return null;
  }
}

function rendre(travailleur: Worker): void {
  if (libres.length < travailleursMax) libres.push(travailleur);
  else {
    travailleur.terminate();
    vivants--;
  }
}

function abandonner(travailleur: Worker): void {
  travailleur.terminate();
  vivants--;
}

/** Starts up to `nombre` workers now, so the next derivations do not wait for their script. */
export function prechaufferTravailleursPbkdf2(nombre: number): void {
  while (vivants < Math.min(nombre, travailleursMax)) {
    const travailleur = creerTravailleur();
    if (!travailleur) return;
    libres.push(travailleur);
  }
}

/** On the page itself, after letting it draw what it shows while hashing. */
function deriverSurLaPage(motDePasse: Uint8Array, sel: Uint8Array, iterations: number): Promise<Uint8Array> {
  return new Promise((resoudre, rejeter) => {
    setTimeout(() => {
      try {
        resoudre(pbkdf2Sha256(motDePasse, sel, iterations));
      } catch (erreur) {
        rejeter(erreur);
      }
    }, 0);
  });
}

/** A derivation the worker ran and refused (not a worker that failed to run). */
class ErreurCalcul extends Error {}

function deriverDansTravailleur(travailleur: Worker, motDePasse: Uint8Array, sel: Uint8Array, iterations: number): Promise<Uint8Array> {
  const id = prochainId++;
  return new Promise((resoudre, rejeter) => {
    const terminer = () => {
      travailleur.removeEventListener('message', surMessage);
      travailleur.removeEventListener('error', surErreur);
      travailleur.removeEventListener('messageerror', surErreur);
    };
    const surMessage = (evenement: MessageEvent<ReponseTravailleur>) => {
      if (evenement.data?.id !== id) return;
      terminer();
      rendre(travailleur);
      if (evenement.data.octets) resoudre(evenement.data.octets);
      else rejeter(new ErreurCalcul(evenement.data.erreur ?? 'Calcul interrompu.'));
    };
    const surErreur = (evenement: Event) => {
      evenement.preventDefault?.();
      terminer();
      abandonner(travailleur);
      rejeter(new Error('Calcul interrompu.'));
    };
    travailleur.addEventListener('message', surMessage);
    travailleur.addEventListener('error', surErreur);
    travailleur.addEventListener('messageerror', surErreur);
    travailleur.postMessage({ id, motDePasse, sel, iterations });
  });
}

/** PBKDF2-HMAC-SHA-256, 32 bytes, in a worker when the page can start one, else on the page. */
export async function deriverPbkdf2SansWebCrypto(motDePasse: Uint8Array, sel: Uint8Array, iterations: number): Promise<Uint8Array> {
  const travailleur = libres.pop() ?? creerTravailleur();
  if (!travailleur) return deriverSurLaPage(motDePasse, sel, iterations);
  try {
    return await deriverDansTravailleur(travailleur, motDePasse, sel, iterations);
  } catch (erreur) {
    if (erreur instanceof ErreurCalcul) throw erreur;
    // A worker that could not load its script (or died): the page computes, and stops trying workers.
    travailleursIndisponibles = true;
    return deriverSurLaPage(motDePasse, sel, iterations);
  }
}
