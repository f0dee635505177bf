// The collaborator's side of the exchange: keep the in-memory copy of the owner's tables in
// step with the owner's snapshot, send each change, queue changes while the owner's device
// cannot be reached and replay them when it can, and turn version conflicts into entries of
// the conflict dialog. Also the resolution of a conflict once the user has chosen.
import { modulesMetier } from '../catalogue';
import type { MutationExterne, ResultatMutationExterne } from '../module';
import { memoriserJetonWifi } from '../session';
import { structureDepuisValeur } from '../settings';
import type { CompteSession, ConflitSync, ContexteRacine, EtatApplication, ResultatResolutionConflit } from '../shell';
import { baseLocale, genererUuid, journaliser, type FicheModule, UTILISATEUR_PROPRIETAIRE } from '../store';
import { envoyerMutationWifi, lireJetonWifi, lireSnapshotWifi } from './client';
import { ajouterFileHorsLigne, filtrerFileHorsLigne, lireFileHorsLigne, type MutationWifi } from './stockage';
import { texteDe } from './transport';

export type { ConflitSync, ResultatResolutionConflit } from '../shell';

type Tables = Record<string, FicheModule[]>;

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

/** One change laid over tables in memory: an upsert replaces its row or goes first; a deletion removes. */
export function appliquerMutationSurTables(tables: Tables, mutation: MutationWifi): Tables {
  const lignes = tables[mutation.table];
  if (!lignes) return tables;
  if (mutation.type === 'upsert' && mutation.record) {
    const fiche = mutation.record as FicheModule;
    const position = lignes.findIndex((l) => l.id === fiche.id);
    const suivantes = position >= 0 ? lignes.map((l, i) => (i === position ? fiche : l)) : [fiche, ...lignes];
    return { ...tables, [mutation.table]: suivantes };
  }
  if (mutation.type === 'delete' && mutation.id) {
    return { ...tables, [mutation.table]: lignes.filter((l) => l.id !== mutation.id) };
  }
  return tables;
}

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

/** Said on the join screen when changes wait on this device for the next session. */
export function texteFileGardee(n: number): string {
  return `${n} opération(s) en attente sur ce téléphone : elles partiront dès votre reconnexion.`;
}

/**
 * Ends the collaborator session on this device; the join screen shows the message. The offline
 * queue stays (it goes out once the member is let back in), and the message says so.
 */
export function fermerSessionCollaborateur(racine: ContexteRacine, message: string): void {
  memoriserJetonWifi(null);
  const file = lireFileHorsLigne();
  racine.modifier({
    jetonWifi: '',
    compteCourant: null,
    tablesExternes: {},
    fileHorsLigne: file,
    messageSecondaire: file.length > 0 ? `${message} ${texteFileGardee(file.length)}` : message,
  });
}

/**
 * The operation ids of the changes that the module screen is sending right now. They are kept in
 * the queue from before their send (a page closed meanwhile sends them again from there), but
 * while their own send runs the replay leaves them to it: one request per change at a time.
 */
const envoisEnCours = new Set<string>();

/** The queued changes that nothing is sending now. */
function fileARejouer(): MutationWifi[] {
  return lireFileHorsLigne().filter((m) => !envoisEnCours.has(m.op_uuid));
}

export const texteSessionRevoqueeParPatron = 'Votre session a été révoquée par le patron.';

/** Reloads the copy in memory from the owner's snapshot. */
export async function resynchroniserSecondaire(racine: ContexteRacine, jeton: string): Promise<void> {
  if (!jeton) return;
  racine.modifier({ synchroEnCours: true });
  try {
    const reponse = await lireSnapshotWifi(jeton);
    // A reconnection inside the read stored a new token.
    const stocke = lireJetonWifi();
    if (stocke && stocke !== jeton) racine.modifier({ jetonWifi: stocke });
    if (reponse.revoque === true) {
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
      const tables = tablesAvecFile(reponse.tables, lireFileHorsLigne());
      changements.tablesExternes = tables;
      changements.compteursModules = racine.compterDepuisTables(tables);
    }
    racine.modifier(changements);
  } finally {
    racine.modifier({ synchroEnCours: false });
  }
}

function conflitDepuis(mutation: MutationWifi, reponse: Record<string, unknown>): ConflitSync | null {
  if (reponse.conflit !== true || !estObjet(reponse.current) || !mutation.record) return null;
  return {
    id: texteDe(mutation.record.id),
    table: mutation.table,
    local: mutation.record as FicheModule,
    distant: reponse.current as FicheModule,
    source: 'wifi',
  };
}

/** A LAN conflict over the record a queued change carries. */
function estConflitDe(conflit: ConflitSync, mutation: MutationWifi): boolean {
  return conflit.source === 'wifi' && conflit.table === mutation.table && conflit.id === texteDe(mutation.record?.id);
}

function ajouterConflits(racine: ContexteRacine, nouveaux: readonly ConflitSync[]): void {
  if (nouveaux.length > 0) racine.modifier((e) => ({ conflits: [...e.conflits, ...nouveaux] }));
}

