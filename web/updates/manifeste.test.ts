import { describe, expect, it } from 'vitest';
import { configApplication } from '../catalogue';
import {
  base64UrlVersOctets,
  messagesManifeste,
  normaliserManifeste,
  slugApplication,
  texteSigne,
  verifierManifesteMaj,
  type ManifesteMaj,
} from './manifeste';
import { manifesteSigne, sha256Hex, signerTexte } from './manifestes-signes.test-outils';

const octets = (n: number) => Buffer.from(new Uint8Array(n).fill(7)).toString('base64url');
const autreEmpreinte = sha256Hex('un autre installeur');

describe('signed manifests', () => {
  const valide = manifesteSigne();
  const cas: Array<[string, ManifesteMaj, string | null]> = [
    ['valid, signed with the first key', valide, null],
    ['valid, signed with the second key only', manifesteSigne({}, 1), null],
    ['slug changed after signing', { ...valide, slug: 'autre' }, messagesManifeste.signatureRefusee],
    ['version changed after signing', { ...valide, latest_version: '2.4.0' }, messagesManifeste.signatureRefusee],
    ['version code changed after signing', { ...valide, version_code: 231 }, messagesManifeste.signatureRefusee],
    ['SHA-256 changed after signing', { ...valide, sha256_binaire: autreEmpreinte }, messagesManifeste.signatureRefusee],
    ["another application's slug, validly signed", manifesteSigne({ slug: 'autre-residence' }), messagesManifeste.autreApplication],
    ['the slug in another case, validly signed', manifesteSigne({ slug: 'OMBREVAL' }), messagesManifeste.autreApplication],
    ['without a slug, validly signed', manifesteSigne({ slug: undefined }), messagesManifeste.autreApplication],
    ['signature cut short (63 bytes)', { ...valide, signature_ed25519_v2: octets(63) }, messagesManifeste.signatureTronquee],
    ['signature too long (65 bytes)', { ...valide, signature_ed25519_v2: octets(65) }, messagesManifeste.signatureTronquee],
    ['signature cut by one character', { ...valide, signature_ed25519_v2: valide.signature_ed25519_v2!.slice(0, -1) }, messagesManifeste.signatureTronquee],
    ['signature not base64url', { ...valide, signature_ed25519_v2: '!'.repeat(86) }, messagesManifeste.signatureTronquee],
    ['signature absent', { ...valide, signature_ed25519_v2: undefined }, messagesManifeste.signatureTronquee],
    ['64 bytes that are no signature', { ...valide, signature_ed25519_v2: octets(64) }, messagesManifeste.signatureRefusee],
    ['uncertified', { ...valide, statut_certification: undefined }, messagesManifeste.nonCertifiee],
    ['certification in another case', { ...valide, statut_certification: 'certifiee_100_pourcent' }, messagesManifeste.nonCertifiee],
    ['certification a shorter word', { ...valide, statut_certification: 'CERTIFIEE' }, messagesManifeste.nonCertifiee],
    ['SHA-256 of 63 digits', manifesteSigne({ sha256_binaire: 'a'.repeat(63) }), messagesManifeste.empreinteInvalide],
    ['SHA-256 not hexadecimal', manifesteSigne({ sha256_binaire: 'g'.repeat(64) }), messagesManifeste.empreinteInvalide],
    ['SHA-256 absent', manifesteSigne({ sha256_binaire: undefined }), messagesManifeste.empreinteInvalide],
    ['SHA-256 in capitals with blanks, signed over its normal form', manifesteSigne({ sha256_binaire: `  ${autreEmpreinte.toUpperCase()} ` }), null],
    ['version code written "0230"', manifesteSigne({ version_code: '0230' }), null],
    ['version code absent', manifesteSigne({ version_code: undefined }), null],
  ];

  it.each(cas)('%s', (_nom, manifeste, raison) => {
    expect(verifierManifesteMaj(manifeste)).toEqual(raison === null ? { valide: true } : { valide: false, raison });
  });

  it('checks certification first, then the digest, then the signature length', () => {
    const tout = { ...valide, statut_certification: 'NON', sha256_binaire: 'x', signature_ed25519_v2: '' };
    expect(verifierManifesteMaj(tout).raison).toBe(messagesManifeste.nonCertifiee);
    expect(verifierManifesteMaj({ ...tout, statut_certification: valide.statut_certification }).raison).toBe(
      messagesManifeste.empreinteInvalide,
    );
  });

  it('with no key configured, refuses even a well-signed manifest and says why', () => {
    expect(verifierManifesteMaj(valide, [])).toEqual({ valide: false, raison: messagesManifeste.aucuneCle });
    expect(messagesManifeste.aucuneCle).toMatch(/aucune clé de vérification/);
  });

  it('skips configured keys that are not 32 bytes, and refuses invalid points without failing', () => {
    const [premiere] = configApplication.clesPubliquesBase64Url;
    expect(verifierManifesteMaj(valide, ['abc', octets(31), premiere])).toEqual({ valide: true });
    const pointInvalide = Buffer.from(new Uint8Array(32).fill(0xff)).toString('base64url');
    expect(verifierManifesteMaj(valide, [pointInvalide])).toEqual({ valide: false, raison: messagesManifeste.signatureRefusee });
    const sGeant = { ...valide, signature_ed25519_v2: Buffer.from(new Uint8Array(64).fill(0xff)).toString('base64url') };
    expect(verifierManifesteMaj(sGeant)).toEqual({ valide: false, raison: messagesManifeste.signatureRefusee });
  });
});

