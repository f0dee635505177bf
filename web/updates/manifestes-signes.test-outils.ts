// Test helper: update manifests signed with the test key pairs of the catalogue's fixtures.
// Used only by the tests beside this file and, through the same JSON, by the end-to-end test.
/// <reference types="node" />
import { createHash, createPrivateKey, sign } from 'node:crypto';
import clesTest from '../catalogue/fixtures/cles-test-ed25519.json';
import { texteSigne, type ManifesteMaj } from './manifeste';

/** The public halves of the test pairs: the keys a build for the tests is given. */
export const clesPubliquesEssai: readonly string[] = clesTest.paires.map((paire) => paire.clePubliqueBase64Url);

// DER header of a PKCS#8 Ed25519 private key, followed by the 32 raw bytes.
const ENTETE_PKCS8_ED25519 = Buffer.from('302e020100300506032b657004220420', 'hex');

/** Signs with node:crypto (OpenSSL), independent of the library the application verifies with. */
export function signerTexte(texte: string, rangCle = 0): string {
  const brute = Buffer.from(clesTest.paires[rangCle].clePriveeBase64Url, 'base64url');
  const cle = createPrivateKey({ key: Buffer.concat([ENTETE_PKCS8_ED25519, brute]), format: 'der', type: 'pkcs8' });
  return sign(null, Buffer.from(texte, 'utf8'), cle).toString('base64url');
}

export function sha256Hex(octets: Uint8Array | string): string {
  return createHash('sha256').update(octets).digest('hex');
}

/** A certified manifest for a newer version of this application, signed over its members. */
export function manifesteSigne(membres: Partial<ManifesteMaj> = {}, rangCle = 0): ManifesteMaj {
  const manifeste: ManifesteMaj = {
    ok: true,
    latest_version: '2.3.0',
    version_code: 230,
    slug: 'ombreval',
    statut_certification: 'CERTIFIEE_100_POURCENT',
    sha256_binaire: sha256Hex('installeur de test'),
    platform: 'windows',
    filename: 'KESTRO_ombreval_v2.3.0.exe',
    download_url: 'https://maj.kestro.example/telechargements/KESTRO_ombreval_v2.3.0.exe',
    size_bytes: 2048,
    ...membres,
  };
  return { ...manifeste, signature_ed25519_v2: signerTexte(texteSigne(manifeste), rangCle) };
}
