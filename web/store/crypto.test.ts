import { afterEach, describe, expect, test, vi } from 'vitest';
import {
  empreinteSha256,
  empreinteSha256Sync,
  genererSelHex,
  hacherPbkdf2,
  hexVersOctets,
  inactiviteDepassee,
  octetsVersHex,
} from './crypto';
import { genererUuid, uuidDepuisOctets } from './uuid';

// A page served over plain http to a staff phone: random values, but no subtle and no randomUUID.
function simulerPageNonSecurisee() {
  const vrai = globalThis.crypto;
  vi.stubGlobal('crypto', { getRandomValues: <T extends ArrayBufferView>(t: T) => vrai.getRandomValues(t) });
}

afterEach(() => {
  vi.unstubAllGlobals();
});

const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

describe('PBKDF2 des PIN et mots de passe', () => {
  // Expected values computed once with Node's crypto.pbkdf2Sync(secret, salt, 600000, 32, 'sha256').
  const cas = [
    { secret: '1234', sel: '00112233445566778899aabbccddeeff', attendu: '91d8c5ee08baa388beb6a7a3dc28f7954545651efef819d00cfe5fea3e8c217c' },
    { secret: 'mot de passe éà€😀', sel: 'a1b2c3d4e5f60718293a4b5c6d7e8f90', attendu: 'e4d8431a51906dee164732b7b4167e70e690e459fb3f3929cb0ed70e0a7ee219' },
  ];

  test.each(cas)('600 000 itérations par Web Crypto : $secret', async ({ secret, sel, attendu }) => {
    expect(await hacherPbkdf2(secret, sel)).toBe(attendu);
  });

  test('sans Web Crypto (page servie en http), le même résultat au bit près', async () => {
    simulerPageNonSecurisee();
    expect(globalThis.crypto.subtle).toBeUndefined();
    expect(await hacherPbkdf2(cas[0].secret, cas[0].sel)).toBe(cas[0].attendu);
  }, 30_000);

  test('même PIN et même sel : même empreinte ; autre sel : autre empreinte', async () => {
    const a = await hacherPbkdf2('0000', 'aa'.repeat(16), 1000);
    expect(await hacherPbkdf2('0000', 'aa'.repeat(16), 1000)).toBe(a);
    expect(await hacherPbkdf2('0000', 'ab'.repeat(16), 1000)).not.toBe(a);
    expect(a).toMatch(/^[0-9a-f]{64}$/);
  });
});

describe('SHA-256', () => {
  const textes = ['', 'abc', 'Résident « élevé » 😀 | pipe', 'x'.repeat(10_000)];

  test('valeurs connues', async () => {
    expect(await empreinteSha256('')).toBe('e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855');
    expect(await empreinteSha256('Résident « élevé » 😀 | pipe')).toBe(
      '37c9656d07b8c2a6daafd64c25f25c45fef4e5a8fbbe04174c3432b5cfb5f316',
    );
  });

  test('Web Crypto, calcul synchrone et page sans Web Crypto donnent les mêmes chiffres', async () => {
    const parWebCrypto = await Promise.all(textes.map(empreinteSha256));
    expect(textes.map(empreinteSha256Sync)).toEqual(parWebCrypto);
    simulerPageNonSecurisee();
    expect(await Promise.all(textes.map(empreinteSha256))).toEqual(parWebCrypto);
  });
});

describe('hexadécimal', () => {
  test.each([
    { hex: '', octets: [] },
    { hex: '00ff10', octets: [0, 255, 16] },
    { hex: 'ABcd', octets: [0xab, 0xcd] },
    { hex: '0a0', octets: [10] }, // trailing odd digit ignored
  ])('hexVersOctets($hex)', ({ hex, octets }) => {
    expect(Array.from(hexVersOctets(hex))).toEqual(octets);
  });

  test('aller-retour en minuscules, deux chiffres par octet', () => {
    const octets = Uint8Array.from({ length: 256 }, (_, i) => i);
    const hex = octetsVersHex(octets);
    expect(hex).toHaveLength(512);
    expect(hex.startsWith('000102')).toBe(true);
    expect(hex.endsWith('fdfeff')).toBe(true);
    expect(Array.from(hexVersOctets(hex))).toEqual(Array.from(octets));
  });

  test('sels aléatoires de la longueur demandée', () => {
    expect(genererSelHex()).toMatch(/^[0-9a-f]{32}$/);
    expect(genererSelHex(32)).toMatch(/^[0-9a-f]{64}$/);
    expect(genererSelHex()).not.toBe(genererSelHex());
  });
});

describe('UUID v4', () => {
  test('dans une page sécurisée comme dans une page servie en http', () => {
    const securise = genererUuid();
    simulerPageNonSecurisee();
    const ids = Array.from({ length: 200 }, genererUuid);
    for (const id of [securise, ...ids]) expect(id).toMatch(UUID_V4);
    expect(new Set(ids).size).toBe(ids.length);
  });

  test('bits de version et de variante posés sur des octets quelconques', () => {
    expect(uuidDepuisOctets(new Uint8Array(16).fill(0xff))).toBe('ffffffff-ffff-4fff-bfff-ffffffffffff');
    expect(uuidDepuisOctets(new Uint8Array(16))).toBe('00000000-0000-4000-8000-000000000000');
  });
});

describe('inactivité', () => {
  test.each([
    { derniere: 0, maintenant: 10_000_000_000, attendu: false },
    { derniere: 1_000_000, maintenant: 1_000_000 + 899_999, attendu: false },
    { derniere: 1_000_000, maintenant: 1_000_000 + 900_000, attendu: true },
    { derniere: 1_000_000, maintenant: 1_000_000 + 5_000_000, attendu: true },
  ])('dernière activité $derniere, maintenant $maintenant : $attendu', ({ derniere, maintenant, attendu }) => {
    expect(inactiviteDepassee(derniere, maintenant)).toBe(attendu);
  });

  test('maintenant par défaut', () => {
    expect(inactiviteDepassee(Date.now() - 900_001)).toBe(true);
    expect(inactiviteDepassee(Date.now())).toBe(false);
  });
});
