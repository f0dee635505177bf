// The collaborator client: finding the owner's device, joining with a code, following a join
// request, signing in with hashes made here, reconnecting, reading the snapshot, sending one
// change and logging out. Plain functions; the join screen and the loops call them.
import { configApplication } from '../catalogue';
import { genererSelHex } from '../store/crypto';
import type { ModeDemarrage } from '../shell';
import { changementsSessionWifi, lireJetonWifi, memoriserJetonWifi, modeSecondaireMemorise } from '../session';
import { analyserSaisieInvitation } from './invitation';
import { marquerRetrait } from './file-membres';
import {
  lireReconnexionWifi,
  lireUrlMaitre,
  memoriserReconnexionWifi,
  memoriserUrlMaitre,
  modifierEntreesFile,
  type MutationWifi,
  type ReconnexionWifi,
} from './stockage';
import {
  environnementWifi,
  lireObjetWifi,
  statutSucces,
  texteDe,
  type ReponseHttpWifi,
  type RequeteWifi,
} from './transport';

/** A JSON reply of the owner's device, or one of the client's own answers. */
export type ReponseWifi = Record<string, unknown> & { ok?: boolean; erreur?: string };

export const texteAucunMaitre =
  'Aucun poste patron détecté : connectez-vous au même Wi-Fi ou au partage de connexion du patron puis réessayez.';
export const texteAucuneSession = 'Aucune session enregistrée.';
export const texteReconnexionRevoquee =
  'Votre session a été révoquée par le patron : demandez-lui une nouvelle invitation si besoin.';
export const texteHorsReseau = 'Hors du réseau.';
export const texteSessionRevoquee = 'Votre session a été révoquée par le patron.';
export const texteSnapshotHorsReseau =
  "Hors du réseau : vos saisies sont gardées sur cet appareil et s'enverront dès le retour sur le Wi-Fi du patron.";
export const texteMutationHorsLigne =
  'Hors du réseau : votre saisie est enregistrée localement et partira dès le retour du Wi-Fi.';
export const texteRoleRefuse = 'Votre rôle ne permet pas cette action.';
export const texteConflitMutation = 'Cette fiche a été modifiée en même temps : choisissez la version à garder.';

const delaiSondeUrlMemoriseeMs = 900;

/**
 * Every request to the owner's device ends once this long passes with nothing arriving (no reply,
 * or no part of it since the last). A slow live link (150 ms, 200 kB/s) brings the head of a reply
 * within a second or two and then a part every few milliseconds, so only an owner's device that
 * stopped answering (asleep, hung) or a link that dropped reaches it; a large snapshot still
 * arriving is never cut.
 */
export const delaiSansReponseWifiMs = 15_000;

/** Every API path goes relative to a page served by the owner's device, else to the stored base. */
export function urlApiWifi(chemin: string): string {
  if (environnementWifi().marqueurPage()) return chemin;
  return lireUrlMaitre() + chemin;
}

export function libelleAppareil(): string {
  const agent = environnementWifi().agentUtilisateur();
  if (/android/i.test(agent)) return 'Téléphone Android';
  if (/iPhone|iPad|iOS/.test(agent)) return 'iPhone / iPad';
  if (agent.includes('Windows')) return 'Ordinateur Windows';
  if (agent.includes('Mac')) return 'Ordinateur Mac';
  return 'Appareil collaborateur';
}

function envoyer(requete: RequeteWifi): Promise<ReponseHttpWifi> {
  return environnementWifi().envoyer({ inactiviteMs: delaiSansReponseWifiMs, ...requete });
}

const enteteJson = { 'Content-Type': 'application/json' };
const accepteJson = { Accept: 'application/json' };

function get(chemin: string, entetes: Record<string, string> = {}): Promise<ReponseHttpWifi> {
  return envoyer({ methode: 'GET', url: urlApiWifi(chemin), entetes });
}

function post(chemin: string, corps: unknown, entetes: Record<string, string> = {}): Promise<ReponseHttpWifi> {
  return envoyer({ methode: 'POST', url: urlApiWifi(chemin), entetes: { ...enteteJson, ...entetes }, corps: JSON.stringify(corps) });
}

/** The reply's JSON object; a reply that is not one fails the call (its caller reports it). */
function objetOuEchec(reponse: ReponseHttpWifi): ReponseWifi {
  const objet = lireObjetWifi(reponse.texte);
  if (!objet) throw new Error('Réponse illisible du poste patron.');
  return objet as ReponseWifi;
}

