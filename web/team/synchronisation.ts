// The root's handlers of sync packages and conflicts: export, import and merge, and the
// settling of one conflict once a person chose the version to keep. Services are handed in so
// that tests can replace the database, the file saving and the LAN client.
import { enregistrerFichierLocal, texteVersBase64 } from '../bridge';
import { modulesMetier } from '../catalogue';
import type { ContexteRacine } from '../shell';
import {
  appliquerTombstones,
  baseLocale,
  genererUuid,
  journaliser,
  lireTableModule,
  lireTombstones,
  UTILISATEUR_PROPRIETAIRE,
  type FicheModule,
  type Tombstone,
} from '../store';
import {
  clientCollaborateur,
  type ClientCollaborateur,
  type MutationFileHorsLigne,
  type ResultatMutationCollaborateur,
} from '../session/client-collaborateur';
import { conflitsSansFiche, type ChoixConflit, type ConflitSync } from './conflits';
import {
  MESSAGE_PAQUET_INVALIDE,
  TYPE_MIME_PAQUET_SYNC,
  construirePaquetSync,
  fusionnerTable,
  messageExportPaquetSync,
  messageImportPaquetSync,
  nomFichierPaquetSync,
  normaliserPaquetSync,
  texteExportPaquetSync,
  versionFiche,
} from './paquet-sync';

export interface ServicesSynchronisation {
  lireTableModule(table: string): Promise<FicheModule[]>;
  /** Puts whole records by id, in order, in one transaction: no version change, no audit. */
  ecrireFiches(table: string, fiches: readonly FicheModule[]): Promise<void>;
  lireTombstones(): Promise<Tombstone[]>;
  appliquerTombstones(marqueurs: readonly Tombstone[], utilisateur: string): Promise<number>;
  /** Puts one settled record and appends its audit row, both or neither. */
  ecrireFicheResolue(table: string, fiche: FicheModule, utilisateur: string, action: 'CONFLIT_RESOLU_LOCAL' | 'CONFLIT_RESOLU_DISTANT'): Promise<void>;
  enregistrerFichierLocal(nomFichier: string, typeMime: string, contenuBase64: string, ouvrirApres: boolean): Promise<{ ok: boolean; message?: string }>;
  /** The LAN client of a collaborator device, when one is plugged in. */
  clientWifi(): ClientCollaborateur | null;
  maintenant(): Date;
  genererUuid(): string;
}

export const servicesSynchronisationLocaux: ServicesSynchronisation = {
  lireTableModule: (table) => lireTableModule(table),
  async ecrireFiches(table, fiches) {
    if (fiches.length === 0) return;
    const tableFiches = baseLocale.tableModule(table);
    await baseLocale.transaction('rw', tableFiches, () => tableFiches.bulkPut([...fiches]));
  },
  lireTombstones,
  appliquerTombstones: (marqueurs, utilisateur) => appliquerTombstones(marqueurs, utilisateur),
  async ecrireFicheResolue(table, fiche, utilisateur, action) {
    const tableFiches = baseLocale.tableModule(table);
    await baseLocale.transaction('rw', [tableFiches, baseLocale.journal], async () => {
      await tableFiches.put(fiche);
      await journaliser(utilisateur, action, `${table}:${fiche.id}`, `version=${fiche.version_enregistrement}`);
    });
  },
  enregistrerFichierLocal,
  clientWifi: clientCollaborateur,
  maintenant: () => new Date(),
  genererUuid,
};

function utilisateurCourant(racine: ContexteRacine): string {
  return racine.lire().compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
}

function texteErreur(erreur: unknown): string {
  return erreur instanceof Error ? erreur.message : String(erreur);
}

