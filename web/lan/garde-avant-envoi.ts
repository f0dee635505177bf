// What a staff phone does with a member's change before it waits on anything: it keeps the change
// in the offline queue under its member and shows it in the copy at once. Only then does it wait,
// for the owner's device and for the code of the loops that send (fetched on first use, from the
// owner's device too), so that neither a dead link nor that code still on its way can hold the
// save or lose it. Also what the form is told of a change that stays on the phone, and the choice
// of a LAN conflict, kept the same way. The rest of the exchange comes with the loops' code, as a
// `SuiteEnvoiSecondaire`; without it within the phone's bound, the change waits in the queue and
// the loops send it once their code is there.
import type { MutationExterne, ResultatMutationExterne } from '../module';
import { conflitsVisibles, type ConflitSync, type ContexteRacine, type ResultatResolutionConflit } from '../shell';
import type { FicheModule } from '../store';
import { genererUuid } from '../store/uuid';
import { envoyerMutationWifi, memeSessionWifi, mutationTropVolumineuse, refusTropVolumineuse, texteMutationHorsLigne, texteMutationTropVolumineuse } from './client';
import { auteurDuCompte, cleFiche, estDuMembre, fileDuMembre } from './file-membres';
import { garderRefusWifi, lireRefusWifi, noterIssues, oublierConflitsWifi, refusGardeParLeTelephone, texteRefusSansMots } from './gardes-membres';
import { ajouterFileHorsLigne, filtrerFileHorsLigne, lireFileHorsLigne, type MutationWifi } from './stockage';
import { texteDe } from './transport';
import { operationEnvoyeeMaintenant } from './verrou-envoi';

type Tables = Record<string, FicheModule[]>;

export type ResultatEnvoi = Awaited<ReturnType<typeof envoyerMutationWifi>>;

