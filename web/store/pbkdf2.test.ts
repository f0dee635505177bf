import { pbkdf2Sync } from 'node:crypto';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { hacherPbkdf2 } from './crypto';
import { pbkdf2Sha256 } from './pbkdf2';

const encodeur = new TextEncoder();
const reference = (secret: string, selHex: string, iterations: number, longueur = 32) =>
  pbkdf2Sync(secret, Buffer.from(selHex, 'hex'), iterations, longueur, 'sha256').toString('hex');
const notre = (secret: string, selHex: string, iterations: number, longueur = 32) =>
  Buffer.from(pbkdf2Sha256(encodeur.encode(secret), Buffer.from(selHex, 'hex'), iterations, longueur)).toString('hex');

// PINs, passwords (accents, emoji, empty, longer than the 64-byte HMAC block) and salts (empty,
// odd sizes, one byte short of and past a SHA-256 block once the block number is added).
const secrets = ['135790', '000000', '', 'Mot de passe éàç€ 😀', 'ñ'.repeat(40), 'p'.repeat(64), 'q'.repeat(65), 'x'.repeat(300)];
const sels = ['', '00', '00112233445566778899aabbccddeeff', 'ff'.repeat(51), 'ab'.repeat(52), 'cd'.repeat(55), 'ef'.repeat(56), '01'.repeat(120)];

afterEach(() => {
  vi.unstubAllGlobals();
});

describe('PBKDF2-HMAC-SHA-256 sans Web Crypto, octet pour octet comme node:crypto', () => {
  test.each(secrets.flatMap((secret) => sels.map((sel) => ({ secret, sel }))))('« $secret » avec le sel $sel', ({ secret, sel }) => {
    for (const iterations of [1, 2, 37]) expect(notre(secret, sel, iterations)).toBe(reference(secret, sel, iterations));
  });

  test.each([1, 16, 31, 33, 64, 100])('%i octets demandés (plusieurs blocs de sortie)', (longueur) => {
    expect(notre('Résident', 'a1b2c3', 5, longueur)).toBe(reference('Résident', 'a1b2c3', 5, longueur));
  });

  test.each([
    { secret: '135790', sel: '00112233445566778899aabbccddeeff' },
    { secret: 'Élodie-Ngoma 2026 !', sel: '9f86d081884c7d659a2feaa0c55ad015' },
  ])('600 000 itérations : $secret', ({ secret, sel }) => {
    expect(notre(secret, sel, 600000)).toBe(reference(secret, sel, 600000));
  }, 60_000);

  test('un nombre d’itérations nul ou fractionnaire est refusé', () => {
    expect(() => pbkdf2Sha256(new Uint8Array(1), new Uint8Array(1), 0)).toThrow(RangeError);
    expect(() => pbkdf2Sha256(new Uint8Array(1), new Uint8Array(1), 1.5)).toThrow(RangeError);
  });

  test('une page sans Web Crypto ni workers calcule sur la page et donne le même condensat', async () => {
    const vrai = globalThis.crypto;
    vi.stubGlobal('crypto', { getRandomValues: <T extends ArrayBufferView>(t: T) => vrai.getRandomValues(t) });
    vi.stubGlobal('Worker', undefined);
    expect(await hacherPbkdf2('Mot de passe éàç€ 😀', 'ab'.repeat(16), 2000)).toBe(reference('Mot de passe éàç€ 😀', 'ab'.repeat(16), 2000));
  });
});
