// The team screen's handlers: LAN sharing on and off, inviting, re-inviting, withdrawing and
// reactivating members, revoking one device, checking a code by hand, copying and sending the
// invitation. They work on the root's shared state; what lies outside the database is handed in.
import { configApplication, paysParCode } from '../catalogue';
import { attendreAuPlus, causeDansPhrase, texteErreur, PORT_SERVEUR_WIFI, type EtatServeurWifi } from '../bridge';
import { creerGardeIntention, type GardeIntention } from '../fields';
import type { AttentePortage, ContexteRacine, EtatApplication, OptionsPortage } from '../shell';
import {
  DELAI_MESSAGE_ATTENTE_MS,
  etatWifiCourantInitial,
  texteAttenteApresEchecTirage,
  texteAttentePortage,
  texteDelaiPortageDepasse,
  texteTirageEchoue,
} from '../shell';
import { baseLocale, genererSelHex, genererUuid, journaliser, UTILISATEUR_PROPRIETAIRE, type ActionJournal } from '../store';
import type { Compte } from './comptes';
import {
  invitationSurServeur,
  lireFormulaireInvitation,
  numeroWhatsAppInvitation,
  urlBaseEquipe,
} from './formulaire-invitation';
import {
  ajouterInvitation,
  cleInvitationsEquipe,
  creerInvitation,
  entierCryptographique,
  texteInvitationWhatsApp,
  verifierInvitation,
  type InvitationEquipe,
} from './invitations';
import { servicesEquipeNatifs, type ServicesEquipe } from './services';

export const texteSansHote =
  "Le serveur Wi-Fi local intégré s'exécute nativement sur l'application Windows (.exe) et Android (.apk). En aperçu navigateur, utilisez les paquets de synchronisation (.json) ou lancez l'application installée.";
export const texteArretPartage = 'Partage Wi-Fi local arrêté. Aucun appareil secondaire ne peut plus se connecter.';
export const textePartageActif =
  "Partage d'équipe Wi-Fi actif. Invitez un collaborateur ci-dessous : il lui suffit de scanner le QR Code ou de taper les 6 chiffres.";
export const prefixeEchecPartage = "Impossible de démarrer le partage d'équipe sur cet appareil : ";
export const texteCodeASixChiffres = "Saisissez le code d'invitation à 6 chiffres.";
export const texteCodeInconnu = "Aucun code d'invitation correspondant trouvé sur cet appareil maître.";
export const texteCodeCopie = 'Code à 6 chiffres copié dans le presse-papiers.';

function utilisateurAudit(racine: ContexteRacine): string {
  return racine.lire().compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
}

// How many messages the team's actions have said on a root, by its lasting refs: a word said late
// first checks that no other was said since its action's own.
const parolesEquipe = new WeakMap<object, number>();

/** Says `texte`; gives whether it still stands (nothing said since, by an action or another part). */
function message(racine: ContexteRacine, texte: string): () => boolean {
  const rang = (parolesEquipe.get(racine.refs) ?? 0) + 1;
  parolesEquipe.set(racine.refs, rang);
  racine.modifier({ messageEquipe: texte });
  return () => parolesEquipe.get(racine.refs) === rang && racine.lire().messageEquipe === texte;
}

/** Two salts joined: the 64-digit secret with which a member's device reopens a session. */
export function nouveauSecretReconnexion(): string {
  return genererSelHex() + genererSelHex();
}

function partageActif(racine: ContexteRacine, services: ServicesEquipe): boolean {
  return services.supportNatifDisponible() && racine.lire().etatWifiCourant.actif === true;
}

async function rechargerComptes(racine: ContexteRacine): Promise<void> {
  racine.modifier({ listeComptes: (await baseLocale.comptes.toArray()) as EtatApplication['listeComptes'] });
}

/** The LAN server started with a fresh snapshot, after every one built before it. */
function demarrerServeur(racine: ContexteRacine, services: ServicesEquipe): Promise<EtatServeurWifi> {
  return services.publierDansLOrdre(async () => services.demarrerServeurWifi(await services.construireSnapshotWifi(racine), PORT_SERVEUR_WIFI));
}