/** Builds this device's package and saves it for the user. */
export async function exporterPaquetSync(racine: ContexteRacine, services: ServicesSynchronisation = servicesSynchronisationLocaux): Promise<void> {
  try {
    const tables: Record<string, FicheModule[]> = {};
    for (const module of modulesMetier) tables[module.table] = await services.lireTableModule(module.table);
    const tombstones = await services.lireTombstones();
    const instant = services.maintenant();
    const paquet = construirePaquetSync(tables, tombstones, racine.lire().idCourtCetAppareil, instant.toISOString());
    const sauvegarde = await services.enregistrerFichierLocal(
      nomFichierPaquetSync(instant.getTime()),
      TYPE_MIME_PAQUET_SYNC,
      texteVersBase64(texteExportPaquetSync(paquet)),
      false,
    );
    racine.modifier({ messageEquipe: messageExportPaquetSync(tombstones.length, sauvegarde) });
  } catch (erreur) {
    racine.modifier({ messageEquipe: `Export du paquet de synchronisation impossible : ${texteErreur(erreur)}` });
  }
}

/** The file input's change: takes the first chosen file, empties the input at once, merges it. */
export async function importerPaquetSync(
  racine: ContexteRacine,
  evenement: Event,
  services: ServicesSynchronisation = servicesSynchronisationLocaux,
): Promise<void> {
  const entree = (evenement.currentTarget ?? evenement.target) as HTMLInputElement | null;
  const fichier = entree?.files?.[0];
  // Emptied at once, so choosing the same file again still starts an import.
  if (entree) entree.value = '';
  if (!fichier) return;
  let texte: string;
  try {
    texte = await fichier.text();
  } catch {
    racine.modifier({ messageEquipe: MESSAGE_PAQUET_INVALIDE });
    return;
  }
  await importerTextePaquetSync(racine, texte, services);
}

/**
 * Merges a package's text into this device: deletion markers first, then each module table by
 * id and version. A file that fails the check changes nothing; a failure part-way keeps what was
 * written before it, and the conflicts already found still reach the dialog.
 */
export async function importerTextePaquetSync(
  racine: ContexteRacine,
  texte: string,
  services: ServicesSynchronisation = servicesSynchronisationLocaux,
): Promise<void> {
  const paquet = normaliserPaquetSync(texte);
  if (!paquet) {
    racine.modifier({ messageEquipe: MESSAGE_PAQUET_INVALIDE });
    return;
  }
  const bilan = { ajoutes: 0, misAJour: 0, supprimes: 0, conflits: 0, ignores: paquet.ignores };
  const conflits: ConflitSync[] = [];
  let echec = false;
  try {
    if (paquet.tombstones.length > 0) {
      bilan.supprimes = await services.appliquerTombstones(paquet.tombstones, utilisateurCourant(racine));
    }
    for (const module of modulesMetier) {
      const recues = paquet.tables.get(module.table);
      if (!recues) continue;
      const fusion = fusionnerTable(await services.lireTableModule(module.table), recues, module.table);
      await services.ecrireFiches(module.table, [...fusion.ajoutes, ...fusion.remplaces]);
      bilan.ajoutes += fusion.ajoutes.length;
      bilan.misAJour += fusion.remplaces.length;
      conflits.push(...fusion.conflits);
    }
  } catch {
    echec = true; // reported below with the invalid-file message; earlier writes stay
  }
  bilan.conflits = conflits.length;
  await racine.recompterFiches();
  racine.modifier((etat) => ({
    conflits: conflits.length > 0 ? [...(etat.conflits as ConflitSync[]), ...conflits] : etat.conflits,
    messageEquipe: echec ? MESSAGE_PAQUET_INVALIDE : messageImportPaquetSync(bilan),
  }));
}

/** The queue without the entries that carry a version of this record. */
function fileSansFiche(file: readonly MutationFileHorsLigne[], table: string, id: string): MutationFileHorsLigne[] {
  return file.filter((entree) => !(entree.table === table && entree.record?.id === id));
}

/** Lays a queued version over the owner's tables held in memory, as every queued change is. */
function tablesAvecFiche(tables: Record<string, FicheModule[]>, table: string, fiche: FicheModule): Record<string, FicheModule[]> {
  const lignes = tables[table] ?? [];
  const position = lignes.findIndex((l) => l.id === fiche.id);
  const nouvelles = position >= 0 ? lignes.map((l, i) => (i === position ? fiche : l)) : [fiche, ...lignes];
  return { ...tables, [table]: nouvelles };
}

