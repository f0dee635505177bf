// The lock screen: choose the account, type its 6-digit PIN on the keyboard or the keypad, and
// the PIN is checked on this device against the account's salted hash.
import { useEffect, useRef, useState } from 'preact/hooks';
import { configApplication } from '../catalogue';
import { ajusterTexteUneLigne, useTravail } from '../fields';
import { elementIcone } from '../icones';
import { hacherPbkdf2 } from '../store/crypto';
import { appliquerTheme, lireTheme } from '../shell/affichage';
import { chiffresPin } from './assistant';
import {
  comptesProposes,
  etatPin,
  identifiantInitial,
  texteStatutPin,
  texteSousTitreConnexion,
  verifierConnexion,
  type CompteVerifiable,
} from './connexion';
import './session.css';

export interface PropsEcranConnexion<C extends CompteVerifiable = CompteVerifiable> {
  comptes: readonly C[];
  raisonVerrouillage: string;
  onConnecte: (compte: C) => void;
  onRejoindreEquipe?: () => void;
  /** The PIN hash; the account's salted PBKDF2 unless replaced. */
  hacher?: (pin: string, selHex: string) => Promise<string>;
}

const TOUCHES = ['1', '2', '3', '4', '5', '6', '7', '8', '9'];

export function EcranConnexion<C extends CompteVerifiable>({
  comptes,
  raisonVerrouillage,
  onConnecte,
  onRejoindreEquipe,
  hacher = hacherPbkdf2,
}: PropsEcranConnexion<C>) {
  const [identifiant, setIdentifiant] = useState(() => identifiantInitial(comptes));
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState('');
  const [pinRefuse, setPinRefuse] = useState(false);
  const titre = useRef<HTMLHeadingElement>(null);
  const champPin = useRef<HTMLInputElement>(null);
  // The keypad's "OK", emptied of its PIN by a refusal, hands the focus to the PIN field, which
  // says the refusal and takes the next try. "OK" and the form's submission (Enter, the unlock
  // button) are one work: Enter pressed twice checks once, and the refusal stays on screen.
  const { occupe: verification, bouton, lancer } = useTravail({ rapport: () => champPin.current });

  // The lock screen belongs to no account: the device's last theme applies. The PIN field takes
  // the focus, so typing unlocks straight away (at start and after every lock, which mounts it).
  useEffect(() => {
    champPin.current?.focus();
    appliquerTheme(lireTheme());
    const ajuster = () => ajusterTexteUneLigne(titre.current, { minPx: 13.5, maxPx: 20 });
    ajuster();
    window.addEventListener('resize', ajuster);
    return () => window.removeEventListener('resize', ajuster);
  }, []);

  const proposes = comptesProposes(comptes);

  const effacerErreur = () => {
    setErreur('');
    setPinRefuse(false);
  };

  const verifier = lancer(async () => {
    const resultat = await verifierConnexion(identifiant, pin, comptes, hacher);
    if (resultat.ok) {
      effacerErreur();
      onConnecte(resultat.compte);
      return;
    }
    setErreur(resultat.erreur);
    setPinRefuse(resultat.pinRefuse);
    if (resultat.pinRefuse) setPin('');
  });

  const toucheChiffre = (chiffre: string) => {
    if (verification) return;
    effacerErreur();
    setPin((p) => (p.length < 6 ? p + chiffre : p));
  };

  const toucheEffacer = () => {
    if (verification) return;
    effacerErreur();
    setPin((p) => p.slice(0, -1));
  };

  const changerIdentifiant = (valeur: string) => {
    setIdentifiant(valeur);
    effacerErreur();
  };

  const etat = etatPin(pinRefuse, pin.length);

  return (
    <div class="kestro-auth-wrap">
      <form class="kestro-card kestro-auth-card" data-testid="ecran-connexion" onSubmit={verifier} noValidate>
        <div class="kestro-auth-hero">
          <img
            class="kestro-auth-logo"
            src="./favicon.svg"
            alt={`Logo ${configApplication.nom}`}
            data-testid="logo-unique-connexion"
            width={58}
            height={58}
          />
          <h2 class="kestro-single-line-app" data-single-line-app="1" ref={titre}>
            {configApplication.nom}
          </h2>
          <p class="kestro-auth-raison">{raisonVerrouillage || texteSousTitreConnexion}</p>
        </div>

        <div class="kestro-form-grid">
          <div class="kestro-field" data-mob-col="full">
            <label for="login-id">Compte *</label>
            {proposes.length > 1 ? (
              <select
                id="login-id"
                class="kestro-select"
                data-testid="login-identifiant"
                value={identifiant}
                onChange={(e) => changerIdentifiant(e.currentTarget.value)}
              >
                {proposes.map((compte) => (
                  <option key={compte.id} value={compte.identifiant}>
                    {`${compte.nom_complet ?? ''} (${compte.identifiant})`}
                  </option>
                ))}
              </select>
            ) : (
              <input
                id="login-id"
                class="kestro-input"
                type="text"
                autocomplete="username"
                data-testid="login-identifiant"
                value={identifiant}
                onInput={(e) => changerIdentifiant(e.currentTarget.value)}
              />
            )}
          </div>

          <div class="kestro-field" data-mob-col="full">
            <label for="login-pin">Code PIN (6 chiffres) *</label>
            <input
              id="login-pin"
              ref={champPin}
              class={pinRefuse ? 'kestro-input kestro-pin-input refuse' : 'kestro-input kestro-pin-input'}
              data-testid="login-pin"
              type="password"
              inputMode="numeric"
              pattern="[0-9]*"
              autocomplete="current-password"
              maxLength={6}
              placeholder="••••••"
              aria-invalid={pinRefuse ? 'true' : 'false'}
              aria-describedby={erreur ? 'login-erreur login-pin-statut' : 'login-pin-statut'}
              value={pin}
              onInput={(e) => {
                const chiffres = chiffresPin(e.currentTarget.value);
                e.currentTarget.value = chiffres;
                setPin(chiffres);
                effacerErreur();
              }}
            />
            <div
              class={pinRefuse ? 'kestro-pin-dots refuse' : 'kestro-pin-dots'}
              aria-live="polite"
              data-pin-state={etat}
            >
              {[0, 1, 2, 3, 4, 5].map((position) => (
                <span key={position} class={position < pin.length ? 'kestro-pin-dot filled' : 'kestro-pin-dot'} />
              ))}
            </div>
            <div id="login-pin-statut" class={pinRefuse ? 'kestro-pin-status refuse' : 'kestro-pin-status'}>
              {texteStatutPin(verification, pinRefuse, pin.length)}
            </div>
            <div class="kestro-pin-pad" aria-label="Clavier numérique PIN" data-testid="clavier-pin-tactile">
              {TOUCHES.map((chiffre) => (
                <button key={chiffre} type="button" class="kestro-btn" onClick={() => toucheChiffre(chiffre)}>
                  {chiffre}
                </button>
              ))}
              <button type="button" class="kestro-btn" aria-label="Effacer le dernier chiffre" onClick={toucheEffacer}>
                Effacer
              </button>
              <button type="button" class="kestro-btn" onClick={() => toucheChiffre('0')}>
                0
              </button>
              <button type="button" class="kestro-btn primaire" {...bouton(pin.length < 6)} onClick={verifier}>
                OK
              </button>
            </div>
          </div>
        </div>

        {erreur && (
          <div id="login-erreur" class="kestro-error" role="alert">
            {erreur}
          </div>
        )}

        <div class="kestro-form-actions">
          <button
            type="submit"
            class="kestro-btn primaire kestro-btn-pleine-largeur"
            data-testid="bouton-deverrouiller"
            {...bouton()}
          >
            {elementIcone('cadenas', 16)} {verification ? 'Vérification...' : "Déverrouiller l'application"}
          </button>
        </div>

        {onRejoindreEquipe && (
          <button
            type="button"
            class="kestro-btn kestro-btn-pleine-largeur"
            data-testid="btn-rejoindre-equipe-connexion"
            onClick={onRejoindreEquipe}
          >
            {elementIcone('equipe', 16)} Rejoindre mon équipe
          </button>
        )}
      </form>
    </div>
  );
}
