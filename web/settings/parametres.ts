// What the settings screen does: store the organisation settings (audited), import an image,
// generate and remove example records; the services it calls are handed in.
import { texteErreur } from '../bridge';
import { baseLocale, effacerExemples, genererExemples, journaliser, UTILISATEUR_PROPRIETAIRE } from '../store';
import type { ContexteRacine } from '../shell';
import type { Structure } from '../catalogue/structure';
import { MESSAGE_VISUEL_ILLISIBLE, visuelEnPng } from './visuels';

export const MESSAGE_STRUCTURE_ENREGISTREE = 'Identité et préférences documentaires enregistrées.';
export const MESSAGE_VISUEL_IMPORTE = 'Visuel importé et activé pour vos documents A4.';
export const MESSAGE_RETOUR_MANUSCRIT =
  'Retour au manuscrit activé : vos documents laissent un espace libre pour signature manuelle.';

/** Image members of the record and the flag each import turns on. */
export type MembreVisuel = 'logoDataUrl' | 'signatureDataUrl' | 'cachetDataUrl';
export type DrapeauVisuel = 'afficherLogo' | 'apposerSignature' | 'apposerCachet';

export interface ServicesParametres {
  /** Writes the "structure" row and its audit row together. */
  ecrireStructure(structure: Structure, utilisateur: string): Promise<void>;
  visuelEnPng(fichier: Blob): Promise<string>;
  genererExemples(utilisateur: string): Promise<number>;
  effacerExemples(utilisateur: string): Promise<number>;
}

export const servicesParametresLocaux: ServicesParametres = {
  // One transaction: the stored record and its audit row exist together or not at all.
  ecrireStructure: (structure, utilisateur) =>
    baseLocale.transaction('rw', [baseLocale.parametres, baseLocale.journal], async () => {
      await baseLocale.parametres.put({ cle: 'structure', valeur: structure });
      await journaliser(utilisateur, 'MAJ_PARAMETRES', 'structure', String(structure.nomOrganisme ?? ''));
    }),
  visuelEnPng: (fichier) => visuelEnPng(fichier),
  genererExemples,
  effacerExemples,
};

function utilisateur(racine: ContexteRacine): string {
  return racine.lire().compteCourant?.identifiant || UTILISATEUR_PROPRIETAIRE;
}

/**
 * The record becomes the one in force, is stored and audited, and the message shows; with LAN
 * sharing on, the collaborators' server then gets a snapshot carrying it. A failed store keeps
 * the record in memory (the form stays as typed) and says so. Gives whether it was stored.
 */
export async function enregistrerStructure(
  racine: ContexteRacine,
  structure: Structure,
  message: string = MESSAGE_STRUCTURE_ENREGISTREE,
  services: ServicesParametres = servicesParametresLocaux,
): Promise<boolean> {
  racine.modifier({ structure });
  try {
    await services.ecrireStructure(structure, utilisateur(racine));
  } catch (erreur) {
    racine.modifier({ messageParametres: `Enregistrement impossible : ${texteErreur(erreur)}` });
    return false;
  }
  racine.modifier({ messageParametres: message });
  racine.apresModificationDonnees();
  return true;
}

/** Stores the in-memory record with one change (checkboxes, "Retour au manuscrit"). */
export function enregistrerAvec(
  racine: ContexteRacine,
  changements: Partial<Structure>,
  message?: string,
  services?: ServicesParametres,
): Promise<boolean> {
  return enregistrerStructure(racine, { ...racine.lire().structure, ...changements }, message, services);
}

/**
 * A logo, signature or stamp chosen in a file input: redrawn as a bounded PNG, stored with its flag
 * on. The input is emptied at once so that the same file can be chosen again.
 */
export async function importerVisuel(
  racine: ContexteRacine,
  membreImage: MembreVisuel,
  membreDrapeau: DrapeauVisuel,
  entree: HTMLInputElement,
  services: ServicesParametres = servicesParametresLocaux,
): Promise<void> {
  const fichier = entree.files?.[0];
  entree.value = '';
  if (!fichier) return;
  let png: string;
  try {
    png = await services.visuelEnPng(fichier);
  } catch (erreur) {
    racine.modifier({ messageParametres: (erreur instanceof Error && erreur.message) || MESSAGE_VISUEL_ILLISIBLE });
    return;
  }
  await enregistrerAvec(racine, { [membreImage]: png, [membreDrapeau]: true }, MESSAGE_VISUEL_IMPORTE, services);
}

/** "Générer des exemples" / "Effacer les exemples": the count, then the records are counted again. */
export async function exemplesParametres(
  racine: ContexteRacine,
  action: 'generer' | 'effacer',
  services: ServicesParametres = servicesParametresLocaux,
): Promise<void> {
  let message: string;
  try {
    if (action === 'generer') {
      message = `${await services.genererExemples(utilisateur(racine))} exemples créés.`;
    } else {
      message = `${await services.effacerExemples(utilisateur(racine))} exemples supprimés (vos fiches réelles sont préservées).`;
    }
  } catch (erreur) {
    const quoi = action === 'generer' ? 'Génération' : 'Suppression';
    message = `${quoi} des exemples impossible : ${texteErreur(erreur)}`;
  }
  await racine.recompterFiches();
  racine.modifier({ messageParametres: message });
}
