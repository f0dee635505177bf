// The about screen: the application's name, version and purpose, the support line, the publisher's
// web address and identity block, and the way to the updates screen.
import { configApplication, imagesEditeur, siteEditeur } from '../catalogue/configuration';
import { elementIcone } from '../icones';
import type { ProprietesEcran } from '../shell';
import './formation.css';

export interface ProprietesEcranAPropos {
  /** Absent on a collaborator device. */
  onOuvrirMisesAJour?: () => void;
}

export function EcranAPropos({ onOuvrirMisesAJour }: ProprietesEcranAPropos) {
  const c = configApplication;
  return (
    <section class="kestro-card kestro-apropos" data-testid="ecran-apropos">
      <div class="kestro-apropos-entete">
        <div class="kestro-apropos-identite">
          <img src="./favicon.svg" alt={`Logo HDR ${c.nom}`} class="kestro-apropos-icone" />
          <span class="kestro-apropos-logo">
            <img src={imagesEditeur.logo.urlDonnees} alt={imagesEditeur.logo.texteAlternatif} />
          </span>
          <div>
            <h2>{`À propos — ${c.nom}`}</h2>
            <div class="kestro-petit-attenue">{`Version publique ${c.version}`}</div>
          </div>
        </div>
        {onOuvrirMisesAJour && (
          <button type="button" class="kestro-btn primaire" data-testid="btn-apropos-mises-a-jour" onClick={onOuvrirMisesAJour}>
            {elementIcone('rafraichir', 16)} Mises à jour & Nouveautés
          </button>
        )}
      </div>
      <p>{c.finalite}</p>
      <p>
        <strong>Version publique :</strong> {c.version}
        <br />
        {c.telephoneEditeur && (
          <>
            <strong>Assistance officielle KESTRO (WhatsApp) :</strong> {c.telephoneEditeur}
            <br />
          </>
        )}
        <strong>Portail officiel :</strong> {siteEditeur}
      </p>
      <hr class="kestro-apropos-regle" />
      <div class="kestro-editeur-bloc" data-testid="bloc-editeur">
        <div class="intitule">Éditeur officiel</div>
        <div class="slogan">{c.sloganEditeur}</div>
        <div class="centre">
          <div class="pour">{`POUR ${c.nomEditeur}`}</div>
          <div class="qualite">{c.titreSignataireEditeur}</div>
          <div class="images">
            <img src={imagesEditeur.signature.urlDonnees} alt={imagesEditeur.signature.texteAlternatif} class="signature" />
            <img src={imagesEditeur.cachet.urlDonnees} alt={imagesEditeur.cachet.texteAlternatif} class="cachet" />
          </div>
          <div class="regle" />
          <div class="signataire">{c.nomSignataireEditeur}</div>
        </div>
      </div>
    </section>
  );
}

/** The about screen as the shell mounts it. */
export function EcranAProposMonte({ racine }: ProprietesEcran) {
  return <EcranAPropos onOuvrirMisesAJour={racine.etat.modeSecondaire ? undefined : () => racine.ouvrirEcran('mises_a_jour')} />;
}
