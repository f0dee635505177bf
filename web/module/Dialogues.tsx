// Overlays and bars shared by the screen's sub-views: information strip, contextual bar, the
// unsaved-changes modal and the delete confirmation.
import { CadreModal } from '../fields';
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
    <CadreModal
      etiquette="Modifications non enregistrées"
      titre="Modifications non enregistrées"
      testId="modal-protection-saisie"
      surEchap={ecran.fermerModaleNonEnregistre}
      actions={
        <>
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
            {...ecran.travaux.enregistrement.bouton()}
            onClick={ecran.travaux.enregistrement.lancer(ecran.validerEtEnregistrer)}
          >
            Enregistrer
          </button>
        </>
      }
    >
      <p>
        Vous avez commencé à renseigner ce formulaire. Souhaitez-vous enregistrer avant de quitter ou abandonner vos
        modifications ?
      </p>
    </CadreModal>
  );
}

/** Asks before deleting records for good. */
export function ConfirmationSuppression({ ecran, demande }: { ecran: EcranCourant; demande: DemandeSuppression }) {
  return (
    <CadreModal
      etiquette="Confirmer la suppression"
      titre="Confirmer la suppression"
      surEchap={ecran.annulerSuppression}
      actions={
        <>
          <button type="button" class="kestro-btn" onClick={ecran.annulerSuppression}>
            Annuler
          </button>
          <button
            type="button"
            class="kestro-btn destructif"
            data-testid="confirmer-suppression"
            {...ecran.travaux.suppression.bouton()}
            onClick={ecran.travaux.suppression.lancer(ecran.confirmerSuppression)}
          >
            {elementIcone('corbeille', 16)}
            {' Confirmer la suppression'}
          </button>
        </>
      }
    >
      <p>
        Voulez-vous supprimer définitivement <strong>{demande.libelle}</strong> ? Cette opération est enregistrée dans le
        journal d'audit SHA-256.
      </p>
    </CadreModal>
  );
}