function estJson(reponse: ReponseHttpWifi): boolean {
  return reponse.typeContenu.toLowerCase().includes('application/json');
}

function bearer(jeton: string): Record<string, string> {
  return { Authorization: `Bearer ${jeton}` };
}

/** Whether an owner's device was found (and its base URL is known or not needed). */
export async function localiserMaitre(code = ''): Promise<boolean> {
  const env = environnementWifi();
  if (env.marqueurPage()) return true;
  const base = lireUrlMaitre();
  if (base) {
    try {
      const reponse = await envoyer({
        methode: 'GET',
        url: `${base}/api/wifi/info`,
        entetes: accepteJson,
        delaiMs: delaiSondeUrlMemoriseeMs,
      });
      if (statutSucces(reponse.status)) return true;
    } catch {
      // Not there, or too slow: the next way is tried.
    }
  }
  try {
    const reponse = await envoyer({ methode: 'GET', url: '/api/wifi/info', entetes: accepteJson });
    if (statutSucces(reponse.status) && estJson(reponse)) return true;
  } catch {
    // No owner's device behind this page: the discovery comes last.
  }
  const sonde = await env.decouvrir(configApplication.identifiantPaquet, code);
  const url = sonde.ok ? texteDe(sonde.url_base) : '';
  if (!url) return false;
  memoriserUrlMaitre(url);
  return true;
}

export async function detecterModeDemarrage(): Promise<ModeDemarrage> {
  const env = environnementWifi();
  const { chemin, recherche } = env.adressePage();
  let inviteParam: string;
  try {
    inviteParam = (new URLSearchParams(recherche).get('invite') ?? '').trim();
  } catch {
    inviteParam = '';
  }
  const cheminRejoindre = chemin.includes('/rejoindre-equipe');
  const marqueur = env.marqueurPage();
  let modeStocke: boolean;
  try {
    modeStocke = modeSecondaireMemorise() || lireReconnexionWifi() !== null;
  } catch {
    modeStocke = false;
  }
  // Inside a host, only an explicit sign counts: the page there is never served by an owner.
  if (env.supportNatif() && !inviteParam && !cheminRejoindre && !modeStocke) return { estSecondaire: false };
  if (!inviteParam && !cheminRejoindre && !marqueur && !modeStocke) return { estSecondaire: false };

  const parDefaut = cheminRejoindre || inviteParam !== '' || modeStocke;
  try {
    await localiserMaitre(inviteParam);
    const reponse = await get('/api/wifi/info', accepteJson);
    if (!statutSucces(reponse.status)) return { estSecondaire: parDefaut, inviteParam };
    if (!estJson(reponse)) return { estSecondaire: modeStocke, inviteParam };
    const info = lireObjetWifi(reponse.texte);
    if (info && info.mode_principal === true) {
      return {
        estSecondaire: true,
        app_nom: info.app_nom,
        app_version: info.app_version,
        structure_nom: info.structure_nom,
        revision: info.revision,
        inviteParam,
      };
    }
  } catch {
    // Off the network: the page's own signs decide.
  }
  return { estSecondaire: parDefaut, inviteParam };
}

/** Presents a code (or a pasted link) to the owner's device; its reply, whatever its status. */
export async function rejoindreEquipe(saisie: string, libelle: string): Promise<ReponseWifi> {
  const { code, baseDetectee } = analyserSaisieInvitation(saisie);
  if (baseDetectee) memoriserUrlMaitre(baseDetectee);
  const trouve = await localiserMaitre(code);
  if (!trouve && !baseDetectee) return { ok: false, erreur: texteAucunMaitre };
  return objetOuEchec(await post('/api/wifi/rejoindre', { code, device_label: libelle }));
}

function estObjetCompte(valeur: unknown): valeur is { identifiant?: unknown } {
  return !!valeur && typeof valeur === 'object' && !Array.isArray(valeur);
}

/** One poll of a join request; an accepted one leaves its token and reconnection record stored. */
export async function lireStatutDemande(demandeId: string): Promise<ReponseWifi> {
  const reponse = objetOuEchec(await get(`/api/wifi/statut-demande?demande_id=${encodeURIComponent(demandeId)}`));
  const jeton = texteDe(reponse.token);
  if (reponse.ok === true && reponse.statut === 'acceptee' && jeton && estObjetCompte(reponse.compte)) {
    memoriserJetonWifi(jeton);
    const secret = texteDe(reponse.reconnect_secret);
    if (secret) {
      memoriserReconnexionWifi({
        identifiant: texteDe(reponse.compte.identifiant),
        reconnect_secret: secret,
        master_url: lireUrlMaitre(),
      });
    }
  }
  return reponse;
}

