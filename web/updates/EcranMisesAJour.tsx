// The "Mises à jour & Nouveautés" screen: the check on demand, the verified installation and the
// release journal with its category filters.
import { useMemo, useRef, useState } from 'preact/hooks';
import { useOccupation } from '../fields';
import { elementIcone } from '../icones';
import type { ProprietesEcran } from '../shell';
import {
  etatEcranMajInitial,
  filtresNouveautes,
  idFiltre,
  installerDepuisEcran,
  lancerInstallationAndroidDepuisEcran,
  reessayerDepuisEcran,
  verifierDepuisEcran,
  type ContexteEcranMaj,
  type EtatEcranMaj,
  type ServicesEcranMaj,
} from './ecran-actions';
import { installerMiseAJour, lancerInstallationApk, texteMo, type ProgressionMaj } from './installation';
import { lireJournalNouveautes, type CategorieChangement, type NoteDeVersion } from './journal-nouveautes';
import { empreinteManifeste } from './manifeste';
import { dateDerniereVerificationMaj } from './rappel';
import { verifierMisesAJour } from './verification';
import './mises-a-jour.css';

export interface PropsEcranMisesAJour {
  /** The signed-in account's identifier, the audit user. */
  utilisateur: string;
  /** Installing is offered to accounts that may manage the settings; others only check. */
  peutInstaller: boolean;
  onRappelAcquitte?: () => void;
  services?: ServicesEcranMaj;
}

const servicesParDefaut: ServicesEcranMaj = {
  verifier: verifierMisesAJour,
  installer: installerMiseAJour,
  lancerApk: lancerInstallationApk,
};

const couleurCategorie: Record<CategorieChangement, string> = {
  Nouveautés: 'vert',
  Améliorations: 'bleu',
  Corrections: 'orange',
};

function BarreProgression({ progression }: { progression: ProgressionMaj }) {
  const largeur = Math.min(100, Math.max(2, progression.pct));
  const detail =
    progression.recuMo > 0
      ? ` (${texteMo(progression.recuMo)} Mo${progression.totalMo > 0 ? ` / ${texteMo(progression.totalMo)} Mo` : ''})`
      : '';
  return (
    <div class="kestro-maj-progression" data-testid="barre-progression-maj">
      <div class="kestro-maj-progression-ligne">
        <span>{progression.etape}</span>
        <span>{`${progression.pct} %${detail}`}</span>
      </div>
      <div class="kestro-maj-piste">
        <div class="kestro-maj-remplissage" style={{ width: `${largeur}%` }} />
      </div>
    </div>
  );
}

function BlocVersion({ note, actuelle, filtre }: { note: NoteDeVersion; actuelle: boolean; filtre: EtatEcranMaj['filtre'] }) {
  const changements = note.changements.filter((c) => filtre === 'Tout' || c.categorie === filtre);
  if (changements.length === 0) return null;
  return (
    <details class="kestro-maj-bloc" open={actuelle} data-testid={`bloc-version-${note.version}`}>
      <summary>
        <span>{`Version ${note.version} — ${note.date}${actuelle ? ' (Version actuelle)' : ''}`}</span>
        <span class={`kestro-badge ${actuelle ? 'vert' : 'gris'}`}>
          {`${changements.length} ${changements.length > 1 ? 'points' : 'point'}`}
        </span>
      </summary>
      <p class="kestro-maj-resume">{note.resume}</p>
      <ul class="kestro-maj-changements">
        {changements.map((changement, rang) => (
          <li key={rang}>
            <span class={`kestro-badge kestro-maj-categorie ${couleurCategorie[changement.categorie]}`}>{changement.categorie}</span>
            <span>{changement.texte}</span>
          </li>
        ))}
      </ul>
    </details>
  );
}