/**
 * After a change that stays queued: the owner's device was reached when it answered that it could
 * not save the change (the network works), not when no answer came.
 */
function joint(reponse: Record<string, unknown>): boolean {
  return reponse.nonEnregistre === true;
}

/**
 * Sends the offline queue, oldest first; only the entries the owner's device answered leave it.
 * A change whose own send still runs is left to that send.
 */
export async function rejouerFileHorsLigne(racine: ContexteRacine, jeton: string): Promise<void> {
  const file = fileARejouer();
  if (file.length === 0 || !jeton) return;
  const repondues = new Set<string>();
  const conflits: ConflitSync[] = [];
  let interrompue = false;
  const forceesAcquittees: MutationWifi[] = [];
  for (const entree of file) {
    const reponse = await envoyerMutationWifi(jeton, entree, entree.force === true);
    if (reponse.revoque === true) {
      // The queue stays whole: it goes out again once the device is let back in.
      fermerSessionCollaborateur(racine, texteDe(reponse.erreur) || 'Session révoquée ou expirée.');
      return;
    }
    if (reponse.horsLigne === true) {
      racine.modifier({ connecteWifi: joint(reponse) });
      interrompue = true;
      break;
    }
    const conflit = conflitDepuis(entree, reponse);
    if (conflit) conflits.push(conflit);
    if (entree.force === true && reponse.ok === true) forceesAcquittees.push(entree);
    repondues.add(entree.op_uuid);
  }
  // The queue is read again before it is written: a change queued meanwhile stays.
  racine.modifier({ fileHorsLigne: filtrerFileHorsLigne((m) => !repondues.has(m.op_uuid)) });
  // A version kept in the conflict dialog while offline settles its conflict once accepted.
  if (forceesAcquittees.length > 0) {
    racine.modifier((e) => ({ conflits: e.conflits.filter((c) => !forceesAcquittees.some((f) => estConflitDe(c, f))) }));
  }
  ajouterConflits(racine, conflits);
  if (!interrompue) await resynchroniserSecondaire(racine, jeton);
}

/** The module screen's change as it is queued and sent. */
export function mutationWifiDepuis(mutation: MutationExterne, maintenant = new Date()): MutationWifi {
  const record = mutation.type === 'upsert' ? (mutation.record as Record<string, unknown>) : undefined;
  const complete: MutationWifi = {
    op_uuid: texteDe(record?.op_uuid) || genererUuid(),
    type: mutation.type,
    table: mutation.table,
    cree_le: maintenant.toISOString(),
  };
  if (record) complete.record = record;
  if (mutation.type === 'delete') complete.id = mutation.id;
  if (mutation.type === 'upsert' && typeof mutation.base_version === 'number') complete.base_version = mutation.base_version;
  // Members in the order the owner's device documents them.
  const { op_uuid, type, table, cree_le, ...reste } = complete;
  return { op_uuid, type, table, ...reste, cree_le } as MutationWifi;
}

export const texteHorsLigneBrouillon =
  'Hors ligne : opération mise en brouillon local et sera synchronisée au retour du Wi-Fi.';

export const texteGardeeApresSession =
  'Session terminée : votre saisie est gardée sur ce téléphone et partira dès votre reconnexion.';

/** Queues the change before it goes; whether the queue in storage now holds it. */
function garderAvantEnvoi(mutation: MutationWifi): boolean {
  ajouterFileHorsLigne(mutation);
  return lireFileHorsLigne().some((m) => m.op_uuid === mutation.op_uuid);
}

/**
 * The module screen's `onMutationExterne` on a collaborator device. The change is kept in the
 * offline queue before it is sent (`quandGardee` is then told, so the form's draft can go): a page
 * closed, reloaded or crashed during the send leaves it there, and the queue sends the same
 * operation again, which the owner's device acknowledges once. It leaves the queue when the owner's
 * device answers it; it stays when no answer comes, when the owner's device could not take it, and
 * when the session ended meanwhile (it goes out once the member is let back in).
 */