/** Whether `stocke` is still the record `envoye` was read from (another member's, or none, is not). */
function memeReconnexion(stocke: ReconnexionWifi | null, envoye: ReconnexionWifi): boolean {
  return !!stocke && stocke.identifiant === envoye.identifiant && stocke.reconnect_secret === envoye.reconnect_secret;
}

/**
 * Opens a new session with the stored record. The reply is this page's only while the page's session
 * is still the one that asked (no sign-out, no other sign-in since the request left): later, it
 * stores no token and signs nobody out, and the session the owner's device opened for it is ended,
 * so no live token is left that nobody holds. A refusal forgets the record it refused, never
 * another member's stored since.
 */
export async function reconnecterWifi(): Promise<ReponseWifi> {
  const enregistrement = lireReconnexionWifi();
  if (!enregistrement) return { ok: false, erreur: texteAucuneSession };
  const sessionAuDepart = changementsSessionWifi();
  let reponse: ReponseHttpWifi;
  try {
    await localiserMaitre('');
    reponse = await post('/api/wifi/reconnexion', {
      identifiant: enregistrement.identifiant,
      reconnect_secret: enregistrement.reconnect_secret,
      device_label: libelleAppareil(),
    });
  } catch {
    return { ok: false, erreur: texteHorsReseau };
  }
  const quittee = changementsSessionWifi() !== sessionAuDepart;
  const corps = (lireObjetWifi(reponse.texte) ?? {}) as ReponseWifi;
  if (reponse.status === 401 || corps.revoque === true) {
    if (!quittee) memoriserJetonWifi(null);
    if (memeReconnexion(lireReconnexionWifi(), enregistrement)) memoriserReconnexionWifi(null);
    // The member was withdrawn: the changes they keep here wait for a reactivation.
    if (corps.compte_retire === true) {
      modifierEntreesFile((m) => marquerRetrait(m, { identifiant: enregistrement.identifiant }, true));
    }
    return {
      ok: false,
      revoque: true,
      erreur: texteDe(corps.erreur) || texteReconnexionRevoquee,
      ...(corps.compte_retire === true ? { compte_retire: true } : {}),
      ...(quittee ? { sessionQuittee: true } : {}),
    };
  }
  const jeton = texteDe(corps.token);
  if (corps.ok === true && jeton && quittee) {
    void fermerSurLePatron(jeton);
    return { ok: false, erreur: texteHorsReseau, sessionQuittee: true };
  }
  if (corps.ok === true && jeton) {
    memoriserJetonWifi(jeton);
    const stocke = lireReconnexionWifi();
    // Another tab of the phone may have stored another record meanwhile (another member's, or a
    // newer secret of hers from a new code): it stays.
    if (!stocke || memeReconnexion(stocke, enregistrement)) {
      memoriserReconnexionWifi({ ...enregistrement, master_url: lireUrlMaitre() || enregistrement.master_url });
    }
    return corps;
  }
  return { ok: false, erreur: texteDe(corps.erreur) || texteHorsReseau };
}

function identifiantNormalise(identifiant: string): string {
  return String(identifiant ?? '').trim().toLowerCase();
}

export async function lireSelWifi(identifiant: string): Promise<ReponseWifi> {
  await localiserMaitre('');
  return objetOuEchec(await get(`/api/wifi/salt?identifiant=${encodeURIComponent(identifiantNormalise(identifiant))}`));
}

export interface DemandeConnecterWifi {
  identifiant: string;
  selHex: string;
  pin: string;
  motDePasse?: string;
  codeInvite?: string;
  nouveauPin?: string;
  nouveauMotDePasse?: string;
  deviceLabel: string;
}

/**
 * Signs in; PINs and passwords leave the device only as hashes with the account's salt. The
 * hashes of one sign-in (two to four) are computed at the same time.
 */
