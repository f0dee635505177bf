// Test page: the real application root, opened on an account chosen by the address
// (?role=…&secondaire=1&horsligne=1), without the session screens in front of it.
import { render } from 'preact';
import { Application } from '../../web/Application';
import type { ContexteRacine, RaccordsApplication } from '../../web/shell';
import '../../web/shell/style.css';

interface FenetreEssai {
  __racine?: ContexteRacine;
  __verrouillages?: number;
  __acquittements?: number;
}

const parametres = new URLSearchParams(location.search);
const role = parametres.get('role') ?? 'proprietaire';
const secondaire = parametres.get('secondaire') === '1';
const fenetre = window as unknown as FenetreEssai;

const raccords: RaccordsApplication = {
  valeursInitiales: () => ({
    versionInstallee: parametres.get('version'),
    rappelMiseAJour: parametres.get('rappel') === '1',
  }),
  acquitterBienvenueMaj: () => {
    fenetre.__acquittements = (fenetre.__acquittements ?? 0) + 1;
  },
  demarrage: async (racine) => {
    if (parametres.get('echec') === '1') throw new Error('base locale indisponible');
    racine.modifier({
      compteCourant: { id: 'compte-essai', identifiant: 'awa', nom_complet: 'Awa Essai', role },
      modeSecondaire: secondaire,
      jetonWifi: secondaire ? 'jeton-essai' : '',
      connecteWifi: parametres.get('horsligne') !== '1',
      idCourtCetAppareil: secondaire ? '' : 'QMV-0A1B2C3D',
    });
    await racine.recompterFiches();
    racine.modifier({ applicationPrete: true });
  },
  verrouillerSession: () => {
    fenetre.__verrouillages = (fenetre.__verrouillages ?? 0) + 1;
  },
  crochets: [
    (racine) => {
      fenetre.__racine = racine;
    },
  ],
  // A stand-in for the A4 viewer: enough to see that the root opens and closes it.
  documents: {
    VisualiseurA4: (props) => (
      <div class="kestro-modal-backdrop" data-testid="visualiseur-essai">
        <div class="kestro-modal-sheet">
          <h2>{props.titre}</h2>
          <p>{props.nomFichierPdf}</p>
        </div>
      </div>
    ),
    pdfBase64DocumentA4: async () => ({ ok: false }),
    imprimerDocumentA4: async () => ({}),
    exporterPdfDocumentA4: async () => ({}),
  },
};

render(<Application raccords={raccords} />, document.getElementById('root')!);