function retirerPremierConflit(racine: ContexteRacine): void {
  racine.modifier((etat) => ({ conflits: etat.conflits.slice(1) }));
}

/**
 * A LAN conflict on a collaborator device. "local" re-sends this device's version with the
 * force flag; when the owner's device cannot be reached the forced change waits in the offline
 * queue (flag included) and the conflict stays until the owner's device acknowledges it.
 */
async function resoudreConflitWifi(
  racine: ContexteRacine,
  conflit: ConflitSync,
  choix: ChoixConflit,
  jeton: string,
  services: ServicesSynchronisation,
): Promise<void> {
  const client = services.clientWifi();
  if (!client?.envoyerMutationWifi || !client.lireFileHorsLigne || !client.ecrireFileHorsLigne) {
    throw new Error('Client Wi-Fi indisponible.');
  }
  let resultat: ResultatMutationCollaborateur | null = null;
  let forcee: MutationFileHorsLigne | null = null;
  if (choix === 'local') {
    forcee = {
      op_uuid: services.genererUuid(),
      type: 'upsert',
      table: conflit.table,
      record: conflit.local,
      base_version: versionFiche(conflit.distant),
      cree_le: services.maintenant().toISOString(),
    };
    resultat = await client.envoyerMutationWifi(jeton, forcee, true);
  }
  let file = fileSansFiche(client.lireFileHorsLigne(), conflit.table, conflit.id);
  const enAttente = forcee !== null && resultat?.horsLigne === true;
  if (enAttente && forcee) file = [...file, { ...forcee, force: true }];
  client.ecrireFileHorsLigne(file);
  racine.modifier((etat) => ({
    fileHorsLigne: file,
    ...(enAttente && forcee
      ? { connecteWifi: false, tablesExternes: tablesAvecFiche(etat.tablesExternes, conflit.table, conflit.local) }
      : {}),
  }));
  if (enAttente) return;
  await client.resynchroniserSecondaire?.(racine, jeton);
  retirerPremierConflit(racine);
}

/**
 * Settles the first conflict of the list with the chosen version. A failure leaves it first in
 * the list (the dialog shows it again); the caller sees the failure.
 */
export async function resoudreConflit(
  racine: ContexteRacine,
  conflit: ConflitSync,
  choix: ChoixConflit,
  services: ServicesSynchronisation = servicesSynchronisationLocaux,
): Promise<void> {
  const etat = racine.lire();
  if (conflit.source === 'wifi' && etat.modeSecondaire && etat.jetonWifi) {
    await resoudreConflitWifi(racine, conflit, choix, etat.jetonWifi, services);
    return;
  }
  const version = Math.max(versionFiche(conflit.local), versionFiche(conflit.distant)) + 1;
  const choisie: FicheModule = {
    ...(choix === 'local' ? conflit.local : conflit.distant),
    version_enregistrement: version,
    op_uuid: services.genererUuid(),
    modifie_le: services.maintenant().toISOString(),
  };
  await services.ecrireFicheResolue(
    conflit.table,
    choisie,
    utilisateurCourant(racine),
    choix === 'local' ? 'CONFLIT_RESOLU_LOCAL' : 'CONFLIT_RESOLU_DISTANT',
  );
  await racine.recompterFiches();
  const debutId = conflit.id.slice(0, 10);
  racine.modifier((e) => ({
    conflits: e.conflits.slice(1),
    messageEquipe:
      choix === 'local'
        ? `Conflit résolu sur ${debutId} (version locale conservée).`
        : `Conflit résolu sur ${debutId} (version distante appliquée).`,
  }));
}

/**
 * After the offline queue's replay sent an entry: a forced re-send the owner's device accepted
 * settles its LAN conflict, which then leaves the list.
 */
export function conflitsApresEnvoi(
  conflits: readonly ConflitSync[],
  entree: MutationFileHorsLigne,
  resultat: ResultatMutationCollaborateur,
): readonly ConflitSync[] {
  if (entree.force !== true || resultat.ok !== true || typeof entree.record?.id !== 'string') return conflits;
  return conflitsSansFiche(conflits, entree.table, entree.record.id, 'wifi');
}
