// The collaborator's side of the exchange: keep the in-memory copy of the owner's tables in
// step with the owner's snapshot, send each change kept on the phone (see garde-avant-envoi.ts)
// under the session of the member who made it, in the order made, replay what could not go when the
// owner's device can be reached again, and turn version conflicts into entries of the conflict
// dialog. Also the rest of a conflict's resolution once the user has chosen.
import { modulesMetier } from '../catalogue';
import type { MutationExterne, ResultatMutationExterne } from '../module';
import { memoriserJetonWifi } from '../session';
import { structureDepuisValeur } from '../settings';
import { conflitsVisibles, type CompteSession, type ConflitSync, type ContexteRacine, type EtatApplication, type ResultatResolutionConflit } from '../shell';
import { baseLocale, genererUuid, journaliser, type FicheModule, UTILISATEUR_PROPRIETAIRE } from '../store';
import { envoyerMutationWifi, lireJetonWifi, lireSnapshotWifi, memeSessionWifi } from './client';
import {
  apresEchecServeur,
  auteurDuCompte,
  cleFiche,
  echecQuiCompte,
  enEchecRepete,
  fileDuMembre,
  marquerRetrait,
  prochaineEntree,
} from './file-membres';
import {
  appliquerMutationSurTables,
  conflitRegle,
  envoyerMutationGardee,
  estObjet,
  garderRefus,
  joint,
  motifRefus,
  resoudreConflitGarde,
  resteSurLeTelephone,
  resultatRefus,
  texteNonGardeeHorsLigne,
  type ChargerSuiteEnvoi,
  type ResultatEnvoi,
  type SuiteEnvoiSecondaire,
  versionDe,
} from './garde-avant-envoi';
import {
  avecConflitsGardes,
  garderConflitWifi,
  lireConflitsWifi,
  lireIssue,
  lireRefusWifi,
  membreDe,
  noterIssues,
  oublierConflitsWifi,
  operationsGardeesEnPage,
  rafraichirGardes,
  texteRefusSansMots,
} from './gardes-membres';
import { filtrerFileHorsLigne, lireFileHorsLigne, modifierEntreesFile, type MutationWifi } from './stockage';
import { texteDe } from './transport';
import { prendreVerrouEnvoi } from './verrou-envoi';

export type { ConflitSync, ResultatResolutionConflit } from '../shell';

type Tables = Record<string, FicheModule[]>;

/** The owner's tables, one per module of the catalogue, with the offline queue laid over them. */
export function tablesAvecFile(recues: unknown, file: readonly MutationWifi[]): Tables {
  const source = estObjet(recues) ? recues : {};
  let tables: Tables = {};
  for (const module of modulesMetier) {
    const lignes = source[module.table];
    tables[module.table] = Array.isArray(lignes) ? (lignes.filter(estObjet) as FicheModule[]) : [];
  }
  for (const mutation of file) tables = appliquerMutationSurTables(tables, mutation);
  return tables;
}

function estCompte(valeur: unknown): valeur is CompteSession {
  return estObjet(valeur) && typeof valeur.identifiant === 'string';
}

/**
 * Ends the collaborator session on this device; the join screen shows the message, and says whose
 * changes still wait on the phone (the queue stays: each goes once its member is let back in).
 */
export function fermerSessionCollaborateur(racine: ContexteRacine, message: string): void {
  memoriserJetonWifi(null);
  racine.modifier({
    jetonWifi: '',
    compteCourant: null,
    tablesExternes: {},
    fileHorsLigne: lireFileHorsLigne(),
    messageSecondaire: message,
  });
}

export const texteSessionRevoqueeParPatron = 'Votre session a été révoquée par le patron.';

/**
 * After a request sent under `jeton`: whether the page's session is still that one. A reconnection
 * inside the request (or another request's, meanwhile) renewed its token: the session goes on with
 * the newest. A session that ended or gave way meanwhile (signed out, another member signed in) is
 * not the request's to act on: its answer never closes, refreshes or renames the session open now.
 */