export async function connecterWifi(demande: DemandeConnecterWifi): Promise<ReponseWifi> {
  const { hacher } = environnementWifi();
  const motDePasse = demande.motDePasse ?? '';
  const premierAcces = /^\d{6}$/.test(demande.nouveauPin ?? '');
  const nouveauSel = premierAcces ? genererSelHex(16) : '';
  const nouveauMotDePasse = demande.nouveauMotDePasse ?? '';
  const [pinHash, mdpHash, nouveauPinHash, nouveauMdpHash] = await Promise.all([
    hacher(demande.pin, demande.selHex),
    motDePasse ? hacher(motDePasse, demande.selHex) : '',
    premierAcces ? hacher(demande.nouveauPin as string, nouveauSel) : '',
    premierAcces && nouveauMotDePasse.length >= 6 ? hacher(nouveauMotDePasse, nouveauSel) : '',
  ]);
  const reponse = objetOuEchec(
    await post('/api/wifi/login', {
      identifiant: identifiantNormalise(demande.identifiant),
      pin_hash_hex: pinHash,
      mot_de_passe_hash_hex: mdpHash,
      code_invite: demande.codeInvite ?? '',
      nouveau_sel_hex: nouveauSel,
      nouveau_pin_hash_hex: nouveauPinHash,
      nouveau_mdp_hash_hex: nouveauMdpHash,
      device_label: demande.deviceLabel,
    }),
  );
  const jeton = texteDe(reponse.token);
  if (reponse.ok === true && jeton) memoriserJetonWifi(jeton);
  return reponse;
}

function memeIdentifiant(a: string, b: string): boolean {
  return identifiantNormalise(a) === identifiantNormalise(b);
}

/**
 * The tokens this page's reconnections replaced, each with the token that took its place: a request
 * refused under a token that already gave way to a newer one of the same session (another request
 * reconnected meanwhile) goes again under the newest, and never ends the session.
 */
const jetonsSuivants = new Map<string, string>();

/** What a reconnection in place of a refused token gave: the new token, or none with its answer. */
interface Renouvellement {
  jeton: string | null;
  reponse: ReponseWifi | null;
}

/** The reconnections on their way, by the token they replace: a second refusal of it waits for that one. */
const renouvellementsEnCours = new Map<string, Promise<Renouvellement>>();

/** The newest token that took the place of `jeton` on this page, or `jeton` itself. */
export function jetonRenouvele(jeton: string): string {
  let courant = jeton;
  for (let pas = 0; pas < 64; pas++) {
    const suivant = jetonsSuivants.get(courant);
    if (suivant === undefined) break;
    courant = suivant;
  }
  return courant;
}

/**
 * Whether `a` and `b` are tokens of one session of this page: the same token, or one that a
 * reconnection of the page renewed into the other.
 */
export function memeSessionWifi(a: string, b: string): boolean {
  return !!a && !!b && jetonRenouvele(a) === jetonRenouvele(b);
}

/**
 * The token to try next after `jetonRefuse` was refused, or none (with the reconnection's answer when
 * one was made). A newer token of the same session, stored since by another request's reconnection,
 * comes first; else the page reconnects once in its place (a reconnection already on its way for it
 * is awaited, never doubled). `reconnecte` says the token comes from a session opened just now.
 * With `identifiantAttendu`, only the stored record of that member reconnects: on a phone that two
 * members share, the record may be the other one's, and a session opened with it would put this
 * member's changes under the other's name.
 */
async function jetonApresRefus(
  jetonRefuse: string,
  identifiantAttendu?: string,
): Promise<Renouvellement & { reconnecte: boolean }> {
  const enCours = renouvellementsEnCours.get(jetonRefuse);
  if (enCours) return { ...(await enCours), reconnecte: true };
  const stocke = lireJetonWifi();
  if (stocke !== jetonRefuse) {
    // Renewed meanwhile: the session goes on under its newest token. Otherwise the session the
    // request went under has ended on this page (signed out, another member signed in): its refusal
    // is that session's, and no new session is opened in its place.
    const renouvele = stocke !== '' && jetonRenouvele(jetonRefuse) === stocke;
    return { jeton: renouvele ? stocke : null, reponse: null, reconnecte: false };
  }
  const enregistrement = lireReconnexionWifi();
  if (!enregistrement) return { jeton: null, reponse: null, reconnecte: false };
  if (identifiantAttendu && !memeIdentifiant(enregistrement.identifiant, identifiantAttendu)) {
    return { jeton: null, reponse: null, reconnecte: false };
  }
  const renouvellement = (async (): Promise<Renouvellement> => {
    const reponse = await reconnecterWifi();
    const jeton = reponse.ok === true ? texteDe(reponse.token) : '';
    if (jeton) jetonsSuivants.set(jetonRefuse, jeton);
    return { jeton: jeton || null, reponse };
  })();
  renouvellementsEnCours.set(jetonRefuse, renouvellement);
  try {
    return { ...(await renouvellement), reconnecte: true };
  } finally {
    renouvellementsEnCours.delete(jetonRefuse);
  }
}