/** Stores the list under "invitations_equipe" and hands it to the root. */
async function stockerInvitations(racine: ContexteRacine, liste: InvitationEquipe[]): Promise<void> {
  await baseLocale.meta.put({ cle: cleInvitationsEquipe, valeur: liste });
  racine.modifier({ invitations: liste });
}

/**
 * In the host, with sharing off: the LAN server starts without a word; a failure, or no answer
 * within the services' delay, is ignored (a late answer still takes effect).
 */
async function demarrerEnSilence(racine: ContexteRacine, services: ServicesEquipe): Promise<void> {
  if (!services.supportNatifDisponible() || racine.lire().etatWifiCourant.actif) return;
  const demarrage = demarrerServeur(racine, services).then(
    (etat) => racine.modifier({ etatWifiCourant: etat }),
    // The invitation is then made with the page's own origin as its base.
    () => undefined,
  );
  await attendreAuPlus(demarrage, services.delaiAttenteServeurMs);
}

type IssueEnvoi =
  | { ok: true }
  | { ok: false; arrete: true }
  | {
      ok: false;
      arrete: false;
      cause: string;
      /**
       * Past the wait, with `suivre`: hands the carry going on behind the screen the word said
       * meanwhile (`tient`: whether it still stands); true once the server took the change while
       * that word stands and sharing runs.
       */
      suivre?: (tient: () => boolean) => Promise<boolean>;
    };

interface OptionsEnvoi {
  /** Ends the wait's message. */
  fin?: string;
  /** The invitations too, not only the accounts. */
  invitations?: boolean;
  /** Past the wait, the carry goes on behind the screen for a word said later (`suivre`). */
  suivre?: boolean;
}

/**
 * Carries the accounts as stored now (with `invitations`, the invitations too) to the LAN server,
 * for an action whose change is already kept on this device (`debut` says it, as the message's
 * start). A wait of a while is said, with what it waits for; the wait ends when sharing stops
 * (which cuts every device anyway) and, past the services' delay, with the cause; the change stays
 * kept here and the owner's loop carries it with the next snapshot the server takes. With `suivre`,
 * the carry then goes on behind the loop, so that the caller hears when the server took it.
 */
async function porterAuServeur(
  racine: ContexteRacine,
  services: ServicesEquipe,
  debut: string,
  { fin = '', invitations = false, suivre = false }: OptionsEnvoi = {},
): Promise<IssueEnvoi> {
  let attente: AttentePortage = 'serveur';
  // The cause of the owner's last pull while it failed: what the wait is held by, and said.
  let echecTirage: string | null = null;
  let dite = false;
  let finie = false;
  const dire = () => {
    if (finie) return;
    dite = true;
    const enAttente = echecTirage === null ? texteAttentePortage[attente] : texteAttenteApresEchecTirage(echecTirage);
    message(racine, `${debut} : ${enAttente}${fin}`);
  };
  const minuterieMessage = setTimeout(dire, DELAI_MESSAGE_ATTENTE_MS);
  let surveillance: ReturnType<typeof setInterval> | undefined;
  const arret = new Promise<'arrete'>((ok) => {
    surveillance = setInterval(() => {
      if (!partageActif(racine, services)) ok('arrete');
    }, 200);
  });
  // Past the wait, the word the carry goes on for: it ends once that word no longer stands.
  let tient: (() => boolean) | null = null;
  const suivi = () => finie && tient !== null && tient() && partageActif(racine, services);
  const options: OptionsPortage = {
    signaler: (suivante, echec) => {
      const changee = suivante !== attente || (echec ?? null) !== echecTirage;
      attente = suivante;
      echecTirage = echec ?? null;
      if (dite && changee) dire();
    },
    abandonne: () => finie && !suivi(),
    suivi,
  };
  const portage = invitations ? services.porterInvitationsAuServeur(racine, options) : services.porterComptesAuServeur(racine, options);
  try {
    const issue = await attendreAuPlus(Promise.race([portage, arret]), services.delaiAttenteServeurMs);
    if (!issue) {
      // The server answered all along: what held the wait is the failed pull, not its silence.
      const cause = echecTirage === null ? texteDelaiPortageDepasse(attente, services.delaiAttenteServeurMs) : texteTirageEchoue(echecTirage);
      if (!suivre) return { ok: false, arrete: false, cause };
      // The carry goes on until the caller has said its word.
      tient = () => true;
      return {
        ok: false,
        arrete: false,
        cause,
        suivre: (parole) => {
          tient = parole;
          return portage.then((prise) => prise === 'pris' && suivi(), () => false);
        },
      };
    }
    return issue.valeur === 'pris' ? { ok: true } : { ok: false, arrete: true };
  } catch (erreur) {
    return { ok: false, arrete: false, cause: causeDansPhrase(erreur) };
  } finally {
    finie = true;
    clearTimeout(minuterieMessage);
    clearInterval(surveillance);
    // A carry left behind ends on its own; its failure is nobody's to hear.
    portage.catch(() => undefined);
  }
}

