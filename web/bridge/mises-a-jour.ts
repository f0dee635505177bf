// Fetching the update manifest and installing an update. The Android plugin comes first here,
// the Windows host second. These operations never reject: they answer a French message.
import { appelerAndroid, ecouterProgressionAndroid, offreMethode, type PoigneeEcouteAndroid } from './android';
import { pontAndroid, pontHote } from './detection';
import { texteErreur } from './erreurs';
import { lireObjetJson } from './reponse-json';
import type { DemandeInstallationMaj, ReponseHttpNative, ResultatNatif, SuiviProgression } from './types';

const OCTETS_PAR_MIO = 1_048_576;

const MESSAGE_PERMISSION_ANDROID =
  "Autorisez l'installation depuis cette source sur votre téléphone, puis appuyez sur Lancer l'installation maintenant.";

function nombreOuZero(valeur: unknown): number {
  const nombre = typeof valeur === 'number' ? valeur : typeof valeur === 'string' && valeur.trim() !== '' ? Number(valeur) : NaN;
  return Number.isFinite(nombre) ? nombre : 0;
}

function texteOuVide(valeur: unknown): string {
  return typeof valeur === 'string' ? valeur : '';
}

function normaliserReponseHttp(reponse: unknown): ReponseHttpNative {
  const objet = reponse && typeof reponse === 'object' ? (reponse as Record<string, unknown>) : {};
  return { status: nombreOuZero(objet.status), body: texteOuVide(objet.body), error: texteOuVide(objet.error) };
}

function echecHttp(erreur: unknown): ReponseHttpNative {
  return { status: 0, body: '', error: texteErreur(erreur) };
}

/** The manifest fetched natively (no page-origin limits there); null when no native back end can. */
export async function verifierManifesteMajHttp(url: string): Promise<ReponseHttpNative | null> {
  const android = pontAndroid();
  if (android && offreMethode(android, 'getUpdateManifest')) {
    try {
      return normaliserReponseHttp(await appelerAndroid(android, 'getUpdateManifest', { url }));
    } catch (erreur) {
      return echecHttp(erreur);
    }
  }
  const hote = pontHote();
  if (hote) {
    try {
      return normaliserReponseHttp(lireObjetJson(await hote('verifier_manifeste_maj_http', { url })));
    } catch (erreur) {
      return echecHttp(erreur);
    }
  }
  return null;
}

/** A progress callback from the screen must not break the installation. */
function signaler(onProgression: SuiviProgression | undefined, pourcentage: number, recus: number, total: number): void {
  try {
    onProgression?.(pourcentage, recus, total);
  } catch {
    /* the screen's own fault: the installation goes on */
  }
}

function mioArrondis(octets: unknown): number {
  return Math.round((nombreOuZero(octets) / OCTETS_PAR_MIO) * 100) / 100;
}

async function installerSurAndroid(
  android: NonNullable<ReturnType<typeof pontAndroid>>,
  demande: DemandeInstallationMaj,
): Promise<ResultatNatif> {
  let ecoute: PoigneeEcouteAndroid | null = null;
  try {
    if (demande.onProgression) {
      const suivre = demande.onProgression;
      ecoute = await ecouterProgressionAndroid(android, (evenement) => {
        const pourcentage = Math.min(100, Math.max(0, nombreOuZero(evenement?.pct)));
        signaler(suivre, pourcentage, mioArrondis(evenement?.receivedBytes), mioArrondis(evenement?.totalBytes));
      });
    }
    const reponse = await appelerAndroid(android, 'downloadAndInstallUpdate', {
      url: demande.url,
      filename: demande.nomFichier,
      expectedSha256: demande.sha256Attendu,
    });
    const ok = reponse?.ok === true;
    const permissionRequise = reponse?.permissionRequired === true;
    const message =
      texteOuVide(reponse?.message) ||
      (permissionRequise
        ? MESSAGE_PERMISSION_ANDROID
        : ok
          ? "Fenêtre d'installation Android ouverte. Vos données sont intégralement conservées."
          : // A refusal without a message must not read as an opened installer.
            'Échec du téléchargement de la mise à jour.');
    return {
      ok,
      lancee: reponse?.launched === true,
      permissionRequise,
      chemin: texteOuVide(reponse?.path),
      message,
    };
  } catch (erreur) {
    return { ok: false, message: `Échec du téléchargement de la mise à jour : ${texteErreur(erreur)}` };
  } finally {
    try {
      await ecoute?.remove();
    } catch {
      /* the listener dies with the plugin anyway */
    }
  }
}

async function installerSurWindows(
  hote: NonNullable<ReturnType<typeof pontHote>>,
  demande: DemandeInstallationMaj,
): Promise<ResultatNatif> {
  signaler(demande.onProgression, 20, 0, 0);
  let reponse: Record<string, unknown>;
  try {
    reponse = lireObjetJson(
      await hote('telecharger_et_lancer_maj_exe', {
        url: demande.url,
        nomFichier: demande.nomFichier,
        sha256Attendu: demande.sha256Attendu,
      }),
    );
  } catch (erreur) {
    return { ok: false, message: `Échec de la mise à jour Windows : ${texteErreur(erreur)}` };
  }
  signaler(demande.onProgression, 100, 0, 0);
  const ok = reponse.ok === true;
  const message =
    texteOuVide(reponse.message) ||
    (ok
      ? 'Installeur Windows vérifié et lancé. Vos données locales sont intégralement conservées.'
      : // A refusal without a message must not read as a launched installer.
        'Échec de la mise à jour Windows.');
  return { ok, lancee: ok, chemin: texteOuVide(reponse.path), message };
}

/** Downloads the installer, checks its SHA-256 and starts it. */
export async function telechargerEtLancerMajExe(demande: DemandeInstallationMaj): Promise<ResultatNatif> {
  const android = pontAndroid();
  if (android && offreMethode(android, 'downloadAndInstallUpdate')) return installerSurAndroid(android, demande);
  const hote = pontHote();
  if (hote) return installerSurWindows(hote, demande);
  return { ok: false, message: 'Support natif indisponible.' };
}

/** Android only: installs a package already downloaded, after checking its SHA-256. */
export async function installerApkVerifie(chemin: string, sha256: string): Promise<ResultatNatif> {
  const android = pontAndroid();
  if (!android || !offreMethode(android, 'installVerifiedApk')) {
    return { ok: false, message: 'Installation directe Android indisponible.' };
  }
  try {
    const reponse = await appelerAndroid(android, 'installVerifiedApk', { path: chemin, expectedSha256: sha256 });
    const ok = reponse?.ok === true;
    const permissionRequise = reponse?.permissionRequired === true;
    const message =
      texteOuVide(reponse?.message) ||
      (ok
        ? "Fenêtre d'installation Android ouverte."
        : permissionRequise
          ? MESSAGE_PERMISSION_ANDROID
          : "Échec de l'installation Android.");
    return { ok, permissionRequise, message };
  } catch (erreur) {
    return { ok: false, message: texteErreur(erreur) };
  }
}