export function estObjet(valeur: unknown): valeur is Record<string, unknown> {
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

export const texteGardeeCompteRetire =
  "Compte retiré par le patron : votre saisie reste sur ce téléphone et ne partira que s'il réactive votre compte.";

export const texteGardeeEnAttente =
  'Saisie gardée sur ce téléphone : elle partira vers le poste patron à la prochaine synchronisation.';

export const texteGardeeDerriereEchec =
  "Saisie gardée sur ce téléphone : elle partira après la modification de la même fiche que le poste patron n'a pas encore pu enregistrer.";

/** The owner's device answered, but could not save the change now: it is kept and goes again. */
export function texteGardeeApresEchecServeur(erreur: string): string {
  const motif = erreur ? ` (« ${erreur.replace(/[.\s]+$/, '')} »)` : '';
  return `Le poste patron n'a pas pu enregistrer votre saisie${motif} : elle est gardée sur ce téléphone et repartira à la prochaine synchronisation.`;
}

export const texteNonGardeeHorsLigne =
  "Hors du réseau, et ce téléphone n'a pas pu garder votre saisie (mémoire du navigateur pleine) : elle n'est pas enregistrée et reste dans le formulaire. Réessayez une fois le Wi-Fi du patron revenu.";

export const texteRefusNonGardeFormulaire =
  "Ce téléphone n'a pas pu garder votre saisie refusée (mémoire du navigateur pleine) : elle reste dans ce formulaire.";

export const texteConflitDunAutreMembre = "Ce conflit est celui d'un autre membre : il l'arbitrera à sa prochaine connexion.";

/** Queues the change before it goes (in place of the entries it `remplace`); whether the queue in storage now holds it. */
export function garderAvantEnvoi(mutation: MutationWifi, remplace: readonly string[] = []): boolean {
  ajouterFileHorsLigne(mutation, remplace);
  return lireFileHorsLigne().some((m) => m.op_uuid === mutation.op_uuid);
}

/** A change kept on the phone shows in the copy at once (and in the counts). */
export function poserSurCopie(racine: ContexteRacine, mutation: MutationWifi): void {
  const tables = appliquerMutationSurTables({ ...racine.lire().tablesExternes }, mutation);
  racine.modifier({ fileHorsLigne: lireFileHorsLigne(), tablesExternes: tables, compteursModules: racine.compterDepuisTables(tables) });
}

/**
 * After a change that stays queued: the owner's device was reached when it answered that it could
 * not save the change (the network works), not when no answer came.
 */
export function joint(reponse: Record<string, unknown>): boolean {
  return reponse.nonEnregistre === true;
}

/** The words of the owner's device for a change it refused. */
export function motifRefus(reponse: Record<string, unknown>): string {
  return texteDe(reponse.erreur) || texteRefusSansMots;
}

/**
 * The owner's device refused the change: it stays on the phone with the refusal's words, for its
 * member to take up again or let go, never silently dropped; whether the phone's storage holds it.
 */
export async function garderRefus(racine: ContexteRacine, mutation: MutationWifi, reponse: Record<string, unknown>): Promise<boolean> {
  const statut = reponse.statut;
  const garde = await garderRefusWifi({
    mutation,
    erreur: motifRefus(reponse),
    ...(typeof statut === 'number' ? { statut } : {}),
    le: new Date().toISOString(),
  });
  racine.modifier({ refusWifi: lireRefusWifi() });
  return garde;
}

/**
 * A refusal, naming the refused change the phone keeps for the form that shows it (the page's memory
 * only, when storage had no room: the form then says so, and keeps the text).
 */
export function resultatRefus(mutation: MutationWifi, message: string): ResultatMutationExterne {
  const tenue = lireRefusWifi().some((r) => r.mutation.op_uuid === mutation.op_uuid);
  const dit = tenue && !refusGardeParLeTelephone(mutation.op_uuid) ? `${message} ${texteRefusNonGardeFormulaire}` : message;
  return { ok: false, message: dit, ...(tenue ? { refus: mutation.op_uuid } : {}) };
}

/**
 * What the module screen is told of a kept change that stays on the phone: by the answer its round
 * got, or, without one (the round ended before its turn, or never began), by the page's state.
 */
export function resteSurLeTelephone(racine: ContexteRacine, mutation: MutationWifi, reponse: ResultatEnvoi | null): ResultatMutationExterne {
  const record = mutation.record as FicheModule | undefined;
  const garde = (message: string): ResultatMutationExterne => ({ ok: true, horsLigne: true, record, message, op: mutation.op_uuid });
  if (reponse?.revoque === true) return garde(reponse.compteRetire === true ? texteGardeeCompteRetire : texteGardeeApresSession);
  if (reponse?.horsLigne === true && joint(reponse)) {
    // The owner's own words when it gave some (a reply of no words reads as the offline text).
    const motif = texteDe(reponse.erreur);
    return garde(texteGardeeApresEchecServeur(motif === texteMutationHorsLigne ? '' : motif));
  }
  if (reponse?.horsLigne === true) return garde(texteHorsLigneBrouillon);
  const { jetonWifi, compteCourant, connecteWifi } = racine.lire();
  if (!jetonWifi || compteCourant?.id !== mutation.auteur?.id) return garde(texteGardeeApresSession);
  if (!connecteWifi) return garde(texteHorsLigneBrouillon);
  // Held back only by a change of the same record ahead of it, that the owner's device keeps failing on.
  const siennes = fileDuMembre(lireFileHorsLigne(), compteCourant);
  const rang = siennes.findIndex((m) => m.op_uuid === mutation.op_uuid);
  const derriere = siennes.slice(0, Math.max(0, rang)).some((m) => cleFiche(m) === cleFiche(mutation));
  return garde(derriere ? texteGardeeDerriereEchec : texteGardeeEnAttente);
}

/** The rest of a change's way, with the loops' code. */
export interface SuiteEnvoiSecondaire {
  /** Follows a change kept in the queue until its round answers it, or ends before its turn. */
  suivreGardee(racine: ContexteRacine, mutation: MutationWifi): Promise<ResultatMutationExterne>;
  /** Sends at once a change that storage could not keep. */
  envoyerSansFile(racine: ContexteRacine, mutation: MutationWifi): Promise<ResultatMutationExterne>;
  /** Follows a conflict's kept choice; whether the owner's device answered it (taken or refused). */
  suivreChoixGarde(racine: ContexteRacine, choix: MutationWifi): Promise<boolean>;
  resynchroniserSecondaire(racine: ContexteRacine, jeton: string): Promise<void>;
  /** A conflict that is not one of this phone's LAN session: settled in this device's database. */
  resoudreConflitEnBase(racine: ContexteRacine, conflit: ConflitSync, choix: 'local' | 'distant'): Promise<ResultatResolutionConflit>;
}

/** The loops' code as the rest of a change's way, or null when it did not come within the phone's bound. */
export type ChargerSuiteEnvoi = () => Promise<SuiteEnvoiSecondaire | null>;

/**
 * No code within the bound: the owner's device that serves it is out of reach, said on the banner of
 * the session that waited (one opened meanwhile, by a sign-in that went through, is not told so).
 */
function horsDuReseau(racine: ContexteRacine, jeton: string): void {
  if (memeSessionWifi(racine.lire().jetonWifi, jeton)) racine.modifier({ connecteWifi: false });
}

/**
 * The module screen's `onMutationExterne` on a collaborator device. The change carries the member
 * who made it and is kept in the offline queue before anything is awaited: it shows in the copy at
 * once, and `quandGardee` is told, so the form's draft can go and leaving the form loses nothing.
 * Then the rest of its way follows (see `SuiteEnvoiSecondaire`); when the loops' code does not come
 * within the phone's bound, the change stays on the phone and the form is told so.
 */
export async function envoyerMutationGardee(
  racine: ContexteRacine,
  mutationExterne: MutationExterne,
  quandGardee: (() => void) | undefined,
  chargerSuite: ChargerSuiteEnvoi,
): Promise<ResultatMutationExterne> {
  const { jetonWifi: jeton, compteCourant } = racine.lire();
  if (!jeton) return { ok: false, message: 'Session Wi-Fi non active.' };
  const mutation: MutationWifi = {
    ...mutationWifiDepuis(mutationExterne),
    ...(compteCourant ? { auteur: auteurDuCompte(compteCourant) } : {}),
  };
  if (mutationTropVolumineuse(mutation)) {
    // The owner's device would refuse it whatever happens: refused now, never kept to go later; the
    // form keeps the text, and so does the list of refused changes.
    await garderRefus(racine, mutation, refusTropVolumineuse());
    return resultatRefus(mutation, texteMutationTropVolumineuse);
  }
  const gardee = !!compteCourant && garderAvantEnvoi(mutation);
  if (gardee) {
    poserSurCopie(racine, mutation);
    quandGardee?.();
  }
  const suite = await chargerSuite();
  if (suite) return gardee ? suite.suivreGardee(racine, mutation) : suite.envoyerSansFile(racine, mutation);
  horsDuReseau(racine, jeton);
  return gardee ? resteSurLeTelephone(racine, mutation, null) : { ok: false, message: texteNonGardeeHorsLigne };
}

function memeConflit(a: ConflitSync, b: ConflitSync): boolean {
  return a.source === b.source && a.table === b.table && a.id === b.id;
}

/**
 * The list without the conflict just resolved (the dialog shows the first one). An accepted choice
 * may have taken it out already (see the round): nothing else goes then.
 */
export function sansConflit(conflits: ConflitSync[], conflit: ConflitSync): ConflitSync[] {
  const position = conflits.indexOf(conflit);
  if (position >= 0) return conflits.filter((_, i) => i !== position);
  // A member's conflict is named by its operation: another member's on the same record stays.
  if (conflit.op) return conflits.filter((c) => c.op !== conflit.op);
  return conflits.length > 0 && memeConflit(conflits[0], conflit) ? conflits.slice(1) : conflits;
}

/** A record's version, 1 when it has none. */
export function versionDe(fiche: unknown): number {
  const v = estObjet(fiche) ? fiche.version_enregistrement : undefined;
  return typeof v === 'number' && Number.isFinite(v) ? v : 1;
}

/** The conflict leaves the phone and the dialog's list. */
export function conflitRegle(racine: ContexteRacine, conflit: ConflitSync): ResultatResolutionConflit {
  if (conflit.op) oublierConflitsWifi([conflit.op]);
  racine.modifier((e) => ({ conflits: sansConflit(e.conflits, conflit) }));
  return 'resolue';
}

/**
 * The conflict dialog's `onResoudre`: keep this device's version ("local") or the other one. On a
 * staff phone, for a conflict of its LAN session, the choice is kept on the phone before anything is
 * awaited (the member's replaced changes leave the queue; a local version joins it, forced); a local
 * version not yet answered leaves the conflict waiting ('en_attente'), settled once the owner's
 * device takes it. Any other conflict is settled in this device's database.
 */
export async function resoudreConflitGarde(
  racine: ContexteRacine,
  conflit: ConflitSync,
  choix: 'local' | 'distant',
  chargerSuite: ChargerSuiteEnvoi,
): Promise<ResultatResolutionConflit> {
  const etat = racine.lire();
  // A member's conflict is theirs to settle: never under another member's session.
  if (conflitsVisibles([conflit], etat.compteCourant).length === 0) throw new Error(texteConflitDunAutreMembre);
  if (!(etat.modeSecondaire && etat.jetonWifi && conflit.source === 'wifi')) {
    const suite = await chargerSuite();
    if (!suite) throw new Error(texteHorsLigneBrouillon);
    return suite.resoudreConflitEnBase(racine, conflit, choix);
  }
  // The member's kept changes of the record give way to the choice, except the one on its way now
  // (only the owner's answer takes a change out of the queue); another member's stay theirs. They
  // leave the queue only with the choice in their place: kept in the same write, or answered.
  const enRoute = operationEnvoyeeMaintenant();
  const remplacee = (m: MutationWifi) =>
    m.table === conflit.table && texteDe(m.record?.id) === conflit.id && m.op_uuid !== enRoute && estDuMembre(m, etat.compteCourant);
  const remplacees = lireFileHorsLigne().filter(remplacee).map((m) => m.op_uuid);
  const noterRemplacees = () => noterIssues(remplacees, 'remplacee');
  const retirerRemplacees = () => {
    noterRemplacees();
    racine.modifier({ fileHorsLigne: filtrerFileHorsLigne((m) => !remplacees.includes(m.op_uuid)) });
  };
  if (choix === 'distant') retirerRemplacees();
  else {
    const forcee: MutationWifi = {
      op_uuid: genererUuid(),
      type: 'upsert',
      table: conflit.table,
      record: conflit.local,
      base_version: versionDe(conflit.distant),
      cree_le: new Date().toISOString(),
      // Kept with its flag: still out of reach, the choice must override when it goes.
      force: true,
      ...(etat.compteCourant ? { auteur: auteurDuCompte(etat.compteCourant) } : {}),
    };
    if (etat.compteCourant && garderAvantEnvoi(forcee, remplacees)) {
      // In its turn behind the member's older changes. Out of reach, the conflict stays until the
      // owner's device accepts the choice (the round settles it then).
      noterRemplacees();
      poserSurCopie(racine, forcee);
      const suite = await chargerSuite();
      if (!suite) {
        horsDuReseau(racine, etat.jetonWifi);
        return 'en_attente';
      }
      if (!(await suite.suivreChoixGarde(racine, forcee))) return 'en_attente';
    } else {
      // Storage could not keep the choice: sent now. Not answered, the changes it was to replace
      // stay kept, to go later (and meet the owner's version again), rather than be lost with it.
      const reponse = await envoyerMutationWifi(etat.jetonWifi, forcee, true, etat.compteCourant?.identifiant);
      if (reponse.horsLigne !== true && reponse.revoque !== true) retirerRemplacees();
    }
    // The next snapshot says what the owner holds.
  }
  const suite = await chargerSuite();
  if (suite) await suite.resynchroniserSecondaire(racine, racine.lire().jetonWifi);
  else horsDuReseau(racine, etat.jetonWifi);
  return conflitRegle(racine, conflit);
}