// The team's action guard, by the root's lasting refs: the action belongs to the application, not
// to the screen it was pressed on, so a team screen left and opened again during its wait knows it.
const gardesEquipe = new WeakMap<object, GardeIntention>();

/**
 * Runs a team action (invite, new code, withdraw, reactivate, revoke a device, check a code) as the
 * application's: one at a time; a press while one runs does nothing, nor a second press of the same
 * intent (a double click) on the same control (`intention`: "Retirer" that became "Réactiver" is the
 * same control), even once its action has ended; `actionEquipeEnCours` keeps the team's buttons busy
 * meanwhile, whichever screen is shown. Sharing's own switch runs apart, so that stopping it works
 * at any moment.
 */
export async function executerActionEquipe(racine: ContexteRacine, intention: string, action: () => Promise<void>): Promise<void> {
  let garde = gardesEquipe.get(racine.refs);
  if (!garde) gardesEquipe.set(racine.refs, (garde = creerGardeIntention()));
  if (!garde.commencer(intention)) return;
  racine.modifier({ actionEquipeEnCours: true });
  try {
    await action();
  } finally {
    garde.finir();
    racine.modifier({ actionEquipeEnCours: false });
  }
}

/** The server runs now: the state, the shown invitation's link on its address, the journal, the message. */
async function partageDemarre(racine: ContexteRacine, etat: EtatServeurWifi): Promise<void> {
  const changements: Partial<EtatApplication> = { etatWifiCourant: etat };
  const montree = racine.lire().invitationCourante;
  // Only the shown copy moves to the server's address; the stored list keeps its links.
  if (montree && etat.url_base) changements.invitationCourante = invitationSurServeur(montree, etat.url_base);
  racine.modifier(changements);
  await journaliser(utilisateurAudit(racine), 'DEMARRAGE_WIFI_LOCAL', String(etat.url_base ?? ''), 'actif');
  message(racine, textePartageActif);
}

/** "Activer le partage Wi-Fi local" / "Arrêter le partage Wi-Fi". */
export async function basculerPartageWifi(racine: ContexteRacine, services: ServicesEquipe = servicesEquipeNatifs): Promise<void> {
  if (!services.supportNatifDisponible()) {
    message(racine, texteSansHote);
    return;
  }
  try {
    if (racine.lire().etatWifiCourant.actif) {
      await services.arreterServeurWifi();
      racine.modifier({ etatWifiCourant: etatWifiCourantInitial() });
      await journaliser(utilisateurAudit(racine), 'ARRET_WIFI_LOCAL', 'serveur_lan', 'arrete');
      message(racine, texteArretPartage);
      return;
    }
    const demarrage = demarrerServeur(racine, services);
    const fin = await attendreAuPlus(demarrage, services.delaiAttenteServeurMs);
    if (fin) {
      await partageDemarre(racine, fin.valeur);
      return;
    }
    message(racine, prefixeEchecPartage + texteDelaiPortageDepasse('serveur', services.delaiAttenteServeurMs));
    // A start that answers after all has started the server: the screen says so, once.
    demarrage
      .then((etat) => (racine.lire().etatWifiCourant.actif ? racine.modifier({ etatWifiCourant: etat }) : partageDemarre(racine, etat)))
      .catch(() => undefined);
  } catch (erreur) {
    message(racine, prefixeEchecPartage + texteErreur(erreur));
  }
}

