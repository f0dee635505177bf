/// <reference types="node" />
import { readFileSync } from 'node:fs';
import * as ed from '@noble/ed25519';
import { describe, expect, it } from 'vitest';
import { configApplication, hoteEditeur, imagesEditeur, siteEditeur } from './configuration';
import clesTest from './fixtures/cles-test-ed25519.json';

const octetsBase64Url = (texte: string) => new Uint8Array(Buffer.from(texte, 'base64url'));

describe('application identity', () => {
  it('keeps the stored identifiers other parts rely on', () => {
    expect(configApplication).toMatchObject({
      nom: 'KESTRO Ombreval Pro',
      identifiantPaquet: 'com.kestro.ombreval',
      prefixeHwid: 'QMV',
      version: '2.2.0',
      nomEditeur: 'KESTRO',
    });
    expect(configApplication.version).toMatch(/^\d+\.\d+\.\d+$/);
  });

  it('keeps the support number digits consistent with its display form', () => {
    expect(configApplication.telephoneEditeurChiffres).toMatch(/^\d*$/);
    expect(configApplication.telephoneEditeurChiffres).toBe(configApplication.telephoneEditeur.replace(/\D/g, ''));
  });

  it('cannot be altered by a caller', () => {
    expect(() => {
      (configApplication as { version: string }).version = '9.9.9';
    }).toThrow();
    expect(() => (configApplication.clesPubliquesBase64Url as string[]).push('x')).toThrow();
  });
});

// The keys come from the build setting; the unit tests are built with the committed test pairs
// (the end-to-end tests check that the default build trusts none of them).
describe('update verification keys under test', () => {
  it('are two 32-byte keys in unpadded base64url', () => {
    expect(configApplication.clesPubliquesBase64Url).toHaveLength(2);
    for (const cle of configApplication.clesPubliquesBase64Url) {
      expect(cle).toMatch(/^[A-Za-z0-9_-]{43}$/);
      expect(octetsBase64Url(cle)).toHaveLength(32);
    }
  });

  it('are the public halves of the test key pairs, in the same order', async () => {
    const message = new TextEncoder().encode('kestro|2.3.0|230|' + 'a'.repeat(64));
    expect(clesTest.paires.map((paire) => paire.clePubliqueBase64Url)).toEqual([...configApplication.clesPubliquesBase64Url]);
    for (const [rang, paire] of clesTest.paires.entries()) {
      const privee = octetsBase64Url(paire.clePriveeBase64Url);
      const publique = octetsBase64Url(configApplication.clesPubliquesBase64Url[rang]);
      expect(await ed.getPublicKeyAsync(privee)).toEqual(publique);
      const signature = await ed.signAsync(message, privee);
      expect(await ed.verifyAsync(signature, message, publique)).toBe(true);
      const autre = octetsBase64Url(configApplication.clesPubliquesBase64Url[1 - rang]);
      expect(await ed.verifyAsync(signature, message, autre)).toBe(false);
    }
  });
});

describe('publisher web host', () => {
  it('is the same default the native host is built with', () => {
    const cmake = readFileSync(new URL('../../host/CMakeLists.txt', import.meta.url), 'utf8');
    const defaut = /set\(KESTRO_HOTE_EDITEUR\s+"([^"]+)"/.exec(cmake)?.[1];
    expect(defaut).toBe(hoteEditeur);
    expect(hoteEditeur).not.toMatch(/^www\.|[/:]/);
    expect(siteEditeur).toBe(`https://www.${hoteEditeur}/`);
  });
});

describe('publisher images', () => {
  it.each(Object.entries(imagesEditeur))('%s is a neutral SVG drawing ready as a data URL', (_nom, image) => {
    expect(image.svg.startsWith('<svg')).toBe(true);
    expect(image.svg.endsWith('</svg>')).toBe(true);
    expect(image.svg).not.toMatch(/<script|<image|href=|<text/i);
    const prefixe = 'data:image/svg+xml;charset=utf-8,';
    expect(image.urlDonnees.startsWith(prefixe)).toBe(true);
    expect(decodeURIComponent(image.urlDonnees.slice(prefixe.length))).toBe(image.svg);
    expect(image.texteAlternatif).toMatch(/KESTRO$/);
  });
});
