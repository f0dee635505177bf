// The backup dialog: a passphrase, then encrypt and save, or decrypt and restore.
import './parametres.css';
import { CadreModal, useTravail } from '../fields';
import type { ContexteRacine } from '../shell';
import {
  changerPhraseSauvegarde,
  fermerModaleSauvegarde,
  validerModaleSauvegarde,
  type ServicesSauvegarde,
} from './operations-sauvegarde';

export function ModaleSauvegarde({ racine, services }: { racine: ContexteRacine; services?: ServicesSauvegarde }) {
  const modale = racine.etat.modaleSauvegarde;
  // Deriving the key takes a noticeable moment: the buttons wait and say so, and a second press does nothing.
  const { occupe: enCours, bouton, lancer } = useTravail();
  if (!modale) return null;
  const exporter = modale.mode === 'export';

  const soumettre = lancer((evenement: Event) => validerModaleSauvegarde(racine, services, evenement));

  return (
    <CadreModal
      etiquette="Sauvegarde chiffrée AES-256-GCM"
      titre={exporter ? 'Exporter une sauvegarde chiffrée' : 'Restaurer une sauvegarde chiffrée'}
      testIdFeuille="modal-sauvegarde"
      surSoumission={soumettre}
      surEchap={enCours ? undefined : () => fermerModaleSauvegarde(racine)}
    >
      <div class="kestro-form-sauvegarde">
        <p class="kestro-note-sauvegarde">
          Chiffrement local AES-256-GCM (PBKDF2 600 000 itérations). Conservez soigneusement cette phrase secrète.
        </p>
        <div class="kestro-field">
          <label for="phrase-sec">Phrase secrète *</label>
          <input
            id="phrase-sec"
            data-testid="input-phrase-sauvegarde"
            class="kestro-input"
            type="password"
            autocomplete="off"
            placeholder="6 caractères minimum"
            value={modale.phrase}
            onInput={(e) => changerPhraseSauvegarde(racine, (e.currentTarget as HTMLInputElement).value)}
          />
        </div>
        {modale.erreur && (
          <p class="kestro-error" role="alert">
            {modale.erreur}
          </p>
        )}
        {enCours && (
          <p class="kestro-note-sauvegarde" role="status">
            {exporter ? 'Chiffrement en cours…' : 'Déchiffrement en cours…'}
          </p>
        )}
        <div class="kestro-form-actions">
          <button type="button" class="kestro-btn" onClick={() => fermerModaleSauvegarde(racine)} {...bouton()}>
            Annuler
          </button>
          <button type="submit" class="kestro-btn primaire" data-testid="confirmer-sauvegarde" {...bouton()}>
            {exporter ? 'Chiffrer et enregistrer' : 'Déchiffrer et restaurer'}
          </button>
        </div>
      </div>
    </CadreModal>
  );
}
