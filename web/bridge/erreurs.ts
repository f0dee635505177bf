// Native failures reach the user as text after a colon: the host rejects with its French
// message as a plain string, the Android plugin with an error object.

export function texteErreur(erreur: unknown): string {
  if (typeof erreur === 'string') return erreur;
  if (erreur instanceof Error) return erreur.message;
  if (erreur && typeof erreur === 'object') {
    const message = (erreur as { message?: unknown }).message;
    if (typeof message === 'string') return message;
    try {
      return JSON.stringify(erreur);
    } catch {
      /* an object that cannot be written: fall through to its plain text */
    }
  }
  return String(erreur);
}

/** A failure's text inside a sentence: without the final period that the sentence brings. */
export function causeDansPhrase(erreur: unknown): string {
  return texteErreur(erreur).trim().replace(/\.+$/, '');
}
