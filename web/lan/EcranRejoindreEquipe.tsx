// The join screen of a collaborator device: the 6-digit code (with the wait for the owner's
// approval of a quick invitation), or a direct sign-in with identifier, PIN and password, and
// the choice of personal credentials on an account's first access.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { configApplication, imagesEditeur } from '../catalogue';
import { premierFocusSur, useTravail } from '../fields';
import { elementIcone } from '../icones';
import {
  connecterWifi,
  libelleAppareil,
  lireSelWifi,
  lireStatutDemande,
  rejoindreEquipe,
  type ReponseWifi,
} from './client';
import {
  chiffresSeulement,
  erreurAvantConnexion,
  erreurAvantEnvoi,
  erreurConnexion,
  issueCode,
  issueStatut,
  sixChiffres,
  texteAucunPosteTrouve,
  texteCodeInvalide,
  texteCompteIntrouvable,
  texteInjoignable,
  textePremierAccesDetecte,
  type EtapeRejoindre,
} from './rejoindre';
import { lignesConflitsEtRefus, lignesFileGardee } from './file-membres';
import type { ChangementRefuse } from './gardes-membres';
import { analyserSaisieInvitation } from './invitation';
import type { MutationWifi } from './stockage';
import { texteDe } from './transport';
import { preparerHachagePbkdf2 } from '../store/crypto';
import './lan.css';

export interface PropsEcranRejoindreEquipe {
  structureNom?: string;
  inviteParam?: string;
  messageInitial?: string;
  /** The changes kept on this phone: the screen says whose wait, and for what. */
  fileHorsLigne?: readonly unknown[];
  /** The conflicts and the refused changes kept on this phone for their members: said too. */
  conflits?: readonly { auteur?: { id: string; identifiant: string; nom: string } }[];
  refus?: readonly unknown[];
  onConnecteWifi: (reponse: ReponseWifi) => void;
  onQuitterModeSecondaire?: () => void;
}

const intervalleSondageMs = 1200;

/** The sign-in form's first field still to fill in. */
function premierChampVide(formulaire: HTMLFormElement | null): HTMLInputElement | null {
  const champs = formulaire?.querySelectorAll<HTMLInputElement>('input:not([readonly]):not([disabled])');
  return Array.from(champs ?? []).find((champ) => champ.value === '') ?? null;
}

function ChampSecret(props: {
  id?: string;
  testId: string;
  libelle: string;
  valeur: string;
  surSaisie: (valeur: string) => void;
  pin?: boolean;
  autocomplete?: string;
  court?: boolean;
}) {
  return (
    <div class={props.court ? 'kestro-field court' : 'kestro-field'}>
      <label for={props.id ?? props.testId}>{props.libelle}</label>
      <input
        id={props.id ?? props.testId}
        class="kestro-input"
        type="password"
        data-testid={props.testId}
        autocomplete={props.autocomplete ?? 'new-password'}
        {...(props.pin ? { inputMode: 'numeric' as const, maxLength: 6, placeholder: '••••••' } : {})}
        value={props.valeur}
        onInput={(e) => {
          const valeur = props.pin ? chiffresSeulement(e.currentTarget.value) : e.currentTarget.value;
          e.currentTarget.value = valeur;
          props.surSaisie(valeur);
        }}
      />
    </div>
  );
}

