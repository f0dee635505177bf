// The state shared by every screen, owned by the application root, with its initial values.
import type { VNode } from 'preact';
import { modulesMetier, structureParDefaut, type Structure } from '../catalogue';
import { etatServeurWifiDefaut, type EtatServeurWifi } from '../bridge';
import type { EntreeJournal, FicheModule } from '../store';
import {
  appliquerModeTelephone,
  lireAffichageFormulaire,
  lireTheme,
  type AffichageFormulaire,
  type Theme,
} from './affichage';
import type { CompteursModules } from './comptage';
import type { Emplacement } from './navigation';
import type { DroitsRole } from './droits';
import type { IdEcran } from './id-ecran';
import type { ConflitSync, InvitationEquipe, ModaleSauvegarde } from './formes-etat';

/** The members of an account that the shell reads; the full account record passes through unchanged. */
export interface CompteSession {
  id: string;
  identifiant: string;
  nom_complet?: string;
  role: string;
  [membre: string]: unknown;
}

/** How this copy of the application started: as a collaborator device or not (and what it found). */
export interface ModeDemarrage {
  estSecondaire: boolean;
  [membre: string]: unknown;
}

export type SousVueModule = 'liste' | 'formulaire' | 'fiche';
export type Orientation = 'portrait' | 'landscape';

/** What the application-level A4 viewer reads of a document (the full document passes through). */
export interface DocumentA4Affiche {
  titre?: string;
  sousTitre?: string;
  reference?: string;
  dateDocument?: string;
  pairesFiche?: unknown[];
  entetes?: unknown[];
  lignes?: unknown[];
  ligneTotaux?: unknown;
  alignements?: unknown[];
  signable?: boolean;
  [membre: string]: unknown;
}

/** A document opened in the root's viewer; it is rebuilt whenever its orientation changes. */
export interface DocumentApplication {
  nomBaseFichier: string;
  orientation: Orientation;
  construireOptions: (orientation: Orientation) => DocumentA4Affiche;
}

export interface EtatApplication {
  applicationPrete: boolean;
  modeSecondaire: boolean;
  modeDemarrage: ModeDemarrage;
  jetonWifi: string;
  connecteWifi: boolean;
  synchroEnCours: boolean;
  messageSecondaire: string;
  tablesExternes: Record<string, FicheModule[]>;
  fileHorsLigne: unknown[];
  /** On a staff phone: the kept changes the owner's device refused, each waiting for its member. */
  refusWifi: unknown[];
  compteCourant: CompteSession | null;
  listeComptes: CompteSession[];
  sessionVerrouillee: boolean;
  raisonVerrouillage: string;
  structure: Structure;
  ecranCourant: IdEcran;
  moduleCourant: string;
  pileNavigation: Emplacement[];
  modeTelephone: boolean;
  formulaireModifie: boolean;
  sousVueModule: SousVueModule;
  /** The navigation held behind the unsaved-changes dialog. */
  navigationEnAttente: (() => void) | null;
  modeFormation: boolean;
  theme: Theme;
  affichageFormulaire: AffichageFormulaire;
  orientationsDocuments: unknown;
  ongletParametres: string;
  menuModulesOuvert: boolean;
  menuPlusOuvert: boolean;
  barreLateraleRepliee: boolean;
  idCourtCetAppareil: string;
  messageParametres: string;
  compteursModules: CompteursModules;
  conflits: ConflitSync[];
  rappelMiseAJour: boolean;
  versionInstallee: string | null;
  documentOuvert: DocumentApplication | null;
  statutOperation: string;
  empreinteCopiee: string;
  modaleSauvegarde: ModaleSauvegarde | null;
  etatWifiCourant: EtatServeurWifi;
  inviteNom: string;
  inviteIdentifiant: string;
  inviteMotDePasse: string;
  invitePin: string;
  inviteWhatsapp: string;
  inviteRole: string;
  inviteReseau: string;
  invitations: InvitationEquipe[];
  invitationCourante: InvitationEquipe | null;
  codeAValider: string;
  messageEquipe: string;
  /** A team action runs (it may wait for the LAN server): the team's buttons stay busy, whichever screen is shown. */
  actionEquipeEnCours: boolean;
  entreesJournal: EntreeJournal[];
  resultatJournal: string;
}

