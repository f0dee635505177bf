// The root's handlers of sync packages: export, and import with its merge. Services are handed
// in so that tests can replace the database and the file saving.
import { enregistrerFichierLocal, texteVersBase64 } from '../bridge';
import { modulesMetier } from '../catalogue';
import type { ContexteRacine } from '../shell';
import type { ConflitSync } from '../shell';
import {
  appliquerTombstones,
  baseLocale,
  lireTableModule,
  lireTombstones,
  UTILISATEUR_PROPRIETAIRE,
  type FicheModule,
  type Tombstone,
} from '../store';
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
} from './paquet-sync';
import { texteErreur } from '../bridge/erreurs';

export interface ServicesSynchronisation {
  lireTableModule(table: string): Promise<FicheModule[]>;
  /** Puts whole records by id, in order, in one transaction: no version change, no audit. */
  ecrireFiches(table: string, fiches: readonly FicheModule[]): Promise<void>;
  lireTombstones(): Promise<Tombstone[]>;
  appliquerTombstones(marqueurs: readonly Tombstone[], utilisateur: string): Promise<number>;
  enregistrerFichierLocal(nomFichier: string, typeMime: string, contenuBase64: string, ouvrirApres: boolean): Promise<{ ok: boolean; message?: string }>;
  maintenant(): Date;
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
  enregistrerFichierLocal,
  maintenant: () => new Date(),
};

function utilisateurCourant(racine: ContexteRacine): string {
  return racine.lire().compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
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
