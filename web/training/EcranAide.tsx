// The help screen: first steps, one topic per business module built from its definition, links to
// the module, the training and the updates screens, and the offline user guide as an A4 document.
import { useMemo, useState } from 'preact/hooks';
import { configApplication } from '../catalogue/configuration';
import { dateDuJour } from '../catalogue/dates';
import type { DefinitionModule } from '../catalogue/modele';
import { modulesMetier } from '../catalogue/modules-metier';
import {
  exporterPdfDocumentA4,
  imprimerDocumentA4,
  pdfBase64DocumentA4,
  VisualiseurA4Differe as VisualiseurA4,
} from '../documents/differe';
import { elementIcone } from '../icones';
import type { Structure } from '../settings';
import type { ProprietesEcran } from '../shell';
import { champsEtapeAide, documentGuide, nomFichierGuide, sectionsGuide } from './guide';
import { statutAction } from './statut';
import './formation.css';

export interface ProprietesEcranAide {
  modules: readonly DefinitionModule[];
  structure: Structure;
  onOuvrirModule: (moduleId: string) => void;
  onOuvrirFormation: () => void;
  /** Absent on a collaborator device. */
  onOuvrirMisesAJour?: () => void;
}

function CarteDemarrage({ onOuvrirMisesAJour }: { onOuvrirMisesAJour?: () => void }) {
  return (
    <>
      <div class="kestro-card">
        <h3>1. Travail 100 % hors ligne et données locales</h3>
        <p>
          Toutes vos données sont enregistrées directement sur votre appareil. Aucune connexion Internet n'est requise pour saisir,
          rechercher, filtrer, imprimer ou exporter vos documents PDF et CSV.
        </p>
      </div>
      <div class="kestro-card">
        <h3>2. Mises à jour ponctuelles et journal des nouveautés</h3>
        <p>
          Dans <strong>Mises à jour & Nouveautés</strong>, consultez à tout moment sans Internet ce que chaque version apporte en
          français simple. Lorsque vous cliquez sur <strong>Vérifier les mises à jour</strong>, vos données sont intégralement
          préservées.
        </p>
        {onOuvrirMisesAJour && (
          <button type="button" class="kestro-btn" onClick={onOuvrirMisesAJour}>
            {elementIcone('rafraichir', 16)} Ouvrir Mises à jour & Nouveautés
          </button>
        )}
      </div>
      <div class="kestro-card">
        <h3>3. Sauvegardes chiffrées et sécurité</h3>
        <p>
          Dans <strong>Paramètres</strong>, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète.
          Verrouillez votre session en un clic avec le bouton cadenas dans la barre supérieure.
        </p>
      </div>
    </>
  );
}

function CarteModule({ module, onOuvrirModule }: { module: DefinitionModule; onOuvrirModule: (id: string) => void }) {
  return (
    <div class="kestro-card" data-testid={`aide-module-${module.id}`}>
      <h3>{`Module : ${module.nom}`}</h3>
      <p>
        Objet géré : <strong>{module.objetCentral}</strong> · Document associé : <strong>{module.documents[0]?.nom ?? 'Document A4'}</strong>.
      </p>
      <ol>
        <li>
          Touchez le bouton carré <strong>« + »</strong> en haut à droite de la liste pour ouvrir le formulaire de création.
        </li>
        <li>
          Renseignez les champs obligatoires : <strong>{champsEtapeAide(module)}</strong>.
        </li>
        <li>
          Ouvrez n'importe quelle ligne pour consulter la fiche complète, modifier, partager sur WhatsApp, afficher{' '}
          <strong>Aperçu & PDF A4</strong> ou <strong>Imprimer</strong>.
        </li>
        <li>
          Utilisez <strong>Fiche vierge</strong> en tête de liste pour imprimer un relevé papier à remplir sur le terrain puis reporter
          sans doublon, ou <strong>CSV</strong> pour exporter / importer vos tableaux.
        </li>
      </ol>
      <button type="button" class="kestro-btn primaire" onClick={() => onOuvrirModule(module.id)}>
        {elementIcone(module.icone, 16)} Ouvrir {module.nom}
      </button>
    </div>
  );
}

