// The training screen: practice counts per module, the way into training mode, the five-question
// evaluation marked out of 20, the subject and answer key, the module certificates and the diploma.
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { configApplication } from '../catalogue/configuration';
import { dateDuJour } from '../catalogue/dates';
import type { DefinitionModule } from '../catalogue/modele';
import { modulesMetier } from '../catalogue/modules-metier';
import {
  definitionPdfEnBase64,
  exporterPdfDocumentA4,
  imprimerDocumentA4,
  pdfBase64DocumentA4,
  VisualiseurA4Differe as VisualiseurA4,
} from '../documents/differe';
import type { DocumentA4 } from '../documents/modele';
import { useTravail } from '../fields';
import { elementIcone } from '../icones';
import type { Structure } from '../settings';
import { useAmenerEnVue, type ProprietesEcran } from '../shell';
import {
  documentQuizA4,
  estReussi,
  genererQuiz,
  nomFichierQuiz,
  noterEvaluation,
  referenceDiplome,
  type NatureQuiz,
  type ResultatLu,
} from './quiz';
import { compterPratique, enregistrerResultatFormation, lireResultatsFormation } from './resultats';
import {
  definitionTitreFormation,
  exporterTitreFormationPdf,
  imprimerTitreFormation,
  textesTitre,
  type TitreFormation,
} from './titres';
import { statutAction } from './statut';
import './formation.css';
import { texteErreur } from '../bridge/erreurs';

type Orientation = 'portrait' | 'landscape';

export interface ProprietesEcranFormation {
  modules: readonly DefinitionModule[];
  apprenant: string;
  structure: Structure;
  onDemarrerPratique: (moduleId: string) => void;
}

