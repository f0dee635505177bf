// What a wait on the owner's LAN server says: while it lasts, and once its time is up. The team's
// actions and the join decision wait the same ways and say them in the same words.
import type { AttentePortage } from './formes-etat';

/** A wait shorter than this says nothing: the action's own message follows at once. */
export const DELAI_MESSAGE_ATTENTE_MS = 400;

/** What a wait is waiting for, as the screen says it. */
export const texteAttentePortage: Record<AttentePortage, string> = {
  serveur: 'en attente de la réponse du serveur Wi-Fi local…',
  tirage: "en attente de la fin de l'enregistrement des modifications reçues des collaborateurs…",
};

/** Why a wait gave up, once its time is up, by what it was waiting for. */
export function texteDelaiPortageDepasse(attente: AttentePortage, delaiMs: number): string {
  const secondes = Math.round(delaiMs / 1000);
  return attente === 'serveur'
    ? `le serveur Wi-Fi local n'a pas répondu en ${secondes} secondes`
    : `les modifications reçues des collaborateurs n'ont pas fini d'être enregistrées en ${secondes} secondes`;
}

/** A failure's own words in parentheses after the sentence that names it, when it has some. */
export const entreParentheses = (cause: string): string => (cause ? ` (${cause})` : '');

/** A pull of the owner's loop that failed, as a cause in a sentence (with the failure's own words when it has some). */
export function texteTirageEchoue(cause: string): string {
  return `la récupération des changements du serveur Wi-Fi local a échoué${entreParentheses(cause)}`;
}

/**
 * What a wait says while the owner's pulls fail: the server keeps the change aside until a pull
 * goes through, and the loop pulls again at its own pace.
 */
export function texteAttenteApresEchecTirage(cause: string): string {
  return `${texteTirageEchoue(cause)} ; nouvel essai à chaque échange avec le serveur Wi-Fi local…`;
}