export function EcranAide({ modules, structure, onOuvrirModule, onOuvrirFormation, onOuvrirMisesAJour }: ProprietesEcranAide) {
  const [sujet, setSujet] = useState('demarrage');
  const [guideOuvert, setGuideOuvert] = useState(false);
  const [orientation, setOrientation] = useState<'portrait' | 'landscape'>('portrait');
  const [statut, setStatut] = useState('');
  const sections = useMemo(() => sectionsGuide(modules), [modules]);
  const guide = documentGuide({ sections, structure, orientation, aujourdhui: dateDuJour() });
  const moduleSujet = modules.find((m) => m.id === sujet);

  return (
    <section class="kestro-card kestro-aide" data-testid="ecran-aide">
      <div class="kestro-aide-entete">
        <div>
          <h2>{`Aide interactive hors ligne — ${configApplication.nom}`}</h2>
          <div class="kestro-petit-attenue">
            Guide pas-à-pas disponible sans Internet
            {configApplication.telephoneEditeur && (
              <>
                {' · Assistance WhatsApp : '}
                <strong>{configApplication.telephoneEditeur}</strong>
              </>
            )}
          </div>
        </div>
        <div class="kestro-formation-actions">
          <button
            type="button"
            class="kestro-btn"
            data-testid="btn-pdf-aide"
            onClick={() => {
              setStatut('');
              setGuideOuvert(true);
            }}
          >
            {elementIcone('exporter', 16)} Guide PDF / Imprimer
          </button>
          <button type="button" class="kestro-btn primaire" onClick={onOuvrirFormation}>
            {elementIcone('formation', 16)} Ouvrir la Formation
          </button>
        </div>
      </div>

      <div class="kestro-aide-sujets">
        <button type="button" class={`kestro-btn${sujet === 'demarrage' ? ' primaire' : ''}`} onClick={() => setSujet('demarrage')}>
          Prise en main
        </button>
        {modules.map((m) => (
          <button key={m.id} type="button" class={`kestro-btn${sujet === m.id ? ' primaire' : ''}`} onClick={() => setSujet(m.id)}>
            {elementIcone(m.icone, 15)} {m.nomCourt || m.nom}
          </button>
        ))}
      </div>

      {moduleSujet ? <CarteModule module={moduleSujet} onOuvrirModule={onOuvrirModule} /> : <CarteDemarrage onOuvrirMisesAJour={onOuvrirMisesAJour} />}

      {guideOuvert && (
        <VisualiseurA4
          {...guide}
          orientation={orientation}
          typeDocument="fiche"
          signable={false}
          nomFichierPdf={nomFichierGuide}
          genererPdfBase64={() => pdfBase64DocumentA4(guide)}
          onChangerOrientation={setOrientation}
          onImprimer={async () => setStatut(await statutAction(() => imprimerDocumentA4(guide), 'Impression prête.', 'Impression impossible.'))}
          onTelechargerPdf={async () =>
            setStatut(await statutAction(() => exporterPdfDocumentA4(guide, nomFichierGuide, false), 'Guide PDF enregistré.', "Échec de l'export PDF."))
          }
          onOuvrirExterne={async () =>
            setStatut(await statutAction(() => exporterPdfDocumentA4(guide, nomFichierGuide, true), 'Guide PDF enregistré.', "Échec de l'export PDF."))
          }
          onFermer={() => setGuideOuvert(false)}
          statutOperation={statut}
        />
      )}
    </section>
  );
}

/** The help screen as the shell mounts it. */
export function EcranAideMonte({ racine }: ProprietesEcran) {
  return (
    <EcranAide
      modules={modulesMetier}
      structure={racine.etat.structure}
      onOuvrirModule={racine.ouvrirModule}
      onOuvrirFormation={() => racine.ouvrirEcran('formation')}
      onOuvrirMisesAJour={racine.etat.modeSecondaire ? undefined : () => racine.ouvrirEcran('mises_a_jour')}
    />
  );
}