/** Said after an invitation that the LAN server has not taken yet: the owner's loop publishes it again. */
export function texteInvitationPasEncoreRecue(cause: string): string {
  return ` Le serveur Wi-Fi local ne l'a pas encore reçue : ${cause}. Le code y sera reconnu dès qu'il l'aura reçue.`;
}

/** Said after an invitation made while no LAN server runs on this device. */
export const texteInvitationSansPartage =
  " Le partage Wi-Fi local n'est pas démarré : un téléphone ne pourra utiliser ce code qu'une fois le partage activé (« Activer le partage Wi-Fi local »).";

/** What an invitation's action says: while it waits for the server, once ready, or not received yet. */
interface TextesInvitation {
  attente: string;
  prete: string;
  nonRecue: string;
}

/**
 * A new invitation goes first in the list (30 at most) and is stored; while sharing, it is carried
 * to the LAN server, and it is shown and said ready only once the server holds its code: a phone
 * presenting it earlier would be told the code is unknown, and counted as guessing. Past the
 * services' delay, or when the carry fails, it is shown with what is still awaited (the owner's
 * loop carries it); once the server takes it after all, it is said ready then, unless another word
 * was said since, sharing stopped or the code expired. Sharing stopped during the wait, it is
 * shown and the stop's own message stands. In the host with no LAN server running, it is shown
 * never said ready: sharing must be started first.
 */
async function publierInvitation(
  racine: ContexteRacine,
  services: ServicesEquipe,
  invitation: InvitationEquipe,
  textes: TextesInvitation,
): Promise<void> {
  await stockerInvitations(racine, ajouterInvitation(racine.lire().invitations, invitation));
  // In the host with no LAN server running (its start refused, or not answered in time): no phone
  // can reach the code yet.
  const actif = partageActif(racine, services);
  const sansServeur = services.supportNatifDisponible() && !actif;
  const envoi: IssueEnvoi = actif ? await porterAuServeur(racine, services, textes.attente, { invitations: true, suivre: true }) : { ok: true };
  racine.modifier({ invitationCourante: invitation });
  if (sansServeur) message(racine, textes.nonRecue + texteInvitationSansPartage);
  else if (envoi.ok) message(racine, textes.prete);
  else if (!envoi.arrete) {
    const tient = message(racine, textes.nonRecue + texteInvitationPasEncoreRecue(envoi.cause));
    void envoi
      .suivre?.(() => tient() && verifierInvitation(invitation, invitation.code, services.maintenant()).valide)
      .then((prise) => {
        if (prise) message(racine, textes.prete);
      });
  }
}

/** "Inviter un collaborateur": the account, then its 15-minute invitation. */
export async function inviterCollaborateur(racine: ContexteRacine, services: ServicesEquipe = servicesEquipeNatifs): Promise<void> {
  const e = racine.lire();
  const lecture = lireFormulaireInvitation(e, e.listeComptes);
  if (!lecture.ok) {
    message(racine, lecture.erreur);
    return;
  }
  try {
    const sel = genererSelHex();
    const { identifiant, nomComplet, personnalise } = lecture;
    const compte: Compte = {
      id: genererUuid(),
      identifiant,
      nom_affiche: identifiant,
      nom_complet: nomComplet,
      role: e.inviteRole,
      sel_hex: sel,
      pin_hash_hex: '',
      actif: true,
      premier_acces: personnalise,
      express_wifi: !personnalise,
      telephone_whatsapp: String(e.inviteWhatsapp ?? '').trim(),
      cree_le: services.maintenant().toISOString(),
    };
    if (lecture.personnalise) {
      compte.pin_hash_hex = await services.hacherPbkdf2(lecture.pin, sel);
      compte.mot_de_passe_hash_hex = await services.hacherPbkdf2(lecture.motDePasse, sel);
    } else {
      // Nobody ever sees this PIN: the member joins by the owner's approval. It still comes from
      // the cryptographic source, as every secret of an account does.
      compte.pin_hash_hex = await services.hacherPbkdf2(String(entierCryptographique(100_000, 999_999)), sel);
      compte.reconnect_secret = nouveauSecretReconnexion();
    }
    await baseLocale.comptes.add(compte);

    await demarrerEnSilence(racine, services);
    const invitation = creerInvitation(
      compte.id,
      identifiant,
      nomComplet,
      compte.telephone_whatsapp ?? '',
      urlBaseEquipe(racine.lire().etatWifiCourant, services.originePage()),
      !personnalise,
      services.maintenant(),
    );
    await journaliser(utilisateurAudit(racine), 'AJOUT_COLLABORATEUR', identifiant, compte.role);
    racine.modifier({ inviteNom: '', inviteIdentifiant: '', inviteMotDePasse: '', invitePin: '' });
    await rechargerComptes(racine);
    const { code } = invitation;
    await publierInvitation(
      racine,
      services,
      invitation,
      personnalise
        ? {
            attente: 'Collaborateur créé (premier accès protégé) ; envoi de son invitation',
            prete: `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes prête.`,
            nonRecue: `Collaborateur créé (premier accès protégé). Invitation ${code} valable 15 minutes.`,
          }
        : {
            attente: `Invitation pour ${nomComplet}`,
            prete: `Invitation prête pour ${nomComplet} : code ${code} (valable 15 minutes). Dès qu'il le saisit, appuyez sur Accepter.`,
            nonRecue: `Invitation pour ${nomComplet} : code ${code} (valable 15 minutes).`,
          },
    );
  } catch (erreur) {
    message(racine, `Impossible de préparer l'invitation : ${texteErreur(erreur)}`);
  }
}

