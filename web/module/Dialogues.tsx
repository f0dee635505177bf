// Overlays and bars shared by the screen's sub-views: information strip, contextual bar, the
// unsaved-changes modal and the delete confirmation.
import { CadreModal } from '../fields';
import { elementIcone } from '../icones';
import type { DemandeSuppression, EcranCourant } from './contexte';
import type { RefusExterne } from './enregistrement';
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

/**
 * What names a refused change's record for the person: the values of the list's first two columns
 * (a room and a name), else the start of its id.
 */
function nomDuRefus(ecran: EcranCourant, refus: RefusExterne): string {
  const fiche = refus.record ?? ecran.fiches.find((f) => f.id === refus.id);
  const valeurs = ecran.config.colonnes
    .slice(0, 2)
    .map((cle) => fiche?.[cle])
    .filter((v) => v !== undefined && v !== null && String(v).trim() !== '')
    .map(String);
  return valeurs.length > 0 ? valeurs.join(' · ') : String(fiche?.id ?? refus.id ?? '').slice(0, 8);
}

/** Said of a refused change that storage had no room for: only this page holds what was typed. */
export const texteRefusNonGarde =
  "Ce téléphone n'a pas pu la garder (mémoire du navigateur pleine) : ne fermez pas cette page avant de l'avoir reprise.";

/**
 * The member's changes of this module that the owner's device refused: each named with the device's
 * words, kept on the phone until the member takes it up again or lets it go.
 */
export function BandeauRefus({ ecran }: { ecran: EcranCourant }) {
  return (
    <div class="kestro-card kestro-alert-erreur" role="alert" data-testid="refus-module">
      {ecran.refus.map((refus) => (
        <div key={refus.op} class="kestro-refus" data-testid="refus-saisie">
          <span class="kestro-alert-texte">
            {refus.type === 'delete' ? 'Suppression refusée par le poste patron : ' : 'Saisie refusée par le poste patron : '}
            <strong>{`« ${nomDuRefus(ecran, refus)} »`}</strong>
            {` — ${refus.message}`}
            {refus.type === 'upsert' && (refus.gardee === false ? ` ${texteRefusNonGarde}` : ' Votre saisie est gardée sur ce téléphone.')}
          </span>
          <span class="kestro-refus-actions">
            {refus.type === 'upsert' && refus.record && ecran.droits.peutEcrire && (
              <button type="button" class="kestro-btn primaire" data-testid="btn-reprendre-refus" onClick={() => ecran.reprendreRefus(refus)}>
                Reprendre la saisie
              </button>
            )}
            <button type="button" class="kestro-btn" data-testid="btn-abandonner-refus" onClick={() => ecran.abandonnerRefus(refus)}>
              {refus.type === 'upsert' ? 'Abandonner' : 'Compris'}
            </button>
          </span>
        </div>
      ))}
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
