// The owner's side of the exchange: pull the collaborators' changes from the LAN server, apply
// them to the local database, then push a fresh snapshot; and the owner's answer to a join
// request. A pulled batch is kept in `meta` until each of its entries is applied or refused, and
// each operation is applied once: the server hands a change out again until a snapshot names it
// applied (after a restart from an older state file, too).
import {
  attendreAuPlus,
  causeDansPhrase,
  DELAI_ATTENTE_SERVEUR_MS,
  deciderDemandeWifi,
  majSnapshotWifi,
  supportNatifDisponible,
  tirerMutationsWifi,
  type EtatServeurWifi,
  type ResultatDecisionWifi,
  type ResultatTirageWifi,
} from '../bridge';
import { DELAI_MESSAGE_ATTENTE_MS, entreParentheses, texteAttentePortage, texteDelaiPortageDepasse, texteTirageEchoue } from '../shell';
import type { AttentePortage, ContexteRacine, EtatApplication, IssuePortage, OptionsPortage } from '../shell';
import {
  baseLocale,
  enregistrerFiche,
  estTableModule,
  journaliser,
  signalerFichesModifiees,
  supprimerFiches,
  UTILISATEUR_COLLAB_WIFI,
  UTILISATEUR_PROPRIETAIRE,
} from '../store';
import {
  ecrireMutationsTireesAppliquees,
  elaguerMutationsTirees,
  lireMutationsTireesAppliquees,
} from './mutations-tirees';
import { intervalleProprietaireMs } from './cadence';
import { etatPublication, publicationFaite, publicationNecessaire } from './publication';
import { construireSnapshotWifi } from './snapshot';
import { texteDe } from './transport';

/** `meta` key of the pulled batch not yet fully applied. */
export const cleLotWifi = 'lot_wifi_en_attente';
/**
 * `meta` key of how many entries at the head of the stored batch are done. Each applied entry
 * writes it in its own transaction: the batch itself is written once, not once per entry.
 */
export const cleAvancementLotWifi = 'lot_wifi_avancement';

export interface LotWifi {
  mutations: unknown[];
  comptes_maj: unknown[];
  invitations_maj: unknown[] | null;
}

export interface ServicesBoucleProprietaire {
  supportNatif(): boolean;
  tirer(): Promise<ResultatTirageWifi>;
  pousser(snapshotJson: string): Promise<unknown>;
  /** `reconnectSecret`: the member's secret as the owner holds it, handed to the accepted device. */
  decider(demandeId: string, accepter: boolean, reconnectSecret?: string): Promise<ResultatDecisionWifi>;
}

export const servicesProprietaireNatifs: ServicesBoucleProprietaire = {
  supportNatif: supportNatifDisponible,
  tirer: tirerMutationsWifi,
  pousser: majSnapshotWifi,
  decider: deciderDemandeWifi,
};

type Objet = Record<string, unknown>;

