// Cutting a staff phone's link (or freezing the owner's host behind it) so that it holds what the
// test means it to hold. Chromium opens at most six connections to one server: while six requests
// of the phone are on their way (the list's icons and the screen's scripts on the slow link), the
// next one, a save or the timer's read, waits in the browser's own queue, out of the relay's sight.
// A cut then holds the icons and not the save, which leaves only once the link is back, over the
// new one. So a test cuts the link once the phone has nothing on its way, and checks that the relay
// received the request during the cut before it judges what the cut did to it.
import type { BrowserContext, Page, Request } from 'playwright-core';
import { expect } from 'vitest';
import type { RelaisLien } from './relais-lien';

/** A change a phone sends to the owner's device, as the relay names a request. */
export const ENVOI_MODIFICATION = 'POST /api/wifi/mutate';

/** The requests of each followed phone (a browser context, its tabs together) still on their way. */
const enRoute = new WeakMap<BrowserContext, Set<Request>>();

/** From now on, follows the requests of the phone's tabs until each has ended, done or failed. */
export function suivreRequetes(contexte: BrowserContext): void {
  const requetes = new Set<Request>();
  enRoute.set(contexte, requetes);
  contexte.on('request', (requete) => requetes.add(requete));
  contexte.on('requestfinished', (requete) => requetes.delete(requete));
  contexte.on('requestfailed', (requete) => requetes.delete(requete));
}

/** Whether the tab that made the request is still open (the browser may not end a closed tab's requests). */
function ongletOuvert(requete: Request): boolean {
  try {
    return !requete.frame().page().isClosed();
  } catch {
    return true;
  }
}

/** The requests that the phone of `page` has on their way through the relay, as their addresses. */
function enRouteParLeRelais(page: Page, relais: RelaisLien): string[] {
  const requetes = enRoute.get(page.context());
  if (!requetes) throw new Error('Les requêtes de ce téléphone ne sont pas suivies : ouvrez-le par nouveauTelephone.');
  return [...requetes].filter((r) => r.url().startsWith(`${relais.url}/`) && ongletOuvert(r)).map((r) => `${r.method()} ${r.url()}`);
}

/**
 * Until the phone of `page` (all its tabs) has no request on its way through the relay: then what
 * it sends next goes straight onto the link, to be held by a cut or by a frozen host.
 */
export async function attendreRepos(page: Page, relais: RelaisLien): Promise<void> {
  await expect
    .poll(() => enRouteParLeRelais(page, relais), { timeout: 30_000, message: 'des requêtes du téléphone restent en route' })
    .toEqual([]);
}

/** Cuts the link once the phone of `page` has nothing on its way: what it sends next reaches the cut link. */
export async function couperAuRepos(page: Page, relais: RelaisLien): Promise<void> {
  await attendreRepos(page, relais);
  relais.couper();
}

/**
 * Until the relay has received `requete` ("POST /api/wifi/mutate") during the cut: the cut holds it.
 * Fails when it never comes, for then the browser kept it and nothing of the cut is to be judged.
 */
export async function attendreRecueEnCoupure(relais: RelaisLien, requete: string): Promise<void> {
  await expect
    .poll(() => relais.requetesRecuesEnCoupure(), {
      timeout: 15_000,
      message: `« ${requete} » n’a pas atteint le lien coupé : le navigateur l’a gardée, la coupure ne la retient pas`,
    })
    .toContain(requete);
}