function sessionToujoursLa(racine: ContexteRacine, jeton: string): boolean {
  const courant = racine.lire().jetonWifi;
  if (!memeSessionWifi(courant, jeton)) return false;
  const stocke = lireJetonWifi();
  if (stocke && stocke !== courant && memeSessionWifi(stocke, courant)) racine.modifier({ jetonWifi: stocke });
  return true;
}

/** The owner's device said the member was withdrawn: their kept changes wait for a reactivation. */
function noterRetrait(compte: CompteSession | null, reponse: Record<string, unknown>): void {
  if (compte && reponse.compteRetire === true) modifierEntreesFile((m) => marquerRetrait(m, compte, true));
}

/** Reloads the copy in memory from the owner's snapshot; the member's kept changes lie over it. */
export async function resynchroniserSecondaire(racine: ContexteRacine, jeton: string): Promise<void> {
  if (!jeton) return;
  racine.modifier({ synchroEnCours: true });
  try {
    const compteAvant = racine.lire().compteCourant;
    const reponse = await lireSnapshotWifi(jeton, compteAvant?.identifiant);
    if (!sessionToujoursLa(racine, jeton)) return;
    if (reponse.revoque === true) {
      noterRetrait(compteAvant, reponse);
      fermerSessionCollaborateur(racine, texteDe(reponse.erreur) || texteSessionRevoqueeParPatron);
      return;
    }
    if (reponse.ok !== true) {
      racine.modifier({ connecteWifi: false });
      return;
    }
    const changements: Partial<EtatApplication> = { connecteWifi: true };
    if (estObjet(reponse.structure)) changements.structure = structureDepuisValeur(reponse.structure);
    if (estCompte(reponse.compte)) changements.compteCourant = reponse.compte;
    if (reponse.tables !== undefined) {
      const compte = changements.compteCourant ?? racine.lire().compteCourant;
      const tables = tablesAvecFile(reponse.tables, fileDuMembre(lireFileHorsLigne(), compte));
      changements.tablesExternes = tables;
      changements.compteursModules = racine.compterDepuisTables(tables);
    }
    racine.modifier(changements);
  } finally {
    racine.modifier({ synchroEnCours: false });
  }
}

/** The conflict a change met, the member's whose change it is (`compte` for a change of no member). */
function conflitDepuis(mutation: MutationWifi, reponse: Record<string, unknown>, compte: CompteSession | null): ConflitSync | null {
  if (reponse.conflit !== true || !estObjet(reponse.current) || !mutation.record) return null;
  const auteur = membreDe(mutation.auteur ?? (compte ? auteurDuCompte(compte) : undefined));
  return {
    id: texteDe(mutation.record.id),
    table: mutation.table,
    local: mutation.record as FicheModule,
    distant: reponse.current as FicheModule,
    source: 'wifi',
    op: mutation.op_uuid,
    ...(auteur ? { auteur } : {}),
  };
}

/** A LAN conflict of `compte`'s over the record a queued change carries. */
function estConflitDe(conflit: ConflitSync, mutation: MutationWifi, compte: CompteSession | null): boolean {
  return (
    conflit.source === 'wifi' &&
    conflit.table === mutation.table &&
    conflit.id === texteDe(mutation.record?.id) &&
    conflitsVisibles([conflit], compte).length > 0
  );
}

/**
 * The conflict is kept on the phone for its member (the dialog offers it to them) and the root lists
 * it; whether the phone's storage holds it (else only this page does).
 */
async function garderConflit(racine: ContexteRacine, conflit: ConflitSync): Promise<boolean> {
  const garde = await garderConflitWifi(conflit);
  racine.modifier((e) => ({ conflits: avecConflitsGardes([...e.conflits, conflit], lireConflitsWifi()) }));
  return garde;
}

/** How a round of sending ended: all sent or held back, off the network, session refused, or session changed. */
type FinEnvoi = 'complet' | 'horsLigne' | 'revoque' | 'session';

/** A round of sending of one application root, and whether it still takes changes kept meanwhile. */
interface TourEnvoi {
  /** The member whose changes it sends. */
  compteId: string | undefined;
  /** The round's end, its closing refresh included. */
  fin: Promise<FinEnvoi>;
  /** Its last request answered: the next round may send (it need not wait for the refresh). */
  envoisFinis: Promise<void>;
  ouvert: boolean;
}