export function EcranFormation({ modules, apprenant, structure, onDemarrerPratique }: ProprietesEcranFormation) {
  const [resultats, setResultats] = useState<Record<string, ResultatLu>>({});
  const [pratique, setPratique] = useState<Record<string, number>>({});
  const [moduleEvalue, setModuleEvalue] = useState<string | null>(null);
  const [reponses, setReponses] = useState<Record<string, number>>({});
  const [message, setMessage] = useState('');
  const [titre, setTitre] = useState<TitreFormation | null>(null);
  const [quizOuvert, setQuizOuvert] = useState<{ nature: NatureQuiz; moduleId: string; orientation: Orientation } | null>(null);
  const [statut, setStatut] = useState('');
  // Each message comes into view; a grade, which closes the quiz, also takes the focus it leaves.
  const bandeau = useAmenerEnVue<HTMLDivElement>(message);
  const noteAFocaliser = useRef(false);
  useEffect(() => {
    if (!noteAFocaliser.current || !message) return;
    noteAFocaliser.current = false;
    bandeau.current?.focus({ preventScroll: true });
  }, [message, bandeau]);

  useEffect(() => {
    let actif = true;
    Promise.all([lireResultatsFormation(apprenant), compterPratique(modules)]).then(
      ([lus, comptes]) => {
        if (!actif) return;
        setResultats(lus);
        setPratique(comptes);
      },
      (erreur: unknown) => actif && setMessage(`Lecture des résultats de formation impossible : ${texteErreur(erreur)}`),
    );
    return () => {
      actif = false;
    };
  }, [apprenant, modules]);

  const reussis = modules.filter((m) => estReussi(resultats[m.id]?.note)).length;
  const diplomeOffert = modules.length > 0 && reussis === modules.length;
  const module = modules.find((m) => m.id === moduleEvalue);

  // The quiz opens above the cards: each opening brings its first question into view, with the focus.
  const [ouverturesQuiz, setOuverturesQuiz] = useState(0);
  const quiz = useRef<HTMLFormElement>(null);
  useEffect(() => {
    const formulaire = quiz.current;
    if (ouverturesQuiz === 0 || !formulaire) return;
    formulaire.scrollIntoView({ block: 'start' });
    formulaire.querySelector<HTMLInputElement>('input[type="radio"]')?.focus({ preventScroll: true });
  }, [ouverturesQuiz]);
  const questions = useMemo(() => (module ? genererQuiz(module) : []), [module]);

  const ouvrirQuizDocument = (nature: NatureQuiz, moduleId: string) => {
    setStatut('');
    setQuizOuvert({ nature, moduleId, orientation: 'portrait' });
  };

  // The grade is written once per press: "Corriger et noter" pressed twice grades once.
  const notation = useTravail();
  const soumettre = notation.lancer(async () => {
    if (!module) return;
    const issue = noterEvaluation({
      module,
      questions,
      reponses,
      apprenant,
      precedent: resultats[module.id],
      aujourdhui: dateDuJour(),
      epochMs: Date.now(),
    });
    if (!issue.complete) {
      setMessage(issue.message);
      return;
    }
    try {
      await enregistrerResultatFormation(issue.ligne);
    } catch (erreur) {
      setMessage(`Enregistrement du résultat impossible : ${texteErreur(erreur)}`);
      return;
    }
    const { ligne } = issue;
    setResultats((avant) => ({
      ...avant,
      [ligne.module_id]: {
        note: ligne.note,
        dateReussite: ligne.date_reussite,
        dateDelivrance: ligne.date_delivrance,
        reference: ligne.reference,
      },
    }));
    noteAFocaliser.current = true;
    setMessage(issue.message);
    setModuleEvalue(null);
    setReponses({});
  });

  const documentQuiz = (ouvert: NonNullable<typeof quizOuvert>): DocumentA4 | null => {
    const m = modules.find((x) => x.id === ouvert.moduleId);
    if (!m) return null;
    return documentQuizA4({
      nature: ouvert.nature,
      module: m,
      apprenant,
      note: resultats[m.id]?.note,
      structure,
      orientation: ouvert.orientation,
      aujourdhui: dateDuJour(),
    });
  };
  const docQuiz = quizOuvert ? documentQuiz(quizOuvert) : null;

  return (
    <section class="kestro-formation" data-testid="ecran-formation">
      <h2>{`Formation officielle — ${configApplication.nom}`}</h2>
      <p class="kestro-text-muted">
        Apprenant : <strong>{apprenant}</strong> · Progression : <strong>{reussis}</strong>
        {' module(s) réussi(s) sur '}
        {modules.length} (seuil de réussite : 14/20).
      </p>

      {message && (
        <div class="kestro-card kestro-alert-info kestro-formation-message" role="status" tabIndex={-1} ref={bandeau}>
          <span>{message}</span>
          <button type="button" class="kestro-btn kestro-btn-compact" onClick={() => setMessage('')}>
            Fermer
          </button>
        </div>
      )}

      {module && (
        <form ref={quiz} class="kestro-card kestro-formation-quiz" data-testid="quiz-formation" onSubmit={soumettre}>
          <div class="kestro-formation-ligne">
            <h3>{`Évaluation vérifiée — ${module.nom} (notée sur 20)`}</h3>
            <button type="button" class="kestro-btn" onClick={() => ouvrirQuizDocument('sujet', module.id)}>
              {elementIcone('exporter', 16)} Sujet PDF / Imprimer
            </button>
          </div>
          {questions.map((q, rang) => (
            <fieldset key={q.id} class="kestro-formation-question">
              <legend>{`Question ${rang + 1}/5 — ${q.enonce}`}</legend>
              {q.options.map((option, position) => (
                <label key={position} class="kestro-formation-option">
                  <input
                    type="radio"
                    name={q.id}
                    value={String(position)}
                    checked={reponses[q.id] === position}
                    onChange={() => setReponses((avant) => ({ ...avant, [q.id]: position }))}
                  />{' '}
                  {option}
                </label>
              ))}
            </fieldset>
          ))}
          <div class="kestro-formation-actions">
            <button
              type="button"
              class="kestro-btn"
              onClick={() => {
                setModuleEvalue(null);
                setReponses({});
              }}
            >
              Annuler
            </button>
            <button type="submit" class="kestro-btn primaire" data-testid="soumettre-quiz-formation" {...notation.bouton()}>
              Corriger et noter (/20)
            </button>
          </div>
        </form>
      )}

      {modules.map((m) => {
        const r = resultats[m.id];
        const note = r?.note;
        const reussi = estReussi(note);
        const badge = note === undefined ? 'À commencer' : reussi ? 'Réussi' : 'À reprendre';
        return (
          <div key={m.id} class="kestro-card kestro-formation-module" data-testid={`carte-formation-${m.id}`}>
            <div class="kestro-formation-ligne">
              <strong>{m.nom}</strong>
              <span class={`kestro-badge ${reussi ? 'vert' : 'orange'}`}>{badge}</span>
            </div>
            <p class="kestro-text-muted">
              {`Exercice guidé sur « ${m.objetCentral} » · Fiches d'entraînement créées : `}
              <strong>{pratique[m.id] ?? 0}</strong>
              {' · Note : '}
              {note === undefined ? 'À évaluer' : <strong>{`${note}/20`}</strong>}
            </p>
            <div class="kestro-formation-actions">
              <button type="button" class="kestro-btn primaire" onClick={() => onDemarrerPratique(m.id)}>
                {elementIcone('formation', 16)} S'entraîner en mode formation
              </button>
              <button
                type="button"
                class="kestro-btn"
                data-testid={`evaluer-${m.id}`}
                onClick={() => {
                  setModuleEvalue(m.id);
                  setReponses({});
                  setMessage('');
                  setOuverturesQuiz((n) => n + 1);
                }}
              >
                Passer l'évaluation (/20)
              </button>
              <button type="button" class="kestro-btn" data-testid={`sujet-pdf-${m.id}`} onClick={() => ouvrirQuizDocument('sujet', m.id)}>
                {elementIcone('document', 16)} Sujet PDF
              </button>
              {reussi && (
                <button type="button" class="kestro-btn" data-testid={`corrige-pdf-${m.id}`} onClick={() => ouvrirQuizDocument('corrige', m.id)}>
                  {elementIcone('apercu', 16)} Corrigé PDF
                </button>
              )}
              {reussi && (
                <button
                  type="button"
                  class="kestro-btn"
                  data-testid={`certificat-${m.id}`}
                  onClick={() => {
                    setStatut('');
                    setTitre({
                      typeTitre: 'certificat',
                      moduleNom: m.nom,
                      note,
                      dateReussite: r?.dateReussite ?? '',
                      dateDelivrance: r?.dateDelivrance ?? '',
                      reference: r?.reference ?? '',
                      apprenant,
                      orientation: 'portrait',
                    });
                  }}
                >
                  {elementIcone('certificat', 16)} Certificat officiel
                </button>
              )}
            </div>
          </div>
        );
      })}

      {diplomeOffert && (
        <div class="kestro-card kestro-formation-diplome">
          <strong>Diplôme officiel KESTRO de fin de formation acquis</strong>
          <p>Tous les 5 modules ont atteint le seuil de 14/20.</p>
          <button
            type="button"
            class="kestro-btn primaire"
            data-testid="ouvrir-diplome-officiel"
            onClick={() => {
              const aujourdhui = dateDuJour();
              setStatut('');
              setTitre({
                typeTitre: 'diplome',
                dateReussite: aujourdhui,
                dateDelivrance: aujourdhui,
                reference: referenceDiplome(Date.now()),
                apprenant,
                orientation: 'portrait',
              });
            }}
          >
            {elementIcone('diplome', 16)} Ouvrir le diplôme officiel KESTRO
          </button>
        </div>
      )}

      {quizOuvert && docQuiz && (
        <VisualiseurA4
          {...docQuiz}
          orientation={quizOuvert.orientation}
          typeDocument="fiche"
          signable={false}
          nomFichierPdf={nomFichierQuiz(quizOuvert.nature, quizOuvert.moduleId)}
          genererPdfBase64={() => pdfBase64DocumentA4(docQuiz)}
          onChangerOrientation={(orientation) => setQuizOuvert({ ...quizOuvert, orientation })}
          onImprimer={async () => setStatut(await statutAction(() => imprimerDocumentA4(docQuiz), 'Impression prête.', 'Impression impossible.'))}
          onTelechargerPdf={async () =>
            setStatut(
              await statutAction(
                () => exporterPdfDocumentA4(docQuiz, nomFichierQuiz(quizOuvert.nature, quizOuvert.moduleId), false),
                'Document PDF enregistré.',
                "Échec de l'export PDF.",
              ),
            )
          }
          onOuvrirExterne={async () =>
            setStatut(
              await statutAction(
                () => exporterPdfDocumentA4(docQuiz, nomFichierQuiz(quizOuvert.nature, quizOuvert.moduleId), true),
                'Document PDF ouvert.',
                "Échec de l'export PDF.",
              ),
            )
          }
          onFermer={() => setQuizOuvert(null)}
          statutOperation={statut}
        />
      )}

      {titre && (
        <VisualiseurA4
          titre={textesTitre(titre).titre}
          reference={titre.reference}
          dateDocument={titre.dateDelivrance}
          structure={structure}
          orientation={titre.orientation ?? 'portrait'}
          typeDocument="fiche"
          signable
          modeOfficielKestro={{ apprenant: titre.apprenant, corpsTexte: textesTitre(titre).corpsEcran, dateReussite: titre.dateReussite }}
          nomFichierPdf={textesTitre(titre).nomFichier}
          genererPdfBase64={async () => ({ ok: true, base64: await definitionPdfEnBase64(definitionTitreFormation(titre)) })}
          onChangerOrientation={(orientation) => setTitre({ ...titre, orientation })}
          onImprimer={async () =>
            setStatut(await statutAction(() => imprimerTitreFormation(titre), 'Impression du titre officiel prête.', 'Impression impossible.'))
          }
          onTelechargerPdf={async () =>
            setStatut(
              await statutAction(() => exporterTitreFormationPdf({ ...titre, ouvrirExterne: false }), 'Titre PDF enregistré.', "Échec de l'export PDF."),
            )
          }
          onOuvrirExterne={async () =>
            setStatut(
              await statutAction(() => exporterTitreFormationPdf({ ...titre, ouvrirExterne: true }), 'Titre PDF ouvert.', "Échec de l'export PDF."),
            )
          }
          onFermer={() => setTitre(null)}
          statutOperation={statut}
        />
      )}
    </section>
  );
}

/** The training screen as the shell mounts it. */
export function EcranFormationMonte({ racine }: ProprietesEcran) {
  const apprenant = racine.etat.compteCourant?.nom_complet ?? racine.etat.compteCourant?.identifiant ?? '';
  return (
    <EcranFormation
      modules={modulesMetier}
      apprenant={String(apprenant)}
      structure={racine.etat.structure}
      onDemarrerPratique={(moduleId) => {
        racine.modifier({ modeFormation: true });
        racine.ouvrirModule(moduleId);
      }}
    />
  );
}