function estObjet(valeur: unknown): valeur is Objet {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

function liste(valeur: unknown): unknown[] {
  return Array.isArray(valeur) ? valeur : [];
}

/** The stored batch; a value of another shape reads as none. */
function lotDepuis(valeur: unknown): LotWifi | null {
  if (!estObjet(valeur)) return null;
  return {
    mutations: liste(valeur.mutations),
    comptes_maj: liste(valeur.comptes_maj),
    invitations_maj: Array.isArray(valeur.invitations_maj) ? valeur.invitations_maj : null,
  };
}

/** A batch still waiting, then the pull just made, in that order. */
export function joindreLots(attente: LotWifi | null, tirage: ResultatTirageWifi): LotWifi {
  const invitations = Array.isArray(tirage.invitations_maj) ? tirage.invitations_maj : null;
  return {
    mutations: [...(attente?.mutations ?? []), ...liste(tirage.mutations)],
    comptes_maj: [...(attente?.comptes_maj ?? []), ...liste(tirage.comptes_maj)],
    invitations_maj:
      attente?.invitations_maj || invitations ? [...(attente?.invitations_maj ?? []), ...(invitations ?? [])] : null,
  };
}

/** What the owner takes from an account the server changed (first access, reconnection secret). */
const membresComptesDuServeur = ['sel_hex', 'pin_hash_hex', 'mot_de_passe_hash_hex', 'premier_acces', 'reconnect_secret'] as const;

/**
 * The local accounts that a pull changes, each with only the server's credentials laid over
 * it: the owner's own changes (role, name, withdrawal) always stay. The server draws a
 * reconnection secret only for an account that has none (a join it accepted): an active account
 * without one takes it; any other keeps its own, since a secret the owner renewed or cleared (a
 * device withdrawn, a member withdrawn or reactivated) must not come back from a pull fetched
 * before the server had the change. An account the owner no longer holds is not brought back.
 */
export function comptesApresTirage(locaux: readonly Objet[], tires: readonly unknown[]): Objet[] {
  const parId = new Map(locaux.map((c) => [texteDe(c.id), c]));
  const changes = new Map<string, Objet>();
  for (const tire of tires) {
    if (!estObjet(tire)) continue;
    const id = texteDe(tire.id);
    const local = changes.get(id) ?? parId.get(id);
    if (!id || !local) continue;
    const suivant: Objet = { ...local };
    for (const membre of membresComptesDuServeur) {
      if (!(membre in tire)) continue;
      if (membre === 'reconnect_secret' && (local.actif !== true || texteDe(suivant.reconnect_secret) !== '')) continue;
      suivant[membre] = tire[membre];
    }
    changes.set(id, suivant);
  }
  return [...changes.values()];
}

/** The local invitations with the status the server gave each (matched by code and member). */
export function invitationsApresTirage(locales: readonly unknown[], tirees: readonly unknown[]): unknown[] {
  return locales.map((locale) => {
    if (!estObjet(locale)) return locale;
    let suivante = locale;
    for (const tiree of tirees) {
      if (!estObjet(tiree) || typeof tiree.statut !== 'string') continue;
      if (texteDe(tiree.code) !== texteDe(locale.code)) continue;
      if (texteDe(tiree.collaborateur_id) && texteDe(tiree.collaborateur_id) !== texteDe(locale.collaborateur_id)) continue;
      suivante = { ...suivante, statut: tiree.statut };
    }
    return suivante;
  });
}

/** The stored batch from its first entry not yet done; none when no batch waits. */
export function lireLotEnAttente(): Promise<LotWifi | null> {
  return baseLocale.transaction('r', baseLocale.meta, async () => {
    const [ligneLot, ligneAvancement] = await Promise.all([baseLocale.meta.get(cleLotWifi), baseLocale.meta.get(cleAvancementLotWifi)]);
    const lot = lotDepuis(ligneLot?.valeur);
    const faites = ligneAvancement?.valeur;
    if (!lot || typeof faites !== 'number' || !(faites > 0)) return lot;
    return { ...lot, mutations: lot.mutations.slice(Math.floor(faites)) };
  });
}

function ecrireLot(lot: LotWifi): Promise<void> {
  return baseLocale.transaction('rw', baseLocale.meta, async () => {
    await baseLocale.meta.bulkPut([
      { cle: cleLotWifi, valeur: lot },
      { cle: cleAvancementLotWifi, valeur: 0 },
    ]);
  });
}

/** One pulled entry as the owner reads it. */
function formeEntree(entree: unknown) {
  const m = estObjet(entree) ? entree : {};
  const table = texteDe(m.table);
  const upsert = m.type === 'upsert' && estObjet(m.record) && table !== '';
  const suppression = m.type === 'delete' && texteDe(m.id) !== '' && table !== '';
  return {
    m,
    table,
    op: texteDe(m.op_uuid),
    upsert,
    suppression,
    /** Only the five module tables take collaborators' changes. */
    module: (upsert || suppression) && estTableModule(table),
  };
}

/**
 * Applies the entry at `position` - 1 of the stored batch and, in the same transaction, notes its
 * operation id and that the batch is done up to it: after a failure or a restart the batch starts
 * again after the last entry applied, and an entry handed out again is not applied a second time
 * (it would put back a record that has changed since). True when it wrote its module table (a
 * record already holding this operation is not written again).
 */
async function appliquerEntree(entree: unknown, position: number): Promise<boolean> {
  const { m, table, op, upsert, suppression, module } = formeEntree(entree);
  const utilisateur = texteDe(m.utilisateur) || UTILISATEUR_COLLAB_WIFI;
  const tables = module ? [baseLocale.tableModule(table), baseLocale.journal, baseLocale.meta] : [baseLocale.journal, baseLocale.meta];
  return baseLocale.transaction('rw', tables, async () => {
    const appliquees = await lireMutationsTireesAppliquees();
    let ecrite = false;
    if (op === '' || !appliquees.includes(op)) {
      if (module && upsert) {
        const record = m.record as Objet;
        const id = texteDe(record.id);
        const avant = id ? await baseLocale.tableModule(table).get(id) : undefined;
        const stockee = await enregistrerFiche(table, record, utilisateur, false);
        ecrite = !avant || stockee.version_enregistrement !== avant.version_enregistrement;
      } else if (module) {
        await supprimerFiches(table, [texteDe(m.id)], utilisateur);
        ecrite = true;
      } else if (upsert || suppression) {
        // Anything else is refused, and the journal says so.
        const id = upsert ? texteDe((m.record as Objet).id) : texteDe(m.id);
        await journaliser(utilisateur, 'MUTATION_WIFI_IGNOREE', `${table}:${id}`, `op=${op.slice(0, 12)}`);
      }
      // The list only grows while a batch waits: what it may forget goes once the batch is done.
      if (op !== '') await ecrireMutationsTireesAppliquees([...appliquees, op]);
    }
    await baseLocale.meta.put({ cle: cleAvancementLotWifi, valeur: position });
    return ecrite;
  });
}

/**
 * Accounts and invitations of a batch, then the batch is gone and the list of applied operations
 * keeps only what this pull still hands out or is recent: one transaction.
 */
async function terminerLot(racine: ContexteRacine, lot: LotWifi, distribuees: ReadonlySet<string>): Promise<void> {
  const ecrits = await baseLocale.transaction('rw', [baseLocale.comptes, baseLocale.meta], async () => {
    let comptes: Objet[] | null = null;
    if (lot.comptes_maj.length > 0) {
      const changes = comptesApresTirage((await baseLocale.comptes.toArray()) as unknown as Objet[], lot.comptes_maj);
      if (changes.length > 0) await baseLocale.comptes.bulkPut(changes as never[]);
      comptes = (await baseLocale.comptes.toArray()) as unknown as Objet[];
    }
    let invitations: unknown[] | null = null;
    if (lot.invitations_maj) {
      const stockees = await baseLocale.meta.get('invitations_equipe');
      const locales = Array.isArray(stockees?.valeur) ? stockees.valeur : racine.lire().invitations;
      invitations = invitationsApresTirage(locales, lot.invitations_maj);
      await baseLocale.meta.put({ cle: 'invitations_equipe', valeur: invitations });
    }
    await baseLocale.meta.bulkDelete([cleLotWifi, cleAvancementLotWifi]);
    await elaguerMutationsTirees(distribuees);
    return { comptes, invitations };
  });
  const changements: Partial<EtatApplication> = {};
  if (ecrits.comptes) changements.listeComptes = ecrits.comptes as EtatApplication['listeComptes'];
  if (ecrits.invitations) changements.invitations = ecrits.invitations as EtatApplication['invitations'];
  if (Object.keys(changements).length > 0) racine.modifier(changements);
}

/**
 * The server's lists of this pull, each only when the pull carried it; and whether its state file
 * could not be written, as the pull says it now.
 */
function etatApresTirage(etat: EtatServeurWifi, tirage: ResultatTirageWifi): EtatServeurWifi {
  const { erreur_fichier_etat: _avant, ...reste } = etat;
  return {
    ...reste,
    ...(Array.isArray(tirage.sessions) ? { sessions: tirage.sessions } : {}),
    ...(Array.isArray(tirage.demandes) ? { demandes: tirage.demandes } : {}),
    ...(typeof tirage.revision === 'number' ? { revision: tirage.revision } : {}),
    ...(typeof tirage.erreur_fichier_etat === 'string' && tirage.erreur_fichier_etat !== '' ? { erreur_fichier_etat: tirage.erreur_fichier_etat } : {}),
  };
}

/** A batch that could not be stored stays here until it can (a full or broken database). */
let lotEnMemoire: LotWifi | null = null;

/** A publication asked for: the newest one asked replaces any still waiting. */
interface DemandePublication {
  racine: ContexteRacine;
  services: ServicesBoucleProprietaire;
  /** Something was pulled: the snapshot goes out even if the data look unchanged. */
  forcee: boolean;
}

// Every snapshot the owner's device hands its LAN server goes through this one queue and is built
// when its turn comes, so snapshots reach the server in the order they were built: an older one
// landing after a newer one would put back tables without a change the newer one named applied,
// and the server, which then no longer holds that change, would lose it.
let finFilePublication: Promise<unknown> = Promise.resolve();

/**
 * Runs `travail` (build a snapshot, hand it to the LAN server: a push, or the server's start) once
 * everything queued before it has ended; no other publication runs meanwhile. Gives its result or
 * its failure.
 */
export function enFileDePublication<T>(travail: () => Promise<T>): Promise<T> {
  const resultat = finFilePublication.then(travail);
  finFilePublication = resultat.catch(() => undefined);
  return resultat;
}

/**
 * Builds the snapshot and hands it to the LAN server, unless nothing calls for it; gives the
 * server's reply, or null when nothing went out. Runs in the publication queue.
 */
async function pousserSnapshot(
  racine: ContexteRacine,
  services: ServicesBoucleProprietaire,
  forcee: boolean,
): Promise<{ reponse: unknown } | null> {
  // Taken before the snapshot is built: a write made meanwhile goes out with the next one.
  const publication = await etatPublication();
  if (!publicationNecessaire(publication, forcee)) return null;
  const reponse = await services.pousser(await construireSnapshotWifi(racine.lire()));
  publicationFaite(publication);
  return { reponse };
}

/** Null when the server has the owner's data (pushed now, or nothing new to push), else why not. */
type IssuePublication = string | null;

async function publier({ racine, services, forcee }: DemandePublication): Promise<IssuePublication> {
  try {
    await pousserSnapshot(racine, services, forcee);
    return null;
  } catch (erreur) {
    // The next cycle publishes again: its data differ from those last pushed.
    return causeDansPhrase(erreur);
  }
}

/** The loop's publication queued and not started yet, which later demands join. */
let publicationAttendue: { demande: DemandePublication; fin: Promise<IssuePublication> } | null = null;

/**
 * Publishes the owner's data to the LAN server, apart from the pulls, in the publication queue;
 * those asked for before the one queued has started make that one, built from the state at its
 * start (the newest demand wins). Resolves once it has ended, and so every one before it, with
 * what became of it; never fails.
 */
function demanderPublication(demande: DemandePublication): Promise<IssuePublication> {
  const attendue = publicationAttendue;
  if (attendue) {
    attendue.demande = { ...demande, forcee: demande.forcee || attendue.demande.forcee };
    return attendue.fin;
  }
  const place = { demande, fin: Promise.resolve<IssuePublication>(null) };
  place.fin = enFileDePublication(async () => {
    if (publicationAttendue === place) publicationAttendue = null;
    return publier(place.demande);
  });
  publicationAttendue = place;
  return place.fin;
}

// The end of the cycle holding a root's pull, by the root's lasting refs.
const finsTirages = new WeakMap<object, Promise<void>>();

/** Takes the root's pull for one cycle: `tirageEnCours` stays set until it is handed back. */
function reserverTirage(racine: ContexteRacine): () => void {
  let finir: () => void = () => undefined;
  const fin = new Promise<void>((ok) => (finir = ok));
  finsTirages.set(racine.refs, fin);
  racine.refs.tirageEnCours = true;
  return () => {
    if (finsTirages.get(racine.refs) === fin) {
      finsTirages.delete(racine.refs);
      racine.refs.tirageEnCours = false;
    }
    finir();
  };
}

/**
 * What a pull-and-apply brought: whether it pulled and applied (else `cause`, what failed), and
 * whether anything came with it.
 */
interface IssueTirage {
  tire: boolean;
  recu: boolean;
  cause?: string;
}

/** Pulls and applies, the pull held by the caller; never fails. */
async function tirerEtAppliquer(racine: ContexteRacine, services: ServicesBoucleProprietaire): Promise<IssueTirage> {
  try {
    const attente = lotEnMemoire ?? (await lireLotEnAttente());
    const tirage = await services.tirer();
    const lot = joindreLots(attente, tirage);
    const distribuees = new Set(liste(tirage.mutations).map((m) => formeEntree(m).op));
    const recu = attente !== null || lot.mutations.length > 0 || lot.comptes_maj.length > 0 || lot.invitations_maj !== null;

    let appliquee = false;
    const tablesEcrites = new Set<string>();
    if (recu) {
      lotEnMemoire = lot;
      await ecrireLot(lot);
      lotEnMemoire = null;
      // Handed out again until a snapshot names them applied: those already applied are passed
      // over without a write (the next entry applied notes the batch done up to it).
      const dejaAppliquees = new Set(await lireMutationsTireesAppliquees());
      for (let i = 0; i < lot.mutations.length; i++) {
        const { op, table, module } = formeEntree(lot.mutations[i]);
        if (op === '' || !dejaAppliquees.has(op)) {
          if (await appliquerEntree(lot.mutations[i], i + 1)) tablesEcrites.add(table);
          dejaAppliquees.add(op);
        }
        // An entry applied before still counts as applied for the counts.
        appliquee ||= module;
      }
      await terminerLot(racine, lot, distribuees);
    } else {
      await elaguerMutationsTirees(distribuees, true);
    }
    if (appliquee) await racine.recompterFiches();
    // An open list of the tables written reads its rows again, as after its own save.
    if (tablesEcrites.size > 0) signalerFichesModifiees(tablesEcrites);
    racine.modifier((e) => ({ etatWifiCourant: etatApresTirage(e.etatWifiCourant, tirage) }));
    return { tire: true, recu };
  } catch (erreur) {
    // The next cycle starts afresh; a batch not fully applied waits in `meta`.
    return { tire: false, recu: false, cause: causeDansPhrase(erreur) };
  }
}

/** After a pull, its snapshot (what became of it); after a failed one, the publication already on its way. */
async function publierApres(
  racine: ContexteRacine,
  services: ServicesBoucleProprietaire,
  { tire, recu }: IssueTirage,
): Promise<IssuePublication> {
  if (tire) return demanderPublication({ racine, services, forcee: recu });
  await finFilePublication;
  return null;
}

function echangeActif(racine: ContexteRacine, services: ServicesBoucleProprietaire): boolean {
  return racine.lire().etatWifiCourant.actif === true && services.supportNatif();
}

/**
 * One pull-and-apply cycle of the owner's device; never fails, never overlaps another pull: while
 * another cycle holds the pull, it does nothing. The snapshot push that follows a
 * pull runs apart, so a slow publication never makes the next tick skip its pull; the cycle
 * resolves once the publications have ended (a caller that changes accounts then knows no snapshot
 * built before its change is still on its way).
 */
export async function tirerEtAppliquerMutations(
  racine: ContexteRacine,
  services: ServicesBoucleProprietaire = servicesProprietaireNatifs,
): Promise<void> {
  await cycle(racine, services);
}

/** What one cycle did: the failure of its pull, else that of its publication; null when it did not run. */
type IssueCycle = { echec: null } | { echec: 'tirage' | 'publication'; cause: string } | null;

// Those waiting for the next cycle of a root's loop to end, by the root's lasting refs.
const attentesCycles = new WeakMap<object, Set<(issue: IssueCycle) => void>>();

/** One cycle, as `tirerEtAppliquerMutations` runs it, with what became of it; never fails. */
async function cycle(racine: ContexteRacine, services: ServicesBoucleProprietaire): Promise<IssueCycle> {
  if (!echangeActif(racine, services) || racine.refs.tirageEnCours) return null;
  const liberer = reserverTirage(racine);
  let issue: IssueTirage;
  try {
    issue = await tirerEtAppliquer(racine, services);
  } finally {
    liberer();
  }
  const publication = await publierApres(racine, services, issue);
  const fin: IssueCycle = !issue.tire
    ? { echec: 'tirage', cause: issue.cause ?? '' }
    : publication === null
      ? { echec: null }
      : { echec: 'publication', cause: publication };
  const attentes = attentesCycles.get(racine.refs);
  attentesCycles.delete(racine.refs);
  attentes?.forEach((recevoir) => recevoir(fin));
  return fin;
}

/**
 * The next cycle of the owner's loop, once it has ended: its timer pulls every
 * `intervalleProprietaireMs`. When none has come in that time (and a little more) and no pull is
 * under way, as without the timer, one of its own, unless the carry is only followed (`suivi`);
 * none at all once `abandonne` says so.
 */
async function prochainCycle(racine: ContexteRacine, services: ServicesBoucleProprietaire, options: OptionsPortage = {}): Promise<IssueCycle> {
  let attentes = attentesCycles.get(racine.refs);
  if (!attentes) attentesCycles.set(racine.refs, (attentes = new Set()));
  let recevoir: (issue: IssueCycle) => void = () => undefined;
  const suivant = new Promise<IssueCycle>((ok) => (recevoir = ok));
  attentes.add(recevoir);
  try {
    for (;;) {
      const fin = await attendreAuPlus(suivant, intervalleProprietaireMs * 1.5);
      if (fin) return fin.valeur;
      // A pull that never ends must not hold a carry its caller has given up.
      if (options.abandonne?.()) return null;
      // Nobody waits on a followed carry: it leaves the pulls to the loop.
      if (options.suivi?.()) continue;
      if (!finsTirages.has(racine.refs)) break;
    }
  } finally {
    attentesCycles.get(racine.refs)?.delete(recevoir);
  }
  return options.abandonne?.() ? null : tirageApres(racine, services);
}

/** The server's reply to a push: false only when it says it left the snapshot's accounts aside. */
function comptesPris(reponse: unknown): boolean {
  return !(estObjet(reponse) && reponse.comptes_pris === false);
}

/** The same for the snapshot's invitations; their accounts must be the server's too. */
function invitationsPrises(reponse: unknown): boolean {
  return comptesPris(reponse) && !(estObjet(reponse) && reponse.invitations_prises === false);
}

/**
 * Waits for the pull under way to end, then one cycle pulls (or the one that took the pull first);
 * `surCycle` is told when that cycle starts.
 */
async function tirageApres(racine: ContexteRacine, services: ServicesBoucleProprietaire, surCycle?: () => void): Promise<IssueCycle> {
  for (let fin = finsTirages.get(racine.refs); fin; fin = finsTirages.get(racine.refs)) await fin;
  surCycle?.();
  return cycle(racine, services);
}

/**
 * Carries what is stored now to the LAN server until a snapshot built after this call is taken
 * with what `pris` looks for, in the publication queue. The server leaves a list aside while it
 * holds changes of its own to that list that the owner has not pulled yet; then the pull under way
 * ends, or one more cycle pulls them, and a new snapshot goes out; while pulls fail, one push
 * follows each pull of the loop, at its pace, and `signaler` is told the failure. Once only
 * followed (`suivi`), it goes on behind the loop: a push after each of its cycles whose pull went
 * through, none after a failed one. Holds no pull, so the staff's changes keep coming meanwhile.
 * Fails with the push's failure.
 */
async function porterJusquAPrise(
  racine: ContexteRacine,
  options: OptionsPortage,
  services: ServicesBoucleProprietaire,
  pris: (reponse: unknown) => boolean,
): Promise<IssuePortage> {
  // The cause of the last pull while it failed. The server keeps the list aside until a pull goes
  // through: pulling and pushing again at once would only repeat the failure, so the carry then
  // pushes once after each pull of the loop, at its pace, and says the failure meanwhile.
  let echecTirage: string | null = null;
  let pousser = true;
  for (;;) {
    if (options.abandonne?.()) return 'abandonne';
    if (!echangeActif(racine, services)) return 'arrete';
    if (pousser) {
      if (echecTirage === null) options.signaler?.('serveur');
      const envoi = await enFileDePublication(() => pousserSnapshot(racine, services, true));
      if (pris(envoi?.reponse)) return 'pris';
      if (options.abandonne?.()) return 'abandonne';
      if (echecTirage === null) options.signaler?.('tirage');
    }
    const issue: IssueCycle =
      echecTirage === null && !options.suivi?.() ? await tirageApres(racine, services) : await prochainCycle(racine, services, options);
    echecTirage = issue?.echec === 'tirage' ? issue.cause : null;
    // After a failed pull the server still sets the list aside: a followed carry pushes nothing.
    pousser = echecTirage === null || !options.suivi?.();
    if (echecTirage !== null) options.signaler?.('tirage', echecTirage);
  }
}

/** The accounts as stored now (a member withdrawn or reactivated, a secret renewed), to the LAN server. */
export function porterComptesAuServeur(
  racine: ContexteRacine,
  options: OptionsPortage = {},
  services: ServicesBoucleProprietaire = servicesProprietaireNatifs,
): Promise<IssuePortage> {
  return porterJusquAPrise(racine, options, services, comptesPris);
}

/**
 * The invitations as stored now (a new code) and the accounts they name, to the LAN server: until
 * the server takes them, it would answer a phone presenting the new code that it does not know it.
 */
export function porterInvitationsAuServeur(
  racine: ContexteRacine,
  options: OptionsPortage = {},
  services: ServicesBoucleProprietaire = servicesProprietaireNatifs,
): Promise<IssuePortage> {
  return porterJusquAPrise(racine, options, services, invitationsPrises);
}

export const texteDemandeImpossible = 'Impossible de traiter cette demande pour le moment.';

// Roots (by their lasting refs) with a decision under way. A second tap while the first decision
// runs must do nothing: the server would open a second session for the same phone, and revoking
// that ghost would also cut the real phone's reconnection.
const decisionsEnCours = new WeakSet<object>();

/** The account of the member who asks to join, as the request on the banner names it ('' for none). */
function compteDuDemandeur(racine: ContexteRacine, demandeId: string): string {
  const demande = (racine.lire().etatWifiCourant.demandes ?? []).find((d) => estObjet(d) && texteDe(d.id) === demandeId);
  return estObjet(demande) ? texteDe(demande.collaborateur_id) : '';
}

/** Whether the owner holds the member as active now (a request naming no account passes). */
async function membreActif(compteId: string): Promise<boolean> {
  if (!compteId) return true;
  const compte = (await baseLocale.comptes.get(compteId)) as Objet | undefined;
  return compte?.actif === true;
}

/** How an acceptance's wait ended: its cycle's issue, or the end of the time it waited (with why). */
type FinAcceptation = NonNullable<IssueCycle> | { echec: 'delai'; cause: string };


const causesAcceptation: Record<'tirage' | 'publication' | 'delai', (cause: string) => string> = {
  tirage: texteTirageEchoue,
  publication: (cause) => `l'envoi des données au serveur Wi-Fi local a échoué${entreParentheses(cause)}`,
  delai: (cause) => cause,
};

/** What an acceptance says at its end: done only when its cycle's pull and publication both went through. */
function texteAcceptation(nom: string, fin: FinAcceptation): string {
  if (fin.echec === null) return `${nom} est connecté à l'équipe : données et droits synchronisés.`;
  return `${nom} est accepté, mais ses données et droits ne sont pas encore synchronisés : ${causesAcceptation[fin.echec](fin.cause)}. Ils le seront au prochain échange avec le serveur Wi-Fi local.`;
}

/**
 * What became of a decision, as the owner is told it: made by the server (accepted or refused), or
 * not made: the member withdrawn (the server turned the acceptance down, or kept accounts older
 * than the withdrawal), the request unknown to the server, already decided before (the server
 * says which way, and changed nothing), or the acceptance given up after its wait.
 */
type IssueDemande = 'acceptee' | 'refusee' | 'compte_retire' | 'introuvable' | 'deja_acceptee' | 'deja_refusee' | 'delai';

/**
 * The server's word on a decision. A back end that does not say it (an earlier host) is taken at
 * its word as before, except for a member the owner had withdrawn when the acceptance went.
 */
function issueDecision(etat: ResultatDecisionWifi, accepter: boolean, retireIci: boolean): IssueDemande {
  if (etat.deja_decidee === true && (etat.decision === 'acceptee' || etat.decision === 'refusee')) {
    return etat.decision === 'acceptee' ? 'deja_acceptee' : 'deja_refusee';
  }
  if (etat.decision === 'introuvable') return 'introuvable';
  if (etat.decision === 'refusee') return accepter ? 'compte_retire' : 'refusee';
  if (etat.decision === 'acceptee') return 'acceptee';
  if (!accepter) return 'refusee';
  return retireIci ? 'compte_retire' : 'acceptee';
}

/** A decision's end: the server's state when it answered, and what became of the request. */
interface FinDecision {
  etat: ResultatDecisionWifi | null;
  issue: IssueDemande;
}

/**
 * An acceptance, in the publication queue: every snapshot built before it has reached the server
 * first (one built before a renewal of the member's secret would otherwise land after it and end
 * the new session), and the accepted device is handed the member's secret as the owner holds it
 * when its turn comes (the server may not have taken a renewed one yet: a device withdrawn while it
 * held the snapshots). A member the owner has withdrawn by then is judged by the server on the
 * accounts as the owner holds them, sent first: the server turns the acceptance down; when it
 * keeps older accounts of its own, nothing is asked of it.
 */
function accepterDansLOrdre(racine: ContexteRacine, demandeId: string, compteId: string, services: ServicesBoucleProprietaire) {
  let abandonnee = false;
  let commencer = () => {};
  const debut = new Promise<void>((ok) => (commencer = ok));
  const decision = enFileDePublication(async (): Promise<FinDecision | null> => {
    // Given up while it waited its turn: the owner was told, and presses « Accepter » again.
    if (abandonnee) return null;
    commencer();
    const compte = compteId ? ((await baseLocale.comptes.get(compteId)) as Objet | undefined) : undefined;
    const retire = compteId !== '' && compte?.actif !== true;
    if (retire && !comptesPris((await pousserSnapshot(racine, services, true))?.reponse)) return { etat: null, issue: 'compte_retire' };
    // Empty when the owner holds none: the server then keeps its own, or draws one.
    const secret = retire ? '' : texteDe(compte?.reconnect_secret);
    const etat = await (secret ? services.decider(demandeId, true, secret) : services.decider(demandeId, true));
    return { etat, issue: issueDecision(etat, true, retire) };
  });
  return {
    /** Resolved once its turn came (the decision is then on its way to the host). */
    debut,
    decision,
    abandonner: () => (abandonnee = true),
  };
}

/** Said when the snapshots ahead of an acceptance did not reach the server in time: nothing was decided. */
export function texteAcceptationNonFaite(nom: string, delaiMs: number): string {
  return `Acceptation de ${nom} impossible pour le moment : ${texteDelaiPortageDepasse('serveur', delaiMs)}. Appuyez de nouveau sur « Accepter » dans un instant.`;
}

/** What the owner reads of a decision that was not made. */
export function texteDecisionNonFaite(nom: string, issue: Exclude<IssueDemande, 'acceptee' | 'refusee'>, delaiMs: number): string {
  if (issue === 'compte_retire') return `Demande de ${nom} non acceptée : ce membre a été retiré de l'équipe.`;
  if (issue === 'deja_acceptee') return `Demande de ${nom} déjà acceptée : rien n'a changé.`;
  if (issue === 'deja_refusee') return `Demande de ${nom} déjà refusée : rien n'a changé.`;
  if (issue === 'introuvable') {
    return `Demande de ${nom} introuvable sur le serveur Wi-Fi local : rien n'a été décidé. Ce membre doit saisir à nouveau un code à 6 chiffres.`;
  }
  return texteAcceptationNonFaite(nom, delaiMs);
}

/**
 * The decision: a refusal at once; an acceptance in its turn, given up (nothing decided) when its
 * turn has not come within `delaiMs`.
 */
async function decision(
  racine: ContexteRacine,
  demandeId: string,
  compteId: string,
  accepter: boolean,
  services: ServicesBoucleProprietaire,
  delaiMs: number,
): Promise<FinDecision> {
  if (!accepter) {
    const etat = await services.decider(demandeId, false);
    return { etat, issue: issueDecision(etat, false, false) };
  }
  const acceptation = accepterDansLOrdre(racine, demandeId, compteId, services);
  if (await attendreAuPlus(acceptation.debut, delaiMs)) return (await acceptation.decision) ?? { etat: null, issue: 'delai' };
  acceptation.abandonner();
  return { etat: null, issue: 'delai' };
}

/** The server's state as the root keeps it, without what it said of one decision. */
function etatSansDecision(etat: ResultatDecisionWifi): EtatServeurWifi {
  const { decision: _decision, compte_retire: _compteRetire, deja_decidee: _dejaDecidee, ...reste } = etat;
  return reste;
}

/**
 * The join-request banner's "Accepter" and "Refuser": one decision at a time. An acceptance waits
 * for the snapshots on their way to the server (said after a while; past `delaiMs` it is given up,
 * nothing decided, and the owner is told to press again), and hands the accepted device
 * the member's reconnection secret as the owner holds it. The decision is the server's as soon as
 * it answers, as the server says it: what it made is journalled and said at once (a refusal), what
 * it did not make (a member withdrawn, a request it no longer holds) is said, never journalled. An
 * acceptance is said done once a cycle has pulled the new member's account along and published; a
 * wait of a while says what it waits for; a pull or publication that fails, or past `delaiMs` what
 * is still awaited, is said instead (the loop brings it). A member withdrawn meanwhile is not said
 * connected: the withdrawal's own message stands.
 */
export async function deciderDemande(
  racine: ContexteRacine,
  demandeId: string,
  accepter: boolean,
  nom: string,
  services: ServicesBoucleProprietaire = servicesProprietaireNatifs,
  delaiMs: number = DELAI_ATTENTE_SERVEUR_MS,
): Promise<void> {
  if (decisionsEnCours.has(racine.refs)) return;
  decisionsEnCours.add(racine.refs);
  try {
    const compteId = compteDuDemandeur(racine, demandeId);
    const direDecision = setTimeout(() => {
      if (accepter) racine.modifier({ messageEquipe: `Acceptation de ${nom} : ${texteAttentePortage.serveur}` });
    }, DELAI_MESSAGE_ATTENTE_MS);
    const { etat, issue } = await decision(racine, demandeId, compteId, accepter, services, delaiMs).finally(() => clearTimeout(direDecision));
    if (etat) racine.modifier({ etatWifiCourant: etatSansDecision(etat) });
    if (issue !== 'acceptee' && issue !== 'refusee') {
      racine.modifier({ messageEquipe: texteDecisionNonFaite(nom, issue, delaiMs) });
      return;
    }
    const utilisateur = racine.lire().compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
    await journaliser(utilisateur, accepter ? 'APPROBATION_WIFI' : 'REFUS_WIFI', nom, demandeId.slice(0, 12));
    if (!accepter) racine.modifier({ messageEquipe: `Demande de ${nom} refusée.` });
    // The cycle after the pull under way, so that it pulls what the decision changed.
    let attente: AttentePortage = finsTirages.has(racine.refs) ? 'tirage' : 'serveur';
    const suite = tirageApres(racine, services, () => (attente = 'serveur'));
    let finie = false;
    const dire = setTimeout(() => {
      if (!accepter || !echangeActif(racine, services)) return;
      void membreActif(compteId).then((actif) => {
        if (actif && !finie) racine.modifier({ messageEquipe: `${nom} est accepté ; synchronisation de ses données et droits : ${texteAttentePortage[attente]}` });
      });
    }, DELAI_MESSAGE_ATTENTE_MS);
    const fin = await attendreAuPlus(suite, delaiMs).finally(() => {
      finie = true;
      clearTimeout(dire);
    });
    if (!accepter) return;
    const issueCycle: FinAcceptation | null = fin ? fin.valeur : { echec: 'delai', cause: texteDelaiPortageDepasse(attente, delaiMs) };
    // Sharing stopped meanwhile: no cycle ran, and the stop's own message says that no device can
    // connect. The member withdrawn meanwhile: the withdrawal says what became of its devices.
    if (issueCycle && (await membreActif(compteId))) racine.modifier({ messageEquipe: texteAcceptation(nom, issueCycle) });
  } catch {
    racine.modifier({ messageEquipe: texteDemandeImpossible });
  } finally {
    decisionsEnCours.delete(racine.refs);
  }
}
