// Saving a file for the user and sharing it.
import { appelerAndroid, offreMethode } from './android';
import { pontAndroid, pontHote } from './detection';
import { base64VersOctets, nomDossierApplication, octetsVersBase64 } from './encodage';
import { texteErreur } from './erreurs';
import type { ResultatNatif } from './types';

// Long enough for the browser to start the download before the URL is released.
const DUREE_URL_TELECHARGEMENT_MS = 1_500;

function telechargerDansNavigateur(nomFichier: string, typeMime: string, contenu: () => Uint8Array): ResultatNatif {
  try {
    const octets = contenu();
    const blob = new Blob([octets as BlobPart], { type: typeMime });
    const url = URL.createObjectURL(blob);
    const lien = document.createElement('a');
    lien.href = url;
    lien.download = nomFichier;
    lien.style.display = 'none';
    document.body.appendChild(lien);
    try {
      lien.click();
    } finally {
      lien.remove();
      setTimeout(() => URL.revokeObjectURL(url), DUREE_URL_TELECHARGEMENT_MS);
    }
    return { ok: true, chemin: nomFichier, message: `Fichier « ${nomFichier} » téléchargé.` };
  } catch (erreur) {
    return { ok: false, message: `Échec du téléchargement : ${texteErreur(erreur)}` };
  }
}

/**
 * Saves a file (content in standard base64) into the application's folder. A native failure
 * is shown as it is: nothing is written elsewhere instead.
 */
export async function enregistrerFichierLocal(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  ouvrirApres = false,
): Promise<ResultatNatif> {
  const hote = pontHote();
  if (hote) {
    try {
      const reponse = await hote('enregistrer_fichier_local', {
        dossierApp: nomDossierApplication(),
        nomFichier,
        contenuBase64,
        ouvrirApres,
      });
      const chemin = typeof reponse === 'string' ? reponse : '';
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (erreur) {
      return { ok: false, message: `Échec d'enregistrement Windows : ${texteErreur(erreur)}` };
    }
  }
  const android = pontAndroid();
  if (android) {
    try {
      const reponse = await appelerAndroid(android, 'saveFile', {
        filename: nomFichier,
        mimeType: typeMime,
        base64: contenuBase64,
        folder: nomDossierApplication(),
        openAfter: ouvrirApres,
      });
      const chemin = typeof reponse?.path === 'string' ? reponse.path : '';
      return { ok: true, chemin, message: `Fichier enregistré dans : ${chemin}` };
    } catch (erreur) {
      return { ok: false, message: `Échec d'enregistrement Android : ${texteErreur(erreur)}` };
    }
  }
  return telechargerDansNavigateur(nomFichier, typeMime, () => base64VersOctets(contenuBase64));
}

/**
 * The same save for content held as bytes (a backup of tens of megabytes): the browser's download
 * is built from the bytes themselves; the hosts, which take text commands, get them in base64.
 */
export async function enregistrerOctetsLocal(
  nomFichier: string,
  typeMime: string,
  octets: Uint8Array,
  ouvrirApres = false,
): Promise<ResultatNatif> {
  if (pontHote() || pontAndroid()) return enregistrerFichierLocal(nomFichier, typeMime, octetsVersBase64(octets), ouvrirApres);
  return telechargerDansNavigateur(nomFichier, typeMime, () => octets);
}

/** Opens Android's share sheet; elsewhere the file is saved, ready to be shared by hand. */
export async function partagerFichier(
  nomFichier: string,
  typeMime: string,
  contenuBase64: string,
  titre = '',
): Promise<ResultatNatif> {
  const android = pontAndroid();
  if (android && offreMethode(android, 'shareFile')) {
    try {
      await appelerAndroid(android, 'shareFile', {
        filename: nomFichier,
        mimeType: typeMime,
        base64: contenuBase64,
        title: titre || nomFichier,
        folder: nomDossierApplication(),
      });
      return { ok: true, message: 'Fenêtre de partage Android ouverte.' };
    } catch (erreur) {
      return { ok: false, message: `Partage Android impossible : ${texteErreur(erreur)}` };
    }
  }
  const enregistrement = await enregistrerFichierLocal(nomFichier, typeMime, contenuBase64, false);
  if (!enregistrement.ok) return enregistrement;
  return {
    ...enregistrement,
    message: `Fichier prêt à partager : ${enregistrement.chemin || nomFichier}`,
  };
}
