import { expect, test, vi } from 'vitest';

// The report's code cannot be fetched (the page lost its files, a phone left the Wi-Fi).
vi.mock('./rapports', () => {
  throw new Error('fichier introuvable');
});

test('un rapport dont le code ne peut pas être chargé le dit en français au lieu de rester muet', async () => {
  const { raccordsParametres } = await import('./raccords');
  await expect(raccordsParametres.ouvrirRapportSynthese({} as never)).resolves.toMatch(/^Rapport impossible : .+/s);
});
