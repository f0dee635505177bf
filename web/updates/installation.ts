// Installing a verified update: a preventive copy of all data first, then the installer,
// downloaded and checked against the manifest's SHA-256 by the host (Windows), the Android host,
// or, in a plain browser, by the page itself before it saves the file for the user to open.
import { sha256 } from '@noble/hashes/sha2.js';
import {
  assainirNomFichier,
  enregistrerFichierLocal,
  installerApkVerifie,
  octetsVersBase64,
  plateformeNative,
  telechargerEtLancerMajExe,
  type ResultatNatif,
} from '../bridge';
import { configApplication, modulesMetier } from '../catalogue';
import { baseLocale, journaliser, lireTableModule, octetsVersHex, type FicheModule } from '../store';
import { empreinteManifeste, slugApplication, verifierManifesteMaj, type ManifesteMaj } from './manifeste';

export const CLE_SAUVEGARDE_PREVENTIVE = 'sauvegarde_preventive_avant_maj';

export interface SauvegardePreventive {
  cree_le_utc: string;
  version_avant_maj: string;
  identifiant_paquet: string;
  total_fiches: number;
  structure: unknown;
  comptes_nb: number;
  tables: Record<string, FicheModule[]>;
}

/** A progress report for the screen: percentage, MiB received and expected, the step in words. */
export interface ProgressionMaj {
  pct: number;
  recuMo: number;
  totalMo: number;
  etape: string;
}

export interface ResultatInstallationMaj {
  ok: boolean;
  permissionRequise?: boolean;
  cheminLocal?: string;
  message: string;
}

export const messagesInstallation = {
  signatureInvalide: 'Signature du manifeste invalide.',
  fichierEndommage:
    'Contrôle de sécurité refusé : le fichier reçu a été endommagé sur le réseau et a été supprimé. Vos données sont intactes.',
  telechargementCoupe: 'Le téléchargement a été coupé avant la fin. Vos données sont intactes : appuyez sur Réessayer.',
} as const;

const OCTETS_PAR_MIO = 1_048_576;

function mio(octets: number): number {
  return Math.round((octets / OCTETS_PAR_MIO) * 100) / 100;
}

/** MiB as the screen writes them: up to two decimals, with a decimal comma. */
export function texteMo(mioArrondis: number): string {
  return String(mioArrondis).replace('.', ',');
}

/** Copies every module record, the settings and the number of accounts into `meta`, then audits it. */
export async function sauvegarderAvantMaj(
  utilisateur = 'proprietaire',
): Promise<{ ok: true; totalFiches: number; horodatageIso: string }> {
  const tables: Record<string, FicheModule[]> = {};
  let totalFiches = 0;
  for (const module of modulesMetier) {
    const lignes = await lireTableModule(module.table);
    tables[module.table] = lignes;
    totalFiches += lignes.length;
  }
  const structure = (await baseLocale.parametres.get('structure'))?.valeur ?? null;
  const comptesNb = await baseLocale.comptes.count();
  const horodatageIso = new Date().toISOString();
  const copie: SauvegardePreventive = {
    cree_le_utc: horodatageIso,
    version_avant_maj: configApplication.version,
    identifiant_paquet: configApplication.identifiantPaquet,
    total_fiches: totalFiches,
    structure,
    comptes_nb: comptesNb,
    tables,
  };
  await baseLocale.meta.put({ cle: CLE_SAUVEGARDE_PREVENTIVE, valeur: copie });
  await journaliser(utilisateur, 'SAUVEGARDE_PREVENTIVE_MAJ', configApplication.version, `${totalFiches} fiche(s) protégées`);
  return { ok: true, totalFiches, horodatageIso };
}

/** SHA-256 of bytes as 64 lower-case hexadecimal digits; without Web Crypto (plain http) in script. */
export async function empreinteSha256Octets(octets: Uint8Array): Promise<string> {
  const subtle = globalThis.crypto?.subtle;
  if (subtle && typeof subtle.digest === 'function') {
    return octetsVersHex(await subtle.digest('SHA-256', octets as Uint8Array<ArrayBuffer>));
  }
  return octetsVersHex(sha256(octets));
}

/** "exe" for a Windows installer, "apk" for everything else. */
export function extensionInstallateur(manifeste: ManifesteMaj): 'exe' | 'apk' {
  return manifeste.platform === 'windows' ? 'exe' : 'apk';
}

export type NomInstallateur = { ok: true; nom: string } | { ok: false; message: string };

/**
 * The name the installer is saved under: the manifest's `filename` (not covered by the
 * signature) else one built from the version, cleaned as the host cleans every saved name. A
 * name that does not end with the platform's installer extension is refused, so that a verified
 * file is never saved as something the system would open another way.
 */
export function nomFichierInstallateur(manifeste: ManifesteMaj): NomInstallateur {
  const extension = extensionInstallateur(manifeste);
  const propose = manifeste.filename?.trim()
    ? manifeste.filename
    : `KESTRO_${slugApplication()}_v${manifeste.latest_version ?? ''}.${extension}`;
  const nom = assainirNomFichier(propose, '');
  if (nom.length <= extension.length + 1 || !nom.toLowerCase().endsWith(`.${extension}`)) {
    return {
      ok: false,
      message: `Nom du fichier de mise à jour refusé : un installeur ${
        extension === 'exe' ? 'Windows' : 'Android'
      } doit se terminer par .${extension}. Vos données sont intactes.`,
    };
  }
  return { ok: true, nom };
}

export interface DemandeMiseAJour {
  manifeste: ManifesteMaj;
  utilisateur?: string;
  onProgression?: (progression: ProgressionMaj) => void;
}

