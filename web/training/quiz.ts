// The module evaluation: the five questions built from a module's definition, the marking out of
// 20, the stored result row per learner and module, and the subject and answer-key documents.
// Everything here is pure; reading and writing the `formation` table is in ./resultats.
import { configApplication } from '../catalogue/configuration';
import type { DefinitionModule } from '../catalogue/modele';
import type { DocumentA4, SectionDocument } from '../documents/modele';
import type { Structure } from '../settings';

/** Pass mark out of 20. */
export const seuilReussiteFormation = 14;
export const pointsParBonneReponse = 4;
export const nombreQuestionsQuiz = 5;

export interface QuestionQuiz {
  id: string;
  enonce: string;
  options: [string, string, string];
  bonneIndex: number;
  explication: string;
}

export type EtatFormation = 'reussi' | 'en_cours';

/** One row of the `formation` table: one per learner and module. */
export interface ResultatFormation {
  id: string;
  apprenant_id: string;
  module_id: string;
  etat: EtatFormation;
  note: number;
  date_reussite?: string;
  date_delivrance?: string;
  reference: string;
}

/** What the training screen keeps of a stored row. */
export interface ResultatLu {
  note?: number;
  dateReussite?: string;
  dateDelivrance?: string;
  reference?: string;
}

type ModuleQuiz = Pick<DefinitionModule, 'nom' | 'objetCentral' | 'champs' | 'documents'>;

/** The field asked about: the first required one, else the first one, else "Référence". */
export function champQuiz(module: Pick<DefinitionModule, 'champs'>): string {
  return (module.champs.find((c) => c.obligatoire) ?? module.champs[0])?.libelle ?? 'Référence';
}

/** The document asked about: the module's first document, else a generic A4 name. */
export function documentQuiz(module: Pick<DefinitionModule, 'nom' | 'documents'>): string {
  return module.documents[0]?.nom ?? `Document ${module.nom} A4`;
}

/** The five questions of a module; never shuffled, so a module always gives the same quiz. */
export function genererQuiz(module: ModuleQuiz): QuestionQuiz[] {
  const { nom, objetCentral } = module;
  const f = champQuiz(module);
  const d = documentQuiz(module);
  return [
    {
      id: 'q1',
      enonce: `Quel objet métier principal gère le module « ${nom} » ?`,
      options: [objetCentral, 'Un compte cloud distant', "Un réglage d'imprimante système"],
      bonneIndex: 0,
      explication: `Le module « ${nom} » est dédié à la gestion complète de « ${objetCentral} » sur votre appareil.`,
    },
    {
      id: 'q2',
      enonce: `Lequel de ces champs appartient au formulaire du module « ${nom} » ?`,
      options: ['Clé API distante', f, 'Mot de passe serveur'],
      bonneIndex: 1,
      explication: `Le champ « ${f} » fait partie des informations métier saisies dans ce module.`,
    },
    {
      id: 'q3',
      enonce: "Quel document officiel ce module permet-il d'éditer ?",
      options: ['Aucun document', d, 'Une page web externe'],
      bonneIndex: 1,
      explication: `Chaque fiche ou liste permet d'éditer, d'imprimer et d'enregistrer en PDF A4 « ${d} ».`,
    },
    {
      id: 'q4',
      enonce: 'Où sont enregistrées vos données saisies en mode formation ?',
      options: [
        "Dans un espace d'entraînement isolé qui ne modifie jamais les données réelles",
        "Elles remplacent définitivement les données réelles de l'entreprise",
        'Sur un serveur externe sur Internet',
      ],
      bonneIndex: 0,
      explication:
        "Le mode formation isole strictement vos essais afin de ne jamais mélanger l'entraînement et vos vraies opérations.",
    },
    {
      id: 'q5',
      enonce: "Comment utiliser l'application sur le terrain en cas de coupure de courant ou de saisie papier ?",
      options: [
        'Attendre une connexion Internet obligatoire',
        "Imprimer une Fiche vierge depuis la liste puis reporter sans doublon dans l'application",
        'Supprimer la base locale avant chaque saisie',
      ],
      bonneIndex: 1,
      explication:
        'La Fiche vierge papier permet de noter les opérations sur le terrain puis de les reporter proprement sans doublon.',
    },
  ];
}

/** The last four digits of an epoch time in milliseconds. */
function quatreChiffres(epochMs: number): string {
  return String(Math.trunc(epochMs)).slice(-4).padStart(4, '0');
}

/** A module certificate's reference ("CERT-QMV-MODULE2-1234"), formed at the first evaluation. */
export function referenceCertificat(moduleId: string, epochMs: number): string {
  return `CERT-${configApplication.prefixeHwid}-${moduleId.toUpperCase()}-${quatreChiffres(epochMs)}`;
}

/** A diploma's reference: a new one at each opening. */
export function referenceDiplome(epochMs: number): string {
  return `DIPL-${configApplication.prefixeHwid}-${quatreChiffres(epochMs)}`;
}

export function estReussi(note: number | undefined): boolean {
  return (note ?? 0) >= seuilReussiteFormation;
}

export type Reponses = Readonly<Record<string, number>>;

export type IssueEvaluation =
  | { complete: false; message: string }
  | { complete: true; ligne: ResultatFormation; score: number; bonnes: number; message: string };

export const messageQuizIncomplet = `Répondez à l'ensemble des ${nombreQuestionsQuiz} questions avant de valider votre évaluation.`;

/**
 * Marks one attempt and gives the row to store: the best score is kept, the reference is fixed at
 * the first attempt, the pass and issue dates at the first attempt that reaches the pass mark.
 * The message reports this attempt's score, not the best one.
 */