const toursEnvoi = new WeakMap<object, TourEnvoi>();

/** The saves waiting for their change's answer, by operation id. */
const reponsesAttendues = new Map<string, (reponse: Record<string, unknown>) => void>();

function repondre(op: string, reponse: Record<string, unknown>): void {
  const attente = reponsesAttendues.get(op);
  reponsesAttendues.delete(op);
  attente?.(reponse);
}

/**
 * One round: the signed-in member's kept changes, oldest first, one request at a time, each read
 * from the stored queue when its turn comes (a change kept meanwhile goes behind the others). A
 * change leaves the queue only once the owner's device answered it (taken, acknowledged, in conflict
 * or refused). No answer, or a busy owner's device, stops the round: that change and the later ones
 * stay. The same server error answered `seuilEchecsRepetes` times in a row sets the change aside:
 * it stays and is tried again next round, and only the later changes of its record wait for it.
 */
async function envoyerLesGardees(racine: ContexteRacine, tour: TourEnvoi, finirEnvois: () => void): Promise<FinEnvoi> {
  const compte = racine.lire().compteCourant;
  if (!compte || !racine.lire().jetonWifi || !prochaineEntree(lireFileHorsLigne(), compte, operationsGardeesEnPage(), new Set())) {
    tour.ouvert = false;
    finirEnvois();
    return compte && racine.lire().jetonWifi ? 'complet' : 'session';
  }
  const verrou = await prendreVerrouEnvoi();
  // Those whose answer only this page holds are not sent again (see `operationsGardeesEnPage`).
  const envoyees = operationsGardeesEnPage();
  const fichesRetenues = new Set<string>();
  let fin: FinEnvoi = 'complet';
  try {
    // Signed in, the member is not (or no longer) withdrawn.
    modifierEntreesFile((m) => marquerRetrait(m, compte, false));
    for (;;) {
      const { jetonWifi: jeton, compteCourant } = racine.lire();
      if (!jeton || compteCourant?.id !== compte.id) {
        fin = 'session';
        break;
      }
      const entree = prochaineEntree(lireFileHorsLigne(), compte, envoyees, fichesRetenues);
      if (!entree) break;
      envoyees.add(entree.op_uuid);
      verrou.noter(entree.op_uuid);
      const reponse = await envoyerMutationWifi(jeton, entree, entree.force === true, (entree.auteur ?? compte).identifiant);
      const memeSession = sessionToujoursLa(racine, jeton);
      if (reponse.revoque === true) {
        noterRetrait(compte, reponse);
        // Refused for a session this page has already left: the one open now is not touched.
        if (memeSession) fermerSessionCollaborateur(racine, texteDe(reponse.erreur) || 'Session révoquée ou expirée.');
        repondre(entree.op_uuid, reponse);
        fin = memeSession ? 'revoque' : 'session';
        break;
      }
      if (reponse.horsLigne === true && !memeSession) {
        repondre(entree.op_uuid, reponse);
        fin = 'session';
        break;
      }
      if (reponse.horsLigne === true) {
        if (reponse.nonEnregistre === true && echecQuiCompte(reponse.statut)) {
          const statut = reponse.statut;
          const apres = modifierEntreesFile((m) => (m.op_uuid === entree.op_uuid ? apresEchecServeur(m, statut) : m));
          if (apres.some((m) => m.op_uuid === entree.op_uuid && enEchecRepete(m))) {
            fichesRetenues.add(cleFiche(entree));
            racine.modifier({ connecteWifi: true, fileHorsLigne: apres });
            repondre(entree.op_uuid, reponse);
            continue;
          }
        }
        racine.modifier({ connecteWifi: joint(reponse) });
        repondre(entree.op_uuid, reponse);
        fin = 'horsLigne';
        break;
      }
      // Answered: kept as what it became (a conflict, a refusal) before it leaves the queue. When
      // storage has no room for that, the queue keeps its copy (this page holds the answer).
      const conflit = conflitDepuis(entree, reponse, compte);
      const remplacee = conflit ? await garderConflit(racine, conflit) : reponse.ok !== true ? await garderRefus(racine, entree, reponse) : true;
      noterIssues([entree.op_uuid], conflit ? 'conflit' : reponse.ok === true ? 'prise' : 'refusee');
      if (remplacee) racine.modifier({ fileHorsLigne: filtrerFileHorsLigne((m) => m.op_uuid !== entree.op_uuid) });
      if (reponse.ok === true) racine.modifier({ connecteWifi: true });
      // A version kept in the conflict dialog while offline settles its member's conflict once accepted.
      if (entree.force === true && reponse.ok === true) {
        const reglees = racine.lire().conflits.filter((c) => estConflitDe(c, entree, compte));
        oublierConflitsWifi(reglees.flatMap((c) => (c.op ? [c.op] : [])));
        racine.modifier((e) => ({ conflits: e.conflits.filter((c) => !reglees.includes(c)) }));
      }
      repondre(entree.op_uuid, reponse);
    }
  } finally {
    tour.ouvert = false;
    verrou.liberer();
    finirEnvois();
    racine.modifier({ fileHorsLigne: lireFileHorsLigne() });
  }
  if (fin === 'complet') await resynchroniserSecondaire(racine, racine.lire().jetonWifi);
  return fin;
}

