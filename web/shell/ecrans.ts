// What a screen is to the shell: its id, its place in the menus, who may open it, how the main
// area obtains it and what it hands it. The registry that lists every screen sits above the
// subsystems, beside the application's entry point.
import type { ComponentType } from 'preact';
import type { DefinitionModule, Pays } from '../catalogue';
import type { DroitsRole } from './droits';
import type { ContexteRacine } from './etat';
import type { IdEcran } from './id-ecran';
import type { RaccordsApplication } from './raccords';

export type { IdEcran } from './id-ecran';

export type RoleEcran = 'racine' | 'module_principal' | 'secondaire';
export type Barre = 'superieure' | 'contextuelle' | 'inferieure';

/** Where a screen opens, or is offered: on every device, or on the owner's device only. */
export type Appareil = 'tous' | 'proprietaire';

/** The menus built from this registry. */
export type MenuNavigation = 'barreLaterale' | 'tiroirModules' | 'tiroirPlus';

/** A screen's place in one menu. */
export interface PlaceMenu {
  /** The label this menu gives the screen (menus name one screen differently). */
  libelle: string;
  /** The side bar's label on tablets, when it differs from `libelle`. */
  libelleCourt?: string;
  /** Order within the menu. */
  rang: number;
  /** Drawn before the business modules: at the top of the side bar, in the "Navigation" section of the "Modules" drawer. */
  avantModules?: boolean;
  testId?: string;
}

/** What the main area hands a screen's component. */
export interface ProprietesEcran {
  racine: ContexteRacine;
  /** The subsystems plugged into the root, for a screen that hands work to them. */
  raccords: RaccordsApplication;
  derives: ValeursDerivees;
}

/** How the main area obtains a screen's component, on its first opening. */
export type ChargeurEcran = () => Promise<ComponentType<ProprietesEcran>>;

export interface DefinitionEcran {
  ecran: IdEcran;
  titreDefaut: string;
  /** Icon name; null for "module", which shows the module's own icon. */
  icone: string | null;
  /** The right of the role needed to open the screen; null: every role. */
  droit: keyof DroitsRole | null;
  /** Devices on which the screen opens; elsewhere opening it is a silent no-op. */
  appareil: Appareil;
  /** Devices whose menus offer it (a screen may open everywhere yet be offered on the owner's device only). */
  appareilMenus: Appareil;
  /** Its place in each menu that offers it; the modules are listed by the menus from the catalogue. */
  menus: Partial<Record<MenuNavigation, PlaceMenu>>;
  /** The update reminder dot follows its label in every menu. */
  pastilleMiseAJour?: boolean;
  /**
   * Its component, loaded on first opening, so that its code is not part of the first page load
   * (the lock screen shows before any screen reached after sign-in is fetched). Write it as
   * `() => import('./x/EcranX').then((m) => m.EcranX)` and import the component nowhere else.
   * Absent: the main area says the screen is not available yet.
   */
  charger?: ChargeurEcran;
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
  // Descriptive members, kept with the entry for readers and tools; the shell does not consult them.
  role: RoleEcran;
  estSecondaire: boolean;
  pointsEntree: string[];
  destinationsSortie: string[];
  comportementRetour: string;
  comportementFermer: string;
  protectionSaisie: boolean;
  barresRequises: Barre[];
}

/** Values every render derives from the root's state (never stored). */
export interface ValeursDerivees {
  /** The module shown by "module": `moduleCourant`, else the first module. */
  definitionModuleCourant: DefinitionModule;
  /** The first three modules (bottom bar) and the others ("Plus" drawer). */
  modulesBarreInferieure: DefinitionModule[];
  modulesPlus: DefinitionModule[];
  pays: Pays;
  totalFiches: number;
  demandesEnAttente: unknown[];
  /** The QR Code of the shown invitation's link at 200 px; empty without an invitation. */
  qrInvitation: string;
  definitionEcran: DefinitionEcran;
  barreInferieureMasquee: boolean;
  /** A collaborator device that joined, is connected, and has not received the owner's first snapshot yet. */
  donneesEnChargement: boolean;
}
