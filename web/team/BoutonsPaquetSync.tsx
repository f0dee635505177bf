// The team screen's two sync package buttons: export this device's package, import another's.
import { BoutonFichier } from '../fields';
import type { ContexteRacine } from '../shell';
import { elementIcone } from '../icones';
import { exporterPaquetSync, importerPaquetSync } from './synchronisation';

export function BoutonsPaquetSync({ racine }: { racine: ContexteRacine }) {
  return (
    <div class="kestro-paquet-sync">
      <button type="button" class="kestro-btn" data-testid="btn-exporter-paquet-sync" onClick={() => void exporterPaquetSync(racine)}>
        {elementIcone('exporter', 18)} Exporter paquet sync (.json)
      </button>
      <BoutonFichier
        accept="application/json"
        testId="input-importer-paquet-sync"
        testIdBouton="label-importer-paquet-sync"
        onChange={(evenement) => void importerPaquetSync(racine, evenement)}
      >
        {elementIcone('importer', 18)} Importer paquet sync (.json)
      </BoutonFichier>
    </div>
  );
}