/**
 * Sends the kept changes of the signed-in member. A round that still takes changes is joined; one
 * asked for as the last ends follows it: one request at a time, in the order the changes were made.
 */
function envoyerFile(racine: ContexteRacine): Promise<FinEnvoi> {
  const cle = racine.refs;
  const courant = toursEnvoi.get(cle);
  const compteId = racine.lire().compteCourant?.id;
  // A round of another member (who signed out while its request waits) never takes this one's changes.
  if (courant?.ouvert && courant.compteId === compteId) return courant.fin;
  let finirEnvois = () => {};
  const envoisFinis = new Promise<void>((ok) => (finirEnvois = ok));
  const tour: TourEnvoi = { compteId, fin: Promise.resolve('complet'), envoisFinis, ouvert: true };
  const precedent = courant?.envoisFinis ?? Promise.resolve();
  tour.fin = precedent
    .then(() => envoyerLesGardees(racine, tour, finirEnvois))
    .finally(() => {
      finirEnvois();
      if (toursEnvoi.get(cle) === tour) toursEnvoi.delete(cle);
    });
  toursEnvoi.set(cle, tour);
  return tour.fin;
}

/** Whether the signed-in member has kept changes to send. */
function changementsAEnvoyer(racine: ContexteRacine): boolean {
  return prochaineEntree(lireFileHorsLigne(), racine.lire().compteCourant, operationsGardeesEnPage(), new Set()) !== null;
}

/**
 * Sends the offline queue: the signed-in member's kept changes, oldest first (see
 * `envoyerLesGardees`); only the entries the owner's device answered leave it. The others' changes
 * stay for their own sessions.
 */
export async function rejouerFileHorsLigne(racine: ContexteRacine, jeton: string): Promise<void> {
  if (!jeton || !changementsAEnvoyer(racine)) return;
  await envoyerFile(racine);
}

/**
 * The answer the owner's device gave this kept change in a round, or null when the round ended
 * before its turn; with the round's end.
 */
function attendreSaReponse(racine: ContexteRacine, op: string): { reponse: Promise<Record<string, unknown> | null>; fin: Promise<FinEnvoi> } {
  let fin: Promise<FinEnvoi> = Promise.resolve('complet');
  const reponse = new Promise<Record<string, unknown> | null>((resoudre) => {
    reponsesAttendues.set(op, resoudre);
    fin = envoyerFile(racine);
    const sansReponse = () => {
      if (reponsesAttendues.get(op) !== resoudre) return;
      reponsesAttendues.delete(op);
      resoudre(null);
    };
    fin.then(sansReponse, sansReponse);
  });
  return { reponse, fin };
}