/** "Nouveau code": a fresh invitation for an existing member. No audit entry. */
export async function nouvelleInvitation(
  racine: ContexteRacine,
  compte: Compte,
  services: ServicesEquipe = servicesEquipeNatifs,
): Promise<void> {
  try {
    await demarrerEnSilence(racine, services);
    const invitation = creerInvitation(
      compte.id,
      compte.identifiant,
      compte.nom_complet,
      typeof compte.telephone_whatsapp === 'string' ? compte.telephone_whatsapp : '',
      urlBaseEquipe(racine.lire().etatWifiCourant, services.originePage()),
      compte.express_wifi === true,
      services.maintenant(),
    );
    await publierInvitation(racine, services, invitation, {
      attente: `Nouveau code pour ${compte.nom_complet}`,
      prete: `Nouvelle invitation 15 minutes prête pour ${compte.nom_complet} : code ${invitation.code}.`,
      nonRecue: `Nouvelle invitation 15 minutes pour ${compte.nom_complet} : code ${invitation.code}.`,
    });
  } catch (erreur) {
    message(racine, `Impossible de préparer l'invitation : ${texteErreur(erreur)}`);
  }
}

function sessionsDuCompte(racine: ContexteRacine, compteId: string): { token: string }[] {
  return racine
    .lire()
    .etatWifiCourant.sessions.filter(
      (s): s is { token: string; compte_id: string } =>
        !!s && typeof s === 'object' && (s as { compte_id?: unknown }).compte_id === compteId &&
        typeof (s as { token?: unknown }).token === 'string',
    );
}

function sansSessions(racine: ContexteRacine, tokens: readonly string[]): void {
  racine.modifier((e) => ({
    etatWifiCourant: {
      ...e.etatWifiCourant,
      sessions: e.etatWifiCourant.sessions.filter((s) => !tokens.includes(String((s as { token?: unknown })?.token))),
    },
  }));
}

/** One line of the journal: action, target, details. */
type LigneJournal = [ActionJournal, string, string];

/**
 * An account's change and the journal line that says it, in one store transaction: a page closed
 * meanwhile keeps both or neither. `changer` sees the account as stored (undefined when it is not)
 * and gives the account to store, none, and the line, or null for nothing at all; gives what it gave.
 */
function compteEtJournal(
  racine: ContexteRacine,
  compteId: string,
  changer: (actuel: Compte | undefined) => { compte: Compte | null; ligne: LigneJournal } | null,
): Promise<{ compte: Compte | null; ligne: LigneJournal } | null> {
  const utilisateur = utilisateurAudit(racine);
  return baseLocale.transaction('rw', [baseLocale.comptes, baseLocale.journal], async () => {
    const actuel = compteId ? ((await baseLocale.comptes.get(compteId)) as Compte | undefined) : undefined;
    const change = changer(actuel);
    if (!change) return null;
    if (change.compte) await baseLocale.comptes.put(change.compte);
    await journaliser(utilisateur, ...change.ligne);
    return change;
  });
}

