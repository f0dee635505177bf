// The root's operations that open, lock and switch sessions.
import { supportNatifDisponible } from '../bridge';
import { structureDepuisValeur, type Structure } from '../settings';
import { appliquerTheme } from '../shell/affichage';
import type { CompteSession, ContexteRacine } from '../shell';
import { clientCollaborateur, type ReponseSessionWifi } from './client-collaborateur';
import { texteVerrouillageManuel } from './connexion';
import { estCompte } from './demarrage';
import { definirModeSecondaire, lireJetonWifi, memoriserJetonWifi, memoriserSessionUid } from './memoire-session';

export const texteDeconnexionEquipe = "Vous avez été déconnecté de l'équipe.";

/** The lock screen's `onConnecte`: the account unlocked with its PIN opens on the dashboard. */
export function ouvrirSessionDeverrouillee(racine: ContexteRacine, compte: CompteSession): void {
  memoriserSessionUid(compte.id);
  racine.refs.derniereActivite = Date.now();
  racine.modifier({ compteCourant: compte, sessionVerrouillee: false, raisonVerrouillage: '', ecranCourant: 'accueil' });
}

/** The join screen's `onConnecteWifi`: an accepted reply with its token and account. */
export function ouvrirSessionWifi(racine: ContexteRacine, reponse: ReponseSessionWifi): void {
  const jeton = typeof reponse.token === 'string' ? reponse.token : '';
  if (!jeton || !estCompte(reponse.compte)) return;
  racine.refs.derniereActivite = Date.now();
  racine.modifier({
    jetonWifi: jeton,
    connecteWifi: true,
    compteCourant: reponse.compte,
    messageSecondaire: '',
    ...(reponse.structure && typeof reponse.structure === 'object'
      ? { structure: structureDepuisValeur(reponse.structure) }
      : {}),
    ecranCourant: 'accueil',
  });
  const resynchroniser = clientCollaborateur()?.resynchroniserSecondaire;
  if (resynchroniser) void resynchroniser(racine, jeton);
}

/** Switches to collaborator mode; the join screen shows (no collaborator session is open yet). */
export function passerEnModeSecondaire(racine: ContexteRacine): void {
  definirModeSecondaire(true);
  racine.modifier({ modeSecondaire: true, modeDemarrage: { estSecondaire: true }, messageSecondaire: '' });
}

/** Leaves collaborator mode: the wizard or the lock screen shows again, as before the switch. */
export function quitterModeSecondaire(racine: ContexteRacine): void {
  definirModeSecondaire(false);
  memoriserJetonWifi(null);
  racine.modifier({ jetonWifi: '', modeSecondaire: false, messageSecondaire: '' });
}

/** A page served by the owner's device (its marker present) cannot leave collaborator mode. */
export function sortieModeSecondairePermise(): boolean {
  if (supportNatifDisponible()) return true;
  try {
    return document.querySelector('meta[name="kestro-wifi-host"]') === null;
  } catch {
    return true;
  }
}

/** The wizard's `onTerminer`: the owner's account, then the shell unlocked on the dashboard. */
export async function creerCompteProprietaire(
  racine: ContexteRacine,
  identifiant: string,
  pin: string,
  structure: Structure,
): Promise<void> {
  // The account's writing comes with the wizard, fetched on the first start only.
  const { enregistrerCompteProprietaire } = await import('./compte-proprietaire');
  const compte = await enregistrerCompteProprietaire(identifiant, pin, structure);
  memoriserSessionUid(compte.id);
  racine.refs.derniereActivite = Date.now();
  racine.modifier({
    compteCourant: compte,
    listeComptes: [compte],
    sessionVerrouillee: false,
    structure,
    ecranCourant: 'accueil',
  });
  await racine.recompterFiches();
}

/**
 * Ends a collaborator session on both devices; the device stays in collaborator mode. The session
 * ended is the one the page holds now: a reconnection inside a read stores its new token before
 * the root takes it, and that token is the live one on the owner's device.
 */
function fermerSessionWifi(racine: ContexteRacine, message: string): void {
  const jetons = [...new Set([lireJetonWifi(), racine.lire().jetonWifi].filter((jeton) => jeton !== ''))];
  const client = clientCollaborateur();
  memoriserJetonWifi(null);
  // Unreachable owner: its side of the session lapses after 5 idle minutes; the user is already told the session ended.
  if (client) for (const jeton of jetons) void client.deconnecterWifi(jeton).catch(() => undefined);
  racine.modifier({ jetonWifi: '', compteCourant: null, tablesExternes: {}, messageSecondaire: message });
}

/** The shell's lock and disconnect buttons. */
export function verrouillerSession(racine: ContexteRacine): void {
  const etat = racine.lire();
  // The account finds its theme again when it comes back.
  appliquerTheme(etat.theme, etat.compteCourant?.id);
  if (etat.modeSecondaire) {
    fermerSessionWifi(racine, texteDeconnexionEquipe);
    return;
  }
  memoriserSessionUid(null);
  racine.modifier({
    raisonVerrouillage: texteVerrouillageManuel,
    sessionVerrouillee: true,
    menuModulesOuvert: false,
    menuPlusOuvert: false,
  });
}

/** The automatic end of an open session (no theme stored, drawers left as they are). */
export function expirerSession(racine: ContexteRacine, texte: string): void {
  if (racine.lire().modeSecondaire) {
    fermerSessionWifi(racine, texte);
    return;
  }
  memoriserSessionUid(null);
  racine.modifier({ raisonVerrouillage: texte, sessionVerrouillee: true });
}
