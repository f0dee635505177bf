// What the session plugs into the application root: the start-up sequence, the lock, the
// inactivity rule, and the wizard and lock screens drawn in the pre-session frame.
import type { ContexteRacine, RaccordsApplication } from '../shell';
import { composantDiffere } from '../shell/Differe';
import type { Structure } from '../settings';
import type { PropsAssistantInitialisation } from './AssistantInitialisation';
import { clientCollaborateur, type ReponseSessionWifi } from './client-collaborateur';
import { crochetInactivite } from './crochet-inactivite';
import { demarrerSession } from './demarrage';
import { EcranConnexion } from './EcranConnexion';
import {
  creerCompteProprietaire,
  ouvrirSessionDeverrouillee,
  ouvrirSessionWifi,
  passerEnModeSecondaire,
  quitterModeSecondaire,
  sortieModeSecondairePermise,
  verrouillerSession,
} from './operations';

// The owner set-up wizard shows once, on the first start: fetched then, not with every page load.
const AssistantDiffere = composantDiffere<PropsAssistantInitialisation>(() =>
  import('./AssistantInitialisation').then((m) => m.AssistantInitialisation),
);

/**
 * The switch to collaborator mode is offered only once the LAN client is plugged in: without
 * it the join screen could never reach the owner's device.
 */
function rejoindreEquipe(racine: ContexteRacine): (() => void) | undefined {
  return clientCollaborateur() ? () => passerEnModeSecondaire(racine) : undefined;
}

/** Props of the join screen that come from the session (the LAN subsystem draws the screen). */
export function proprietesRejoindreEquipe(racine: ContexteRacine) {
  const { modeDemarrage, messageSecondaire, fileHorsLigne, conflits, refusWifi } = racine.etat;
  return {
    structureNom: typeof modeDemarrage.structure_nom === 'string' ? modeDemarrage.structure_nom : '',
    inviteParam: typeof modeDemarrage.inviteParam === 'string' ? modeDemarrage.inviteParam : '',
    messageInitial: messageSecondaire,
    fileHorsLigne,
    conflits,
    refus: refusWifi,
    onQuitterModeSecondaire: sortieModeSecondairePermise() ? () => quitterModeSecondaire(racine) : undefined,
    onConnecteWifi: (reponse: ReponseSessionWifi) => ouvrirSessionWifi(racine, reponse),
  };
}

export const raccordsSession = {
  // A database that cannot be read fails the sequence: the root then says so in French instead
  // of showing its loading line forever.
  demarrage: (racine: ContexteRacine) => demarrerSession(racine),
  verrouillerSession: (racine: ContexteRacine) => verrouillerSession(racine),
  rendreAssistant: (racine: ContexteRacine) => (
    <AssistantDiffere
      onTerminer={(identifiant: string, pin: string, structure: Structure) =>
        creerCompteProprietaire(racine, identifiant, pin, structure)
      }
      onRejoindreEquipe={rejoindreEquipe(racine)}
    />
  ),
  rendreConnexion: (racine: ContexteRacine) => (
    <EcranConnexion
      comptes={racine.etat.listeComptes}
      raisonVerrouillage={racine.etat.raisonVerrouillage}
      onRejoindreEquipe={rejoindreEquipe(racine)}
      onConnecte={(compte) => ouvrirSessionDeverrouillee(racine, compte)}
    />
  ),
  crochets: [crochetInactivite],
} satisfies RaccordsApplication;
