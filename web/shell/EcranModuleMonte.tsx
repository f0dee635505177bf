// The module screen as the root mounts it: the current module's definition and the callbacks
// that keep the root's navigation state in step with the screen.
import type { DefinitionModule } from '../catalogue';
import type { ContexteRacine } from './etat';
import type { RaccordsApplication } from './raccords';

export function EcranModuleMonte({
  definition,
}: {
  racine: ContexteRacine;
  raccords: RaccordsApplication;
  definition: DefinitionModule;
}) {
  return (
    <section class="kestro-card kestro-ecran-indisponible">
      <h2>{definition.nom}</h2>
      <p>Cet écran n'est pas encore disponible dans cette version.</p>
    </section>
  );
}