export function EcranRejoindreEquipe({
  structureNom,
  inviteParam = '',
  messageInitial = '',
  fileHorsLigne = [],
  conflits = [],
  refus = [],
  onConnecteWifi,
  onQuitterModeSecondaire,
}: PropsEcranRejoindreEquipe) {
  // Nobody is signed in: every kept change waits for its member (or for whoever comes next).
  const fileGardee = [
    ...lignesFileGardee(fileHorsLigne as MutationWifi[], null),
    ...lignesConflitsEtRefus(conflits, refus as ChangementRefuse[], null),
  ];
  const [etape, setEtape] = useState<EtapeRejoindre>('invitation');
  const [code, setCode] = useState(() => chiffresSeulement(inviteParam));
  const [demandeId, setDemandeId] = useState('');
  const [nomStructure, setNomStructure] = useState(structureNom ?? '');
  const [identifiant, setIdentifiant] = useState('');
  const [nomCollaborateur, setNomCollaborateur] = useState('');
  const [selHex, setSelHex] = useState('');
  const [aMotDePasse, setAMotDePasse] = useState(true);
  const [premierAcces, setPremierAcces] = useState(false);
  const [codeInvite, setCodeInvite] = useState('');
  const [motDePasse, setMotDePasse] = useState('');
  const [pin, setPin] = useState('');
  const [nouveauMotDePasse, setNouveauMotDePasse] = useState('');
  const [confirmationMotDePasse, setConfirmationMotDePasse] = useState('');
  const [nouveauPin, setNouveauPin] = useState('');
  const [confirmationPin, setConfirmationPin] = useState('');
  const [erreur, setErreur] = useState(messageInitial);
  const [info, setInfo] = useState('');
  const [hachageEnCours, setHachageEnCours] = useState(false);
  const formulaireConnexion = useRef<HTMLFormElement>(null);
  const formulaireCode = useRef<HTMLFormElement>(null);
  const refErreur = useRef<HTMLDivElement>(null);
  const refInfo = useRef<HTMLDivElement>(null);
  // A submit button gone with its form hands the focus on: to the sign-in form's first field to
  // fill in, else to what the screen says (the refusal, or the request sent and awaited). Each
  // press sends one request: a double tap on the code or the sign-in sends it once.
  const { occupe, bouton, lancer } = useTravail({
    rapport: () => premierChampVide(formulaireConnexion.current) ?? refErreur.current ?? refInfo.current,
  });

  useEffect(() => {
    if (messageInitial) setErreur(messageInitial);
  }, [messageInitial]);

  // Typing goes to the code at once, as on the set-up wizard and the lock screen.
  useLayoutEffect(() => {
    if (formulaireCode.current) premierFocusSur(formulaireCode.current)?.focus();
  }, []);

  // The sign-in form: its first empty field takes the focus, and where the page has no Web
  // Crypto the hashing workers start while the person types (two hashes, four on a first access).
  useEffect(() => {
    if (etape !== 'connexion') return;
    preparerHachagePbkdf2(premierAcces ? 4 : 2);
    premierChampVide(formulaireConnexion.current)?.focus();
  }, [etape, premierAcces, aMotDePasse]);

  // The wait for the owner's approval: one poll at once, then every 1.2 s; a poll answered
  // after the wait was left is dropped.
  const rappel = useRef(onConnecteWifi);
  rappel.current = onConnecteWifi;
  useEffect(() => {
    if (etape !== 'attente' || !demandeId) return undefined;
    let actif = true;
    const sonder = async () => {
      let reponse: ReponseWifi;
      try {
        reponse = await lireStatutDemande(demandeId);
      } catch {
        return; // Off the network for a moment: the next poll tries again.
      }
      if (!actif) return;
      const issue = issueStatut(reponse);
      if (issue.type === 'connecte') {
        actif = false;
        clearInterval(minuterie);
        rappel.current(reponse);
      } else if (issue.type === 'refus') {
        actif = false;
        clearInterval(minuterie);
        setDemandeId('');
        setEtape('invitation');
        setInfo('');
        setErreur(issue.message);
      }
    };
    const minuterie = setInterval(() => void sonder(), intervalleSondageMs);
    void sonder();
    return () => {
      actif = false;
      clearInterval(minuterie);
    };
  }, [etape, demandeId]);

  const soumettreCode = async (saisie: string) => {
    setErreur('');
    setInfo('');
    const { code: lu } = analyserSaisieInvitation(saisie);
    if (!sixChiffres(lu)) {
      setErreur(texteCodeInvalide);
      return;
    }
    try {
      const issue = issueCode(await rejoindreEquipe(saisie, libelleAppareil()));
      if (issue.type === 'erreur') {
        setErreur(issue.message);
      } else if (issue.type === 'attente') {
        setDemandeId(issue.demandeId);
        setNomCollaborateur(issue.nom);
        if (issue.structureNom) setNomStructure(issue.structureNom);
        setInfo(issue.info);
        setEtape('attente');
      } else {
        setIdentifiant(issue.identifiant);
        setNomCollaborateur(issue.nom);
        setSelHex(issue.selHex);
        setAMotDePasse(issue.aMotDePasse);
        setPremierAcces(issue.premierAcces);
        setCodeInvite(lu);
        setInfo(issue.info);
        setEtape('connexion');
      }
    } catch {
      setErreur(texteAucunPosteTrouve);
    }
  };

  const seConnecter = async () => {
    setErreur('');
    const refus = erreurAvantConnexion(identifiant, pin);
    if (refus) {
      setErreur(refus);
      return;
    }
    try {
      let sel = selHex;
      let avecMotDePasse = aMotDePasse;
      let premier = premierAcces;
      if (!sel) {
        const reponse = await lireSelWifi(identifiant);
        sel = texteDe(reponse.sel_hex);
        if (reponse.ok !== true || !sel) {
          setErreur(texteDe(reponse.erreur) || texteCompteIntrouvable);
          return;
        }
        avecMotDePasse = reponse.a_mot_de_passe === true;
        premier = reponse.premier_acces === true;
        setSelHex(sel);
        setAMotDePasse(avecMotDePasse);
        setPremierAcces(premier);
        if (premier && (!nouveauMotDePasse || !nouveauPin)) {
          setErreur(textePremierAccesDetecte);
          return;
        }
      }
      const refusEnvoi = erreurAvantEnvoi({
        aMotDePasse: avecMotDePasse,
        premierAcces: premier,
        pin,
        motDePasse,
        nouveauMotDePasse,
        confirmationMotDePasse,
        nouveauPin,
        confirmationPin,
      });
      if (refusEnvoi) {
        setErreur(refusEnvoi);
        return;
      }
      setHachageEnCours(true);
      const reponse = await connecterWifi({
        identifiant,
        selHex: sel,
        pin,
        motDePasse: avecMotDePasse ? motDePasse : '',
        codeInvite,
        nouveauPin: premier ? nouveauPin : '',
        nouveauMotDePasse: premier ? nouveauMotDePasse : '',
        deviceLabel: libelleAppareil(),
      });
      const refusConnexion = erreurConnexion(reponse);
      if (refusConnexion) setErreur(refusConnexion);
      else onConnecteWifi(reponse);
    } catch {
      setErreur(texteInjoignable);
    } finally {
      setHachageEnCours(false);
    }
  };

  const ongletCode = () => {
    setDemandeId('');
    setEtape('invitation');
    setErreur('');
  };

  const ongletConnexion = () => {
    setDemandeId('');
    setEtape('connexion');
    setSelHex('');
    setCodeInvite('');
    setPremierAcces(false);
    setAMotDePasse(true);
    setErreur('');
  };

  const annulerDemande = () => {
    setDemandeId('');
    setInfo('');
    setEtape('invitation');
  };

  const titre =
    etape === 'attente' ? "En attente d'accord du patron" : etape === 'connexion' ? 'Connexion collaborateur' : 'Rejoindre mon équipe';
  const viaCode = codeInvite !== '';

  return (
    <div class="kestro-rejoindre-wrap">
      <section class="kestro-card kestro-rejoindre-carte" data-testid="ecran-rejoindre-equipe">
        <header class="kestro-rejoindre-entete">
          <img class="kestro-rejoindre-icone" src="./favicon.svg" alt="" width={48} height={48} />
          <span class="kestro-rejoindre-logo">
            <img src={imagesEditeur.logo.urlDonnees} alt={imagesEditeur.logo.texteAlternatif} height={32} />
          </span>
          <div class="kestro-rejoindre-titres">
            <h2>{titre}</h2>
            <p>{`${configApplication.nom} · ${nomStructure || structureNom || 'Même Wi-Fi ou partage de connexion'}`}</p>
          </div>
        </header>

        <div class="kestro-rejoindre-onglets">
          <button
            type="button"
            class={etape !== 'connexion' ? 'kestro-btn primaire' : 'kestro-btn'}
            data-testid="onglet-rejoindre-invite"
            onClick={ongletCode}
          >
            {elementIcone('equipe', 16)} Code 6 chiffres
          </button>
          <button
            type="button"
            class={etape === 'connexion' ? 'kestro-btn primaire' : 'kestro-btn'}
            data-testid="onglet-connexion-directe"
            onClick={ongletConnexion}
          >
            {elementIcone('cadenas', 16)} Connexion directe
          </button>
        </div>

        {info && (
          <div class="kestro-alert-info" data-testid="info-rejoindre" ref={refInfo}>
            {info}
          </div>
        )}
        {erreur && (
          <div class="kestro-error" role="alert" data-testid="erreur-rejoindre" ref={refErreur}>
            {erreur}
          </div>
        )}
        {fileGardee.length > 0 && (
          <div class="kestro-alert-info" data-testid="file-gardee-rejoindre">
            {fileGardee.map((ligne) => (
              <p key={ligne}>{ligne}</p>
            ))}
          </div>
        )}

        {etape === 'invitation' && (
          <form
            data-testid="form-rejoindre-code"
            ref={formulaireCode}
            noValidate
            onSubmit={lancer(() => soumettreCode(code))}
          >
            <p class="kestro-rejoindre-aide">
              Connectez-vous au même Wi-Fi ou au partage de connexion du patron, puis scannez son QR Code ou tapez les 6
              chiffres affichés sur son écran.
            </p>
            <div class="kestro-field">
              <label for="wifi-invite-code">Code à 6 chiffres (valable 15 minutes) *</label>
              <input
                id="wifi-invite-code"
                class="kestro-input kestro-rejoindre-code"
                data-testid="wifi-input-code"
                inputMode="numeric"
                autocomplete="one-time-code"
                placeholder="000000"
                value={code}
                onInput={(e) => {
                  const brut = e.currentTarget.value;
                  // A pasted invitation link is submitted at once.
                  if (brut.includes('invite=')) {
                    const lu = analyserSaisieInvitation(brut).code;
                    e.currentTarget.value = lu;
                    setCode(lu);
                    lancer(() => soumettreCode(brut))(e);
                    return;
                  }
                  const chiffres = chiffresSeulement(brut);
                  e.currentTarget.value = chiffres;
                  setCode(chiffres);
                }}
              />
            </div>
            <button
              type="submit"
              class="kestro-btn primaire kestro-btn-pleine-largeur"
              data-testid="btn-verifier-invitation-wifi"
              {...bouton()}
            >
              {occupe ? 'Recherche automatique du poste patron...' : 'Rejoindre mon équipe'}
            </button>
          </form>
        )}

        {etape === 'attente' && (
          <div class="kestro-rejoindre-attente" data-testid="bloc-attente-approbation-wifi">
            <p>
              {nomCollaborateur ? `${nomCollaborateur}, regardez` : 'Regardez'} l'écran du patron et demandez-lui de toucher{' '}
              <strong>Accepter</strong>.
            </p>
            <button type="button" class="kestro-btn" onClick={annulerDemande}>
              Annuler la demande
            </button>
          </div>
        )}

        {etape === 'connexion' && (
          <form
            data-testid="form-connexion-collaborateur"
            ref={formulaireConnexion}
            noValidate
            onSubmit={lancer(seConnecter)}
          >
            {nomCollaborateur && (
              <p>
                Collaborateur : <strong>{nomCollaborateur}</strong>
              </p>
            )}
            <div class="kestro-field">
              <label for="wifi-id">Identifiant collaborateur *</label>
              <input
                id="wifi-id"
                class="kestro-input"
                data-testid="wifi-login-identifiant"
                autocomplete="username"
                readOnly={viaCode}
                value={identifiant}
                onInput={(e) => {
                  setIdentifiant(e.currentTarget.value);
                  if (!viaCode) setSelHex('');
                }}
              />
            </div>
            {aMotDePasse && (
              <ChampSecret
                id="wifi-mdp"
                testId="wifi-login-mdp"
                libelle={premierAcces ? 'Mot de passe initial (remis par le patron) *' : 'Mot de passe personnel *'}
                autocomplete="current-password"
                valeur={motDePasse}
                surSaisie={setMotDePasse}
              />
            )}
            <ChampSecret
              id="wifi-pin"
              testId="wifi-login-pin"
              libelle={premierAcces ? 'Code PIN initial à 6 chiffres *' : 'Code PIN personnel à 6 chiffres *'}
              autocomplete="current-password"
              pin
              valeur={pin}
              surSaisie={setPin}
            />
            {premierAcces && (
              <div class="kestro-rejoindre-premier-acces" data-testid="bloc-personnalisation-premier-acces">
                <h3>Premier accès — Personnalisation obligatoire</h3>
                <ChampSecret
                  testId="wifi-new-mdp"
                  libelle="Nouveau mot de passe personnel (6+ car.) *"
                  valeur={nouveauMotDePasse}
                  surSaisie={setNouveauMotDePasse}
                />
                <ChampSecret
                  testId="wifi-new-mdp-confirm"
                  libelle="Confirmer le nouveau mot de passe *"
                  valeur={confirmationMotDePasse}
                  surSaisie={setConfirmationMotDePasse}
                />
                <div class="kestro-rejoindre-pins">
                  <ChampSecret testId="wifi-new-pin" libelle="Nouveau PIN (6 chiffres) *" pin court valeur={nouveauPin} surSaisie={setNouveauPin} />
                  <ChampSecret
                    testId="wifi-new-pin-confirm"
                    libelle="Confirmer le nouveau PIN *"
                    pin
                    court
                    valeur={confirmationPin}
                    surSaisie={setConfirmationPin}
                  />
                </div>
              </div>
            )}
            <button
              type="submit"
              class="kestro-btn primaire kestro-btn-pleine-largeur"
              data-testid="btn-connexion-collaborateur-wifi"
              {...bouton()}
            >
              {elementIcone('cadenas', 16)}{' '}
              {occupe
                ? 'Authentification sécurisée...'
                : premierAcces
                  ? "Enregistrer mes accès et ouvrir l'application"
                  : "Se connecter à l'équipe"}
            </button>
            {hachageEnCours && (
              <p class="kestro-rejoindre-progression" role="status" data-testid="progression-connexion-wifi">
                Connexion en cours…
              </p>
            )}
          </form>
        )}

        {onQuitterModeSecondaire && (
          <>
            <hr class="kestro-rejoindre-regle" />
            <button
              type="button"
              class="kestro-btn kestro-btn-pleine-largeur"
              data-testid="btn-retour-mode-maitre"
              onClick={onQuitterModeSecondaire}
            >
              Utiliser cet appareil comme poste patron indépendant
            </button>
          </>
        )}
      </section>
    </div>
  );
}
