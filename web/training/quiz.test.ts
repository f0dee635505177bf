import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, it } from 'vitest';
import { modulesMetier } from '../catalogue/modules-metier';
import type { DefinitionModule } from '../catalogue/modele';
import { structureParDefaut } from '../settings';
import { baseLocale } from '../store/base';
import {
  documentQuizA4,
  genererQuiz,
  noterEvaluation,
  referenceDiplome,
  resultatsApprenant,
  type QuestionQuiz,
  type Reponses,
  type ResultatLu,
} from './quiz';
import { enregistrerResultatFormation, lireResultatsFormation } from './resultats';

const module2 = modulesMetier[1] as DefinitionModule;
const questions = genererQuiz(module2);

/** Answers with the first `bonnes` questions right and the others wrong. */
function reponses(bonnes: number): Reponses {
  return Object.fromEntries(questions.map((q, i) => [q.id, i < bonnes ? q.bonneIndex : (q.bonneIndex + 1) % 3]));
}

function noter(bonnes: number, precedent?: ResultatLu, aujourdhui = '13/12/2026', epochMs = 1_765_000_004_321) {
  return noterEvaluation({ module: module2, questions, reponses: reponses(bonnes), apprenant: 'Awa Diallo', precedent, aujourdhui, epochMs });
}

function lu(issue: ReturnType<typeof noter>): ResultatLu {
  if (!issue.complete) throw new Error('incomplete');
  const { ligne } = issue;
  return { note: ligne.note, dateReussite: ligne.date_reussite, dateDelivrance: ligne.date_delivrance, reference: ligne.reference };
}

describe('quiz generation', () => {
  it('asks about the module, its first required field and its first document, never shuffled', () => {
    expect(questions.map((q) => q.id)).toEqual(['q1', 'q2', 'q3', 'q4', 'q5']);
    expect(questions.map((q) => q.bonneIndex)).toEqual([0, 1, 1, 0, 1]);
    expect(questions[0]?.enonce).toBe(`Quel objet métier principal gère le module « ${module2.nom} » ?`);
    expect(questions[1]?.options[1]).toBe(module2.champs.find((c) => c.obligatoire)?.libelle);
    expect(questions[2]?.options[1]).toBe(module2.documents[0]?.nom);
    expect(genererQuiz(module2)).toEqual(questions);
  });

  it.each<[string, Partial<DefinitionModule>, string, string]>([
    ['no required field: the first field', { champs: [{ ...module2.champs[3]!, obligatoire: false }, { ...module2.champs[0]!, obligatoire: false }] }, module2.champs[3]!.libelle, module2.documents[0]!.nom],
    ['no field: "Référence"', { champs: [] }, 'Référence', module2.documents[0]!.nom],
    ['no document: a generic name', { documents: [] }, module2.champs.find((c) => c.obligatoire)!.libelle, `Document ${module2.nom} A4`],
  ])('%s', (_cas, partiel, champ, document) => {
    const q = genererQuiz({ ...module2, ...partiel });
    expect(q[1]?.options[1]).toBe(champ);
    expect(q[1]?.explication).toBe(`Le champ « ${champ} » fait partie des informations métier saisies dans ce module.`);
    expect(q[2]?.options[1]).toBe(document);
  });
});

describe('marking and results', () => {
  it.each([
    [5, 20, 'reussi', "Évaluation réussie pour « MOD » : 20/20 (5/5 bonnes réponses). Certificat et corrigé officiels débloqués !"],
    [0, 0, 'en_cours', 'Note obtenue : 0/20 (0/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.'],
    [4, 16, 'reussi', "Évaluation réussie pour « MOD » : 16/20 (4/5 bonnes réponses). Certificat et corrigé officiels débloqués !"],
    [3, 12, 'en_cours', 'Note obtenue : 12/20 (3/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.'],
  ])('%i right answers give %i/20, %s', (bonnes, note, etat, message) => {
    const issue = noter(bonnes);
    expect(issue.complete).toBe(true);
    if (!issue.complete) return;
    expect(issue.message).toBe(message.replace('MOD', module2.nom));
    expect(issue.ligne).toMatchObject({ id: `Awa Diallo::${module2.id}`, apprenant_id: 'Awa Diallo', module_id: module2.id, etat, note });
    expect(issue.ligne.reference).toBe('CERT-QMV-MODULE2-4321');
    const passe = etat === 'reussi';
    expect(issue.ligne.date_reussite).toBe(passe ? '13/12/2026' : undefined);
    expect(issue.ligne.date_delivrance).toBe(passe ? '13/12/2026' : undefined);
    expect('date_reussite' in issue.ligne).toBe(passe);
  });

  it('14 is not reachable in steps of 4: 16 is the lowest pass and 12 the highest fail', () => {
    expect(noterEvaluation({ module: module2, questions, reponses: reponses(4), apprenant: 'A', precedent: { note: 14 }, aujourdhui: '01/01/2027', epochMs: 1 })).toMatchObject({
      ligne: { note: 16, etat: 'reussi' },
    });
    // A stored 14 (the pass mark exactly) counts as passed even when this attempt fails.
    const apres14 = noterEvaluation({ module: module2, questions, reponses: reponses(1), apprenant: 'A', precedent: { note: 14 }, aujourdhui: '01/01/2027', epochMs: 1 });
    expect(apres14).toMatchObject({ ligne: { note: 14, etat: 'reussi', date_reussite: '01/01/2027' } });
  });

  it('an incomplete quiz is refused and nothing is formed', () => {
    const partielles = { q1: 0, q2: 1, q3: 1, q4: 0 };
    const issue = noterEvaluation({ module: module2, questions, reponses: partielles, apprenant: 'A', precedent: undefined, aujourdhui: '13/12/2026', epochMs: 1 });
    expect(issue).toEqual({ complete: false, message: "Répondez à l'ensemble des 5 questions avant de valider votre évaluation." });
  });

  it('a fail then a pass then a worse attempt: best note kept, reference from the first attempt, dates set once', () => {
    const premier = lu(noter(2, undefined, '10/12/2026', 1_765_000_001_111));
    expect(premier).toEqual({ note: 8, dateReussite: undefined, dateDelivrance: undefined, reference: 'CERT-QMV-MODULE2-1111' });
    const reussite = lu(noter(4, premier, '11/12/2026', 1_765_000_002_222));
    expect(reussite).toEqual({ note: 16, dateReussite: '11/12/2026', dateDelivrance: '11/12/2026', reference: 'CERT-QMV-MODULE2-1111' });
    const pire = noter(2, reussite, '12/12/2026', 1_765_000_003_333);
    expect(lu(pire)).toEqual(reussite);
    expect(pire.complete && pire.ligne.etat).toBe('reussi');
    expect(pire.message).toBe('Note obtenue : 8/20 (2/5). Le seuil requis est de 14/20 — relisez le sujet ou le guide et réessayez.');
    const parfait = lu(noter(5, reussite, '13/12/2026', 1_765_000_004_444));
    expect(parfait).toEqual({ ...reussite, note: 20 });
  });

  it('diploma references are new at each opening', () => {
    expect(referenceDiplome(1_765_000_000_042)).toBe('DIPL-QMV-0042');
    expect(referenceDiplome(1_765_000_000_043)).not.toBe(referenceDiplome(1_765_000_000_042));
  });
});

