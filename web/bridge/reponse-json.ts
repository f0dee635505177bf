// Host commands answer JSON documents as text. An answer that does not read as a JSON object
// fails with a French text (a plain string, like the host's own rejections).

export function lireObjetJson<T>(reponse: unknown): T {
  let valeur: unknown = reponse;
  if (typeof reponse === 'string') {
    try {
      valeur = JSON.parse(reponse);
    } catch {
      throw 'Réponse illisible du service natif (JSON invalide).';
    }
  }
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) {
    throw 'Réponse illisible du service natif (objet JSON attendu).';
  }
  return valeur as T;
}
