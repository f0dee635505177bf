// The settings screen: the organisation's identity and A4 header, its images, the document
// orientations, the form display, and the buttons for updates, backups and example data.
import './parametres.css';
import type { ComponentChildren } from 'preact';
import { libelleOptionPays, listePays } from '../catalogue';
import { BoutonFichier, useTravail } from '../fields';
import { elementIcone } from '../icones';
import { affichageFormulaireParDefaut, PastilleMiseAJour, useMessageSuiviDuFocus, type ContexteRacine, type ProprietesEcran } from '../shell';
import { CarteOrientation } from './CarteOrientation';
import { choisirFichierSauvegarde, FILTRE_FICHIER_SAUVEGARDE, ouvrirExportSauvegarde } from './operations-sauvegarde';
import {
  enregistrerAvec,
  enregistrerStructure,
  exemplesParametres,
  importerVisuel,
  MESSAGE_RETOUR_MANUSCRIT,
  type DrapeauVisuel,
  type MembreVisuel,
} from './parametres';
import { structureAvecPays, type Structure } from '../catalogue/structure';

export type OngletParametres = 'tous' | 'identite' | 'visuels' | 'orientation' | 'affichage';

const ONGLETS: readonly { id: Exclude<OngletParametres, 'tous'>; libelle: string }[] = [
  { id: 'identite', libelle: 'Identité' },
  { id: 'visuels', libelle: 'Visuels A4' },
  { id: 'orientation', libelle: 'Orientation' },
  { id: 'affichage', libelle: 'Affichage' },
];

/** Pressing the active tab again shows every card. */
export function ongletApres(actif: string, presse: OngletParametres): OngletParametres {
  return actif === presse ? 'tous' : presse;
}

const FILTRE_IMAGES = 'image/png,image/jpeg,image/webp';

function valeurTexte(e: Event): string {
  return (e.currentTarget as HTMLInputElement | HTMLTextAreaElement | HTMLSelectElement).value;
}

function Onglets({ racine }: { racine: ContexteRacine }) {
  const actif = racine.etat.ongletParametres;
  const choisir = (id: OngletParametres) => racine.modifier({ ongletParametres: ongletApres(actif, id) });
  return (
    <div class="kestro-param-tabs" role="tablist" aria-label="Rubriques des paramètres">
      {ONGLETS.map(({ id, libelle }) => (
        <button
          key={id}
          type="button"
          role="tab"
          aria-selected={actif === id}
          data-testid={`param-tab-${id}`}
          class={`kestro-param-tab kestro-btn-compact${actif === id ? ' actif' : ''}`}
          onClick={() => choisir(id)}
        >
          {libelle}
        </button>
      ))}
      {actif !== 'tous' && (
        <button type="button" data-testid="param-tab-tous" class="kestro-param-tab kestro-btn-compact" onClick={() => choisir('tous')}>
          Tout afficher
        </button>
      )}
    </div>
  );
}

function Champ({ libelle, pour, court, children }: { libelle: string; pour: string; court?: boolean; children: ComponentChildren }) {
  return (
    <div class={court ? 'kestro-field court' : 'kestro-field'} data-mob-col={court ? 'half' : 'full'}>
      <label for={pour}>{libelle}</label>
      {children}
    </div>
  );
}

function CarteIdentite({ racine }: { racine: ContexteRacine }) {
  const s = racine.etat.structure;
  // Each edit changes the record in force at once (every screen and document sees it); only the button stores it.
  const changer = (membre: keyof Structure) => (e: Event) =>
    racine.modifier((etat) => ({ structure: { ...etat.structure, [membre]: valeurTexte(e) } }));
  const { bouton, lancer } = useTravail();
  return (
    <form id="param-identite" class="kestro-card" onSubmit={lancer(() => enregistrerStructure(racine, racine.lire().structure))}>
      <h3>Identité de votre entreprise et documents A4</h3>
      <div class="kestro-form-grid">
        <Champ libelle="Entreprise *" pour="st-org">
          <input id="st-org" data-testid="param-nom-org" class="kestro-input" value={s.nomOrganisme} onInput={changer('nomOrganisme')} />
        </Champ>
        <Champ libelle="Pays & devise" pour="st-pays">
          <select
            id="st-pays"
            class="kestro-select"
            value={s.paysCode}
            onChange={(e) => racine.modifier((etat) => ({ structure: structureAvecPays(etat.structure, valeurTexte(e)) }))}
          >
            {listePays.map((pays) => (
              <option key={pays.code} value={pays.code}>
                {libelleOptionPays(pays)}
              </option>
            ))}
          </select>
        </Champ>
        <Champ libelle="Ville signature" pour="st-ville" court>
          <input id="st-ville" class="kestro-input" value={s.villeSignature} onInput={changer('villeSignature')} />
        </Champ>
        <Champ libelle="Fonction" pour="st-fct" court>
          <input id="st-fct" class="kestro-input" value={s.signataireFonction} onInput={changer('signataireFonction')} />
        </Champ>
        <Champ libelle="Signataire" pour="st-nom">
          <input id="st-nom" class="kestro-input" value={s.signataireNom} onInput={changer('signataireNom')} />
        </Champ>
        <Champ libelle="Mentions en-tête A4" pour="st-mentions">
          <textarea id="st-mentions" class="kestro-textarea" value={s.mentionsDroite} onInput={changer('mentionsDroite')} />
        </Champ>
      </div>
      <div class="kestro-form-actions">
        <button type="submit" class="kestro-btn primaire" data-testid="btn-sauver-structure" {...bouton()}>
          Enregistrer l'identité
        </button>
      </div>
    </form>
  );
}

