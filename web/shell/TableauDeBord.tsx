// The dashboard: the first screen after a session opens and the root of the back stack.
import { useState } from 'preact/hooks';
import { modulesMetier } from '../catalogue';
import { useTravail } from '../fields';
import { elementIcone } from '../icones';
// The store (and its database library) is fetched only to write examples: a staff phone never needs it here.
import { chargerStore } from '../store/chargement';
import { libelleRole } from './droits';
import type { ValeursDerivees } from './ecrans';
import type { ContexteRacine } from './etat';

export interface PropsTableauDeBord {
  racine: ContexteRacine;
  derives: ValeursDerivees;
  /** Opens the synthesis report; a failure comes back as its French message. */
  ouvrirRapportSynthese?: () => Promise<string | void>;
  acquitterBienvenueMaj?: () => void;
}

export function TableauDeBord({ racine, derives, ouvrirRapportSynthese, acquitterBienvenueMaj }: PropsTableauDeBord) {
  const { etat, droits } = racine;
  const [messageExemples, setMessageExemples] = useState('');
  const exemples = useTravail();
  const compte = etat.compteCourant;
  const pays = derives.pays;
  const total = derives.totalFiches;
  // Right after joining, the owner's data are on their way: no count is shown as 0 meanwhile.
  const enChargement = derives.donneesEnChargement;
  const compteAffiche = (valeur: number) => (enChargement ? '…' : valeur);
  const offrirExemples = total === 0 && !etat.modeSecondaire && droits.peutEcrire && compte !== null;

  const fermerCarteVersion = (ouvrirJournal: boolean) => {
    acquitterBienvenueMaj?.();
    racine.modifier({ versionInstallee: null });
    if (ouvrirJournal) racine.ouvrirEcran('mises_a_jour');
  };

  const chargerExemples = exemples.lancer(async () => {
    if (!compte) return;
    setMessageExemples('');
    try {
      await (await chargerStore()).genererExemples(compte.identifiant);
    } catch {
      setMessageExemples("Les exemples n'ont pas pu être enregistrés.");
    }
    await racine.recompterFiches();
  });

  return (
    <section class="kestro-dashboard" id="accueil">
      {etat.versionInstallee && (
        <div class="kestro-card kestro-carte-version" data-testid="carte-version-installee">
          <h3>{`Version ${etat.versionInstallee} installée`}</h3>
          <p>Vos données sont intactes. L'application fonctionne 100 % hors ligne.</p>
          <div class="kestro-form-actions">
            <button type="button" class="kestro-btn primaire" onClick={() => fermerCarteVersion(true)}>
              Lire le journal des mises à jour
            </button>
            <button type="button" class="kestro-btn" onClick={() => fermerCarteVersion(false)}>
              Fermer
            </button>
          </div>
        </div>
      )}

      <h2 class="kestro-dashboard-titre">{`Tableau de bord — ${etat.structure.nomOrganisme}`}</h2>
      <p class="kestro-dashboard-ligne kestro-hide-phone">
        {`${pays.nom} · ${etat.structure.devise}`}
        {compte && (
          <>
            {' · Session : '}
            <strong>{compte.nom_complet || compte.identifiant}</strong>
            {` (${libelleRole(compte.role)})`}
          </>
        )}
      </p>
      <div class="kestro-session-chips kestro-phone-only">
        <span class="kestro-chip">{`${pays.nom} · ${etat.structure.devise}`}</span>
        {compte && (
          <span class="kestro-chip accent">{`${compte.nom_complet || compte.identifiant} (${libelleRole(compte.role)})`}</span>
        )}
      </div>

      <div class="kestro-dashboard-actions">
        {offrirExemples && (
          <button
            type="button"
            class="kestro-btn primaire"
            data-testid="charger-exemples-accueil"
            {...exemples.bouton()}
            onClick={chargerExemples}
          >
            {elementIcone('ajouter', 18)} Charger des exemples (5 modules)
          </button>
        )}
        {ouvrirRapportSynthese && (
          <button type="button" class="kestro-btn" data-testid="btn-pdf-synthese-accueil" onClick={async () => setMessageExemples((await ouvrirRapportSynthese()) || '')}>
            {elementIcone('imprimer', 18)} Rapport PDF / Imprimer la synthèse
          </button>
        )}
        <button type="button" class="kestro-btn" onClick={() => racine.ouvrirEcran('aide')}>
          {elementIcone('aide', 18)} Guide interactif
        </button>
      </div>
      {messageExemples && <p class="kestro-error">{messageExemples}</p>}

      {enChargement && (
        <p class="kestro-card kestro-alert-info" role="status" data-testid="chargement-donnees-patron">
          Chargement des données du poste patron…
        </p>
      )}
      <div class="kestro-kpi-grid" aria-busy={enChargement}>
        <div class="kestro-card" data-testid="kpi-total-fiches">
          <div class="kestro-kpi-label">Total enregistrements</div>
          <div class="kestro-kpi-value">{compteAffiche(total)}</div>
        </div>
        <div class="kestro-card">
          <div class="kestro-kpi-label">Modules intégrés</div>
          <div class="kestro-kpi-value">{modulesMetier.length}</div>
        </div>
        {etat.modeSecondaire ? (
          <div class="kestro-card">
            <div class="kestro-kpi-label">Mode collaborateur</div>
            <div class="kestro-kpi-value">{enChargement ? 'Chargement…' : etat.connecteWifi ? 'Wi-Fi synchronisé' : 'Hors ligne'}</div>
          </div>
        ) : (
          <div class="kestro-card">
            <div class="kestro-kpi-label">ID court appareil</div>
            <div class="kestro-kpi-value">{etat.idCourtCetAppareil}</div>
          </div>
        )}
      </div>

      <h3 class="kestro-dashboard-sous-titre">Accès rapide aux cinq modules</h3>
      <div class="kestro-quick-mods">
        {modulesMetier.map((module) => (
          <button
            type="button"
            key={module.id}
            class="kestro-quick-mod-btn"
            data-module={module.id}
            onClick={() => racine.ouvrirModule(module.id)}
          >
            {elementIcone(module.icone, 22)}
            <span class="kestro-hide-phone">{module.nom}</span>
            <span class="kestro-phone-only">{module.nomCourt || module.nom}</span>
            <span class="kestro-badge gris">{compteAffiche(etat.compteursModules[module.id] ?? 0)}</span>
          </button>
        ))}
      </div>
    </section>
  );
}
