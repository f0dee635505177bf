// The screen of a device that holds no account: the owner's identifier and PIN, the country,
// then optionally the organisation and its signatory.
import { useEffect, useLayoutEffect, useRef, useState } from 'preact/hooks';
import { configApplication, listePays } from '../catalogue';
import { premierFocusSur, useTravail } from '../fields';
import { elementIcone } from '../icones';
import type { Structure } from '../settings';
import {
  champAssistantValide,
  chiffresPin,
  effacerBrouillonAssistant,
  ecrireBrouillonAssistant,
  libelleOptionPays,
  lireBrouillonAssistant,
  refusSaisieAssistant,
  structureAssistant,
  type BrouillonAssistant,
  type ChampVerifie,
  type RefusAssistant,
} from './assistant';
import './session.css';

export interface PropsAssistantInitialisation {
  onTerminer: (identifiant: string, pin: string, structure: Structure) => Promise<void>;
  onRejoindreEquipe?: () => void;
}

interface ChampEtape2 {
  id: string;
  cle: 'nomOrganisme' | 'villeSignature' | 'signataireNom' | 'signataireFonction';
  libelle: string;
  court: boolean;
  ratio: number;
  profil: string;
  ligne: number;
}

const CHAMPS_ETAPE_2: readonly ChampEtape2[] = [
  { id: 'init-org', cle: 'nomOrganisme', libelle: 'Nom de votre structure', court: false, ratio: 65, profil: 'etendu', ligne: 0 },
  { id: 'init-ville', cle: 'villeSignature', libelle: 'Ville de signature', court: true, ratio: 35, profil: 'modere', ligne: 0 },
  { id: 'init-sign', cle: 'signataireNom', libelle: 'Nom complet du signataire', court: false, ratio: 60, profil: 'etendu', ligne: 1 },
  { id: 'init-fonc', cle: 'signataireFonction', libelle: 'Fonction du signataire', court: true, ratio: 40, profil: 'genereux', ligne: 1 },
];

const ID_CHAMP: Record<ChampVerifie, string> = { identifiant: 'init-id', pin: 'init-pin' };

