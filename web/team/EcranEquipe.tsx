// The team screen ("equipe"): LAN sharing, connected devices, inviting in 3 steps, checking a code
// by hand, the members with their quick actions. The handlers live in ./actions.
import type { JSX } from 'preact';
import { useEffect, useRef, useState } from 'preact/hooks';
import { useAncrageSousPointeur, useOccupation, useTravail } from '../fields';
import { elementIcone } from '../icones';
import { libelleRole, useAmenerEnVue, type ProprietesEcran } from '../shell';
import {
  basculerAccesCollaborateur,
  basculerPartageWifi,
  copierCodeInvitation,
  envoyerInvitationWhatsApp,
  executerActionEquipe,
  inviterCollaborateur,
  nouvelleInvitation,
  revoquerAppareilWifi,
  validerCodeInvitation,
} from './actions';
import { BoutonsPaquetSync } from './BoutonsPaquetSync';
import type { Compte } from './comptes';
import { ouvrirEtatAccesEquipe } from './etat-acces';
import './equipe.css';

interface SessionAffichee {
  token: string;
  identifiant: string;
  nom_complet: string;
  role: string;
  device_label: string;
  derniere_activite_ms: number;
}

const texte = (valeur: unknown) => (typeof valeur === 'string' ? valeur : '');

function sessionsAffichees(sessions: readonly unknown[]): SessionAffichee[] {
  return sessions
    .filter((s): s is Record<string, unknown> => !!s && typeof s === 'object' && typeof (s as { token?: unknown }).token === 'string')
    .map((s) => ({
      token: texte(s.token),
      identifiant: texte(s.identifiant),
      nom_complet: texte(s.nom_complet),
      role: texte(s.role),
      device_label: texte(s.device_label),
      derniere_activite_ms: typeof s.derniere_activite_ms === 'number' ? s.derniere_activite_ms : 0,
    }));
}

function heureActivite(ms: number): string {
  return ms ? new Date(ms).toLocaleTimeString('fr-FR', { hour: '2-digit', minute: '2-digit', second: '2-digit' }) : '—';
}

const chiffresSeulement = (valeur: string, max: number) => valeur.replace(/\D/g, '').slice(0, max);

/** Whether the message, while there is one, stands out of the window (wholly or in part). */
function useMessageHorsVue(ref: { current: HTMLElement | null }, message: string): boolean {
  const [horsVue, setHorsVue] = useState(false);
  useEffect(() => {
    const element = ref.current;
    if (!message || !element || typeof IntersectionObserver !== 'function') {
      setHorsVue(false);
      return;
    }
    const observateur = new IntersectionObserver(([entree]) => setHorsVue(!!entree && entree.intersectionRatio < 0.99), {
      threshold: [0, 0.99, 1],
    });
    observateur.observe(element);
    return () => observateur.disconnect();
  }, [ref, message]);
  return horsVue;
}