function signaler(onProgression: DemandeMiseAJour['onProgression'], pct: number, recuMo: number, totalMo: number, etape: string) {
  try {
    onProgression?.({ pct, recuMo, totalMo, etape });
  } catch {
    /* a fault of the screen's report must not stop the installation */
  }
}

async function installerNatif(
  manifeste: ManifesteMaj,
  nomFichier: string,
  empreinte: string,
  utilisateur: string,
  onProgression: DemandeMiseAJour['onProgression'],
): Promise<ResultatInstallationMaj> {
  signaler(onProgression, 5, 0, 0, 'Téléchargement sécurisé de la mise à jour…');
  const resultat: ResultatNatif = await telechargerEtLancerMajExe({
    url: manifeste.download_url ?? '',
    nomFichier,
    sha256Attendu: empreinte,
    onProgression: (p, recus, total) => signaler(onProgression, p, recus, total, `Téléchargement en cours (${p} %)…`),
  });
  if (resultat.ok) {
    await journaliser(utilisateur, 'INSTALLATION_MAJ_VERIFIEE', manifeste.latest_version ?? '', empreinte.slice(0, 16));
  }
  return {
    ok: resultat.ok,
    permissionRequise: resultat.permissionRequise,
    cheminLocal: resultat.chemin,
    message: resultat.message,
  };
}

async function installerDansNavigateur(
  manifeste: ManifesteMaj,
  nomFichier: string,
  extension: 'exe' | 'apk',
  empreinte: string,
  utilisateur: string,
  onProgression: DemandeMiseAJour['onProgression'],
): Promise<ResultatInstallationMaj> {
  try {
    const reponse = await fetch(manifeste.download_url ?? '', { method: 'GET' });
    if (!reponse.ok || !reponse.body) {
      return {
        ok: false,
        message: `Le téléchargement a été interrompu (code ${reponse.status}). Appuyez sur Réessayer.`,
      };
    }
    const longueur = Number(reponse.headers.get('content-length'));
    const attendu = Number.isFinite(longueur) && longueur > 0 ? longueur : (manifeste.size_bytes ?? 0);
    const morceaux: Uint8Array[] = [];
    let recus = 0;
    const lecteur = reponse.body.getReader();
    for (;;) {
      const { done, value } = await lecteur.read();
      if (done) break;
      morceaux.push(value);
      recus += value.length;
      const pct = attendu > 0 ? Math.min(96, Math.round((recus / attendu) * 100)) : 60;
      const etape = `Téléchargement : ${texteMo(mio(recus))} Mo` + (attendu > 0 ? ` / ${texteMo(mio(attendu))} Mo` : '');
      signaler(onProgression, pct, mio(recus), mio(attendu), etape);
    }
    const octets = new Uint8Array(recus);
    let position = 0;
    for (const morceau of morceaux) {
      octets.set(morceau, position);
      position += morceau.length;
    }
    signaler(onProgression, 98, mio(recus), mio(attendu), "Contrôle d'intégrité SHA-256 et signature…");
    const calculee = await empreinteSha256Octets(octets);
    if (calculee !== empreinte) return { ok: false, message: messagesInstallation.fichierEndommage };
    const type = extension === 'apk' ? 'application/vnd.android.package-archive' : 'application/octet-stream';
    const enregistrement = await enregistrerFichierLocal(nomFichier, type, octetsVersBase64(octets), true);
    signaler(onProgression, 100, mio(recus), mio(attendu), 'Mise à jour vérifiée prête.');
    if (!enregistrement.ok) return { ok: false, message: enregistrement.message };
    await journaliser(utilisateur, 'TELECHARGEMENT_MAJ_VERIFIEE', manifeste.latest_version ?? '', calculee.slice(0, 16));
    return {
      ok: true,
      cheminLocal: enregistrement.chemin,
      message: `Fichier de mise à jour v${manifeste.latest_version ?? ''} vérifié (SHA-256 conforme) et enregistré. Ouvrez-le pour terminer l'installation sans perdre vos données.`,
    };
  } catch {
    return { ok: false, message: messagesInstallation.telechargementCoupe };
  }
}

/** Verifies the manifest again, keeps a preventive copy, then downloads, checks and installs. */
export async function installerMiseAJour({
  manifeste,
  utilisateur = 'proprietaire',
  onProgression,
}: DemandeMiseAJour): Promise<ResultatInstallationMaj> {
  const verification = verifierManifesteMaj(manifeste);
  if (!verification.valide) return { ok: false, message: verification.raison || messagesInstallation.signatureInvalide };
  const nom = nomFichierInstallateur(manifeste);
  if (!nom.ok) return { ok: false, message: nom.message };
  signaler(onProgression, 2, 0, 0, 'Sauvegarde locale préventive de vos données…');
  try {
    await sauvegarderAvantMaj(utilisateur);
  } catch {
    return {
      ok: false,
      message:
        "La copie préventive de vos données n'a pas pu être enregistrée : la mise à jour n'a pas été téléchargée. Vos données sont intactes.",
    };
  }
  const empreinte = empreinteManifeste(manifeste);
  const plateforme = plateformeNative();
  if (plateforme === 'windows' || plateforme === 'android') {
    return installerNatif(manifeste, nom.nom, empreinte, utilisateur, onProgression);
  }
  return installerDansNavigateur(manifeste, nom.nom, extensionInstallateur(manifeste), empreinte, utilisateur, onProgression);
}

/** Android only: installs the package kept after the system asked for permission. */
export function lancerInstallationApk(chemin: string, sha256Attendu: string): Promise<ResultatNatif> {
  return installerApkVerifie(chemin, sha256Attendu);
}