/** Plain mutable cells of the root: changing them never re-renders. */
export interface RefsApplication {
  titreEnTete: HTMLElement | null;
  derniereActivite: number;
  debutArrierePlan: number | null;
  tirageEnCours: boolean;
}

export function etatWifiCourantInitial(): EtatServeurWifi {
  return { ...etatServeurWifiDefaut, sessions: [], demandes: [] };
}

export interface ValeursInitialesExternes {
  fileHorsLigne?: unknown[];
  refusWifi?: unknown[];
  conflits?: ConflitSync[];
  rappelMiseAJour?: boolean;
  versionInstallee?: string | null;
  orientationsDocuments?: unknown;
}

export function etatInitial(externes: ValeursInitialesExternes = {}): EtatApplication {
  return {
    applicationPrete: false,
    modeSecondaire: false,
    modeDemarrage: { estSecondaire: false },
    jetonWifi: '',
    connecteWifi: true,
    synchroEnCours: false,
    messageSecondaire: '',
    tablesExternes: {},
    fileHorsLigne: externes.fileHorsLigne ?? [],
    refusWifi: externes.refusWifi ?? [],
    compteCourant: null,
    listeComptes: [],
    sessionVerrouillee: false,
    raisonVerrouillage: '',
    structure: { ...structureParDefaut },
    ecranCourant: 'accueil',
    moduleCourant: modulesMetier[0]?.id ?? 'module1',
    pileNavigation: [],
    modeTelephone: appliquerModeTelephone(),
    formulaireModifie: false,
    sousVueModule: 'liste',
    navigationEnAttente: null,
    modeFormation: false,
    theme: lireTheme(),
    affichageFormulaire: lireAffichageFormulaire(),
    orientationsDocuments: externes.orientationsDocuments ?? {},
    ongletParametres: 'tous',
    menuModulesOuvert: false,
    menuPlusOuvert: false,
    barreLateraleRepliee: false,
    idCourtCetAppareil: '',
    messageParametres: '',
    compteursModules: {},
    conflits: externes.conflits ?? [],
    rappelMiseAJour: externes.rappelMiseAJour ?? false,
    versionInstallee: externes.versionInstallee ?? null,
    documentOuvert: null,
    statutOperation: '',
    empreinteCopiee: '',
    modaleSauvegarde: null,
    etatWifiCourant: etatWifiCourantInitial(),
    inviteNom: '',
    inviteIdentifiant: '',
    inviteMotDePasse: '',
    invitePin: '',
    inviteWhatsapp: '+242 ',
    inviteRole: 'operateur',
    inviteReseau: 'Wi-Fi Équipe',
    invitations: [],
    invitationCourante: null,
    codeAValider: '',
    messageEquipe: '',
    actionEquipeEnCours: false,
    entreesJournal: [],
    resultatJournal: '',
  };
}

export type Changements = Partial<EtatApplication> | ((etat: EtatApplication) => Partial<EtatApplication>);

/**
 * What the root hands to the code that later subsystems plug into it (start-up, lock screen,
 * LAN loops, screens, dialogs): the state of this render, the latest state for asynchronous
 * code, the one way to change it, the reference cells and the root's functions.
 */
export interface ContexteRacine {
  etat: EtatApplication;
  lire(): EtatApplication;
  modifier(changements: Changements): void;
  refs: RefsApplication;
  droits: DroitsRole;
  recompterFiches(): Promise<void>;
  compterDepuisTables(tables: Record<string, readonly unknown[] | undefined>): CompteursModules;
  ouvrirEcran(ecran: IdEcran, reinitialiser?: boolean): void;
  ouvrirModule(moduleId: string): void;
  declencherRetour(): void;
  verrouillerSession(): void;
  protegerNavigation(navigation: () => void): void;
  /** After a change of the owner's data (records, settings): one LAN cycle while sharing is on. */
  apresModificationDonnees(): void;
}

export type Rendu = (racine: ContexteRacine) => VNode | null;
