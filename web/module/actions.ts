// What the module screen does to records (read, save, delete, CSV import and export, WhatsApp
// summary), with the services it calls handed in, so that each failure is decided here and the
// screen only shows the outcome.
import { appliquerChampsCalcules, dateDuJour, type DefinitionModule } from '../catalogue';
import { enregistrerFichierLocal, partagerSurWhatsApp, texteVersBase64 } from '../bridge';
import { lireDebutTable, lireTableModule, type DebutTable, type FicheModule, type OrdreListe } from '../store';
import type { DroitsRole } from '../shell';
import { MESSAGE_CSV_ILLISIBLE, TYPE_MIME_CSV, lireCsvImport, nomFichierCsv, texteExportCsv } from './csv';
import {
  enregistrerFicheModule,
  supprimerFichesModule,
  type ContexteEnregistrement,
  type ResultatEnregistrement,
  type ResultatSuppression,
} from './enregistrement';
import { validerValeurs, type ValeursFormulaire } from './formulaire';
import { ordonnerVisibles, texteRecherchable } from './liste';
import { texteRecapitulatifWhatsApp } from './whatsapp';

/** The services the actions call (replaced in tests). */
export interface ServicesModule {
  lireTableModule(table: string, surPartie?: (partie: FicheModule[]) => void): Promise<FicheModule[]>;
  lireDebutTable(table: string, modeFormation: boolean, ordre: OrdreListe, n: number): Promise<DebutTable | null>;
  enregistrerFicheModule(
    contexte: ContexteEnregistrement,
    table: string,
    valeurs: ValeursFormulaire,
    versionBase?: number,
  ): Promise<ResultatEnregistrement>;
  supprimerFichesModule(contexte: ContexteEnregistrement, table: string, ids: readonly string[]): Promise<ResultatSuppression>;
  enregistrerFichierLocal(
    nomFichier: string,
    typeMime: string,
    contenuBase64: string,
    ouvrirApres: boolean,
  ): Promise<{ ok: boolean; message: string }>;
  partagerSurWhatsApp(texte: string): Promise<void>;
  dateDuJour(): string;
}

export const servicesModuleLocaux: ServicesModule = {
  lireTableModule: (table, surPartie) => lireTableModule(table, undefined, surPartie),
  lireDebutTable: (table, modeFormation, ordre, n) => lireDebutTable(table, modeFormation, ordre, n),
  enregistrerFicheModule,
  supprimerFichesModule,
  enregistrerFichierLocal,
  partagerSurWhatsApp: (texte) => partagerSurWhatsApp(texte),
  dateDuJour: () => dateDuJour(),
};

/** On a collaborator device (outside training): the rows of the owner's table held in memory, training rows left out. */
export function fichesExternes(table: readonly FicheModule[] | undefined): FicheModule[] {
  return (table ?? []).filter((f) => f.est_formation !== true);
}

/**
 * The local table's rows of the current mode (training or not), each with its search text made as
 * its part of the table arrives. Null when the table cannot be read: the screen keeps the rows it
 * shows.
 */
export async function lireFichesLocales(
  services: ServicesModule,
  table: string,
  modeFormation: boolean,
): Promise<FicheModule[] | null> {
  const duMode = (f: FicheModule) => (f.est_formation === true) === modeFormation;
  try {
    const toutes = await services.lireTableModule(table, (partie) => {
      for (const fiche of partie) if (duMode(fiche)) texteRecherchable(fiche);
    });
    return toutes.filter(duMode);
  } catch {
    // The previous rows stay; nothing is shown for a failed read.
    return null;
  }
}

/**
 * The first `n` rows of the list in the given order (newest first or a sort column), read through
 * the table's order index: the same rows, in the same order, as the whole table would give. Null
 * when that order has no index or the read fails: the screen then reads the whole table.
 */
export async function lirePremieresFiches(
  services: ServicesModule,
  config: DefinitionModule,
  modeFormation: boolean,
  ordre: OrdreListe,
  n: number,
): Promise<{ fiches: FicheModule[]; toutes: boolean } | null> {
  let debut: DebutTable | null;
  try {
    debut = await services.lireDebutTable(config.table, modeFormation, ordre, n);
  } catch {
    // The whole-table read that follows reports nothing either; it keeps the rows shown.
    return null;
  }
  if (!debut) return null;
  // The candidates in id order, as the whole table comes, so that equal rows keep the same order.
  const candidats = [...debut.fiches].sort((a, b) => (a.id < b.id ? -1 : a.id > b.id ? 1 : 0));
  const fiches = ordonnerVisibles(candidats, config.champs, ordre.colonne, ordre.sens).premieres(n);
  for (const fiche of fiches) texteRecherchable(fiche);
  return { fiches, toutes: debut.toutes };
}

