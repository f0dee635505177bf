import { describe, expect, test } from 'vitest';
import { base64VersOctets, nomDossierApplication, nomDossierDepuis, octetsVersBase64, texteVersBase64 } from './index';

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

describe('base64VersOctets', () => {
  test('relit ce que octetsVersBase64 écrit, même pour un gros fichier', () => {
    const octets = octetsPseudoAleatoires(300_001);
    const relus = base64VersOctets(octetsVersBase64(octets));
    expect(Buffer.compare(Buffer.from(relus), Buffer.from(octets))).toBe(0);
  });

  test.each([
    ['coupé en lignes et espacé', 'SGVs\r\nbG8g\td29y bGQ=', 'Hello world'],
    ['sans remplissage final', 'SGVsbG8', 'Hello'],
    ['le premier "=" termine les données', 'SGk=!!!ignoré', 'Hi'],
    ['vide', '', ''],
  ])('%s', (_cas, base64, texte) => {
    expect(new TextDecoder().decode(base64VersOctets(base64))).toBe(texte);
  });

  test.each([['SGVs*bG8'], ['SGVs\u000bbG8'], ['SGVsbG8é'], ['-_-_']])('refuse %j', (base64) => {
    expect(() => base64VersOctets(base64)).toThrow('Caractère base64 invalide');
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
