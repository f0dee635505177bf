import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { baseLocale, journaliser } from '../store';
import { racineEssai } from '../session/racine-essai.test-outils';
import { copierEmpreinte, horodatageLisible, verifierJournal } from './journal';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

afterEach(() => {
  vi.useRealTimers();
});

test('horodatage lisible : « T » remplacé, coupé à 19 caractères', () => {
  expect(horodatageLisible('2025-03-04T10:15:42.123Z')).toBe('2025-03-04 10:15:42');
  expect(horodatageLisible(undefined)).toBe('');
});

describe('vérification de la chaîne', () => {
  test('journal vide : intacte (0 entrées)', async () => {
    const racine = racineEssai();
    await verifierJournal(racine);
    expect(racine.etat.resultatJournal).toBe('Chaîne SHA-256 intacte (0 entrées).');
  });

  test('intacte, puis une ligne modifiée : l’index de la première ligne fautive', async () => {
    for (let i = 0; i < 4; i++) await journaliser('u', 'CREATION', `t:${i}`, 'version=1');
    const racine = racineEssai();
    await verifierJournal(racine);
    expect(racine.etat.resultatJournal).toBe('Chaîne SHA-256 intacte (4 entrées).');
    const lignes = await baseLocale.journal.orderBy('horodatage').toArray();
    await baseLocale.journal.put({ ...lignes[2], utilisateur: 'intrus' });
    await verifierJournal(racine);
    expect(racine.etat.resultatJournal).toBe("Anomalie détectée à l'index 2.");
  });

  test('un journal illisible se dit', async () => {
    const racine = racineEssai();
    await verifierJournal(racine, async () => Promise.reject(new Error('base fermée')));
    expect(racine.etat.resultatJournal).toBe('Vérification impossible : base fermée.');
  });
});

describe('copie d’une empreinte', () => {
  const a = { id: 'a', hash_courant: 'a'.repeat(64) };
  const b = { id: 'b', hash_courant: 'b'.repeat(64) };

  test('« Copié » 1,8 s ; deux copies rapprochées : la seconde garde la marque, le premier minuteur ne l’efface pas', async () => {
    vi.useFakeTimers();
    const copies: string[] = [];
    const copier = async (t: string) => (copies.push(t), true);
    const racine = racineEssai();
    await copierEmpreinte(racine, a, copier);
    expect(racine.etat.empreinteCopiee).toBe('a');
    vi.advanceTimersByTime(1000);
    await copierEmpreinte(racine, b, copier);
    vi.advanceTimersByTime(900);
    expect(racine.etat.empreinteCopiee).toBe('b');
    vi.advanceTimersByTime(900);
    expect(racine.etat.empreinteCopiee).toBe('');
    expect(copies).toEqual([a.hash_courant, b.hash_courant]);
  });

  test('sans presse-papiers, rien n’est marqué', async () => {
    const racine = racineEssai();
    await copierEmpreinte(racine, a, async () => false);
    expect(racine.etat.empreinteCopiee).toBe('');
  });
});
