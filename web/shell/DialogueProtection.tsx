// Holds a navigation while the module form has unsaved changes, until the user decides.
import type { ContexteRacine } from './etat';

export function DialogueProtection({ racine }: { racine: ContexteRacine }) {
  const continuer = () => racine.modifier({ navigationEnAttente: null });
  const quitter = () => {
    const navigation = racine.lire().navigationEnAttente;
    racine.modifier({ navigationEnAttente: null, formulaireModifie: false });
    navigation?.();
  };
  return (
    <div class="kestro-modal-backdrop">
      <div
        class="kestro-modal-sheet kestro-modal-etroit"
        role="dialog"
        aria-modal="true"
        aria-label="Quitter le formulaire en cours"
        data-testid="modal-protection-nav"
      >
        <h2>Modifications non enregistrées</h2>
        <p>
          Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
          quitter sans enregistrer ?
        </p>
        <div class="kestro-form-actions">
          <button type="button" class="kestro-btn primaire" onClick={continuer}>
            Continuer la saisie
          </button>
          <button type="button" class="kestro-btn destructif" onClick={quitter}>
            Quitter sans enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}