export function EcranEquipe({ racine, derives }: ProprietesEcran) {
  const { etat } = racine;
  const invitation = etat.invitationCourante;
  const qrInvitation = derives.qrInvitation;
  // A new invitation is what the owner shows the member next: it comes into view, again once its
  // QR Code is drawn and once the message naming its code has pushed it down from the top.
  const messageAnnonceInvitation = invitation !== null && etat.messageEquipe.includes(invitation.code);
  const etatInvitation = invitation ? [invitation.code, qrInvitation ? 'qr' : '', messageAnnonceInvitation ? 'annoncee' : ''].join(' ') : '';
  const refInvitation = useAmenerEnVue<HTMLElement>(etatInvitation, false);
  // An action's message stays in its place, and the page is not scrolled to it: the owner's next
  // click must land where it is aimed. While its place is out of view, a copy floats at the foot
  // of the window.
  const refMessage = useRef<HTMLParagraphElement>(null);
  const messageHorsVue = useMessageHorsVue(refMessage, etat.messageEquipe);
  // The team's actions run one at a time as the application's (a wait on the LAN server included),
  // and their buttons stay busy until the action ends, even on this screen opened again meanwhile.
  // A button gone with its row (a device withdrawn) hands the focus to the message that says so.
  const bouton = useOccupation(etat.actionEquipeEnCours, { rapport: () => refMessage.current });
  // Declared after the busy rule: a report given the focus there does not move the pointer's control.
  const refEcran = useAncrageSousPointeur<HTMLDivElement>();
  const soumettre = (intention: string, action: () => Promise<void>) => (evenement: JSX.TargetedEvent<HTMLFormElement>) => {
    evenement.preventDefault();
    void executerActionEquipe(racine, intention, action);
  };
  // Sharing's switch has its own work: stopping sharing cuts every device at once, at any moment.
  const bascule = useTravail({ rapport: () => refMessage.current });
  // Sending the invitation opens WhatsApp once per press; printing prints once per press.
  const envoi = useTravail();
  const impression = useTravail();
  // `intention` names the control: the same button whatever its label says now.
  const boutonLigne = (libelle: string, intention: string, action: () => Promise<void>, destructif: boolean, testId?: string) => (
    <button
      type="button"
      class={`kestro-btn${destructif ? ' destructif' : ''}`}
      data-testid={testId}
      {...bouton()}
      onClick={() => void executerActionEquipe(racine, intention, action)}
    >
      {libelle}
    </button>
  );
  const champ = (cle: 'inviteNom' | 'inviteIdentifiant' | 'inviteMotDePasse' | 'inviteWhatsapp' | 'inviteReseau') =>
    (evenement: JSX.TargetedEvent<HTMLInputElement>) => racine.modifier({ [cle]: evenement.currentTarget.value });

  const partage = etat.etatWifiCourant.actif === true;
  const erreurFichierEtat = etat.etatWifiCourant.erreur_fichier_etat;
  const sessions = sessionsAffichees(etat.etatWifiCourant.sessions ?? []);
  const comptes = etat.listeComptes as Compte[];

  return (
    <div class="kestro-equipe" data-testid="ecran-equipe" ref={refEcran}>
      <section class="kestro-card">
        <div class="kestro-equipe-entete">
          <div>
            <h2>Partage d'équipe Wi-Fi en 3 gestes</h2>
            <p>
              Reliez un collaborateur sur le même Wi-Fi ou partage de connexion en moins de 30 secondes : saisissez son nom,
              faites-lui taper les 6 chiffres ou scanner le QR Code, puis appuyez sur Accepter.
            </p>
          </div>
          <div class="kestro-equipe-boutons">
            <button type="button" class="kestro-btn" data-testid="btn-pdf-equipe" onClick={() => void ouvrirEtatAccesEquipe(racine)}>
              {elementIcone('apercu', 18)} Aperçu &amp; PDF A4
            </button>
            <button
              type="button"
              class="kestro-btn"
              data-testid="btn-imprimer-equipe"
              {...impression.bouton()}
              onClick={impression.lancer(() => ouvrirEtatAccesEquipe(racine, true))}
            >
              {elementIcone('imprimer', 18)} Imprimer
            </button>
            <span class={`kestro-badge ${partage ? 'vert' : 'gris'}`} data-testid="badge-serveur-wifi">
              {partage ? "Partage d'équipe actif" : 'Partage arrêté'}
            </span>
            <button
              type="button"
              class={`kestro-btn ${partage ? 'destructif' : 'primaire'}`}
              data-testid="btn-toggle-wifi"
              {...bascule.bouton()}
              onClick={bascule.lancer(() => basculerPartageWifi(racine))}
            >
              {elementIcone('equipe', 18)} {partage ? 'Arrêter le partage Wi-Fi' : 'Activer le partage Wi-Fi local'}
            </button>
          </div>
        </div>
        {typeof erreurFichierEtat === 'string' && erreurFichierEtat !== '' && (
          <p class="kestro-alert-info kestro-equipe-erreur-fichier" data-testid="erreur-fichier-etat-wifi" role="status">
            {erreurFichierEtat}
          </p>
        )}
        {etat.messageEquipe && (
          <p class="kestro-alert-info" data-testid="message-equipe" role="status" ref={refMessage}>
            {etat.messageEquipe}
          </p>
        )}
        {partage && (
          <div class="kestro-equipe-cadre">
            <h3>{`Collaborateurs connectés (${sessions.length})`}</h3>
            {sessions.length === 0 ? (
              <p>Aucun collaborateur connecté pour l'instant. Invitez un membre ci-dessous en saisissant son nom et son rôle.</p>
            ) : (
              <div class="kestro-table-wrap" tabIndex={0} role="region" aria-label="Collaborateurs connectés">
                <table class="kestro-table">
                  <thead>
                    <tr>
                      <th>Collaborateur</th>
                      <th>Rôle</th>
                      <th>Appareil</th>
                      <th class="centre">Dernière activité</th>
                      <th class="centre">Action</th>
                    </tr>
                  </thead>
                  <tbody>
                    {sessions.map((s) => {
                      const libelle = `${s.identifiant} (${s.device_label})`;
                      return (
                        <tr key={s.token}>
                          <td>{`${s.nom_complet} (${s.identifiant})`}</td>
                          <td>{libelleRole(s.role)}</td>
                          <td>{s.device_label}</td>
                          <td class="centre">{heureActivite(s.derniere_activite_ms)}</td>
                          <td class="centre">{boutonLigne('Retirer', `appareil:${s.token}`, () => revoquerAppareilWifi(racine, s.token, libelle), true)}</td>
                        </tr>
                      );
                    })}
                  </tbody>
                </table>
              </div>
            )}
          </div>
        )}
      </section>

      <section class="kestro-card">
        <h2>Geste 1 — Inviter un collaborateur (nom + rôle, 15 min)</h2>
        <form class="kestro-form-grid" onSubmit={soumettre('inviter', () => inviterCollaborateur(racine))}>
          <div class="kestro-field">
            <label for="collab-nom">Nom du collaborateur *</label>
            <input
              id="collab-nom"
              class="kestro-input"
              data-testid="collab-nom"
              placeholder="Ex. Mariam Ouédraogo"
              value={etat.inviteNom}
              onInput={champ('inviteNom')}
            />
          </div>
          <div class="kestro-field">
            <label for="collab-role">Rôle dans l'équipe *</label>
            <select
              id="collab-role"
              class="kestro-select"
              data-testid="collab-role"
              value={etat.inviteRole}
              onChange={(e) => racine.modifier({ inviteRole: e.currentTarget.value })}
            >
              <option value="gestionnaire">Gestionnaire (écriture + suppression + audit)</option>
              <option value="operateur">Opérateur (saisie, sans suppression)</option>
              <option value="lecteur">Lecteur (consultation seule)</option>
            </select>
          </div>
          <details class="kestro-equipe-options">
            <summary>Options facultatives (WhatsApp ou identifiants initiaux personnalisés)</summary>
            <div class="kestro-form-grid">
              <div class="kestro-field">
                <label for="collab-id">Identifiant initial</label>
                <input
                  id="collab-id"
                  class="kestro-input"
                  data-testid="collab-id"
                  autocomplete="off"
                  value={etat.inviteIdentifiant}
                  onInput={champ('inviteIdentifiant')}
                />
              </div>
              <div class="kestro-field">
                <label for="collab-pin">PIN initial (6 chiffres)</label>
                <input
                  id="collab-pin"
                  class="kestro-input"
                  data-testid="collab-pin"
                  type="password"
                  inputMode="numeric"
                  maxLength={6}
                  autocomplete="new-password"
                  value={etat.invitePin}
                  onInput={(e) => {
                    const chiffres = chiffresSeulement(e.currentTarget.value, 6);
                    e.currentTarget.value = chiffres;
                    racine.modifier({ invitePin: chiffres });
                  }}
                />
              </div>
              <div class="kestro-field">
                <label for="collab-mdp">Mot de passe initial</label>
                <input
                  id="collab-mdp"
                  class="kestro-input"
                  data-testid="collab-mdp"
                  type="password"
                  placeholder="6 caractères min."
                  autocomplete="new-password"
                  value={etat.inviteMotDePasse}
                  onInput={champ('inviteMotDePasse')}
                />
              </div>
              <div class="kestro-field">
                <label for="collab-whatsapp">N° WhatsApp</label>
                <input
                  id="collab-whatsapp"
                  class="kestro-input"
                  type="tel"
                  inputMode="tel"
                  value={etat.inviteWhatsapp}
                  onInput={champ('inviteWhatsapp')}
                />
              </div>
              <div class="kestro-field">
                <label for="collab-reseau">Nom du réseau Wi-Fi ou partage</label>
                <input id="collab-reseau" class="kestro-input" value={etat.inviteReseau} onInput={champ('inviteReseau')} />
              </div>
            </div>
          </details>
          <div class="kestro-form-actions">
            <button type="submit" class="kestro-btn primaire" data-testid="btn-creer-collab" {...bouton()}>
              {elementIcone('ajouter', 18)} Inviter un collaborateur
            </button>
          </div>
        </form>
      </section>

      {invitation && (
        <section class="kestro-card kestro-equipe-invitation" data-testid="bloc-invitation" ref={refInvitation}>
          <div class="kestro-equipe-invitation-texte">
            <p>Code court à 6 chiffres (valable 15 minutes) :</p>
            <p class="kestro-equipe-code" data-testid="code-invitation-genere">
              {invitation.code}
            </p>
            <p>
              <strong>Geste 2</strong> : Sur le même Wi-Fi ou partage de connexion, votre collaborateur touche{' '}
              <strong>Rejoindre mon équipe</strong> puis scanne ce QR Code ou tape ces 6 chiffres. <strong>Geste 3</strong> :
              Appuyez sur <strong>Accepter</strong>.
            </p>
            <div class="kestro-equipe-boutons">
              <button type="button" class="kestro-btn" onClick={() => void copierCodeInvitation(racine)}>
                {elementIcone('copier', 18)} Copier le code
              </button>
              <button
                type="button"
                class="kestro-btn primaire"
                {...envoi.bouton()}
                onClick={envoi.lancer(() => envoyerInvitationWhatsApp(racine))}
              >
                {elementIcone('partage', 18)} Envoyer sur WhatsApp
              </button>
            </div>
          </div>
          {qrInvitation && (
            <figure class="kestro-equipe-qr">
              <img
                src={qrInvitation}
                width={176}
                height={176}
                alt={`QR Code invitation ${invitation.code}`}
                data-testid="qr-invitation-wifi"
              />
              <figcaption>Scanner pour rejoindre</figcaption>
            </figure>
          )}
        </section>
      )}

      <form class="kestro-card" onSubmit={soumettre('valider-code', () => validerCodeInvitation(racine))}>
        <h2>Vérifier un code d'invitation (15 minutes)</h2>
        <div class="kestro-equipe-verifier">
          <input
            class="kestro-input"
            data-testid="input-rejoindre-code"
            aria-label="Code à 6 chiffres"
            inputMode="numeric"
            maxLength={6}
            placeholder="Code à 6 chiffres"
            value={etat.codeAValider}
            onInput={(e) => {
              const chiffres = chiffresSeulement(e.currentTarget.value, 6);
              e.currentTarget.value = chiffres;
              racine.modifier({ codeAValider: chiffres });
            }}
          />
          <button type="submit" class="kestro-btn primaire" data-testid="btn-valider-code" {...bouton()}>
            Valider l'invitation
          </button>
        </div>
      </form>

      <section class="kestro-card">
        <div class="kestro-table-wrap" tabIndex={0} role="region" aria-label="Comptes de l'équipe">
          <table class="kestro-table">
            <thead>
              <tr>
                <th>Nom</th>
                <th>Identifiant</th>
                <th class="centre">Rôle</th>
                <th class="centre">Statut</th>
                <th class="centre">Action rapide</th>
              </tr>
            </thead>
            <tbody>
              {comptes.map((compte) => {
                const actif = compte.actif === true;
                const proprietaire = compte.role === 'proprietaire';
                return (
                  <tr key={compte.id}>
                    <td>{compte.nom_complet}</td>
                    <td>{compte.identifiant}</td>
                    <td class="centre">{libelleRole(compte.role)}</td>
                    <td class="centre">
                      <span class={`kestro-badge ${actif ? 'vert' : 'rouge'}`}>{actif ? 'Actif' : 'Retiré'}</span>
                    </td>
                    <td class="centre">
                      {proprietaire ? (
                        'Patron'
                      ) : (
                        <div class="kestro-equipe-boutons centre">
                          {actif && boutonLigne('Nouveau code', `code:${compte.id}`, () => nouvelleInvitation(racine, compte), false)}
                          {boutonLigne(
                            actif ? 'Retirer' : 'Réactiver',
                            `acces:${compte.id}`,
                            () => basculerAccesCollaborateur(racine, compte),
                            actif,
                            `btn-retirer-collab-${compte.identifiant}`,
                          )}
                        </div>
                      )}
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      </section>

      <BoutonsPaquetSync racine={racine} />
      {messageHorsVue && (
        // A picture of the message only: its text is drawn from the attribute, so that the page holds
        // the message once, in its place, where screen readers and searches find it.
        <div
          class="kestro-alert-info kestro-equipe-message-flottant"
          data-testid="message-equipe-flottant"
          data-texte={etat.messageEquipe}
          aria-hidden="true"
        />
      )}
    </div>
  );
}