export function EcranMisesAJour({ utilisateur, peutInstaller, onRappelAcquitte, services = servicesParDefaut }: PropsEcranMisesAJour) {
  const [etat, setEtat] = useState<EtatEcranMaj>(etatEcranMajInitial);
  // The actions run across awaits: they read the latest state, not the one of their render.
  const courant = useRef(etat);
  courant.current = etat;
  const ctx: ContexteEcranMaj = {
    lire: () => courant.current,
    modifier: (changements) => {
      courant.current = { ...courant.current, ...changements };
      setEtat(courant.current);
    },
    services,
    utilisateur,
    peutInstaller,
    onRappelAcquitte,
  };
  const journal = useMemo(lireJournalNouveautes, []);
  const derniereVerification = dateDerniereVerificationMaj();
  const occupe = etat.verificationEnCours || etat.installationEnCours;
  // A "Réessayer" gone with its error hands the focus to what reports the outcome: the error
  // box (its own "Réessayer" next), else the status line.
  const refErreur = useRef<HTMLDivElement>(null);
  const refStatut = useRef<HTMLDivElement>(null);
  const rapport = () => refErreur.current ?? refStatut.current;
  const boutonOccupe = useOccupation(occupe, { rapport });
  const boutonInstallation = useOccupation(etat.installationEnCours, { rapport });
  const manifeste = etat.manifeste;
  const version = manifeste?.latest_version ?? '';

  return (
    <section class="kestro-maj" data-testid="ecran-mises-a-jour">
      <div class="kestro-card kestro-maj-entete">
        <h2>Mises à jour &amp; Nouveautés</h2>
        <p>
          {'Version installée : '}
          <strong data-testid="maj-version-actuelle">{journal.derniere_version}</strong>
          {derniereVerification ? ` · Dernière vérification : ${derniereVerification}` : ' · 100 % hors ligne par défaut'}
        </p>
        <button
          type="button"
          class="kestro-btn primaire"
          data-testid="btn-verifier-mises-a-jour"
          {...boutonOccupe()}
          onClick={() => void verifierDepuisEcran(ctx)}
        >
          {elementIcone('rafraichir')}
          {etat.verificationEnCours ? 'Vérification…' : 'Vérifier les mises à jour'}
        </button>
        <p class="kestro-maj-garantie" data-testid="garantie-maj-sans-perte">
          {`${journal.garantie} Aucune connexion Internet automatique n'est jamais lancée sans votre accord.`}
        </p>
      </div>

      {etat.statut && (
        <div class="kestro-alert-info" role="status" aria-live="polite" data-testid="statut-verification-maj" ref={refStatut}>
          {etat.statut}
        </div>
      )}

      {etat.erreur && (
        <div class="kestro-maj-erreur" role="alert" data-testid="erreur-maj" ref={refErreur}>
          <p>{etat.erreur}</p>
          <button
            type="button"
            class="kestro-btn"
            data-testid="btn-reessayer-maj"
            {...boutonOccupe()}
            onClick={() => void reessayerDepuisEcran(ctx)}
          >
            Réessayer
          </button>
        </div>
      )}

      {etat.versionReservee && (
        <p class="kestro-card" data-testid="maj-installation-reservee">
          {`La version ${etat.versionReservee} est vérifiée. Son installation est réservée aux comptes qui gèrent les paramètres : demandez au propriétaire de l'installer.`}
        </p>
      )}

      {manifeste && (
        <div class="kestro-card kestro-maj-disponible" data-testid="carte-maj-disponible">
          <h3>{`Nouvelle version ${version} prête à installer`}</h3>
          <p>
            {`Empreinte vérifiée : ${empreinteManifeste(manifeste).slice(0, 16)}…`}
            {manifeste.size_bytes !== undefined && ` · Taille : ${(manifeste.size_bytes / 1_048_576).toFixed(1).replace('.', ',')} Mo`}
          </p>
          <button
            type="button"
            class="kestro-btn primaire"
            data-testid="btn-installer-maj"
            {...boutonInstallation()}
            onClick={() => void installerDepuisEcran(ctx)}
          >
            {elementIcone('exporter')}
            {etat.installationEnCours ? 'Téléchargement sécurisé…' : `Télécharger et installer v${version}`}
          </button>
          {etat.progression && <BarreProgression progression={etat.progression} />}
          {etat.installationAndroid && (
            <button type="button" class="kestro-btn primaire" onClick={() => void lancerInstallationAndroidDepuisEcran(ctx)}>
              Lancer l'installation maintenant
            </button>
          )}
        </div>
      )}

      <div class="kestro-card">
        <h3>Journal des nouveautés (consultable sans Internet)</h3>
        <div class="kestro-maj-filtres" role="tablist" aria-label="Filtrer le journal des modifications">
          {filtresNouveautes.map((filtre) => (
            <button
              key={filtre}
              type="button"
              role="tab"
              aria-selected={etat.filtre === filtre}
              class={`kestro-btn kestro-btn-compact${etat.filtre === filtre ? ' primaire' : ''}`}
              data-testid={idFiltre(filtre)}
              onClick={() => ctx.modifier({ filtre })}
            >
              {filtre}
            </button>
          ))}
        </div>
        {journal.versions.map((note, rang) => (
          <BlocVersion key={note.version} note={note} actuelle={rang === 0} filtre={etat.filtre} />
        ))}
      </div>
    </section>
  );
}

/** The screen as the registry loads it, fed from the application root. */
export function EcranMisesAJourMonte({ racine }: ProprietesEcran) {
  return (
    <EcranMisesAJour
      utilisateur={racine.etat.compteCourant?.identifiant ?? 'proprietaire'}
      peutInstaller={racine.droits.peutGererParametres}
      onRappelAcquitte={() => racine.modifier({ rappelMiseAJour: false })}
    />
  );
}
