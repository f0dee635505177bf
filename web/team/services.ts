// What the team's handlers call outside the local database: the host's LAN server through the
// bridge, the LAN subsystem's snapshot and pull, the clipboard, WhatsApp and the clock. Handed
// in, so that tests replace them.
import {
  arreterServeurWifi,
  DELAI_ATTENTE_SERVEUR_MS,
  demarrerServeurWifi,
  majSnapshotWifi,
  originePage,
  partagerSurWhatsApp,
  revoquerSessionWifi,
  supportNatifDisponible,
  type EtatServeurWifi,
} from '../bridge';
import { hacherPbkdf2 } from '../store/crypto';
import type { ContexteRacine, IssuePortage, OptionsPortage } from '../shell';

/** The owner's side of the LAN exchange, plugged in by the LAN subsystem. */
export interface EchangesLanEquipe {
  /** The snapshot text the LAN server is started with and updated from. */
  construireSnapshotWifi(racine: ContexteRacine): Promise<string>;
  /** One pull-and-apply cycle (it ends by pushing a fresh snapshot); never fails. */
  tirerEtAppliquerMutations(racine: ContexteRacine): Promise<void>;
  /**
   * Carries the accounts as stored now to the LAN server, until it takes them (a pull first when
   * it holds account changes of its own); holds no pull. Fails with a push's failure.
   */
  porterComptesAuServeur(racine: ContexteRacine, options: OptionsPortage): Promise<IssuePortage>;
  /**
   * The same for the invitations as stored now (a new code) with the accounts they name: until the
   * server takes them, it answers a phone presenting the new code that it does not know it.
   */
  porterInvitationsAuServeur(racine: ContexteRacine, options: OptionsPortage): Promise<IssuePortage>;
  /**
   * Runs `travail`, which builds a snapshot and hands it to the LAN server, in the one queue of
   * the owner's publications: after every snapshot built before it. Gives its result or failure.
   */
  publierDansLOrdre<T>(travail: () => Promise<T>): Promise<T>;
}

export interface ServicesEquipe extends EchangesLanEquipe {
  supportNatifDisponible(): boolean;
  demarrerServeurWifi(snapshotJson: string, port?: number): Promise<EtatServeurWifi>;
  arreterServeurWifi(): Promise<unknown>;
  majSnapshotWifi(snapshotJson: string): Promise<unknown>;
  revoquerSessionWifi(token: string): Promise<unknown>;
  hacherPbkdf2(secret: string, selHex: string): Promise<string>;
  /** The page's own origin: the base of an invitation made without the LAN server. */
  originePage(): string;
  /** True once the text is on the clipboard. */
  ecrirePressePapiers(texte: string): Promise<boolean>;
  /** Opens WhatsApp with the text for `telephone`; without a number, without a recipient. */
  partagerSurWhatsApp(texte: string, telephone: string): Promise<void>;
  maintenant(): Date;
  /** How long an action waits for the LAN server before saying it could not reach it. */
  delaiAttenteServeurMs: number;
}

const SANS_ECHANGES = 'Le partage Wi-Fi local n’est pas disponible dans cette version.';

let echangesBranches: EchangesLanEquipe | null = null;

/** The LAN subsystem plugs in its snapshot and pull here at start-up. */
export function brancherEchangesEquipe(echanges: EchangesLanEquipe | null): void {
  echangesBranches = echanges;
}

async function ecrirePressePapiers(texte: string): Promise<boolean> {
  try {
    const pressePapiers = globalThis.navigator?.clipboard;
    if (!pressePapiers || typeof pressePapiers.writeText !== 'function') return false;
    await pressePapiers.writeText(texte);
    return true;
  } catch {
    // Refused (no focus, no permission): the caller says the copy did not happen.
    return false;
  }
}

export const servicesEquipeNatifs: ServicesEquipe = {
  construireSnapshotWifi: (racine) =>
    echangesBranches ? echangesBranches.construireSnapshotWifi(racine) : Promise.reject(new Error(SANS_ECHANGES)),
  tirerEtAppliquerMutations: async (racine) => {
    await echangesBranches?.tirerEtAppliquerMutations(racine);
  },
  porterComptesAuServeur: (racine, options) =>
    echangesBranches ? echangesBranches.porterComptesAuServeur(racine, options) : Promise.resolve<IssuePortage>('pris'),
  porterInvitationsAuServeur: (racine, options) =>
    echangesBranches ? echangesBranches.porterInvitationsAuServeur(racine, options) : Promise.resolve<IssuePortage>('pris'),
  publierDansLOrdre: (travail) => (echangesBranches ? echangesBranches.publierDansLOrdre(travail) : travail()),
  supportNatifDisponible,
  demarrerServeurWifi,
  arreterServeurWifi,
  majSnapshotWifi,
  revoquerSessionWifi,
  hacherPbkdf2: (secret, sel) => hacherPbkdf2(secret, sel),
  originePage,
  ecrirePressePapiers,
  // An invitation without a number goes to nobody in particular, never to a default recipient.
  partagerSurWhatsApp: (texte, telephone) => partagerSurWhatsApp(texte, telephone, ''),
  maintenant: () => new Date(),
  delaiAttenteServeurMs: DELAI_ATTENTE_SERVEUR_MS,
};