interface LigneVisuel {
  membre: MembreVisuel;
  drapeau: DrapeauVisuel;
  bouton: string;
  caseACocher: string;
  apercu: string;
  largeurApercu: number;
  testId: string;
}

const LIGNES_VISUELS: readonly LigneVisuel[] = [
  { membre: 'logoDataUrl', drapeau: 'afficherLogo', bouton: ' Importer mon logo', caseACocher: 'Afficher mon logo sur les PDF', apercu: 'Aperçu logo', largeurApercu: 80, testId: 'logo' },
  { membre: 'signatureDataUrl', drapeau: 'apposerSignature', bouton: ' Importer ma signature', caseACocher: 'Apposer ma signature', apercu: 'Aperçu signature', largeurApercu: 80, testId: 'signature' },
  { membre: 'cachetDataUrl', drapeau: 'apposerCachet', bouton: ' Importer mon cachet', caseACocher: 'Apposer mon cachet', apercu: 'Aperçu cachet', largeurApercu: 44, testId: 'cachet' },
];

/** The stored image, only as an image data URL (a received record could carry anything). */
function sourceApercu(valeur: unknown): string | undefined {
  return typeof valeur === 'string' && /^data:image\//i.test(valeur) ? valeur : undefined;
}

function CarteVisuels({ racine }: { racine: ContexteRacine }) {
  const s = racine.etat.structure;
  // Each of these stores the whole record: one at a time, once per press.
  const { bouton, lancer } = useTravail();
  return (
    <section id="param-visuels" class="kestro-card">
      <h3>Logo, signature et cachet client sur vos documents A4 (UNI-17)</h3>
      {LIGNES_VISUELS.map((ligne) => {
        const source = sourceApercu(s[ligne.membre]);
        return (
          <div key={ligne.membre} class="kestro-ligne-visuel">
            <BoutonFichier
              accept={FILTRE_IMAGES}
              testId={`input-visuel-${ligne.testId}`}
              occupation={bouton()}
              onChange={lancer((e) => importerVisuel(racine, ligne.membre, ligne.drapeau, e.currentTarget), ligne.membre)}
            >
              {elementIcone('importer', 16)}
              {ligne.bouton}
            </BoutonFichier>
            <label class="kestro-case">
              <input
                type="checkbox"
                data-testid={`case-visuel-${ligne.testId}`}
                checked={s[ligne.drapeau] === true}
                onChange={(e) => void enregistrerAvec(racine, { [ligne.drapeau]: e.currentTarget.checked })}
              />
              {ligne.caseACocher}
            </label>
            {source && <img src={source} alt={ligne.apercu} style={{ maxHeight: '34px', maxWidth: `${ligne.largeurApercu}px` }} />}
          </div>
        );
      })}
      <button
        type="button"
        class="kestro-btn"
        {...bouton()}
        onClick={lancer(() => enregistrerAvec(racine, { apposerSignature: false, apposerCachet: false }, MESSAGE_RETOUR_MANUSCRIT), 'manuscrit')}
      >
        Retour au manuscrit
      </button>
    </section>
  );
}

/** The form display sliders, within the bounds the root keeps them in. */
const CURSEURS = [
  { membre: 'hauteurChampPx', id: 'reg-hauteur', testId: 'slider-hauteur-champs', libelle: 'Hauteur', min: 40, max: 56 },
  { membre: 'espacementLibellePx', id: 'reg-esp', testId: 'slider-espacement-libelle', libelle: 'Écart libellé', min: 2, max: 16 },
] as const;

