// The two strips of the collaboration above the shell: the owner's join requests, and the
// collaborator device's connection state with its queued operations.
import { modulesMetier } from '../catalogue';
import { useTravail } from '../fields';
import type { ContexteRacine } from '../shell';
import { libelleRole } from '../shell';
import { chargerBoucles, tourDansLaLimite } from './chargement-boucles';
import { fileDuMembre, ligneEchecsRepetes, lignesConflitsEtRefus, lignesFileGardee, refusDuMembre, texteRefusDuMembre } from './file-membres';
import type { ChangementRefuse } from './gardes-membres';
import type { MutationWifi } from './stockage';
import { texteDe } from './transport';

/** The first waiting join request, with "Accepter" and "Refuser". */
export function BandeauDemandes({ racine }: { racine: ContexteRacine }) {
  // Both buttons are one work: a double tap decides once, and a tap meant for a request decided
  // meanwhile does not decide the next one; the other button, pressed after, is a new intent.
  // Decided, the request goes and the strip with it: the focus goes to the screen's heading.
  const { occupe: decisionEnCours, bouton, lancer } = useTravail();
  const demandes = racine.etat.etatWifiCourant.demandes ?? [];
  const demande = demandes[0] as Record<string, unknown> | undefined;
  if (!demande || typeof demande !== 'object') return null;
  const id = texteDe(demande.id);
  const nom = texteDe(demande.nom_complet);
  const decider = (accepter: boolean) =>
    lancer(() =>
      chargerBoucles()
        .then((b) => b.deciderDemande(racine, id, accepter, nom))
        .catch(() => undefined),
      accepter ? 'accepter' : 'refuser',
    );
  return (
    <div
      class="kestro-banner-formation kestro-bandeau-wifi"
      style={{ background: '#15803D' }}
      data-testid="banniere-demandes-wifi"
      aria-busy={decisionEnCours}
    >
      <span>
        <strong>{nom}</strong> ({libelleRole(texteDe(demande.role))} · {texteDe(demande.device_label)}) demande à rejoindre l'équipe
      </span>
      <span class="kestro-bandeau-actions">
        <button
          type="button"
          class="kestro-btn primaire kestro-btn-accepter"
          data-testid="btn-accepter-demande-wifi"
          {...bouton()}
          onClick={decider(true)}
        >
          Accepter
        </button>
        <button
          type="button"
          class="kestro-btn"
          data-testid="btn-refuser-demande-wifi"
          {...bouton()}
          onClick={decider(false)}
        >
          Refuser
        </button>
      </span>
    </div>
  );
}

/** The collaborator device's state: syncing, connected or off the network. */
export function BandeauCollaborateur({ racine }: { racine: ContexteRacine }) {
  const { synchroEnCours, connecteWifi, compteCourant, fileHorsLigne, jetonWifi, refusWifi, conflits } = racine.etat;
  // "Synchroniser" runs the timer's round (the queued operations, else a refresh): pressed twice,
  // or while a round runs, it sends them once.
  const synchronisation = useTravail();
  const fond = synchroEnCours ? '#2563EB' : connecteWifi ? '#1D3F91' : '#B45309';
  const statut = synchroEnCours ? 'Mise à jour en cours' : connecteWifi ? 'Connecté' : 'Hors du réseau';
  // The signed-in member's kept changes are counted; the others' wait for their own sessions.
  const file = fileHorsLigne as MutationWifi[];
  const siennes = fileDuMembre(file, compteCourant).length;
  const echecs = ligneEchecsRepetes(file, compteCourant);
  // The member's refused changes wait in their modules; the others' conflicts and refusals are only named.
  const refus = refusWifi as ChangementRefuse[];
  const sesRefus = refusDuMembre(refus, compteCourant);
  const modulesRefus = [...new Set(sesRefus.map((r) => modulesMetier.find((m) => m.table === r.mutation.table)?.nom ?? r.mutation.table))];
  const autres = [...lignesFileGardee(file, compteCourant), ...lignesConflitsEtRefus(conflits, refus, compteCourant)];
  return (
    <div class="kestro-banner-formation kestro-bandeau-wifi" style={{ background: fond }} data-testid="banniere-wifi-secondaire">
      <span data-testid="statut-wifi-secondaire">
        {`${statut} · ${compteCourant?.nom_complet ?? compteCourant?.identifiant ?? ''} (${libelleRole(compteCourant?.role)})`}
        {siennes > 0 && <strong data-testid="compteur-brouillons-wifi">{` · ${siennes} opération(s) en attente`}</strong>}
        {echecs && <strong data-testid="echecs-repetes-wifi">{` · ${echecs}`}</strong>}
        {sesRefus.length > 0 && <strong data-testid="refus-wifi">{` · ${texteRefusDuMembre(sesRefus.length, modulesRefus)}`}</strong>}
        {autres.length > 0 && <span data-testid="file-autres-membres-wifi">{` · ${autres.join(' · ')}`}</span>}
      </span>
      <span class="kestro-bandeau-actions">
        <button
          type="button"
          class="kestro-btn"
          data-testid="btn-sync-wifi-maintenant"
          {...synchronisation.bouton()}
          onClick={synchronisation.lancer(() => tourDansLaLimite(racine, jetonWifi))}
        >
          Synchroniser
        </button>
        <button type="button" class="kestro-btn" data-testid="btn-deconnexion-wifi" onClick={() => racine.verrouillerSession()}>
          Déconnexion
        </button>
      </span>
    </div>
  );
}

export function rendreBandeauxLan(racine: ContexteRacine) {
  if (racine.etat.modeSecondaire) return <BandeauCollaborateur racine={racine} />;
  return <BandeauDemandes racine={racine} />;
}