/** Said once a member's change is done, on the LAN server too when sharing. */
function texteAccesFait(nom: string, retrait: boolean): string {
  return retrait ? `${nom} a été retiré de l'équipe immédiatement.` : `Accès de ${nom} réactivé.`;
}

/** A member's change as made on this device, before the LAN server holds it. */
function texteAccesIci(nom: string, retrait: boolean): string {
  return retrait ? `${nom} est retiré sur cet appareil` : `Accès de ${nom} réactivé sur cet appareil`;
}

/** Said while a member's change waits on the LAN server; the member's devices only when there are some. */
function texteAccesEnAttente(nom: string, retrait: boolean, appareils: boolean): string {
  return `${texteAccesIci(nom, retrait)} ; ${retrait && appareils ? 'coupure de ses appareils connectés' : 'mise à jour du partage Wi-Fi'}`;
}

/** Said when a member's change has not reached the LAN server; the member's devices only when there are some. */
function texteAccesNonPorte(nom: string, retrait: boolean, cause: string, appareils: boolean): string {
  if (retrait && appareils) {
    return `${nom} est retiré sur cet appareil, mais ses appareils connectés n'ont pas pu être coupés : ${cause}. Arrêtez puis réactivez le partage Wi-Fi pour les déconnecter.`;
  }
  return `${texteAccesIci(nom, retrait)}, mais le partage Wi-Fi n'a pas pu être mis à jour : ${cause}.`;
}

/**
 * Once the LAN server holds a member's change: a withdrawal revokes the member's sessions (the
 * server ended them as it took the account), a cycle follows, and the change is said done. `tient`:
 * whether this action's word still stands, for a take heard after its wait.
 */
async function accesPorte(
  racine: ContexteRacine,
  services: ServicesEquipe,
  compte: Compte,
  retrait: boolean,
  tient: () => boolean = () => true,
): Promise<void> {
  const nom = compte.nom_complet;
  if (retrait) {
    try {
      const sessions = sessionsDuCompte(racine, compte.id);
      for (const session of sessions) await services.revoquerSessionWifi(session.token);
      sansSessions(racine, sessions.map((s) => s.token));
    } catch (erreur) {
      if (tient()) message(racine, texteAccesNonPorte(nom, retrait, causeDansPhrase(erreur), true));
      return;
    }
  }
  if (!tient()) return;
  void services.tirerEtAppliquerMutations(racine);
  message(racine, texteAccesFait(nom, retrait));
}

/**
 * "Retirer" / "Réactiver" a member. The change is made on this device at once, journal included,
 * so that nothing waits while it is only asked for: a page closed meanwhile keeps it, and the
 * owner's loop carries it to the LAN server with the next snapshot the server takes. While
 * sharing, it is carried now; a withdrawal then revokes the member's sessions (the server ended
 * them as it took the account). A step that fails is said, never shown as done; past the wait,
 * once the server takes it after all, it is done and said then, unless another word was said since
 * or sharing stopped. Never for the owner's account; a row pressed after the member already
 * changed changes nothing.
 */
export async function basculerAccesCollaborateur(
  racine: ContexteRacine,
  compte: Compte,
  services: ServicesEquipe = servicesEquipeNatifs,
): Promise<void> {
  if (compte.role === 'proprietaire') return;
  const retrait = compte.actif === true;
  const nom = compte.nom_complet;
  try {
    const change = await compteEtJournal(racine, compte.id, (actuel = compte) => {
      if ((actuel.actif === true) !== retrait) return null;
      const ligne: LigneJournal = [retrait ? 'REVOCATION_COLLAB' : 'REACTIVATION_COLLAB', compte.identifiant, compte.role];
      return retrait
        ? { compte: { ...actuel, actif: false, reconnect_secret: '' }, ligne }
        : { compte: { ...actuel, actif: true, reconnect_secret: actuel.reconnect_secret || nouveauSecretReconnexion() }, ligne };
    });
    if (!change) {
      await rechargerComptes(racine);
      return;
    }
  } catch (erreur) {
    message(racine, `Impossible de modifier l'accès de ${nom} : ${texteErreur(erreur)}`);
    return;
  }
  await rechargerComptes(racine);
  if (!partageActif(racine, services)) {
    message(racine, texteAccesFait(nom, retrait));
    return;
  }
  const envoi = await porterAuServeur(racine, services, texteAccesEnAttente(nom, retrait, sessionsDuCompte(racine, compte.id).length > 0), {
    suivre: true,
  });
  if (envoi.ok) {
    await accesPorte(racine, services, compte, retrait);
    return;
  }
  // Sharing stopped during the wait: its own message says that no device can connect any more.
  if (envoi.arrete) return;
  const appareils = sessionsDuCompte(racine, compte.id).length > 0;
  const tient = message(racine, texteAccesNonPorte(nom, retrait, envoi.cause, appareils));
  void envoi.suivre?.(tient).then(async (prise) => {
    if (prise) await accesPorte(racine, services, compte, retrait, tient);
  });
}

