import { createHash } from 'node:crypto';
import { describe, expect, test } from 'vitest';
import { empreinteAppareil, idCourtAppareil } from './identifiants-appareil';

describe('identifiants de l’appareil', () => {
  test('l’empreinte est le SHA-256 de « source|paquet », le nom court « QMV- » et 8 chiffres hexadécimaux majuscules', async () => {
    const source = 'APP-0f8e2c8a-1111-4222-8333-444455556666';
    const attendu = createHash('sha256').update(`${source}|com.kestro.ombreval`, 'utf8').digest('hex');
    const empreinte = await empreinteAppareil(source);
    expect(empreinte).toBe(attendu);
    const court = idCourtAppareil(empreinte);
    expect(court).toBe(`QMV-${attendu.slice(0, 8).toUpperCase()}`);
    expect(court).toMatch(/^QMV-[0-9A-F]{8}$/);
  });

  test('même source, même nom ; un autre paquet ou une autre source en donnent un autre', async () => {
    const a = await empreinteAppareil('poste-1');
    expect(await empreinteAppareil('poste-1')).toBe(a);
    expect(await empreinteAppareil('poste-1', 'com.autre.paquet')).not.toBe(a);
    expect(await empreinteAppareil('poste-2')).not.toBe(a);
  });

  test('une source non ASCII est hachée en UTF-8', async () => {
    const attendu = createHash('sha256').update('Poste é|com.kestro.ombreval', 'utf8').digest('hex');
    await expect(empreinteAppareil('Poste é')).resolves.toBe(attendu);
  });
});
