// Overlays and bars shared by the screen's sub-views: information strip, contextual bar, the
// unsaved-changes modal and the delete confirmation.
import { elementIcone } from '../icones';
import type { DemandeSuppression, EcranCourant } from './contexte';
import { titreBarreContextuelle } from './formulaire';

/** The information strip. */
export function BandeauMessage({ ecran }: { ecran: EcranCourant }) {
  return (
    <div class="kestro-card kestro-alert-info" role="status" data-testid="message-info-module">
      <span class="kestro-alert-texte">{ecran.message}</span>
      <button type="button" class="kestro-btn" aria-label="Fermer le message" onClick={ecran.fermerMessage}>
        Fermer
      </button>
    </div>
  );
}

/** Replaces the list header in the form and the detail sheet. */
export function BarreContextuelle({ ecran }: { ecran: EcranCourant }) {
  const formulaire = ecran.sousVue === 'formulaire';
  return (
    <div class="kestro-ctx-bar kestro-mod-ctx-bar kestro-no-print" data-testid="barre-contextuelle-module">
      <button type="button" class="kestro-btn" data-testid="btn-retour-vue-module" onClick={() => ecran.fermerSousVue(false)}>
        {elementIcone('chevron-gauche', 16)} Retour
      </button>
      <strong class="kestro-ctx-titre">{titreBarreContextuelle(ecran.sousVue, ecran.editionId !== null, ecran.config)}</strong>
      <button type="button" class="kestro-btn" data-testid="btn-fermer-vue-module" onClick={() => ecran.fermerSousVue(false)}>
        {formulaire ? 'Annuler' : 'Fermer'}
      </button>
    </div>
  );
}

/** Leaving a form that holds unsaved changes. */
export function ModaleNonEnregistre({ ecran }: { ecran: EcranCourant }) {
  return (
    <div class="kestro-modal-backdrop">
      <div
        class="kestro-modal-sheet kestro-modal-etroit"
        style={{ maxWidth: '460px' }}
        role="dialog"
        aria-modal="true"
        aria-label="Modifications non enregistrées"
        data-testid="modal-protection-saisie"
      >
        <h3>Modifications non enregistrées</h3>
        <p>
          Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
          modifications ?
        </p>
        <div class="kestro-modal-actions">
          <button type="button" class="kestro-btn" data-testid="btn-continuer-saisie" onClick={ecran.fermerModaleNonEnregistre}>
            Continuer la saisie
          </button>
          <button
            type="button"
            class="kestro-btn destructif"
            data-testid="btn-abandonner-saisie"
            onClick={() => ecran.fermerSousVue(true)}
          >
            Abandonner
          </button>
          <button
            type="button"
            class="kestro-btn primaire"
            data-testid="btn-enregistrer-quitter"
            onClick={() => void ecran.validerEtEnregistrer()}
          >
            Enregistrer
          </button>
        </div>
      </div>
    </div>
  );
}

/** Asks before deleting records for good. */
export function ConfirmationSuppression({ ecran, demande }: { ecran: EcranCourant; demande: DemandeSuppression }) {
  return (
    <div class="kestro-modal-backdrop">
      <div class="kestro-modal-sheet kestro-modal-etroit"
        style={{ maxWidth: '460px' }} role="dialog" aria-modal="true" aria-label="Confirmer la suppression">
        <h3>Confirmer la suppression</h3>
        <p>
          Voulez-vous supprimer définitivement <strong>{demande.libelle}</strong> ? Cette opération est enregistrée dans le
          journal d'audit SHA-256.
        </p>
        <div class="kestro-modal-actions">
          <button type="button" class="kestro-btn" onClick={ecran.annulerSuppression}>
            Annuler
          </button>
          <button
            type="button"
            class="kestro-btn destructif"
            data-testid="confirmer-suppression"
            onClick={() => void ecran.confirmerSuppression()}
          >
            {elementIcone('corbeille', 16)}
            {' Confirmer la suppression'}
          </button>
        </div>
      </div>
    </div>
  );
}