function CarteAffichage({ racine }: { racine: ContexteRacine }) {
  const { affichageFormulaire, modeTelephone, rappelMiseAJour } = racine.etat;
  const unite = modeTelephone ? 'dp' : 'px';
  // The two example buttons are one work: generating and clearing never overlap.
  const { bouton, lancer } = useTravail();
  const regler = (membre: 'hauteurChampPx' | 'espacementLibellePx', min: number, max: number) => (e: Event) => {
    const valeur = Math.min(max, Math.max(min, Number(valeurTexte(e)) || min));
    racine.modifier((etat) => ({ affichageFormulaire: { ...etat.affichageFormulaire, [membre]: valeur } }));
  };
  const exemples = (action: 'generer' | 'effacer') => lancer(() => exemplesParametres(racine, action), action);
  return (
    <section id="param-affichage" class="kestro-card">
      <h3>Affichage des formulaires, sauvegardes chiffrées et mises à jour</h3>
      <div class="kestro-form-grid">
        {CURSEURS.map(({ membre, id, testId, libelle, min, max }) => (
          <Champ key={id} libelle={`${libelle} (${affichageFormulaire[membre]} ${unite})`} pour={id} court>
            <input id={id} data-testid={testId} type="range" min={min} max={max} value={affichageFormulaire[membre]} onInput={regler(membre, min, max)} />
          </Champ>
        ))}
      </div>
      <div class="kestro-card kestro-apercu-reglages" data-testid="apercu-reglages-form">
        <p class="kestro-note">Aperçu immédiat (mémorisé pour votre compte)</p>
        <div class="kestro-field">
          <label for="reg-apercu">Exemple de libellé</label>
          <input
            id="reg-apercu"
            class="kestro-input"
            readOnly
            value={
              modeTelephone
                ? 'Saisie 40 dp / 2 dp — compacte et confortable'
                : 'Saisie confortable 16 px — hauteur et espacement appliqués'
            }
          />
        </div>
      </div>
      <div class="kestro-form-actions kestro-actions-gauche">
        <button
          type="button"
          class="kestro-btn"
          data-testid="btn-reset-reglages-form"
          onClick={() => racine.modifier({ affichageFormulaire: affichageFormulaireParDefaut() })}
        >
          {modeTelephone ? 'Rétablir (40 dp / 2 dp)' : 'Rétablir les valeurs par défaut'}
        </button>
        <button type="button" class="kestro-btn" data-testid="param-ouvrir-mises-a-jour" onClick={() => racine.ouvrirEcran('mises_a_jour')}>
          {elementIcone('rafraichir', 16)} Mises à jour & Nouveautés <PastilleMiseAJour visible={rappelMiseAJour} />
        </button>
        <button type="button" class="kestro-btn primaire" data-testid="btn-exporter-sauvegarde" onClick={() => ouvrirExportSauvegarde(racine)}>
          {elementIcone('exporter', 16)} Exporter sauvegarde AES-256-GCM
        </button>
        <BoutonFichier
          accept={FILTRE_FICHIER_SAUVEGARDE}
          testId="input-restaurer-sauvegarde"
          onChange={(e) => void choisirFichierSauvegarde(racine, e.currentTarget)}
        >
          {elementIcone('importer', 16)} Restaurer sauvegarde
        </BoutonFichier>
        <button type="button" class="kestro-btn" data-testid="btn-generer-exemples" {...bouton()} onClick={exemples('generer')}>
          Générer des exemples
        </button>
        <button
          type="button"
          class="kestro-btn destructif"
          data-testid="btn-effacer-exemples"
          {...bouton()}
          onClick={exemples('effacer')}
        >
          Effacer les exemples
        </button>
      </div>
    </section>
  );
}

export function EcranParametres({ racine }: ProprietesEcran) {
  const { ongletParametres, messageParametres } = racine.etat;
  const montre = (id: OngletParametres) => ongletParametres === 'tous' || ongletParametres === id;
  // The strip sits above cards that run far down: a message out of sight of the focused control
  // (an export's or a restore's, once its dialog has closed) takes the focus, which "Fermer" gives back.
  const message = useMessageSuiviDuFocus<HTMLDivElement>(messageParametres);
  return (
    <div class="kestro-ecran-parametres" data-testid="ecran-parametres">
      <Onglets racine={racine} />
      {messageParametres && (
        <div
          class="kestro-card kestro-alert-info kestro-message-parametres"
          data-testid="message-parametres"
          role="status"
          tabIndex={-1}
          ref={message.ref}
        >
          <span>{messageParametres}</span>
          <button
            type="button"
            class="kestro-btn kestro-btn-compact"
            onClick={() => {
              message.fermer();
              racine.modifier({ messageParametres: '' });
            }}
          >
            Fermer
          </button>
        </div>
      )}
      {montre('identite') && <CarteIdentite racine={racine} />}
      {montre('visuels') && <CarteVisuels racine={racine} />}
      {montre('orientation') && <CarteOrientation racine={racine} />}
      {montre('affichage') && <CarteAffichage racine={racine} />}
    </div>
  );
}