export function AssistantInitialisation({ onTerminer, onRejoindreEquipe }: PropsAssistantInitialisation) {
  const [brouillon, setBrouillon] = useState<BrouillonAssistant>(lireBrouillonAssistant);
  const [pin, setPin] = useState('');
  const [erreur, setErreur] = useState<RefusAssistant | null>(null);
  // A second submission while the first one hashes would create a second owner account.
  const { bouton, lancer } = useTravail();

  // Where the keyboard goes after the next drawing: the step's first field, or the field refused.
  const grille = useRef<HTMLDivElement>(null);
  const focusVoulu = useRef<ChampVerifie | 'premier' | null>('premier');

  useEffect(() => {
    ecrireBrouillonAssistant(brouillon);
  }, [brouillon]);

  useLayoutEffect(() => {
    const voulu = focusVoulu.current;
    if (!voulu || !grille.current) return;
    focusVoulu.current = null;
    const cible = voulu === 'premier' ? premierFocusSur(grille.current) : document.getElementById(ID_CHAMP[voulu]);
    cible?.focus();
  });

  const changer = (cle: keyof BrouillonAssistant, valeur: string | number) =>
    setBrouillon((b) => ({ ...b, [cle]: valeur }));

  // Another step leaves the refusal behind; the check runs again at the next submission.
  const allerA = (etapeVoulue: 1 | 2) => {
    setErreur(null);
    focusVoulu.current = 'premier';
    changer('etape', etapeVoulue);
  };

  // A refused field's error goes as soon as the field passes its check.
  const effacerErreurSiValide = (identifiant: string, pinSaisi: string) => {
    if (erreur && champAssistantValide(erreur.champ, identifiant, pinSaisi)) setErreur(null);
  };

  const soumettre = lancer(async () => {
    const refus = refusSaisieAssistant(brouillon.identifiant, pin);
    if (refus) {
      // Both checked fields live on step 1: a refusal from step 2 brings it back, on the field.
      setErreur(refus);
      focusVoulu.current = refus.champ;
      if (brouillon.etape === 2) changer('etape', 1);
      return;
    }
    setErreur(null);
    try {
      await onTerminer(brouillon.identifiant.trim(), pin, structureAssistant(brouillon));
    } catch {
      // Nothing was kept: the screen and the draft stay as they were for another try.
      return;
    }
    effacerBrouillonAssistant();
  });

  const etape = brouillon.etape === 2 ? 2 : 1;

  // A refusal is tied to its field as in the module forms: marked invalid, described by its text.
  const lienErreur = (champ: ChampVerifie) =>
    erreur?.champ === champ ? { 'aria-invalid': 'true' as const, 'aria-describedby': `erreur-${ID_CHAMP[champ]}` } : {};
  const texteErreur = (champ: ChampVerifie) =>
    erreur?.champ === champ && (
      <div class="kestro-error" id={`erreur-${ID_CHAMP[champ]}`} role="alert">
        {erreur.message}
      </div>
    );

  return (
    <div class="kestro-assistant-wrap">
      <form class="kestro-card kestro-assistant" onSubmit={soumettre} noValidate>
        <h2 class="kestro-assistant-titre">{configApplication.nom}</h2>
        <p class="kestro-muted kestro-assistant-sous-titre">Initialisation de l'appareil maître</p>

        {etape === 1 ? (
          <div class="kestro-form-grid" ref={grille}>
            <div class="kestro-field">
              <label for="init-id">Identifiant du Propriétaire *</label>
              <input
                id="init-id"
                class="kestro-input"
                type="text"
                data-testid="champ-identifiant"
                autocomplete="username"
                value={brouillon.identifiant}
                {...lienErreur('identifiant')}
                onInput={(e) => {
                  changer('identifiant', e.currentTarget.value);
                  effacerErreurSiValide(e.currentTarget.value, pin);
                }}
              />
              {texteErreur('identifiant')}
            </div>
            <div class="kestro-field">
              <label for="init-pin">Code PIN personnel (6 chiffres) *</label>
              <input
                id="init-pin"
                class="kestro-input"
                type="password"
                inputMode="numeric"
                autocomplete="new-password"
                maxLength={6}
                data-testid="champ-pin"
                value={pin}
                {...lienErreur('pin')}
                onInput={(e) => {
                  const chiffres = chiffresPin(e.currentTarget.value);
                  // Keep the field in step even when the filtered text equals the state.
                  e.currentTarget.value = chiffres;
                  setPin(chiffres);
                  effacerErreurSiValide(brouillon.identifiant, chiffres);
                }}
              />
              {texteErreur('pin')}
            </div>
            <div class="kestro-field">
              <label for="init-pays">Pays et devise (CFA / RDC hors ligne) *</label>
              <select
                id="init-pays"
                class="kestro-select"
                data-testid="champ-pays"
                value={brouillon.paysCode}
                onChange={(e) => changer('paysCode', e.currentTarget.value)}
              >
                {listePays.map((pays) => (
                  <option key={pays.code} value={pays.code}>
                    {libelleOptionPays(pays)}
                  </option>
                ))}
              </select>
            </div>
          </div>
        ) : (
          <div class="kestro-form-grid" data-agencement-adaptatif="1" ref={grille}>
            {CHAMPS_ETAPE_2.map((champ) => (
              <div
                key={champ.id}
                class={champ.court ? 'kestro-field court' : 'kestro-field'}
                data-ratio-pct={String(champ.ratio)}
                data-profil-largeur={champ.profil}
                data-ligne-form={String(champ.ligne)}
                style={{ '--kestro-ratio': String(champ.ratio) }}
              >
                <label for={champ.id}>{champ.libelle}</label>
                <input
                  id={champ.id}
                  class="kestro-input"
                  type="text"
                  value={brouillon[champ.cle]}
                  onInput={(e) => changer(champ.cle, e.currentTarget.value)}
                />
              </div>
            ))}
          </div>
        )}

        <div class="kestro-form-actions">
          {etape === 2 ? (
            <button type="button" class="kestro-btn" onClick={() => allerA(1)}>
              Précédent
            </button>
          ) : (
            <button type="button" class="kestro-btn" onClick={() => allerA(2)}>
              Configurer ma structure
            </button>
          )}
          <button type="submit" class="kestro-btn primaire" data-testid="bouton-creer-proprietaire" {...bouton()}>
            Créer le compte et démarrer
          </button>
        </div>

        {onRejoindreEquipe && (
          <div class="kestro-assistant-equipe">
            <button
              type="button"
              class="kestro-btn kestro-btn-pleine-largeur"
              data-testid="btn-rejoindre-equipe-accueil"
              onClick={onRejoindreEquipe}
            >
              {elementIcone('equipe', 16)} Rejoindre mon équipe (Wi-Fi local)
            </button>
          </div>
        )}
      </form>
    </div>
  );
}