describe('stored results', () => {
  beforeEach(() => baseLocale.formation.clear());

  it('reads only the learner rows with a text module id; a non-number note counts as no note', () => {
    const lignes = [
      { id: 'a::module1', apprenant_id: 'Awa Diallo', module_id: 'module1', note: 16, reference: 'R1', date_reussite: '01/12/2026' },
      { id: 'b::module1', apprenant_id: 'Ben Kone', module_id: 'module1', note: 20 },
      { id: 'c', apprenant_id: 'Awa Diallo', module_id: 3, note: 20 },
      { id: 'a::module2', apprenant_id: 'Awa Diallo', module_id: 'module2', note: '12', reference: 7 },
    ];
    expect(resultatsApprenant(lignes, 'Awa Diallo')).toEqual({
      module1: { note: 16, dateReussite: '01/12/2026', dateDelivrance: undefined, reference: 'R1' },
      module2: { note: undefined, dateReussite: undefined, dateDelivrance: undefined, reference: undefined },
    });
  });

  it('one row per learner and module, replaced by each attempt; two accounts with one full name share it', async () => {
    const premier = noter(2);
    if (!premier.complete) throw new Error('incomplete');
    await enregistrerResultatFormation(premier.ligne);
    const second = noter(5, await lireResultatsFormation('Awa Diallo').then((r) => r[module2.id]));
    if (!second.complete) throw new Error('incomplete');
    await enregistrerResultatFormation(second.ligne);
    expect(await baseLocale.formation.count()).toBe(1);
    expect((await lireResultatsFormation('Awa Diallo'))[module2.id]).toMatchObject({ note: 20, reference: premier.ligne.reference });
    expect(await lireResultatsFormation('Autre Personne')).toEqual({});
  });
});

describe('subject and answer key', () => {
  const base = { module: module2, apprenant: 'Awa Diallo', structure: structureParDefaut, orientation: 'portrait' as const, aujourdhui: '13/12/2026' };

  it('the subject lists unticked options; the answer key ticks the right one and explains it', () => {
    const sujet = documentQuizA4({ ...base, nature: 'sujet', note: undefined });
    expect(sujet).toMatchObject({ titre: `Sujet d'évaluation officielle — ${module2.nom}`, reference: 'SUJ-QMV-MODULE2', signable: false, entetes: [], lignes: [] });
    expect(sujet.sections).toHaveLength(6);
    expect(sujet.sections?.[1]?.points).toEqual(questions[0]!.options.map((o) => `[ ] ${o}`));
    const corrige = documentQuizA4({ ...base, nature: 'corrige', note: 16 });
    expect(corrige.reference).toBe('CORR-QMV-MODULE2');
    expect(corrige.sections?.[0]?.paragraphes[1]).toBe('Note validée : 16/20 (seuil officiel : 14/20 — 4 points par bonne réponse).');
    const q2 = corrige.sections?.[2];
    const attendu: QuestionQuiz = questions[1]!;
    expect(q2).toMatchObject({ titre: `Question 2/5 — ${attendu.enonce}`, encadre: 'juridique' });
    expect(q2?.points).toEqual(attendu.options.map((o, i) => `${i === 1 ? '[X]' : '[ ]'} ${o}`));
    expect(q2?.paragraphes).toEqual([`Bonne réponse : ${attendu.options[1]}`, `Explication : ${attendu.explication}`]);
  });
});
