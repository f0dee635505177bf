// Holds a navigation while the module form has unsaved changes, until the user decides.
import { CadreModal } from '../fields';
import type { ContexteRacine } from './etat';

export function DialogueProtection({ racine }: { racine: ContexteRacine }) {
  const continuer = () => racine.modifier({ navigationEnAttente: null });
  const quitter = () => {
    const navigation = racine.lire().navigationEnAttente;
    racine.modifier({ navigationEnAttente: null, formulaireModifie: false });
    navigation?.();
  };
  return (
    <CadreModal
      etiquette="Quitter le formulaire en cours"
      titre="Modifications non enregistrées"
      testId="modal-protection-nav"
      surEchap={continuer}
      actions={
        <>
          <button type="button" class="kestro-btn primaire" onClick={continuer}>
            Continuer la saisie
          </button>
          <button type="button" class="kestro-btn destructif" onClick={quitter}>
            Quitter sans enregistrer
          </button>
        </>
      }
    >
      <p>
        Un formulaire en cours comporte des modifications non enregistrées. Voulez-vous rester sur ce formulaire ou
        quitter sans enregistrer ?
      </p>
    </CadreModal>
  );
}
