// The start-up sequence: collaborator device or owner's device, the session restored, and what
// every screen needs loaded before the root renders anything but its loading line.
import { modulesMetier, paysParCode } from '../catalogue';
import {
  etatServeurWifi as etatServeurWifiNatif,
  lireSourceAppareil as lireSourceAppareilNatif,
  supportNatifDisponible as supportNatifDisponibleNatif,
  type EtatServeurWifi,
} from '../bridge';
import { structureDepuisValeur } from '../settings';
import { lireAuDemarrage, type LectureDemarrage } from '../store/lecture-demarrage';
import { nomBaseLocale } from '../store/nom-base';
import { cleInvitationsEquipe, lireInvitationsStockees } from '../team';
import type { CompteSession, ContexteRacine, EtatApplication, ModeDemarrage } from '../shell';
import { clientCollaborateur, type ClientCollaborateur } from './client-collaborateur';
import { texteVerrouillageDemarrage } from './connexion';
import { empreinteAppareil, idCourtAppareil } from './identifiants-appareil';
import { lireJetonWifi, lireSessionUid, memoriserJetonWifi } from './memoire-session';

/** What the owner's path asks of the native services (replaced in tests). */
export interface ServicesDemarrage {
  /** The accounts, the settings, the invitations and the counts, read without the database code. */
  lireBase?(): Promise<LectureDemarrage>;
  lireSourceAppareil(): Promise<string>;
  supportNatifDisponible(): boolean;
  etatServeurWifi(): Promise<EtatServeurWifi>;
}

/** The start-up's one read of the owner's database. */
export function lireBaseDemarrage(): Promise<LectureDemarrage> {
  return lireAuDemarrage({
    nomBase: nomBaseLocale(),
    cleParametre: 'structure',
    cleMeta: cleInvitationsEquipe,
    tablesModules: modulesMetier.map((m) => m.table),
  });
}

export const servicesDemarrageNatifs: ServicesDemarrage = {
  lireBase: lireBaseDemarrage,
  lireSourceAppareil: lireSourceAppareilNatif,
  supportNatifDisponible: supportNatifDisponibleNatif,
  etatServeurWifi: etatServeurWifiNatif,
};

function estObjet(valeur: unknown): valeur is Record<string, unknown> {
  return typeof valeur === 'object' && valeur !== null && !Array.isArray(valeur);
}

/** An account as received or stored: at least an identifier. */
export function estCompte(valeur: unknown): valeur is CompteSession {
  return estObjet(valeur) && typeof valeur.identifiant === 'string';
}

/** The dialling code of the stored country and one space, for the invitation form. */
export function prefixeWhatsapp(paysCode: unknown): string {
  return `${paysParCode(paysCode).indicatif} `;
}

/**
 * The owner's path, steps 1 to 6: accounts and the remembered session, settings, invitations,
 * the device's short name and, in a native host, the LAN server's state.
 */
export async function lireEtatProprietaire(
  services: ServicesDemarrage,
  sessionUid: string,
): Promise<Partial<EtatApplication>> {
  const changements: Partial<EtatApplication> = {};

  const lecture = await (services.lireBase ?? lireBaseDemarrage)();
  const comptes = lecture.comptes.filter(estCompte) as CompteSession[];
  changements.listeComptes = comptes;
  if (comptes.length > 0) {
    const memorise = sessionUid ? comptes.find((c) => c.id === sessionUid && c.actif === true) : undefined;
    if (memorise) {
      changements.compteCourant = memorise;
      changements.sessionVerrouillee = false;
    } else {
      // A placeholder: the lock screen lets the user choose the account.
      changements.compteCourant = comptes[0];
      changements.raisonVerrouillage = texteVerrouillageDemarrage;
      changements.sessionVerrouillee = true;
    }
  }

  if (lecture.parametre !== undefined && lecture.parametre !== null) {
    changements.structure = structureDepuisValeur(lecture.parametre);
    const stocke = lecture.parametre as { paysCode?: unknown };
    changements.inviteWhatsapp = prefixeWhatsapp(estObjet(stocke) ? stocke.paysCode : undefined);
  }

  if (Array.isArray(lecture.meta)) {
    changements.invitations = lireInvitationsStockees(lecture.meta);
  }

  // Counts read with the rest; a database that predates the order index is counted by the store.
  if (lecture.compteurs) {
    const compteurs = lecture.compteurs;
    changements.compteursModules = Object.fromEntries(modulesMetier.map((m) => [m.id, compteurs[m.table] ?? 0]));
  }

  const source = await services.lireSourceAppareil();
  changements.idCourtCetAppareil = idCourtAppareil(await empreinteAppareil(source));

  if (services.supportNatifDisponible()) {
    try {
      changements.etatWifiCourant = await services.etatServeurWifi();
    } catch {
      // The LAN state stays "not running"; the team screen reads it again.
    }
  }
  return changements;
}

/** The collaborator path: the session restored from this browsing session or reconnected. */
export async function lireEtatCollaborateur(
  client: ClientCollaborateur,
  mode: ModeDemarrage,
  compterDepuisTables: ContexteRacine['compterDepuisTables'],
): Promise<Partial<EtatApplication>> {
  const changements: Partial<EtatApplication> = { modeSecondaire: true, modeDemarrage: mode };
  let message = '';
  let jeton = lireJetonWifi();

  if (!jeton && client.lireReconnexionWifi()) {
    const reponse = await client.reconnecterWifi();
    if (reponse.ok && typeof reponse.token === 'string' && reponse.token) jeton = reponse.token;
    // Being off the network says nothing; only a revocation is worth telling.
    else if (reponse.revoque === true && typeof reponse.erreur === 'string' && reponse.erreur) message = reponse.erreur;
  }

  if (jeton) {
    const snapshot = await client.lireSnapshotWifi(jeton);
    // Reading the snapshot may have reconnected and stored a new token.
    const garde = lireJetonWifi() || jeton;
    if (snapshot.ok && estCompte(snapshot.compte)) {
      changements.jetonWifi = garde;
      changements.connecteWifi = true;
      changements.compteCourant = snapshot.compte;
      if (estObjet(snapshot.structure)) changements.structure = structureDepuisValeur(snapshot.structure);
      if (estObjet(snapshot.tables)) {
        const tables = snapshot.tables as EtatApplication['tablesExternes'];
        changements.tablesExternes = tables;
        changements.compteursModules = compterDepuisTables(tables);
      }
    } else {
      memoriserJetonWifi(null);
      if (typeof snapshot.erreur === 'string' && snapshot.erreur) message = snapshot.erreur;
    }
  }
  changements.messageSecondaire = message;
  return changements;
}

/** Runs once per mount of the root; ends by setting `applicationPrete`. */
export async function demarrerSession(
  racine: ContexteRacine,
  services: ServicesDemarrage = servicesDemarrageNatifs,
): Promise<void> {
  const client = clientCollaborateur();
  const mode: ModeDemarrage = client ? await client.detecterModeDemarrage() : { estSecondaire: false };
  if (client && mode.estSecondaire) {
    racine.modifier(await lireEtatCollaborateur(client, mode, racine.compterDepuisTables));
    racine.modifier({ applicationPrete: true });
    return;
  }
  const etat = await lireEtatProprietaire(services, lireSessionUid());
  racine.modifier(etat);
  if (!etat.compteursModules) await racine.recompterFiches();
  racine.modifier({ applicationPrete: true });
}