describe('signed text', () => {
  it('joins slug, version, shortest version code and normalised digest', () => {
    const empreinte = 'AB'.repeat(32);
    expect(texteSigne({ slug: 'ombreval', latest_version: '2.3.0', version_code: '012', sha256_binaire: ` ${empreinte}\n` })).toBe(
      `ombreval|2.3.0|12|${'ab'.repeat(32)}`,
    );
    expect(texteSigne({})).toBe('||0|');
    expect(texteSigne({ version_code: 'douze' })).toBe('||0|');
    expect(texteSigne({ version_code: -0 })).toBe('||0|');
    expect(texteSigne({ version_code: 230 })).toBe('||230|');
  });

  it('is what the maker signs: a signature over the literal text verifies', () => {
    const empreinte = sha256Hex('x');
    const manifeste: ManifesteMaj = {
      slug: 'ombreval',
      latest_version: '2.3.0',
      version_code: 230,
      sha256_binaire: empreinte,
      statut_certification: 'CERTIFIEE_100_POURCENT',
      signature_ed25519_v2: signerTexte(`ombreval|2.3.0|230|${empreinte}`),
    };
    expect(verifierManifesteMaj(manifeste)).toEqual({ valide: true });
  });
});

describe('manifest reading', () => {
  it('keeps the known members with their types and drops the rest', () => {
    expect(
      normaliserManifeste({
        ok: 'true',
        message: 42,
        latest_version: '2.3.0',
        version_code: '230',
        slug: 'ombreval',
        size_bytes: -3,
        filename: ['a'],
        inconnu: 'x',
      }),
    ).toEqual({ latest_version: '2.3.0', version_code: '230', slug: 'ombreval' });
    expect(normaliserManifeste({ ok: true, size_bytes: 10, version_code: Number.NaN })).toEqual({ ok: true, size_bytes: 10 });
    for (const valeur of [null, 'texte', 3, [], undefined]) expect(normaliserManifeste(valeur)).toEqual({});
  });

  it('decodes base64url with or without padding', () => {
    expect(base64UrlVersOctets('-_8')).toEqual(new Uint8Array([0xfb, 0xff]));
    expect(base64UrlVersOctets('-_8=')).toEqual(new Uint8Array([0xfb, 0xff]));
    expect(base64UrlVersOctets('')).toEqual(new Uint8Array([]));
    expect(base64UrlVersOctets('a')).toBeNull();
    expect(base64UrlVersOctets('@@@@')).toBeNull();
  });

  it('names this application by its package without the maker prefix', () => {
    expect(slugApplication()).toBe('ombreval');
    expect(slugApplication('COM.Kestro.Résidence Pro')).toBe('r-sidence-pro');
    expect(slugApplication('org.autre.app')).toBe('org-autre-app');
  });
});
