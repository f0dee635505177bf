// Our QR encoder checked by an independent decoder: each SVG is read back into pixels and
// decoded by jsQR, which takes the mask and level from the format information as any phone does.
import { describe, expect, test } from 'vitest';
import { lireQrCode as decoder, matriceDessinee } from './lecture-qr.test-outils';
import {
  MOT_FORMAT_L_MASQUE_0,
  motsCorrection,
  motsDonnees,
  octetsUtf8Coupes,
  qrCodeSvg,
  symboleQr,
  versionPourOctets,
  versionsQr,
  type SymboleQr,
} from './qr-code';

const utf8 = (texte: string) => Array.from(new TextEncoder().encode(texte));

describe('qrCodeSvg lu par un décodeur indépendant', () => {
  // 201 bytes: byte 192 is the middle of the 96th "é", which the cut leaves out whole.
  const accentsAuBord = 'a' + 'é'.repeat(100);
  test.each<[string, string, number, string]>([
    ['texte vide', '', 1, ''],
    ['code à 6 chiffres', '048213', 1, '048213'],
    ['17 octets : encore la version 1', 'a'.repeat(17), 1, 'a'.repeat(17)],
    ['18 octets : version 2', 'a'.repeat(18), 2, 'a'.repeat(18)],
    ['lien court sans marque rapide (52 octets)', 'http://10.0.0.2:47820/rejoindre-equipe?invite=123456', 3, 'http://10.0.0.2:47820/rejoindre-equipe?invite=123456'],
    ['lien long sans marque rapide', 'http://192.168.100.200:47820/rejoindre-equipe?invite=987654', 4, 'http://192.168.100.200:47820/rejoindre-equipe?invite=987654'],
    ['lien rapide', 'http://10.0.0.2:47820/rejoindre-equipe?invite=123456&express=1', 4, 'http://10.0.0.2:47820/rejoindre-equipe?invite=123456&express=1'],
    ['lien rapide, adresse longue', 'http://172.16.254.254:47829/rejoindre-equipe?invite=000001&express=1', 4, 'http://172.16.254.254:47829/rejoindre-equipe?invite=000001&express=1'],
    ['106 octets : version 5', 'x'.repeat(106), 5, 'x'.repeat(106)],
    ['134 octets : version 6, deux blocs', 'y'.repeat(134), 6, 'y'.repeat(134)],
    ['154 octets : version 7', 'z'.repeat(154), 7, 'z'.repeat(154)],
    ['192 octets : version 8 entière', '0123456789abcdef'.repeat(12), 8, '0123456789abcdef'.repeat(12)],
    ['plus de 192 octets : coupé à 192', 'k'.repeat(250), 8, 'k'.repeat(192)],
    ['accents coupés à une frontière de caractère', accentsAuBord, 8, 'a' + 'é'.repeat(95)],
    ['accents et signes', 'Résidence Éloïse — chambre 12 ✓', 3, 'Résidence Éloïse — chambre 12 ✓'],
  ])('%s', (_cas, texte, version, attendu) => {
    const lu = decoder(qrCodeSvg(texte, 200));
    expect(lu).not.toBeNull();
    expect(lu!.version).toBe(version);
    expect(lu!.binaryData).toEqual(utf8(attendu));
    expect(lu!.data).toBe(attendu);
    expect(symboleQr(texte).version).toBe(version);
  });

  test('le texte est converti en texte d’abord', () => {
    expect(decoder(qrCodeSvg(123456))!.data).toBe('123456');
    expect(decoder(qrCodeSvg(null))!.data).toBe('');
  });
});

describe('choix de la version et flux de données', () => {
  test('capacités en octets : 17, 32, 53, 78, 106, 134, 154, 192', () => {
    const capacites = versionsQr.map((v) => v.motsDonnees - 2);
    expect(capacites).toEqual([17, 32, 53, 78, 106, 134, 154, 192]);
    capacites.forEach((capacite, i) => {
      expect(versionPourOctets(capacite).version).toBe(i + 1);
      if (i < 7) expect(versionPourOctets(capacite + 1).version).toBe(i + 2);
    });
    expect(versionPourOctets(1000).version).toBe(8);
    expect(versionsQr.map((v) => v.taille)).toEqual([21, 25, 29, 33, 37, 41, 45, 49]);
  });

  test('texte vide : indicateur, compte nul, terminaison puis bourrage 236 / 17', () => {
    const mots = motsDonnees(new Uint8Array(0), versionsQr[0]);
    // 0100 0000 | 0000 0000 (count 0, then the 4-bit terminator) | pad words
    expect(Array.from(mots)).toEqual([0x40, 0x00, ...Array.from({ length: 17 }, (_, i) => (i % 2 === 0 ? 236 : 17))]);
  });

  test('correction d’erreurs : l’exemple du standard (version 1-M, "01234567")', () => {
    const donnees = [0x10, 0x20, 0x0c, 0x56, 0x61, 0x80, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11, 0xec, 0x11];
    expect(Array.from(motsCorrection(donnees, 10))).toEqual([0xa5, 0x24, 0xd4, 0xc1, 0xed, 0x36, 0xc7, 0x87, 0x2c, 0x55]);
  });

  test('coupe UTF-8 : jamais un caractère à moitié, au plus la limite', () => {
    expect(octetsUtf8Coupes('aé', 2)).toEqual(new Uint8Array([0x61]));
    expect(octetsUtf8Coupes('aé', 3)).toEqual(new Uint8Array([0x61, 0xc3, 0xa9]));
    expect(octetsUtf8Coupes('a✓', 3)).toEqual(new Uint8Array([0x61]));
    expect(octetsUtf8Coupes('😀😀', 7)).toEqual(new TextEncoder().encode('😀'));
    expect(new TextDecoder('utf-8', { fatal: true }).decode(octetsUtf8Coupes('a' + 'é'.repeat(100)))).toBe('a' + 'é'.repeat(95));
    expect(octetsUtf8Coupes('é'.repeat(100))).toHaveLength(192);
  });
});