/** How a request sent under a session ended: its last reply, and when refused, why. */
interface EnvoiSousSession {
  reponse: ReponseHttpWifi;
  /** The session stayed refused: no newer token, no reconnection, or its new session refused too. */
  refusee: boolean;
  /** The first refusal's JSON (an empty object when it was not JSON). */
  premiere: ReponseWifi;
  /** The answer of the reconnection made for it, if one was. */
  reconnexion: ReponseWifi | null;
}

/**
 * Sends a request under `jeton`; refused (`refus`), it goes again under the session's newest token,
 * and once after a reconnection when that one is refused too (see `jetonApresRefus`).
 */
async function envoyerSousSession(
  jeton: string,
  identifiantAttendu: string | undefined,
  envoyerSous: (jeton: string) => Promise<ReponseHttpWifi>,
  refus: (status: number) => boolean,
): Promise<EnvoiSousSession> {
  let reponse = await envoyerSous(jeton);
  const premiere = (lireObjetWifi(reponse.texte) ?? {}) as ReponseWifi;
  let reconnexion: ReponseWifi | null = null;
  let courant = jeton;
  // At most a newer token or two, then one reconnection: never a loop against a refusing owner.
  for (let essai = 0; essai < 3 && refus(reponse.status); essai++) {
    const suite = await jetonApresRefus(courant, identifiantAttendu);
    if (suite.reponse) reconnexion = suite.reponse;
    if (!suite.jeton) break;
    courant = suite.jeton;
    reponse = await envoyerSous(courant);
    if (suite.reconnecte) break;
  }
  return { reponse, refusee: refus(reponse.status), premiere, reconnexion };
}

/**
 * The reconnection tried for a refused session got no answer from the owner's device (off the
 * network, or an error of its own): the session is not known to be ended, only unreachable.
 */
function reconnexionSansReponse(reconnexion: ReponseWifi | null): boolean {
  return reconnexion !== null && reconnexion.ok !== true && reconnexion.revoque !== true;
}

/** A refused session; `compteRetire` when the owner's device said the member was withdrawn. */
function sessionRefusee(premiere: ReponseWifi | null, reconnexion: ReponseWifi | null, erreur: string): ReponseWifi {
  const retire = premiere?.compte_retire === true || reconnexion?.compte_retire === true;
  return { ok: false, revoque: true, erreur, ...(retire ? { compteRetire: true } : {}) };
}

/**
 * The owner's snapshot; a refused session goes on under its newest token, or is reconnected once
 * when a record is stored (with `identifiantAttendu`, only that member's record, see `jetonApresRefus`).
 * The session is said refused only when the owner's device refused it and its reconnection.
 */
export async function lireSnapshotWifi(jeton: string, identifiantAttendu?: string): Promise<ReponseWifi> {
  const lire = (j: string) => get('/api/wifi/snapshot', { ...bearer(j), ...accepteJson });
  try {
    const { reponse, refusee, premiere, reconnexion } = await envoyerSousSession(
      jeton,
      identifiantAttendu,
      lire,
      (status) => status === 401 || status === 403,
    );
    if (refusee) {
      if (reconnexionSansReponse(reconnexion)) return { ok: false, erreur: texteSnapshotHorsReseau };
      if (reconnexion?.revoque === true) {
        return sessionRefusee(premiere, reconnexion, texteDe(reconnexion.erreur) || texteSessionRevoquee);
      }
      return sessionRefusee(premiere, reconnexion, texteDe(premiere.erreur) || texteSessionRevoquee);
    }
    const objet = lireObjetWifi(reponse.texte);
    if (objet) return objet as ReponseWifi;
  } catch {
    // Off the network: said below.
  }
  return { ok: false, erreur: texteSnapshotHorsReseau };
}

/**
 * The owner's device answered but could not take the change now: it failed to read the request or
 * to save it, or is busy (any 5xx, 408). The change stays on this device and goes again later.
 */
export function statutIndisponible(status: number): boolean {
  return status === 408 || status >= 500;
}

/** The largest request body the owner's device takes (4 MiB). */
export const tailleMaxCorpsWifi = 4 * 1024 * 1024;

