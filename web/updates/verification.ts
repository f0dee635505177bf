// The check the user asks for: the manifest from the maker's service (through the native fetch,
// else the browser's), and the decision whether a newer, verified version is there.
import { plateformeNative, verifierManifesteMajHttp } from '../bridge';
import { configApplication, hoteEditeur } from '../catalogue';
import { normaliserManifeste, slugApplication, verifierManifesteMaj, type ManifesteMaj } from './manifeste';
import { noterVerificationMaj } from './rappel';
import { comparerVersions } from './versions';

/** The two manifest endpoints, tried in this order. */
export const urlsManifesteMaj = [
  `https://${hoteEditeur}/wp-json/kestro/v2/update/manifest`,
  `https://${hoteEditeur}/index.php?rest_route=/kestro/v2/update/manifest`,
] as const;

/** A browser fetch of the manifest is given up after 12 seconds. */
export const DELAI_FETCH_MANIFESTE_MS = 12_000;

export const MESSAGE_HORS_LIGNE =
  'Connexion Internet indisponible pour le moment. Vous pouvez continuer à travailler normalement sans Internet et réessayer plus tard.';

export interface ResultatVerificationMaj {
  ok: boolean;
  miseAJourDisponible: boolean;
  versionActuelle: string;
  derniereVersion: string;
  manifeste?: ManifesteMaj;
  message: string;
}

/** The platform whose installer is asked for: a plain browser asks for the Android package. */
export function plateformeDemandee(): 'windows' | 'android' {
  return plateformeNative() === 'windows' ? 'windows' : 'android';
}

/** One endpoint with `app`, `current` and `platform`, in this order. */
export function urlManifeste(base: string, version: string, plateforme: string): string {
  const requete = [
    `app=${encodeURIComponent(slugApplication())}`,
    `current=${encodeURIComponent(version)}`,
    `platform=${encodeURIComponent(plateforme)}`,
  ].join('&');
  return base + (base.includes('?') ? '&' : '?') + requete;
}

interface ReponseBrute {
  status: number;
  body: string;
}

async function fetchNavigateur(url: string): Promise<ReponseBrute> {
  const controleur = new AbortController();
  const minuterie = setTimeout(() => controleur.abort(), DELAI_FETCH_MANIFESTE_MS);
  try {
    const reponse = await fetch(url, {
      method: 'GET',
      headers: { Accept: 'application/json' },
      signal: controleur.signal,
    });
    return { status: reponse.status, body: await reponse.text() };
  } finally {
    clearTimeout(minuterie);
  }
}

/** The parsed body of one endpoint, or null when it gave nothing usable (the next one is tried). */
async function lireManifeste(url: string): Promise<{ valeur: unknown } | null> {
  try {
    const native = await verifierManifesteMajHttp(url);
    const reponse = native && native.status > 0 ? native : await fetchNavigateur(url);
    if (reponse.status < 200 || reponse.status > 299 || reponse.body.trim() === '') return null;
    return { valeur: JSON.parse(reponse.body) };
  } catch {
    // network cut, abort after 12 s, refused address, body that is not JSON: next endpoint
    return null;
  }
}

export async function verifierMisesAJour(): Promise<ResultatVerificationMaj> {
  const v = configApplication.version;
  const plateforme = plateformeDemandee();
  for (const base of urlsManifesteMaj) {
    const lu = await lireManifeste(urlManifeste(base, v, plateforme));
    if (!lu) continue;
    noterVerificationMaj();
    const manifeste = normaliserManifeste(lu.valeur);
    const derniere = manifeste.latest_version;
    if (manifeste.ok !== true || !derniere) {
      return {
        ok: true,
        miseAJourDisponible: false,
        versionActuelle: v,
        derniereVersion: v,
        message: manifeste.message || `Vous utilisez déjà la dernière version certifiée (${v}).`,
      };
    }
    if (comparerVersions(derniere, v) !== 1) {
      return {
        ok: true,
        miseAJourDisponible: false,
        versionActuelle: v,
        derniereVersion: derniere,
        manifeste,
        message: `Votre application est à jour (version ${v}). Vos données restent 100 % hors ligne.`,
      };
    }
    const verification = verifierManifesteMaj(manifeste);
    if (!verification.valide) {
      return {
        ok: false,
        miseAJourDisponible: false,
        versionActuelle: v,
        derniereVersion: v,
        message: verification.raison || 'Mise à jour refusée par le contrôle de sécurité.',
      };
    }
    return {
      ok: true,
      miseAJourDisponible: true,
      versionActuelle: v,
      derniereVersion: derniere,
      manifeste,
      message: `Nouvelle version ${derniere} disponible et vérifiée. Vos données seront intégralement conservées.`,
    };
  }
  return { ok: false, miseAJourDisponible: false, versionActuelle: v, derniereVersion: v, message: MESSAGE_HORS_LIGNE };
}
