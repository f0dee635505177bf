// The update manifest: its one normaliser, the text its signature covers, and the checks that a
// newer version must pass before it is offered. Ed25519 runs synchronously on @noble/hashes'
// SHA-512, so the check needs no Web Crypto (pages served over plain http have none).
import * as ed from '@noble/ed25519';
import { sha512 } from '@noble/hashes/sha2.js';
import { configApplication } from '../catalogue';

ed.hashes.sha512 = sha512;

/** What the update service answers; every member optional, other keys dropped. */
export interface ManifesteMaj {
  ok?: boolean;
  message?: string;
  latest_version?: string;
  version_code?: number | string;
  slug?: string;
  statut_certification?: string;
  sha256_binaire?: string;
  signature_ed25519_v2?: string;
  platform?: string;
  filename?: string;
  download_url?: string;
  size_bytes?: number;
}

export interface VerificationManifeste {
  valide: boolean;
  raison?: string;
}

export const STATUT_CERTIFIE = 'CERTIFIEE_100_POURCENT';

export const messagesManifeste = {
  nonCertifiee: "Cette version n'est pas encore certifiée à 100 % par KESTRO.",
  empreinteInvalide: 'Empreinte de sécurité SHA-256 absente ou invalide.',
  signatureTronquee: 'Signature numérique Ed25519 absente ou tronquée.',
  signatureRefusee: 'Signature numérique Ed25519 refusée par votre application.',
  autreApplication: "Ce manifeste de mise à jour est destiné à une autre application : il n'est pas installé ici.",
  aucuneCle:
    "Cette version de l'application ne contient aucune clé de vérification des mises à jour : aucune mise à jour ne peut être vérifiée ni installée.",
} as const;

const MEMBRES_TEXTE = [
  'message',
  'latest_version',
  'slug',
  'statut_certification',
  'sha256_binaire',
  'signature_ed25519_v2',
  'platform',
  'filename',
  'download_url',
] as const;

/** Keeps the known members that have their expected type; anything else reads as absent. */
export function normaliserManifeste(valeur: unknown): ManifesteMaj {
  if (!valeur || typeof valeur !== 'object' || Array.isArray(valeur)) return {};
  const source = valeur as Record<string, unknown>;
  const manifeste: ManifesteMaj = {};
  if (typeof source.ok === 'boolean') manifeste.ok = source.ok;
  for (const cle of MEMBRES_TEXTE) {
    if (typeof source[cle] === 'string') manifeste[cle] = source[cle];
  }
  const code = source.version_code;
  if ((typeof code === 'number' && Number.isFinite(code)) || typeof code === 'string') manifeste.version_code = code;
  const taille = source.size_bytes;
  if (typeof taille === 'number' && Number.isFinite(taille) && taille >= 0) manifeste.size_bytes = taille;
  return manifeste;
}

/** The package identifier without "com.kestro.", runs of other characters as "-", lower case. */
export function slugApplication(identifiantPaquet: string = configApplication.identifiantPaquet): string {
  const sansPrefixe = identifiantPaquet.replace(/^com\.kestro\./i, '');
  return sansPrefixe.replace(/[^A-Za-z0-9]+/g, '-').toLowerCase();
}

/** Base64url (padding optional) to bytes; null when the text does not decode. */
export function base64UrlVersOctets(texte: string): Uint8Array | null {
  let standard = String(texte).replace(/-/g, '+').replace(/_/g, '/');
  while (standard.length % 4 !== 0) standard += '=';
  try {
    const binaire = atob(standard);
    const octets = new Uint8Array(binaire.length);
    for (let i = 0; i < binaire.length; i++) octets[i] = binaire.charCodeAt(i);
    return octets;
  } catch {
    return null;
  }
}

/** The installer's SHA-256 as the manifest gives it, trimmed and in lower case. */
export function empreinteManifeste(manifeste: ManifesteMaj): string {
  return (manifeste.sha256_binaire ?? '').trim().toLowerCase();
}

/** The build number: a number, or decimal text ("012" is 12); anything else counts 0. */
export function codeVersion(manifeste: ManifesteMaj): number {
  const code = manifeste.version_code;
  if (typeof code === 'number') return Number.isFinite(code) ? code : 0;
  if (typeof code === 'string' && /^\s*-?\d+(\.\d+)?\s*$/.test(code)) return Number(code.trim());
  return 0;
}

/** The exact text the maker signs: slug, version, build number and installer digest. */
export function texteSigne(manifeste: ManifesteMaj): string {
  const code = codeVersion(manifeste);
  return [manifeste.slug ?? '', manifeste.latest_version ?? '', String(code === 0 ? 0 : code), empreinteManifeste(manifeste)].join(
    '|',
  );
}

/** Strict RFC 8032 verification; a library error (malformed key or point) is a refusal. */
function signatureVerifiee(signature: Uint8Array, message: Uint8Array, cle: Uint8Array): boolean {
  try {
    return ed.verify(signature, message, cle, { zip215: false });
  } catch {
    return false;
  }
}

/**
 * Checks, in order: certification, digest, signature length, the signature under one of the
 * configured keys, then that the signed slug is this application's (a manifest the maker signed
 * for another of its applications must not install that application here). A build given no key
 * refuses every manifest first, saying so.
 */
export function verifierManifesteMaj(
  manifeste: ManifesteMaj,
  clesPubliques: readonly string[] = configApplication.clesPubliquesBase64Url,
): VerificationManifeste {
  if (clesPubliques.length === 0) return { valide: false, raison: messagesManifeste.aucuneCle };
  if (manifeste.statut_certification !== STATUT_CERTIFIE) return { valide: false, raison: messagesManifeste.nonCertifiee };
  if (!/^[0-9a-f]{64}$/.test(empreinteManifeste(manifeste))) {
    return { valide: false, raison: messagesManifeste.empreinteInvalide };
  }
  const signature = base64UrlVersOctets((manifeste.signature_ed25519_v2 ?? '').trim());
  if (!signature || signature.length !== 64) return { valide: false, raison: messagesManifeste.signatureTronquee };
  const message = new TextEncoder().encode(texteSigne(manifeste));
  const signe = clesPubliques.some((texteCle) => {
    const cle = base64UrlVersOctets(texteCle);
    return cle !== null && cle.length === 32 && signatureVerifiee(signature, message, cle);
  });
  if (!signe) return { valide: false, raison: messagesManifeste.signatureRefusee };
  if (manifeste.slug !== slugApplication()) return { valide: false, raison: messagesManifeste.autreApplication };
  return { valide: true };
}
