import 'fake-indexeddb/auto';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { baseLocale, hacherPbkdf2, verifierChaineJournal } from '../store';
import { structureParDefaut } from '../settings';
import { enregistrerCompteProprietaire } from './compte-proprietaire';

const hacherRapide = (pin: string, sel: string) => hacherPbkdf2(pin, sel, 1000);
const structure = { ...structureParDefaut, niveaux: [], nomOrganisme: 'Résidence Les Filaos', signataireNom: ' Awa Diop ' };

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

afterEach(() => {
  vi.restoreAllMocks();
});

describe('compte du Propriétaire', () => {
  test('le compte, les paramètres et la ligne INITIALISATION sont écrits ensemble', async () => {
    const compte = await enregistrerCompteProprietaire('  Directrice ', '246810', structure, hacherRapide);
    expect(Object.keys(compte).sort()).toEqual(
      ['actif', 'cree_le', 'id', 'identifiant', 'nom_affiche', 'nom_complet', 'pin_hash_hex', 'role', 'sel_hex'].sort(),
    );
    expect(compte).toMatchObject({
      identifiant: 'Directrice',
      nom_affiche: 'Directrice',
      nom_complet: 'Awa Diop',
      role: 'proprietaire',
      actif: true,
    });
    expect(compte.sel_hex).toMatch(/^[0-9a-f]{32}$/);
    expect(compte.pin_hash_hex).toBe(await hacherRapide('246810', compte.sel_hex));
    expect(compte.cree_le).toMatch(/^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);

    expect(await baseLocale.comptes.toArray()).toEqual([compte]);
    expect(await baseLocale.parametres.get('structure')).toEqual({ cle: 'structure', valeur: structure });
    const journal = await baseLocale.journal.toArray();
    expect(journal).toHaveLength(1);
    expect(journal[0]).toMatchObject({
      utilisateur: 'Directrice',
      action: 'INITIALISATION',
      cible: 'appareil_maitre',
      details: 'Résidence Les Filaos',
    });
    await expect(verifierChaineJournal()).resolves.toMatchObject({ intact: true, total: 1 });
  });

  test('sans signataire, le nom complet est l’identifiant ; deux créations ont des sels distincts', async () => {
    const a = await enregistrerCompteProprietaire('dir', '246810', { ...structure, signataireNom: '' }, hacherRapide);
    const b = await enregistrerCompteProprietaire('dir2', '246810', structure, hacherRapide);
    expect(a.nom_complet).toBe('dir');
    expect(a.sel_hex).not.toBe(b.sel_hex);
    expect(a.pin_hash_hex).not.toBe(b.pin_hash_hex);
  });

  test('un échec du journal ne laisse ni compte ni paramètres : l’assistant reste affiché au prochain démarrage', async () => {
    vi.spyOn(baseLocale.journal, 'add').mockImplementation(() => {
      throw new Error('disque plein');
    });
    await expect(enregistrerCompteProprietaire('dir', '246810', structure, hacherRapide)).rejects.toThrow();
    expect(await baseLocale.comptes.count()).toBe(0);
    expect(await baseLocale.parametres.count()).toBe(0);
    expect(await baseLocale.journal.count()).toBe(0);
  });

  test('un échec du hachage n’écrit rien', async () => {
    await expect(
      enregistrerCompteProprietaire('dir', '246810', structure, () => Promise.reject(new Error('crypto'))),
    ).rejects.toThrow();
    expect(await baseLocale.comptes.count()).toBe(0);
  });
});
