// The two A4 documents of the owner's data: the synthesis report (one row per business module)
// and the audit journal document (the latest rows as a landscape table).
import { configApplication, dateDuJour, fichesPourIndicateurs, modulesMetier, resumeIndicateurs } from '../catalogue';
import { texteErreur } from '../bridge';
import { lireTableModule, type EntreeJournal, type FicheModule } from '../store';
import { imprimerDocumentA4, type DocumentA4, type Orientation } from '../documents';
import type { ContexteRacine, DocumentApplication } from '../shell';
import type { Structure } from '../catalogue/structure';
import { horodatageLisible } from './journal';

/** One row of the synthesis: a module, what it manages, its record count and its key indicators. */
export interface LigneSynthese {
  nom: string;
  objetCentral: string;
  nombre: number;
  indicateurs: string;
}

/**
 * The synthesis rows from each module's records (training rows left out): the count includes the
 * examples, the indicators are computed over the real records when there is one.
 */
export function lignesSynthese(tables: Readonly<Record<string, readonly FicheModule[] | undefined>>, devise: string): LigneSynthese[] {
  return modulesMetier.map((module) => {
    const fiches = (tables[module.table] ?? []).filter((f) => f.est_formation !== true);
    const indicateurs = resumeIndicateurs(module, fichesPourIndicateurs(fiches), devise);
    return { nom: module.nom, objetCentral: module.objetCentral, nombre: fiches.length, indicateurs: indicateurs || '—' };
  });
}

const prefixe = () => configApplication.prefixeHwid;

export interface ContexteSynthese {
  structure: Structure;
  lignes: readonly LigneSynthese[];
  modeSecondaire: boolean;
  idCourtCetAppareil: string;
  dateDocument: string;
}

/** The synthesis report as a `DocumentA4` for one orientation. */
export function documentSynthese(c: ContexteSynthese, orientation: Orientation): DocumentA4 & { pairesFiche: { libelle: string; valeur: string }[]; ligneTotaux: string[] } {
  const total = c.lignes.reduce((somme, l) => somme + l.nombre, 0);
  return {
    titre: `Rapport de synthèse — ${c.structure.nomOrganisme}`,
    sousTitre: `${configApplication.nom} (v${configApplication.version})`,
    reference: `SYN-${prefixe()}`,
    dateDocument: c.dateDocument,
    structure: c.structure,
    pairesFiche: [
      { libelle: 'Entreprise / Structure', valeur: c.structure.nomOrganisme },
      { libelle: 'Appareil', valeur: c.modeSecondaire ? 'Équipe Wi-Fi' : c.idCourtCetAppareil || 'Local' },
      { libelle: 'Total enregistrements', valeur: `${total} dossier(s)` },
    ],
    entetes: ['Module métier', 'Objet géré', 'Dossiers', 'Indicateurs clés'],
    lignes: c.lignes.map((l) => [l.nom, l.objetCentral, String(l.nombre), l.indicateurs]),
    ligneTotaux: ['TOTAL GÉNÉRAL', '', String(total), ''],
    alignements: ['left', 'left', 'right', 'left'],
    signable: true,
    orientation,
  };
}

export function applicationSynthese(c: ContexteSynthese): DocumentApplication {
  return {
    nomBaseFichier: `Synthese-${prefixe().toLowerCase()}`,
    orientation: 'portrait',
    construireOptions: (orientation) => ({ ...documentSynthese(c, orientation) }),
  };
}

export interface ContexteJournal {
  structure: Structure;
  entrees: readonly EntreeJournal[];
  resultatJournal: string;
  dateDocument: string;
}

/** The journal document: the rows shown, newest first; their details are not printed. */
export function documentJournal(c: ContexteJournal, orientation: Orientation): DocumentA4 {
  return {
    titre: "Journal d'audit chaîné SHA-256",
    sousTitre: c.resultatJournal || `${c.entrees.length} opération(s) horodatées et scellées`,
    reference: `AUD-${prefixe()}`,
    dateDocument: c.dateDocument,
    structure: c.structure,
    entetes: ['Horodatage UTC', 'Utilisateur', 'Action', 'Cible', 'Empreinte SHA-256'],
    lignes: c.entrees.map((e) => [
      horodatageLisible(e.horodatage),
      String(e.utilisateur ?? ''),
      String(e.action ?? ''),
      String(e.cible ?? ''),
      String(e.hash_courant ?? '').slice(0, 16),
    ]),
    alignements: ['left', 'left', 'left', 'left', 'left'],
    signable: true,
    orientation,
  };
}

export function applicationJournal(c: ContexteJournal): DocumentApplication {
  return {
    nomBaseFichier: `Journal-Audit-SHA256-${prefixe().toLowerCase()}`,
    orientation: 'landscape',
    construireOptions: (orientation) => ({ ...documentJournal(c, orientation) }),
  };
}


/**
 * "Rapport PDF / Imprimer la synthèse": the module tables (the owner's held in memory on a
 * collaborator device), then the report in the root's viewer. A table that cannot be read gives
 * the message the dashboard shows.
 */
export async function ouvrirRapportSynthese(
  racine: ContexteRacine,
  lireTable: (table: string) => Promise<FicheModule[]> = lireTableModule,
): Promise<string | void> {
  const etat = racine.lire();
  const tables: Record<string, readonly FicheModule[] | undefined> = {};
  try {
    for (const module of modulesMetier) {
      tables[module.table] = etat.modeSecondaire ? etat.tablesExternes[module.table] : await lireTable(module.table);
    }
  } catch (erreur) {
    return `Rapport impossible : ${texteErreur(erreur)}`;
  }
  const maintenant = racine.lire();
  racine.modifier({
    statutOperation: '',
    documentOuvert: applicationSynthese({
      structure: maintenant.structure,
      lignes: lignesSynthese(tables, maintenant.structure.devise),
      modeSecondaire: maintenant.modeSecondaire,
      idCourtCetAppareil: maintenant.idCourtCetAppareil,
      dateDocument: dateDuJour(),
    }),
  });
}

/**
 * The journal document of the rows the journal screen shows: in the root's viewer, or with
 * `imprimerMaintenant` straight to the printer in landscape. A print that cannot start gives its message.
 */
export async function ouvrirJournalPdf(
  racine: ContexteRacine,
  imprimerMaintenant = false,
  imprimer: (document: DocumentA4) => Promise<{ ok: boolean; message?: string }> = imprimerDocumentA4,
): Promise<string | void> {
  const etat = racine.lire();
  const contexte: ContexteJournal = {
    structure: etat.structure,
    entrees: etat.entreesJournal,
    resultatJournal: etat.resultatJournal,
    dateDocument: dateDuJour(),
  };
  if (!imprimerMaintenant) {
    racine.modifier({ statutOperation: '', documentOuvert: applicationJournal(contexte) });
    return;
  }
  try {
    const resultat = await imprimer(documentJournal(contexte, 'landscape'));
    if (!resultat.ok) return resultat.message || 'Impression impossible.';
  } catch (erreur) {
    return `Erreur impression : ${texteErreur(erreur)}`;
  }
}
