import { afterAll, beforeAll, describe, expect, test } from 'vitest';
import { base64VersOctets, nomDossierApplication, nomDossierDepuis, octetsVersBase64, texteVersBase64, utiliserBase64Natif } from './index';

function octetsPseudoAleatoires(taille: number, graine = 7): Uint8Array {
  const octets = new Uint8Array(taille);
  let etat = graine;
  for (let i = 0; i < taille; i++) {
    etat = (etat * 1103515245 + 12345) >>> 0;
    octets[i] = etat >>> 24;
  }
  return octets;
}

describe('octetsVersBase64', () => {
  // Sizes around the slices (48 KiB, each encoded apart), and a file of several megabytes like an installer.
  test.each([0, 1, 2, 3, 4, 5, 32_767, 32_768, 32_769, 65_536 + 5, 3 * 1024 * 1024 + 1])('%i octets', (taille) => {
    const octets = octetsPseudoAleatoires(taille, taille + 1);
    expect(octetsVersBase64(octets)).toBe(Buffer.from(octets).toString('base64'));
  });

  test("une vue sur une partie d'un tampon n'encode que ses propres octets", () => {
    const tampon = octetsPseudoAleatoires(100_000);
    const vue = tampon.subarray(40_000, 90_001);
    expect(octetsVersBase64(vue)).toBe(Buffer.from(vue).toString('base64'));
  });
});

test('texteVersBase64 encode les octets UTF-8 (accents, espaces insécables, emoji)', () => {
  const texte = 'Résidence « Les Acacias » — 1\u00a0500 FCFA 👵\nÉtage 2';
  expect(texteVersBase64(texte)).toBe(Buffer.from(texte, 'utf8').toString('base64'));
});

// Texts decoded by the host's rule, whichever decoder reads them.
const DECODAGES = [
  ['coupé en lignes et espacé', 'SGVs\r\nbG8g\td29y bGQ=', 'Hello world'],
  ['sans remplissage final', 'SGVsbG8', 'Hello'],
  ['le premier "=" termine les données', 'SGk=!!!ignoré', 'Hi'],
  ['un dernier caractère seul est ignoré', 'SGVsbG8hA', 'Hello!'],
  ['vide', '', ''],
];

describe('base64VersOctets', () => {
  test('relit ce que octetsVersBase64 écrit, même pour un gros fichier', () => {
    const octets = octetsPseudoAleatoires(300_001);
    const relus = base64VersOctets(octetsVersBase64(octets));
    expect(Buffer.compare(Buffer.from(relus), Buffer.from(octets))).toBe(0);
  });

  test.each(DECODAGES)('%s', (_cas, base64, texte) => {
    expect(new TextDecoder().decode(base64VersOctets(base64))).toBe(texte);
  });

  test.each([['SGVs*bG8'], ['SGVs\u000bbG8'], ['SGVsbG8é'], ['-_-_']])('refuse %j', (base64) => {
    expect(() => base64VersOctets(base64)).toThrow('Caractère base64 invalide');
  });
});

// Stands in for the engine's base64 (Node 20 has none): it takes only well-formed text, blanks
// allowed, and throws on the rest, as the engine's loose mode does.
describe("avec la base64 du moteur", () => {
  const prototype = Uint8Array.prototype as unknown as Record<string, unknown>;
  const constructeur = Uint8Array as unknown as Record<string, unknown>;
  const appels = { vers: 0, depuis: 0 };
  beforeAll(() => {
    prototype.toBase64 = function (this: Uint8Array) {
      appels.vers += 1;
      return Buffer.from(this.buffer, this.byteOffset, this.byteLength).toString('base64');
    };
    constructeur.fromBase64 = (texte: string) => {
      appels.depuis += 1;
      const net = texte.replace(/[\t\n\f\r ]/g, '');
      if (!/^[A-Za-z0-9+/]*(={0,2})$/.test(net) || net.length % 4 === 1) throw new SyntaxError('base64');
      return new Uint8Array(Buffer.from(net, 'base64'));
    };
    utiliserBase64Natif(true);
  });
  afterAll(() => {
    delete prototype.toBase64;
    delete constructeur.fromBase64;
    utiliserBase64Natif(true);
  });

  test("l'encodage passe par le moteur et donne le même texte", () => {
    const octets = octetsPseudoAleatoires(100_001);
    const avant = appels.vers;
    expect(octetsVersBase64(octets.subarray(3, 99_000))).toBe(Buffer.from(octets.subarray(3, 99_000)).toString('base64'));
    expect(appels.vers).toBe(avant + 1);
  });

  test.each(DECODAGES)('décodage %s', (_cas, base64, texte) => {
    const avant = appels.depuis;
    expect(new TextDecoder().decode(base64VersOctets(base64))).toBe(texte);
    expect(appels.depuis).toBe(avant + 1);
  });

  test('un caractère invalide garde le message de l\u2019hôte', () => {
    expect(() => base64VersOctets('SGVs*bG8')).toThrow('Caractère base64 invalide');
  });
});

describe('nom du dossier des fichiers', () => {
  test.each([
    ['KESTRO Ombreval Pro', 'KESTRO Ombreval Pro'],
    ['Résidence Éléonore', 'Residence Eleonore'],
    ['  Mon_App-2 / édition: été  ', 'Mon_App-2  edition ete'],
    ['Ça ira', 'Ca ira'],
    ['«»/\\:*?', 'KESTRO'],
    ['   ', 'KESTRO'],
    ['', 'KESTRO'],
    ['日本', 'KESTRO'],
  ])('%j donne %j', (nom, attendu) => {
    expect(nomDossierDepuis(nom)).toBe(attendu);
  });

  test("celui de l'application vient de son nom configuré", () => {
    expect(nomDossierApplication()).toBe('KESTRO Ombreval Pro');
  });
});