/**
 * Said once a device's withdrawal has renewed its member's secret: the secret is the member's. A
 * member who comes in by a code the owner accepts (a quick invitation: a PIN nobody knows) keeps
 * every device on that secret; one who signs in with identifier and PIN opens sessions the renewal
 * does not end, and can sign in again on the withdrawn device too.
 */
export const texteAutresAppareils = " Les autres appareils de ce membre devront rejoindre l'équipe à nouveau avec un nouveau code.";
export const texteAutresAppareilsPin =
  ' Ce membre se connecte avec son identifiant et son code PIN : ses autres appareils restent connectés, et il peut reconnecter celui-ci de la même façon.';

function texteAutresAppareilsDe(compte: Compte): string {
  return compte.express_wifi === true ? texteAutresAppareils : texteAutresAppareilsPin;
}

/**
 * The "Retirer" of a connected device. Revoking the session alone would let the device open a new
 * one with the reconnection secret it keeps: the member's secret is replaced here first, and with
 * it the member's other devices that came in on it are out too (they join again with a new code);
 * the message says what that means for this member. The new secret and the journal line are kept
 * together; then, at once and before any wait, the row goes; the session is revoked, and the new
 * secret carried to the server, whose sessions opened with the old one end as it takes it. A page
 * closed during the wait keeps all of it: the owner's loop carries the secret with the next
 * snapshot the server takes. The member stays active.
 */
export async function revoquerAppareilWifi(
  racine: ContexteRacine,
  token: string,
  libelle: string,
  services: ServicesEquipe = servicesEquipeNatifs,
): Promise<void> {
  const session = racine.lire().etatWifiCourant.sessions.find((s) => (s as { token?: unknown })?.token === token) as
    | { compte_id?: unknown }
    | undefined;
  const compteId = typeof session?.compte_id === 'string' ? session.compte_id : '';
  let autres = '';
  // A member who signs in with identifier and PIN comes back by it: the renewed secret blocks no
  // reconnection of theirs, it only has to reach the server, and the messages say no more.
  let parPin = false;
  try {
    const fait = await compteEtJournal(racine, compteId, (compte) => ({
      compte: compte && compte.role !== 'proprietaire' ? { ...compte, reconnect_secret: nouveauSecretReconnexion() } : null,
      ligne: ['REVOCATION_APPAREIL_WIFI', libelle, token.slice(0, 10)],
    }));
    if (fait?.compte) {
      autres = texteAutresAppareilsDe(fait.compte);
      parPin = fait.compte.express_wifi !== true;
    }
  } catch (erreur) {
    message(racine, `Impossible de révoquer l'appareil « ${libelle} » : ${texteErreur(erreur)}`);
    return;
  }
  const attente = parPin ? `Appareil « ${libelle} » déconnecté ; mise à jour du partage Wi-Fi` : `Appareil « ${libelle} » déconnecté ; blocage de sa reconnexion`;
  // The row goes now, and with it the focus, to the message: it says at once what is under way.
  if (partageActif(racine, services)) message(racine, `${attente} : ${texteAttentePortage.serveur}${autres}`);
  sansSessions(racine, [token]);
  await rechargerComptes(racine);

  if (services.supportNatifDisponible()) {
    let coupure: string | null = null;
    try {
      const fin = await attendreAuPlus(services.revoquerSessionWifi(token), services.delaiAttenteServeurMs);
      if (!fin) coupure = texteDelaiPortageDepasse('serveur', services.delaiAttenteServeurMs);
    } catch (erreur) {
      coupure = causeDansPhrase(erreur);
    }
    // The server does not answer: no carry waits on it too (the owner's loop makes it).
    if (coupure !== null) {
      message(
        racine,
        `Appareil « ${libelle} » révoqué sur cet appareil, mais le serveur Wi-Fi local ne l'a pas encore coupé : ${coupure}. Arrêtez puis réactivez le partage Wi-Fi pour le déconnecter.${autres}`,
      );
      return;
    }
  }
  const fait = `Appareil « ${libelle} » déconnecté et révoqué immédiatement.${autres}`;
  if (!partageActif(racine, services)) {
    message(racine, fait);
    return;
  }
  const envoi = await porterAuServeur(racine, services, attente, { fin: autres });
  if (envoi.ok) message(racine, fait);
  // Sharing stopped during the wait: the device is cut with every other one, as its message says.
  else if (!envoi.arrete) {
    message(
      racine,
      parPin
        ? `Appareil « ${libelle} » déconnecté, mais le partage Wi-Fi n'a pas pu être mis à jour : ${envoi.cause}. Il le sera dès que le serveur Wi-Fi local aura répondu.${autres}`
        : `Appareil « ${libelle} » déconnecté, mais sa reconnexion n'a pas pu être bloquée : ${envoi.cause}. Elle le sera dès que le serveur Wi-Fi local aura répondu.${autres}`,
    );
  }
}

