// Waits on the host that must end: a command that does not answer (a LAN server holding its lock,
// a host gone busy) must not leave an action waiting for ever.

/** How long an action waits for the LAN server before saying it could not reach it. */
export const DELAI_ATTENTE_SERVEUR_MS = 30_000;

/** Waits at most `delaiMs` for `promesse`: its value, or null once the time is up (it may still end later). */
export function attendreAuPlus<T>(promesse: Promise<T>, delaiMs: number): Promise<{ valeur: T } | null> {
  let minuterie: ReturnType<typeof setTimeout> | undefined;
  const delai = new Promise<null>((ok) => (minuterie = setTimeout(() => ok(null), delaiMs)));
  return Promise.race([promesse.then((valeur) => ({ valeur })), delai]).finally(() => clearTimeout(minuterie));
}
