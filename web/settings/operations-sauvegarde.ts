// The backup dialog's steps: opening it for an export or for a chosen file, and its submission
// (encrypt and save, or decrypt and restore), with the services it calls handed in.
import { modulesMetier } from '../catalogue';
import { enregistrerOctetsLocal } from '../bridge';
import {
  iterationsPbkdf2,
  lireTableModule,
  restaurerSauvegarde,
  UTILISATEUR_PROPRIETAIRE,
  type FicheModule,
  type ResultatRestauration,
} from '../store';
import type { ContexteRacine } from '../shell';
import {
  chiffrerSauvegardeEnOctets,
  construireContenuSauvegarde,
  dechiffrerSauvegarde,
  LONGUEUR_MIN_PHRASE,
  MESSAGE_PHRASE_COURTE,
  MESSAGE_SAUVEGARDE_INVALIDE,
  nomFichierSauvegarde,
  octetsFichierSauvegarde,
} from './sauvegarde';
import { structureDepuisValeur } from '../catalogue/structure';

export type { ModaleSauvegarde } from '../shell';

export const TYPE_MIME_SAUVEGARDE = 'application/json';
export const FILTRE_FICHIER_SAUVEGARDE = 'application/json,.json';
export const MESSAGE_ECHEC_SAUVEGARDE = 'Échec de la sauvegarde.';

export interface ServicesSauvegarde {
  lireTableModule(table: string): Promise<FicheModule[]>;
  /** Saves the file's bytes (through the bridge's `enregistrerFichierLocal` on the hosts). */
  enregistrerOctetsLocal(nomFichier: string, typeMime: string, octets: Uint8Array, ouvrirApres: boolean): Promise<{ ok: boolean; message: string }>;
  restaurerSauvegarde(contenu: unknown, utilisateur: string): Promise<ResultatRestauration>;
  /** PBKDF2 iterations of a new export (a file is always read with its own count). */
  iterations: number;
  maintenant(): Date;
}

export const servicesSauvegardeLocaux: ServicesSauvegarde = {
  lireTableModule: (table) => lireTableModule(table),
  enregistrerOctetsLocal,
  restaurerSauvegarde,
  iterations: iterationsPbkdf2,
  maintenant: () => new Date(),
};

/**
 * "Exporter sauvegarde AES-256-GCM". The dialog's outcome comes as a new message: the last one
 * goes, so that the same text again (a second restore) is still shown and read out as new.
 */
export function ouvrirExportSauvegarde(racine: ContexteRacine): void {
  racine.modifier({ modaleSauvegarde: { mode: 'export', phrase: '', erreur: '' }, messageParametres: '' });
}

/** The dialog's passphrase field: the text is kept and the error line cleared. */
export function changerPhraseSauvegarde(racine: ContexteRacine, phrase: string): void {
  racine.modifier((e) => (e.modaleSauvegarde ? { modaleSauvegarde: { ...e.modaleSauvegarde, phrase, erreur: '' } } : {}));
}

export function fermerModaleSauvegarde(racine: ContexteRacine): void {
  racine.modifier({ modaleSauvegarde: null });
}

/**
 * "Restaurer sauvegarde": the file chosen in the input opens the dialog in import mode. The input
 * is emptied at once so that choosing the same file again is a new choice.
 */
export async function choisirFichierSauvegarde(racine: ContexteRacine, entree: HTMLInputElement): Promise<void> {
  const fichier = entree.files?.[0];
  entree.value = '';
  if (!fichier) return;
  let texte: string;
  try {
    texte = await fichier.text();
  } catch {
    racine.modifier({ messageParametres: MESSAGE_SAUVEGARDE_INVALIDE });
    return;
  }
  racine.modifier({ modaleSauvegarde: { mode: 'import', phrase: '', fichierTexte: texte, erreur: '' }, messageParametres: '' });
}

function avecErreur(racine: ContexteRacine, erreur: string): void {
  racine.modifier((e) => (e.modaleSauvegarde ? { modaleSauvegarde: { ...e.modaleSauvegarde, erreur } } : {}));
}

async function exporter(racine: ContexteRacine, phrase: string, services: ServicesSauvegarde): Promise<void> {
  let resultat: { ok: boolean; message: string };
  try {
    const tables: Record<string, FicheModule[]> = {};
    for (const module of modulesMetier) tables[module.table] = await services.lireTableModule(module.table);
    const maintenant = services.maintenant();
    const contenu = construireContenuSauvegarde(racine.lire().structure, tables, maintenant);
    // The numbers are written straight from the ciphertext's bytes, and the file goes out as bytes.
    const enveloppe = await chiffrerSauvegardeEnOctets(contenu, phrase, services.iterations);
    const octets = octetsFichierSauvegarde(enveloppe);
    resultat = await services.enregistrerOctetsLocal(nomFichierSauvegarde(maintenant.getTime()), TYPE_MIME_SAUVEGARDE, octets, false);
  } catch (erreur) {
    avecErreur(racine, (erreur instanceof Error && erreur.message) || MESSAGE_ECHEC_SAUVEGARDE);
    return;
  }
  racine.modifier({
    modaleSauvegarde: null,
    messageParametres: resultat.ok ? `Sauvegarde chiffrée AES-256-GCM créée. ${resultat.message}` : resultat.message,
  });
}

async function importer(racine: ContexteRacine, phrase: string, texte: string, services: ServicesSauvegarde): Promise<void> {
  try {
    // Everything is checked (envelope, tag, payload shape) before the restore writes anything,
    // and the restore itself is one transaction.
    const contenu = await dechiffrerSauvegarde(JSON.parse(texte), phrase);
    const compte = racine.lire().compteCourant;
    const resultat = await services.restaurerSauvegarde(contenu, compte?.identifiant || UTILISATEUR_PROPRIETAIRE);
    if (resultat.structure) racine.modifier({ structure: structureDepuisValeur(resultat.structure) });
    await racine.recompterFiches();
    racine.modifier({
      modaleSauvegarde: null,
      messageParametres: `Sauvegarde restaurée : ${resultat.tablesRestaurees} module(s), ${resultat.lignesRestaurees} fiche(s).`,
    });
  } catch {
    // A wrong passphrase, a damaged file and a database failure all read alike: AES-GCM cannot
    // tell the first two apart, and the user's remedy is the same.
    avecErreur(racine, MESSAGE_SAUVEGARDE_INVALIDE);
  }
}

/** The dialog's submission. */
export async function validerModaleSauvegarde(
  racine: ContexteRacine,
  services: ServicesSauvegarde = servicesSauvegardeLocaux,
  evenement?: Event,
): Promise<void> {
  evenement?.preventDefault();
  const modale = racine.lire().modaleSauvegarde;
  if (!modale) return;
  if (modale.phrase.length < LONGUEUR_MIN_PHRASE) {
    avecErreur(racine, MESSAGE_PHRASE_COURTE);
    return;
  }
  if (modale.mode === 'export') {
    await exporter(racine, modale.phrase, services);
  } else if (modale.fichierTexte !== undefined) {
    // An empty file is a file too: it is refused like any other unreadable backup.
    await importer(racine, modale.phrase, modale.fichierTexte, services);
  }
}
