// What the screen's parts share: the module shown, its state and the operations that change it.
import type { DefinitionModule } from '../catalogue';
import type { Structure } from '../catalogue';
import type { FicheModule } from '../store';
import type { DroitsRole, MemoireRetour } from '../shell';
import type { SensTri } from './liste';
import type { SousVue, ValeursFormulaire } from './formulaire';
import type { RefusExterne } from './enregistrement';
import type { AlignementCellule, AlignementTableau, Orientation, TypeDocument } from '../documents';
import type { Travail } from '../fields';

/** The orientation of each of the module's documents, remembered on the device. */
export type OrientationsModule = Record<TypeDocument, Orientation>;

/** The header or cell whose alignment the alignment toolbar changes. */
export interface CibleAlignement {
  /** A record's id, or "__header__". */
  ligneId: string;
  colCle: string;
  estEntete: boolean;
  libelleCol: string;
  /** Row number on screen from 1; 0 for the header. */
  indexLigne: number;
}

/** A pending deletion waiting for the user's confirmation. */
export interface DemandeSuppression {
  ids: string[];
  libelle: string;
}

/**
 * The screen's works that write or send, each acting once per intent: its buttons take the work's
 * attributes (`bouton`) and their presses go through its guard (`lancer`).
 */
export interface TravauxModule {
  /** The form's save: its submission and the unsaved-changes dialog's "Enregistrer". */
  enregistrement: Travail;
  /** The delete confirmation, of one record or of a selection. */
  suppression: Travail;
  exportCsv: Travail;
  importCsv: Travail;
  whatsApp: Travail;
  /** Printing a record or a selection without the preview. */
  impression: Travail;
}

export interface EcranCourant {
  config: DefinitionModule;
  devise: string;
  structure: Structure;
  droits: DroitsRole;
  modeFormation: boolean;
  telephone: boolean;

  fiches: FicheModule[];
  chargement: boolean;
  /** Every row of the table is read (else only the first rows of the list): counts, totals and exports wait for it. */
  complet: boolean;
  /** The visible rows (status filter and search), in no display order: what counts, indicators and totals use. */
  filtrees: readonly FicheModule[];
  /** The visible rows in display order; the whole sort is made on the first call. */
  visiblesEnOrdre(): FicheModule[];
  /** Label and displayed value of each indicator card, over the visible rows. */
  indicateurs: { libelle: string; valeur: string }[];
  /** The first visible rows, those drawn so far; more are drawn as the user scrolls down. */
  lignesAffichees: FicheModule[];
  recherche: string;
  filtreStatut: string;
  triColonne: string;
  triSens: SensTri;
  selection: string[];
  sousVue: SousVue;
  editionId: string | null;
  ficheAffichee: FicheModule | null;
  valeurs: ValeursFormulaire;
  erreurs: Record<string, string>;
  /** Counts the submissions refused for invalid fields: each one sends the focus to the first of them. */
  tentativesInvalides: number;
  message: string;
  suppression: DemandeSuppression | null;
  modaleNonEnregistre: boolean;
  outilsOuverts: boolean;
  actionsLigne: string | null;
  champNumeriqueFocus: string | null;
  peutEntrainer: boolean;
  /** The list's control that opened the record sheet or the form: the focus goes back to it with the list. */
  retourListe: MemoireRetour;
  travaux: TravauxModule;
  /** On a staff phone: the member's changes of this module that the owner's device refused. */
  refus: readonly RefusExterne[];

  changerRecherche(texte: string): void;
  changerFiltre(filtre: string): void;
  effacerFiltres(): void;
  basculerTri(cle: string): void;
  basculerSelection(id: string): void;
  basculerToutSelectionner(): void;
  fermerMessage(): void;
  afficherPlus(): void;
  basculerOutils(): void;
  fermerOutils(): void;
  ouvrirActionsLigne(id: string | null): void;
  ouvrirFiche(fiche: FicheModule): void;
  fermerSousVue(force: boolean): void;
  ouvrirCreation(): void;
  ouvrirEdition(fiche: FicheModule): void;
  modifierChamp(cle: string, valeur: unknown): void;
  focaliserChampNumerique(cle: string | null): void;
  validerEtEnregistrer(): Promise<boolean>;
  /** Opens the form again on a refused change, with what was typed. */
  reprendreRefus(refus: RefusExterne): void;
  /** Lets a refused change go, at its member's word. */
  abandonnerRefus(refus: RefusExterne): void;
  fermerModaleNonEnregistre(): void;
  entrainer(): void;
  demanderSuppressionSelection(): void;
  demanderSuppressionFiche(fiche: FicheModule): void;
  demanderSuppressionLigne(fiche: FicheModule): void;
  annulerSuppression(): void;
  confirmerSuppression(): Promise<void>;
  exporterCsv(fiches: readonly FicheModule[]): Promise<void>;
  importerCsv(evenement: Event): Promise<void>;
  partagerFicheWhatsApp(fiche: FicheModule): void;

  orientations: OrientationsModule;
  alignement: AlignementTableau;
  modeAlignement: boolean;
  porteeAlignement: 'cellule' | 'colonne';
  cibleAlignement: CibleAlignement | null;
  changerOrientation(typeDocument: TypeDocument, orientation: Orientation): void;
  ouvrirApercuListe(fiches: FicheModule[], titre: string): void;
  /** The list of the visible rows, "État — <nom>". */
  ouvrirApercuEtat(): void;
  ouvrirFicheVierge(): void;
  ouvrirApercuFiche(fiche: FicheModule): void;
  imprimerFiche(fiche: FicheModule): Promise<void>;
  imprimerListe(fiches: FicheModule[], titre: string): Promise<void>;
  basculerModeAlignement(): void;
  changerPorteeAlignement(portee: 'cellule' | 'colonne'): void;
  ciblerCellule(ligneId: string, colCle: string, estEntete: boolean, indexLigne: number): void;
  appliquerAlignement(partiel: AlignementCellule): void;
  reinitialiserAlignement(): void;
}
