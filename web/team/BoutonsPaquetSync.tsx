// The team screen's two sync package buttons: export this device's package, import another's.
// Each acts once per press: a double press saves one file, and a file chosen while the last one is
// still being merged is dropped, free to be chosen again.
import { BoutonFichier, useTravail } from '../fields';
import type { ContexteRacine } from '../shell';
import { elementIcone } from '../icones';
import { exporterPaquetSync, importerPaquetSync } from './synchronisation';

export function BoutonsPaquetSync({ racine }: { racine: ContexteRacine }) {
  const exportation = useTravail();
  const importation = useTravail();
  return (
    <div class="kestro-paquet-sync">
      <button
        type="button"
        class="kestro-btn"
        data-testid="btn-exporter-paquet-sync"
        {...exportation.bouton()}
        onClick={exportation.lancer(() => exporterPaquetSync(racine))}
      >
        {elementIcone('exporter', 18)} Exporter paquet sync (.json)
      </button>
      <BoutonFichier
        accept="application/json"
        testId="input-importer-paquet-sync"
        testIdBouton="label-importer-paquet-sync"
        occupation={importation.bouton()}
        onChange={importation.lancer((evenement) => importerPaquetSync(racine, evenement))}
      >
        {elementIcone('importer', 18)} Importer paquet sync (.json)
      </BoutonFichier>
    </div>
  );
}
