// A worker that derives one PBKDF2-HMAC-SHA-256 at a time for a page without Web Crypto, so
// the hashes of one sign-in run side by side on the phone's cores and the page stays live.
import { pbkdf2Sha256 } from './pbkdf2';

interface DemandeDerivation {
  id: number;
  motDePasse: Uint8Array;
  sel: Uint8Array;
  iterations: number;
}

const portee = self as unknown as {
  onmessage: ((evenement: MessageEvent<DemandeDerivation>) => void) | null;
  postMessage(message: unknown): void;
};

portee.onmessage = (evenement) => {
  const { id, motDePasse, sel, iterations } = evenement.data;
  try {
    portee.postMessage({ id, octets: pbkdf2Sha256(motDePasse, sel, iterations) });
  } catch (erreur) {
    portee.postMessage({ id, erreur: String(erreur) });
  }
};