describe('motifs fixes', () => {
  const sombre = (s: SymboleQr, ligne: number, colonne: number) => s.modules[ligne][colonne];

  test.each([1, 2, 7, 8])('version %i : les trois repères, leurs séparateurs, la synchronisation et le module sombre', (version) => {
    const texte = 'q'.repeat(versionsQr[version - 1].motsDonnees - 2);
    const s = symboleQr(texte);
    expect(s.version).toBe(version);
    const n = s.taille;
    for (const [l0, c0] of [[0, 0], [0, n - 7], [n - 7, 0]]) {
      for (let dl = 0; dl < 7; dl++) {
        for (let dc = 0; dc < 7; dc++) {
          const d = Math.max(Math.abs(dl - 3), Math.abs(dc - 3));
          expect(sombre(s, l0 + dl, c0 + dc)).toBe(d !== 2);
        }
      }
    }
    // Separators: the light ring around each finder, inside the symbol.
    for (let i = 0; i < 8; i++) {
      expect(sombre(s, 7, i)).toBe(false);
      expect(sombre(s, i, 7)).toBe(false);
      expect(sombre(s, 7, n - 1 - i)).toBe(false);
      expect(sombre(s, n - 8, i)).toBe(false);
    }
    for (let i = 8; i < n - 8; i++) {
      expect(sombre(s, 6, i)).toBe(i % 2 === 0);
      expect(sombre(s, i, 6)).toBe(i % 2 === 0);
    }
    expect(sombre(s, n - 8, 8)).toBe(true);
  });

  test('le mot de format L / masque 000 dans ses deux copies', () => {
    const s = symboleQr('format');
    const n = s.taille;
    const bit = (i: number) => ((MOT_FORMAT_L_MASQUE_0 >>> i) & 1) === 1;
    const premiere = [[0, 8], [1, 8], [2, 8], [3, 8], [4, 8], [5, 8], [7, 8], [8, 8], [8, 7], [8, 5], [8, 4], [8, 3], [8, 2], [8, 1], [8, 0]];
    premiere.forEach(([l, c], i) => expect(sombre(s, l, c)).toBe(bit(i)));
    for (let i = 0; i < 8; i++) expect(sombre(s, 8, n - 1 - i)).toBe(bit(i));
    for (let i = 8; i < 15; i++) expect(sombre(s, n - 15 + i, 8)).toBe(bit(i));
  });

  test('les versions 7 et 8 portent les deux blocs d’information de version ; la 6 non', () => {
    for (const [version, mot] of [[7, 0x07c94], [8, 0x085bc]]) {
      const s = symboleQr('v'.repeat(versionsQr[version - 1].motsDonnees - 2));
      const n = s.taille;
      for (let i = 0; i < 18; i++) {
        const attendu = ((mot >>> i) & 1) === 1;
        expect(sombre(s, Math.floor(i / 3), n - 11 + (i % 3))).toBe(attendu);
        expect(sombre(s, n - 11 + (i % 3), Math.floor(i / 3))).toBe(attendu);
      }
    }
    // Version 6 has no such block: those modules carry data and differ between two texts.
    const a = symboleQr('a'.repeat(130));
    const b = symboleQr('b'.repeat(130));
    expect(a.version).toBe(6);
    let differences = 0;
    for (let i = 0; i < 18; i++) if (a.modules[Math.floor(i / 3)][a.taille - 11 + (i % 3)] !== b.modules[Math.floor(i / 3)][b.taille - 11 + (i % 3)]) differences++;
    expect(differences).toBeGreaterThan(0);
  });

  test('SVG : zone de silence de 4 modules, taille demandée, fond blanc, un seul chemin', () => {
    const { cote, sombres, svg } = matriceDessinee(qrCodeSvg('abc', 176));
    expect(cote).toBe(21 + 8);
    expect(svg).toMatch(/^<svg xmlns="http:\/\/www\.w3\.org\/2000\/svg" viewBox="0 0 29 29" width="176" height="176">/);
    expect(svg).toContain('<rect width="100%" height="100%" fill="#FFFFFF"/>');
    expect(svg.match(/<path /g)).toHaveLength(1);
    expect(svg).toContain('fill="#111318"');
    for (let i = 0; i < cote; i++) {
      for (const marge of [0, 1, 2, 3, cote - 4, cote - 3, cote - 2, cote - 1]) {
        expect(sombres[marge][i]).toBe(false);
        expect(sombres[i][marge]).toBe(false);
      }
    }
    expect(qrCodeSvg('abc')).toContain(encodeURIComponent('width="220" height="220"'));
  });
});
