// A staff device works over the owner's Wi-Fi, which it may leave at any moment, and its page (code
// and styles) comes from the owner's device. So every screen its account may open there is fetched
// as soon as its session opens: the module screen, where records are typed and queued while away,
// and help, training, about and updates, which must work without any network.
import type { CacheEcrans } from './chargementEcran';
import type { DroitsRole } from './droits';
import type { DefinitionEcran } from './ecrans';

/** Starts loading, into `cache`, each screen of `definitions` that a staff device with `droits` may open. */
export function prechargerEcransCollaborateur(
  cache: CacheEcrans,
  definitions: readonly DefinitionEcran[],
  droits: DroitsRole,
): void {
  for (const definition of definitions) {
    const permis = definition.appareil === 'tous' && (definition.droit === null || droits[definition.droit]);
    if (permis && definition.charger) cache.lire(definition.ecran, definition.charger);
  }
}
