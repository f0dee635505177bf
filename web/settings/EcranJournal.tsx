// The audit journal screen: the latest rows as stored, the chain check on demand, and each row's
// full hash one click away.
import './parametres.css';
import { useState } from 'preact/hooks';
import { useTravail } from '../fields';
import { elementIcone } from '../icones';
import type { ProprietesEcran } from '../shell';
import { copierEmpreinte, horodatageLisible, verifierJournal } from './journal';
import { ouvrirJournalPdf } from './rapports';

export function EcranJournal({ racine }: ProprietesEcran) {
  const { entreesJournal, resultatJournal, empreinteCopiee, modeTelephone } = racine.etat;
  const [verification, setVerification] = useState(false);
  const [erreurImpression, setErreurImpression] = useState('');
  // Printing sends one job per press.
  const impression = useTravail();
  const sansEntrees = entreesJournal.length === 0;
  const documentJournal = async (imprimerMaintenant: boolean) => {
    setErreurImpression('');
    setErreurImpression((await ouvrirJournalPdf(racine, imprimerMaintenant)) || '');
  };
  const verifier = async () => {
    if (verification) return;
    setVerification(true);
    try {
      await verifierJournal(racine);
    } finally {
      setVerification(false);
    }
  };
  return (
    <section class="kestro-card kestro-ecran-journal" data-testid="ecran-journal">
      <div class="kestro-journal-entete">
        <h2 data-single-line="1" style={{ fontSize: modeTelephone ? '18px' : '22px' }}>
          Journal d'audit SHA-256
        </h2>
        <button type="button" class="kestro-btn" data-testid="btn-pdf-journal" disabled={sansEntrees} onClick={() => void documentJournal(false)}>
          {elementIcone('apercu', 16)} Aperçu & PDF A4
        </button>
        <button
          type="button"
          class="kestro-btn"
          data-testid="btn-imprimer-journal"
          {...impression.bouton(sansEntrees)}
          onClick={impression.lancer(() => documentJournal(true))}
        >
          {elementIcone('imprimer', 16)} Imprimer
        </button>
        <button type="button" class="kestro-btn primaire" data-testid="btn-verifier-journal" onClick={() => void verifier()}>
          Vérifier l'intégrité SHA-256
        </button>
      </div>
      {erreurImpression && (
        <p class="kestro-error" role="alert">
          {erreurImpression}
        </p>
      )}
      {resultatJournal && (
        <div class="kestro-alert-info" data-testid="resultat-journal" role="status">
          {resultatJournal}
        </div>
      )}
      <div class="kestro-table-wrap">
        <table class="kestro-table">
          <thead>
            <tr>
              <th>Horodatage UTC</th>
              <th>Utilisateur</th>
              <th>Action</th>
              <th>Cible</th>
              <th class="centre">Empreinte</th>
            </tr>
          </thead>
          <tbody>
            {entreesJournal.map((entree) => (
              <tr key={entree.id}>
                <td class="kestro-sans-retour">{horodatageLisible(entree.horodatage)}</td>
                <td>{entree.utilisateur}</td>
                <td>{entree.action}</td>
                <td>{entree.cible}</td>
                <td class="centre">
                  <button
                    type="button"
                    class="kestro-btn kestro-btn-compact"
                    data-testid="btn-copier-hash-journal"
                    title={`Copier l'empreinte intégrale : ${entree.hash_courant}`}
                    onClick={() => void copierEmpreinte(racine, entree)}
                  >
                    <code>{String(entree.hash_courant ?? '').slice(0, 10)}</code>{' '}
                    {empreinteCopiee === entree.id ? 'Copié' : elementIcone('copier', 13)}
                  </button>
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      </div>
    </section>
  );
}