/** Outcome of the form's save. */
export type IssueEnregistrement =
  /** The role may not write: nothing checked, nothing saved. */
  | { issue: 'refuse'; message: string }
  /** Fields in error: the form stays open with these errors. */
  | { issue: 'invalide'; erreurs: Record<string, string> }
  /** Not applied; a conflict sends the user back to the list, where the conflict dialog decides. */
  | { issue: 'echec'; message: string; conflit: boolean; refus?: string }
  /** `op`: kept on a collaborator device, the owner's answer still to come. */
  | { issue: 'enregistre'; message: string; record?: FicheModule; op?: string };

/** The record being edited, or null for a new record. */
export interface EditionEnCours {
  id: string;
  version: number | null;
}

export async function enregistrerFormulaire(
  services: ServicesModule,
  contexte: ContexteEnregistrement,
  config: DefinitionModule,
  droits: DroitsRole,
  valeurs: ValeursFormulaire,
  edition: EditionEnCours | null,
): Promise<IssueEnregistrement> {
  if (!droits.peutEcrire) return { issue: 'refuse', message: 'Rôle Lecteur : enregistrement refusé (lecture seule).' };
  const aValider = appliquerChampsCalcules(config, valeurs);
  const erreurs = validerValeurs(config.champs, aValider);
  if (Object.keys(erreurs).length > 0) return { issue: 'invalide', erreurs };
  const fiche: ValeursFormulaire = { ...aValider, est_exemple: false };
  if (edition) fiche.id = edition.id;
  let resultat: ResultatEnregistrement;
  try {
    resultat = await services.enregistrerFicheModule(contexte, config.table, fiche, edition ? (edition.version ?? 1) : undefined);
  } catch {
    // The local write was rolled back: the form stays open with its values.
    resultat = { ok: false, conflit: false, message: '' };
  }
  if (!resultat.ok) {
    return {
      issue: 'echec',
      message: resultat.message || 'Enregistrement non appliqué.',
      conflit: resultat.conflit,
      ...(resultat.refus ? { refus: resultat.refus } : {}),
    };
  }
  return {
    issue: 'enregistre',
    message: resultat.message || (edition ? 'Modifications enregistrées.' : 'Enregistrement créé avec succès.'),
    record: resultat.record,
    ...(resultat.op ? { op: resultat.op } : {}),
  };
}

/**
 * Outcome of a confirmed deletion: the ids now gone (the screen reloads when there are some), and the
 * operations of those only kept on the device, whose answer is still to come.
 */
export interface IssueSuppression {
  supprimes: string[];
  message: string;
  enAttente: string[];
}

/** Said of deletions the owner's device took. */
export function texteSuppressionsDefinitives(n: number): string {
  return `${n} élément(s) supprimé(s) définitivement.`;
}

/** Said of deletions only kept on the device: not final until the owner's device takes them. */
export function texteSuppressionsGardees(n: number, motif: string): string {
  const suite = motif ? ` — ${motif}` : '';
  return `${n} suppression(s) gardée(s) sur ce téléphone, pas encore prise(s) par le poste patron : définitive(s) une fois qu'il l'aura prise(s)${suite}`;
}

export async function supprimerFiches(
  services: ServicesModule,
  contexte: ContexteEnregistrement,
  table: string,
  ids: readonly string[],
): Promise<IssueSuppression> {
  try {
    const { supprimes, refus, gardees } = await services.supprimerFichesModule(contexte, table, ids);
    const prises = supprimes.length - (gardees?.nombre ?? 0);
    const dits = [
      ...(!refus && (prises > 0 || !gardees) ? [texteSuppressionsDefinitives(prises)] : []),
      ...(gardees ? [texteSuppressionsGardees(gardees.nombre, gardees.message)] : []),
      ...(refus ? [refus] : []),
    ];
    return { supprimes, message: dits.join(' '), enAttente: gardees?.ops ?? [] };
  } catch {
    // The store rolled the whole deletion back: nothing was deleted.
    return { supprimes: [], message: 'Suppression non appliquée.', enAttente: [] };
  }
}