export function noterEvaluation(entree: {
  module: Pick<DefinitionModule, 'id' | 'nom'>;
  questions: readonly QuestionQuiz[];
  reponses: Reponses;
  apprenant: string;
  precedent: ResultatLu | undefined;
  aujourdhui: string;
  epochMs: number;
}): IssueEvaluation {
  const { module, questions, reponses, apprenant, precedent, aujourdhui, epochMs } = entree;
  const donnees = questions.filter((q) => typeof reponses[q.id] === 'number').length;
  if (donnees < questions.length) return { complete: false, message: messageQuizIncomplet };
  const bonnes = questions.filter((q) => reponses[q.id] === q.bonneIndex).length;
  const score = bonnes * pointsParBonneReponse;
  const meilleure = Math.max(precedent?.note ?? 0, score);
  const reussi = estReussi(meilleure);
  const ligne: ResultatFormation = {
    id: `${apprenant}::${module.id}`,
    apprenant_id: apprenant,
    module_id: module.id,
    etat: reussi ? 'reussi' : 'en_cours',
    note: meilleure,
    reference: precedent?.reference ?? referenceCertificat(module.id, epochMs),
  };
  const dateReussite = precedent?.dateReussite ?? (reussi ? aujourdhui : undefined);
  const dateDelivrance = precedent?.dateDelivrance ?? (reussi ? aujourdhui : undefined);
  if (dateReussite !== undefined) ligne.date_reussite = dateReussite;
  if (dateDelivrance !== undefined) ligne.date_delivrance = dateDelivrance;
  const message = estReussi(score)
    ? `Évaluation réussie pour « ${module.nom} » : ${score}/20 (${bonnes}/5 bonnes réponses). Certificat et corrigé officiels débloqués !`
    : `Note obtenue : ${score}/20 (${bonnes}/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.`;
  return { complete: true, ligne, score, bonnes, message };
}

/** What the screen keeps of a stored row, read loosely: other shapes count as no value. */
export function resultatDepuisLigne(ligne: Record<string, unknown>): ResultatLu {
  const texte = (v: unknown) => (typeof v === 'string' ? v : undefined);
  return {
    note: typeof ligne.note === 'number' && Number.isFinite(ligne.note) ? ligne.note : undefined,
    dateReussite: texte(ligne.date_reussite),
    dateDelivrance: texte(ligne.date_delivrance),
    reference: texte(ligne.reference),
  };
}

/** The learner's results by module id, from every row of the table. */
export function resultatsApprenant(lignes: readonly Record<string, unknown>[], apprenant: string): Record<string, ResultatLu> {
  const resultats: Record<string, ResultatLu> = {};
  for (const ligne of lignes) {
    if (String(ligne.apprenant_id) !== apprenant || typeof ligne.module_id !== 'string') continue;
    resultats[ligne.module_id] = resultatDepuisLigne(ligne);
  }
  return resultats;
}

export type NatureQuiz = 'sujet' | 'corrige';

/** The subject or answer key of a module's evaluation, as an A4 document. */
export function documentQuizA4(entree: {
  nature: NatureQuiz;
  module: DefinitionModule;
  apprenant: string;
  note: number | undefined;
  structure: Structure;
  orientation: 'portrait' | 'landscape';
  aujourdhui: string;
}): DocumentA4 {
  const { nature, module, apprenant, note, structure, orientation, aujourdhui } = entree;
  const corrige = nature === 'corrige';
  const prefixe = configApplication.prefixeHwid;
  const premiere: SectionDocument = corrige
    ? {
        titre: 'Rappel pédagogique & barème (/20)',
        paragraphes: [
          `Apprenant : ${apprenant} · Module évalué : ${module.nom} (${module.objetCentral}).`,
          `Note validée : ${note ?? 0}/20 (seuil officiel : 14/20 — 4 points par bonne réponse).`,
        ],
        encadre: 'simple',
      }
    : {
        titre: "Consignes de l'évaluation (/20)",
        paragraphes: [
          `Apprenant : ${apprenant} · Module : ${module.nom} (${module.objetCentral}).`,
          'Cochez une seule réponse par question (5 questions × 4 points = 20 points, seuil de réussite : 14/20).',
        ],
        encadre: 'simple',
      };
  const questions: SectionDocument[] = genererQuiz(module).map((q, rang) => {
    const titre = `Question ${rang + 1}/5 — ${q.enonce}`;
    if (!corrige) return { titre, paragraphes: [], points: q.options.map((o) => `[ ] ${o}`) };
    return {
      titre,
      paragraphes: [`Bonne réponse : ${q.options[q.bonneIndex]}`, `Explication : ${q.explication}`],
      points: q.options.map((o, i) => `${i === q.bonneIndex ? '[X]' : '[ ]'} ${o}`),
      encadre: 'juridique',
    };
  });
  return {
    titre: corrige ? `Corrigé officiel d'évaluation — ${module.nom}` : `Sujet d'évaluation officielle — ${module.nom}`,
    sousTitre: `${configApplication.nom} · Formation hors ligne certifiante`,
    reference: `${corrige ? 'CORR' : 'SUJ'}-${prefixe}-${module.id.toUpperCase()}`,
    dateDocument: aujourdhui,
    structure,
    orientation,
    entetes: [],
    lignes: [],
    signable: false,
    sections: [premiere, ...questions],
  };
}

/** "sujet-module1-qmv.pdf". */
export function nomFichierQuiz(nature: NatureQuiz, moduleId: string): string {
  return `${nature}-${moduleId}-${configApplication.prefixeHwid.toLowerCase()}.pdf`;
}
