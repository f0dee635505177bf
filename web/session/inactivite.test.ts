import { describe, expect, test } from 'vitest';
import { arrierePlanTropLong, inactiviteAtteinte, intervalleVerificationInactiviteMs, limiteInactivite } from './inactivite';

const T = 1_700_000_000_000;

describe('règle d’inactivité', () => {
  test('15 minutes sur l’appareil maître, 5 minutes sur un appareil collaborateur', () => {
    expect(limiteInactivite(false)).toBe(900_000);
    expect(limiteInactivite(true)).toBe(300_000);
  });

  test.each([
    [false, 899_999, false],
    [false, 900_000, true],
    [true, 299_999, false],
    [true, 300_000, true],
    [true, 899_999, true],
  ])('collaborateur %s, %i ms sans saisie : %s', (collaborateur, ecoule, attendu) => {
    expect(inactiviteAtteinte(T + ecoule, T, collaborateur)).toBe(attendu);
  });

  test('avec une horloge qui avance par contrôles de 15 s, le verrou tombe au premier contrôle après la limite', () => {
    const derniereActivite = T + 4_321;
    let controles = 0;
    let maintenant = T;
    while (!inactiviteAtteinte(maintenant, derniereActivite, false)) {
      maintenant += intervalleVerificationInactiviteMs;
      controles++;
    }
    expect(maintenant - derniereActivite).toBeGreaterThanOrEqual(900_000);
    expect(maintenant - derniereActivite).toBeLessThan(900_000 + intervalleVerificationInactiviteMs);
    expect(controles).toBe(61);
  });

  test.each([
    [false, null, 3_600_000, false],
    [false, T, 14 * 60_000, false],
    [false, T, 15 * 60_000, true],
    [true, T, 299_999, false],
    [true, T, 5 * 60_000, true],
    [true, null, 3_600_000, false],
  ])('retour au premier plan (collaborateur %s, caché depuis %s, %i ms)', (collaborateur, debut, ecoule, attendu) => {
    expect(arrierePlanTropLong(T + ecoule, debut, collaborateur)).toBe(attendu);
  });
});