/** What the module screen is told once the owner's device answered the change. */
async function reponduePar(
  racine: ContexteRacine,
  mutation: MutationWifi,
  reponse: ResultatEnvoi,
  finDuTour: Promise<unknown>,
): Promise<ResultatMutationExterne> {
  if (reponse.conflit === true && conflitDepuis(mutation, reponse, null)) return resultatConflit();
  if (reponse.ok === true) {
    // The round ends with a fresh snapshot when everything went.
    await finDuTour;
    const record = mutation.record as FicheModule | undefined;
    return { ok: true, record: estObjet(reponse.record) ? (reponse.record as FicheModule) : record };
  }
  return resultatRefus(mutation, motifRefus(reponse));
}

function resultatConflit(): ResultatMutationExterne {
  return { ok: false, conflit: true, message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.' };
}

export const texteRemplaceeParChoix =
  'Votre saisie a été remplacée par la version choisie dans la fenêtre de conflit : elle n’a pas été envoyée.';

export const texteEnvoyeeAilleurs =
  'Votre saisie a été envoyée depuis un autre onglet de ce téléphone : la liste montre ce que le poste patron a enregistré.';

/**
 * What the form is told of its change when another tab of the phone got the owner's answer: what that
 * answer was, as that tab noted it.
 */
async function issueVenueDAilleurs(racine: ContexteRacine, mutation: MutationWifi): Promise<ResultatMutationExterne> {
  const issue = lireIssue(mutation.op_uuid);
  rafraichirGardes(racine);
  if (issue === 'conflit') return resultatConflit();
  if (issue === 'refusee') {
    const refus = lireRefusWifi().find((r) => r.mutation.op_uuid === mutation.op_uuid);
    return resultatRefus(mutation, refus?.erreur || texteRefusSansMots);
  }
  if (issue === 'remplacee') return { ok: false, message: texteRemplaceeParChoix };
  // The snapshot says what the owner's device holds now.
  await resynchroniserSecondaire(racine, racine.lire().jetonWifi);
  const record = mutation.record as FicheModule | undefined;
  return issue === 'prise' ? { ok: true, record } : { ok: true, record, message: texteEnvoyeeAilleurs };
}

/**
 * Storage refused the change: it is sent at once, as nothing could keep it across a closed page. Not
 * taken then, it is not kept either: the form keeps it, and says so.
 */
async function envoyerSansFile(racine: ContexteRacine, mutation: MutationWifi): Promise<ResultatMutationExterne> {
  const { jetonWifi: jeton, compteCourant } = racine.lire();
  const reponse = await envoyerMutationWifi(jeton, mutation, false, compteCourant?.identifiant);
  const memeSession = sessionToujoursLa(racine, jeton);
  if (reponse.revoque === true) {
    if (memeSession) fermerSessionCollaborateur(racine, texteDe(reponse.erreur) || 'Session révoquée ou expirée par le Propriétaire.');
    return { ok: false, message: texteDe(reponse.erreur) || texteSessionRevoqueeParPatron };
  }
  if (reponse.horsLigne === true) {
    if (memeSession) racine.modifier({ connecteWifi: joint(reponse) });
    return { ok: false, message: joint(reponse) ? motifRefus(reponse) : texteNonGardeeHorsLigne };
  }
  const conflit = conflitDepuis(mutation, reponse, compteCourant);
  if (conflit) await garderConflit(racine, conflit);
  else if (reponse.ok !== true) await garderRefus(racine, mutation, reponse);
  if (reponse.ok === true && memeSession) racine.modifier({ connecteWifi: true });
  return reponduePar(racine, mutation, reponse, resynchroniserSecondaire(racine, racine.lire().jetonWifi));
}

/**
 * A change kept in the queue, followed to its answer. It goes behind the member's changes kept
 * before it and is answered when its turn comes; a page closed, reloaded or crashed meanwhile leaves
 * it in the queue, which sends it again under the same operation id, acknowledged once by the
 * owner's device. It stays when no answer comes, when the owner's device could not take it, and when
 * the session ended meanwhile: it goes once that member is let back in, never under another
 * member's session.
 */
async function suivreGardee(racine: ContexteRacine, mutation: MutationWifi): Promise<ResultatMutationExterne> {
  const attente = attendreSaReponse(racine, mutation.op_uuid);
  const reponse = (await attente.reponse) as ResultatEnvoi | null;
  if (reponse && reponse.revoque !== true && reponse.horsLigne !== true) return reponduePar(racine, mutation, reponse, attente.fin);
  if (!reponse && !lireFileHorsLigne().some((m) => m.op_uuid === mutation.op_uuid)) {
    // Gone from the queue without this tab sending it: another tab of the phone, under the same
    // member, had it answered, or settled its record's conflict.
    return issueVenueDAilleurs(racine, mutation);
  }
  return resteSurLeTelephone(racine, mutation, reponse);
}

/** A conflict's local version kept in the queue, followed to its answer: whether the owner's device gave one. */
async function suivreChoixGarde(racine: ContexteRacine, choix: MutationWifi): Promise<boolean> {
  const reponse = await attendreSaReponse(racine, choix.op_uuid).reponse;
  return !!reponse && reponse.revoque !== true && reponse.horsLigne !== true;
}

const toursEnCours = new WeakMap<object, Promise<void>>();

/**
 * One round of the collaborator's timer, and of "Synchroniser": the member's kept changes when
 * some wait, else a refresh from the owner's snapshot. A round asked for while one runs starts
 * nothing and ends with that one: rounds never pile up behind an owner's device that is slow to
 * answer.
 */
export function tourCollaborateur(racine: ContexteRacine, jeton: string): Promise<void> {
  const cle = racine.refs;
  const enCours = toursEnCours.get(cle);
  if (enCours) return enCours;
  const tour = (async () => {
    try {
      if (changementsAEnvoyer(racine)) await envoyerFile(racine);
      else await resynchroniserSecondaire(racine, jeton);
    } finally {
      toursEnCours.delete(cle);
    }
  })();
  toursEnCours.set(cle, tour);
  return tour;
}

/** A conflict settled in this device's database (a sync package's, or a LAN one left after its session). */
async function resoudreConflitEnBase(
  racine: ContexteRacine,
  conflit: ConflitSync,
  choix: 'local' | 'distant',
): Promise<ResultatResolutionConflit> {
  const version = Math.max(versionDe(conflit.local), versionDe(conflit.distant)) + 1;
  const choisie = choix === 'local' ? conflit.local : conflit.distant;
  await baseLocale.tableModule(conflit.table).put({
    ...choisie,
    version_enregistrement: version,
    op_uuid: genererUuid(),
    modifie_le: new Date().toISOString(),
  } as FicheModule);
  const utilisateur = racine.lire().compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
  await journaliser(
    utilisateur,
    choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT',
    `${conflit.table}:${conflit.id}`,
    `version=${version}`,
  );
  await racine.recompterFiches();
  racine.modifier({
    messageEquipe: `Conflit résolu sur ${String(conflit.id).slice(0, 10)} (${
      choix === 'local' ? 'version locale conservée' : 'version distante appliquée'
    }).`,
  });
  return conflitRegle(racine, conflit);
}

/** The rest of a change's way on a staff phone, once the loops' code is here. */
export const suiteEnvoiSecondaire: SuiteEnvoiSecondaire = {
  suivreGardee,
  envoyerSansFile,
  suivreChoixGarde,
  resynchroniserSecondaire,
  resoudreConflitEnBase,
};

const suiteIci: ChargerSuiteEnvoi = () => Promise.resolve(suiteEnvoiSecondaire);

/**
 * The module screen's `onMutationExterne` on a collaborator device, with the loops' code here: kept
 * on the phone first, then followed (see `envoyerMutationGardee`).
 */
export function envoyerMutationSecondaire(
  racine: ContexteRacine,
  mutationExterne: MutationExterne,
  quandGardee?: () => void,
): Promise<ResultatMutationExterne> {
  return envoyerMutationGardee(racine, mutationExterne, quandGardee, suiteIci);
}

/** The conflict dialog's `onResoudre`, with the loops' code here (see `resoudreConflitGarde`). */
export function resoudreConflit(racine: ContexteRacine, conflit: ConflitSync, choix: 'local' | 'distant'): Promise<ResultatResolutionConflit> {
  return resoudreConflitGarde(racine, conflit, choix, suiteIci);
}