/** The owner's device's own words for a change over that size. */
export const texteMutationTropVolumineuse =
  "Modification trop volumineuse : l'appareil du propriétaire n'accepte pas plus de 4 Mio par envoi ; rien n'a été enregistré.";

function tailleUtf8(texte: string): number {
  return new TextEncoder().encode(texte).length;
}

/** Whether the change's request would be larger than the owner's device takes. */
export function mutationTropVolumineuse(mutation: MutationWifi, force = false): boolean {
  return tailleUtf8(JSON.stringify(corpsMutationWifi(mutation, force))) > tailleMaxCorpsWifi;
}

/** The refusal of a change over that size, as the owner's device words it. */
export function refusTropVolumineuse(): ReponseWifi {
  return { ok: false, erreur: texteMutationTropVolumineuse, statut: 413 };
}

/**
 * The request body of a change: the members the owner's device reads, in their documented order,
 * then `force`. What this device keeps beside a queued change (its member, its failures) stays here.
 */
export function corpsMutationWifi(mutation: MutationWifi, force: boolean): Record<string, unknown> {
  const { op_uuid, type, table, record, id, base_version, cree_le } = mutation;
  return {
    op_uuid,
    type,
    table,
    ...(record !== undefined ? { record } : {}),
    ...(id !== undefined ? { id } : {}),
    ...(base_version !== undefined ? { base_version } : {}),
    cree_le,
    force,
  };
}

/**
 * Sends one change; the same operation id on every attempt makes a repeat harmless. A refused
 * session goes on under its newest token, or is reconnected only with the record of
 * `identifiantAttendu` when it is given (the member the change belongs to), so that the change never
 * goes under another member's session.
 */
export async function envoyerMutationWifi(
  jeton: string,
  mutation: MutationWifi,
  force = false,
  identifiantAttendu?: string,
): Promise<ReponseWifi> {
  const corps = corpsMutationWifi(mutation, force);
  // Past what the owner's device takes, the change is refused here as it would be there (413),
  // without sending megabytes over a slow link first.
  if (mutationTropVolumineuse(mutation, force)) return refusTropVolumineuse();
  const horsLigne: ReponseWifi = { ok: false, horsLigne: true, erreur: texteMutationHorsLigne };
  // Not taken on the owner's device (it could not read or save it, or is busy): the change stays
  // queued here and goes again with the queue, as when the owner's device cannot be reached; but
  // the owner's device did answer, with this status, and its message says why.
  const nonPrise = (status: number, objet: ReponseWifi | null): ReponseWifi => ({
    ...horsLigne,
    nonEnregistre: true,
    statut: status,
    erreur: texteDe(objet?.erreur) || texteMutationHorsLigne,
  });
  try {
    const { reponse, refusee, premiere, reconnexion } = await envoyerSousSession(
      jeton,
      identifiantAttendu,
      (j) => post('/api/wifi/mutate', corps, bearer(j)),
      (status) => status === 401,
    );
    if (refusee) {
      // No answer to the reconnection: the change stays here and goes again, the session is not ended.
      if (reconnexionSansReponse(reconnexion)) return horsLigne;
      return sessionRefusee(premiere, reconnexion, texteDe(premiere.erreur) || texteSessionRevoquee);
    }
    const objet = lireObjetWifi(reponse.texte) as ReponseWifi | null;
    if (reponse.status === 403) return { ok: false, erreur: texteDe(objet?.erreur) || texteRoleRefuse };
    if (statutIndisponible(reponse.status)) return nonPrise(reponse.status, objet);
    if (reponse.status === 409) {
      return {
        ok: false,
        conflit: true,
        current: objet?.current,
        revision: objet?.revision,
        erreur: texteDe(objet?.erreur) || texteConflitMutation,
      };
    }
    return objet ?? horsLigne;
  } catch {
    return horsLigne;
  }
}

/** Ends a session on the owner's device; its answer does not matter. */
async function fermerSurLePatron(jeton: string): Promise<void> {
  try {
    await envoyer({ methode: 'POST', url: urlApiWifi('/api/wifi/logout'), entetes: bearer(jeton) });
  } catch {
    // Unreachable: the owner's device ends it after its idle time.
  }
}

/** Forgets the token first; the owner's device is told, and its answer does not matter. */
export async function deconnecterWifi(jeton: string): Promise<void> {
  memoriserJetonWifi(null);
  await fermerSurLePatron(jeton);
}

export { lireJetonWifi, memoriserJetonWifi };