/** Said once the owner's device took a save that was kept on the device. */
export const texteSaisieGardeePrise = 'Votre saisie gardée sur ce téléphone a été enregistrée par le poste patron.';

/** A message about changes kept on the device, which holds until the owner's device answers them. */
export interface MessageEnAttente {
  texte: string;
  ops: readonly string[];
  /** What it becomes when the owner's device took them all. */
  siPrises: string;
}

/**
 * What a message about kept changes becomes: null while one of them still waits; once none does,
 * `siPrises` when all were taken, else nothing (the refusal strip or the conflict dialog says the rest).
 */
export function messageApresReponses(
  attente: MessageEnAttente,
  enAttente: ReadonlySet<string>,
  issue: (op: string) => string | null,
): string | null {
  if (attente.ops.some((op) => enAttente.has(op))) return null;
  return attente.ops.every((op) => issue(op) === 'prise') ? attente.siPrises : '';
}

/** Exports the rows, in the order given, as the module's CSV file; the message to show, or null when there is nothing to export. */
export async function exporterCsv(
  services: ServicesModule,
  config: DefinitionModule,
  lignes: readonly FicheModule[],
): Promise<string | null> {
  if (lignes.length === 0) return null;
  const texte = texteExportCsv(config, lignes);
  const resultat = await services.enregistrerFichierLocal(
    nomFichierCsv(config.id, services.dateDuJour()),
    TYPE_MIME_CSV,
    texteVersBase64(texte),
    false,
  );
  return resultat.ok ? `${lignes.length} ligne(s) CSV exportée(s). ${resultat.message}` : resultat.message;
}

/** Outcome of a CSV import: the message, and whether rows were saved (the screen then reloads). */
export interface IssueImport {
  message: string;
  recharger: boolean;
}

/** Told how far a running import is: lines done (saved or refused) of the lines read. */
export type SuiviImport = (faites: number, lues: number) => void;

/** Lines between two progress reports: often enough to see it move, rarely enough not to slow it. */
export const PAS_SUIVI_IMPORT = 20;

/** What the information strip shows while an import runs. */
export function messageImportEnCours(faites: number, lues: number): string {
  return `Import CSV en cours : ${faites} / ${lues} ligne(s) traitée(s)…`;
}

/**
 * Imports a chosen CSV file line by line; lines saved before a failure stay saved and are counted.
 * `suivre` hears of the progress at the start, every PAS_SUIVI_IMPORT lines and at the last one.
 */
export async function importerCsv(
  services: ServicesModule,
  contexte: ContexteEnregistrement,
  config: DefinitionModule,
  droits: DroitsRole,
  fichier: { text(): Promise<string> },
  suivre: SuiviImport = () => {},
): Promise<IssueImport> {
  if (!droits.peutEcrire) return { message: 'Rôle Lecteur : import CSV refusé.', recharger: false };
  let importees = 0;
  try {
    const lecture = lireCsvImport(config, await fichier.text());
    if (!lecture.ok) return { message: lecture.message, recharger: false };
    const lues = lecture.fiches.length;
    suivre(0, lues);
    for (const [i, fiche] of lecture.fiches.entries()) {
      const resultat = await services.enregistrerFicheModule(contexte, config.table, fiche);
      if (resultat.ok) importees += 1;
      if ((i + 1) % PAS_SUIVI_IMPORT === 0 || i + 1 === lues) suivre(i + 1, lues);
    }
  } catch {
    // Lines saved before the failure stay saved: say how many, and show them, so that nobody
    // imports them a second time.
    return { message: `${MESSAGE_CSV_ILLISIBLE} ${importees} ligne(s) enregistrée(s) avant l'erreur.`, recharger: importees > 0 };
  }
  return { message: `${importees} ligne(s) importée(s) depuis le fichier CSV.`, recharger: true };
}

/** Opens WhatsApp with the record's summary; the message to show. */
export function partagerFicheWhatsApp(
  services: ServicesModule,
  config: DefinitionModule,
  fiche: FicheModule,
  nomOrganisme: string,
  devise: string,
): string {
  void services.partagerSurWhatsApp(texteRecapitulatifWhatsApp(config, fiche, nomOrganisme, devise));
  return 'WhatsApp ouvert avec le récapitulatif de la fiche.';
}