/** "Valider l'invitation": a code checked by hand on the owner's device. */
export async function validerCodeInvitation(racine: ContexteRacine, services: ServicesEquipe = servicesEquipeNatifs): Promise<void> {
  const e = racine.lire();
  const code = String(e.codeAValider ?? '').trim();
  if (!/^\d{6}$/.test(code)) {
    message(racine, texteCodeASixChiffres);
    return;
  }
  const invitation = e.invitations.find((i) => i.code === code);
  if (!invitation) {
    message(racine, texteCodeInconnu);
    return;
  }
  const verification = verifierInvitation(invitation, code, services.maintenant());
  if (!verification.valide) {
    message(racine, verification.raison);
    return;
  }
  try {
    await stockerInvitations(
      racine,
      e.invitations.map((i) => (i.code === code ? { ...i, statut: 'consommee' } : i)),
    );
    await journaliser(invitation.identifiant, 'INVITATION_VALIDEE', code, '15min_ok');
  } catch (erreur) {
    message(racine, `Impossible d'enregistrer la validation : ${texteErreur(erreur)}`);
    return;
  }
  racine.modifier({ codeAValider: '' });
  message(
    racine,
    `Invitation ${code} vérifiée et validée pour ${invitation.nom_complet} (${invitation.identifiant}). Ce collaborateur peut se connecter.`,
  );
}

/** "Copier le code". */
export async function copierCodeInvitation(racine: ContexteRacine, services: ServicesEquipe = servicesEquipeNatifs): Promise<void> {
  const invitation = racine.lire().invitationCourante;
  if (!invitation) return;
  const copie = await services.ecrirePressePapiers(invitation.code);
  message(racine, copie ? texteCodeCopie : `Copie impossible sur cet appareil : notez le code ${invitation.code}.`);
}

/** "Envoyer sur WhatsApp": the message with the code, to the member's number, or to nobody in particular. */
export async function envoyerInvitationWhatsApp(
  racine: ContexteRacine,
  services: ServicesEquipe = servicesEquipeNatifs,
): Promise<void> {
  const e = racine.lire();
  const invitation = e.invitationCourante;
  if (!invitation) return;
  const texte = texteInvitationWhatsApp(
    configApplication.nom,
    invitation,
    e.inviteReseau,
    String(e.compteCourant?.nom_complet ?? ''),
  );
  const numero = numeroWhatsAppInvitation(invitation.telephone_whatsapp, paysParCode(e.structure.paysCode).indicatif);
  await services.partagerSurWhatsApp(texte, numero);
}