export async function envoyerMutationSecondaire(
  racine: ContexteRacine,
  mutationExterne: MutationExterne,
  quandGardee?: () => void,
): Promise<ResultatMutationExterne> {
  const jeton = racine.lire().jetonWifi;
  if (!jeton) return { ok: false, message: 'Session Wi-Fi non active.' };
  const mutation = mutationWifiDepuis(mutationExterne);
  const gardee = garderAvantEnvoi(mutation);
  if (gardee) {
    racine.modifier({ fileHorsLigne: lireFileHorsLigne() });
    quandGardee?.();
  }
  envoisEnCours.add(mutation.op_uuid);
  let reponse: Awaited<ReturnType<typeof envoyerMutationWifi>>;
  try {
    reponse = await envoyerMutationWifi(jeton, mutation, false);
  } finally {
    envoisEnCours.delete(mutation.op_uuid);
  }
  const record = mutation.record as FicheModule | undefined;
  if (reponse.revoque === true) {
    fermerSessionCollaborateur(racine, texteDe(reponse.erreur) || 'Session révoquée ou expirée par le Propriétaire.');
    return gardee ? { ok: true, horsLigne: true, record, message: texteGardeeApresSession } : { ok: false, message: texteDe(reponse.erreur) };
  }
  if (reponse.horsLigne === true) {
    // Kept already, in its place: a change queued after it stays after it.
    const file = gardee ? lireFileHorsLigne() : ajouterFileHorsLigne(mutation);
    const tables = appliquerMutationSurTables({ ...racine.lire().tablesExternes }, mutation);
    racine.modifier({
      connecteWifi: joint(reponse),
      fileHorsLigne: file,
      tablesExternes: tables,
      compteursModules: racine.compterDepuisTables(tables),
    });
    const message = joint(reponse) ? texteDe(reponse.erreur) || texteHorsLigneBrouillon : texteHorsLigneBrouillon;
    return { ok: true, horsLigne: true, record, message };
  }
  // Answered (taken, refused or in conflict): the change leaves the queue.
  if (gardee) racine.modifier({ fileHorsLigne: filtrerFileHorsLigne((m) => m.op_uuid !== mutation.op_uuid) });
  const conflit = conflitDepuis(mutation, reponse);
  if (conflit) {
    ajouterConflits(racine, [conflit]);
    return { ok: false, conflit: true, message: 'Conflit de version détecté (HTTP 409) : choisissez la version à conserver.' };
  }
  if (reponse.ok === true) {
    racine.modifier({ connecteWifi: true });
    await resynchroniserSecondaire(racine, jeton);
    const stocke = estObjet(reponse.record) ? (reponse.record as FicheModule) : record;
    return { ok: true, record: stocke };
  }
  return { ok: false, message: texteDe(reponse.erreur) || "Action refusée par l'appareil maître." };
}

const toursEnCours = new WeakMap<object, Promise<void>>();

/**
 * One round of the collaborator's timer, and of "Synchroniser": the queue when something in it
 * waits, else a refresh from the owner's snapshot. A round asked for while one runs starts
 * nothing and ends with that one: rounds never pile up behind an owner's device that is slow to
 * answer.
 */
export function tourCollaborateur(racine: ContexteRacine, jeton: string): Promise<void> {
  const cle = racine.refs;
  const enCours = toursEnCours.get(cle);
  if (enCours) return enCours;
  const tour = (async () => {
    try {
      if (fileARejouer().length > 0) await rejouerFileHorsLigne(racine, jeton);
      else await resynchroniserSecondaire(racine, jeton);
    } finally {
      toursEnCours.delete(cle);
    }
  })();
  toursEnCours.set(cle, tour);
  return tour;
}

function versionDe(fiche: unknown): number {
  const v = estObjet(fiche) ? fiche.version_enregistrement : undefined;
  return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

/** The conflict dialog's `onResoudre`: keep this device's version ("local") or the other one. */
export async function resoudreConflit(
  racine: ContexteRacine,
  conflit: ConflitSync,
  choix: 'local' | 'distant',
): Promise<ResultatResolutionConflit> {
  const etat = racine.lire();
  if (etat.modeSecondaire && etat.jetonWifi && conflit.source === 'wifi') {
    const jeton = etat.jetonWifi;
    const deLaFiche = (m: MutationWifi) => m.table === conflit.table && texteDe(m.record?.id) === conflit.id;
    if (choix === 'local') {
      const forcee: MutationWifi = {
        op_uuid: genererUuid(),
        type: 'upsert',
        table: conflit.table,
        record: conflit.local,
        base_version: versionDe(conflit.distant),
        cree_le: new Date().toISOString(),
      };
      const reponse = await envoyerMutationWifi(jeton, forcee, true);
      if (reponse.horsLigne === true) {
        // Out of reach: the choice waits in the queue with its force flag (older versions of the
        // record leave it, so choosing again does not queue it twice) and the conflict stays
        // until the owner's device accepts it (see the replay).
        filtrerFileHorsLigne((m) => !deLaFiche(m));
        const file = ajouterFileHorsLigne({ ...forcee, force: true });
        const tables = appliquerMutationSurTables({ ...racine.lire().tablesExternes }, forcee);
        racine.modifier({
          connecteWifi: joint(reponse),
          fileHorsLigne: file,
          tablesExternes: tables,
          compteursModules: racine.compterDepuisTables(tables),
        });
        return 'en_attente';
      }
      // Answered: the next snapshot says what the owner holds.
    }
    racine.modifier({ fileHorsLigne: filtrerFileHorsLigne((m) => !deLaFiche(m)) });
    await resynchroniserSecondaire(racine, jeton);
  } else {
    const version = Math.max(versionDe(conflit.local), versionDe(conflit.distant)) + 1;
    const choisie = choix === 'local' ? conflit.local : conflit.distant;
    await baseLocale.tableModule(conflit.table).put({
      ...choisie,
      version_enregistrement: version,
      op_uuid: genererUuid(),
      modifie_le: new Date().toISOString(),
    } as FicheModule);
    const utilisateur = etat.compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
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
  }
  racine.modifier((e) => ({ conflits: e.conflits.slice(1) }));
  return 'resolue';
}
