import 'fake-indexeddb/auto';
import { beforeEach, describe, expect, test, vi } from 'vitest';
import { baseLocale, verifierChaineJournal } from '../store';
import { racineEssai } from '../session/racine-essai.test-outils';
import { ongletApres } from './EcranParametres';
import {
  enregistrerAvec,
  enregistrerStructure,
  exemplesParametres,
  importerVisuel,
  MESSAGE_RETOUR_MANUSCRIT,
  servicesParametresLocaux,
  type ServicesParametres,
} from './parametres';
import { structureAvecPays, structureDepuisValeur, structureParDefaut } from '../catalogue/structure';

beforeEach(async () => {
  await Promise.all(baseLocale.tables.map((t) => t.clear()));
});

const compte = { id: 'c1', identifiant: 'directrice', role: 'proprietaire' };

function entree(fichiers: File[]): HTMLInputElement {
  return { files: fichiers as unknown as FileList, value: 'C:\\fakepath\\logo.webp' } as HTMLInputElement;
}

describe('enregistrerStructure', () => {
  test('la fiche stockée, une ligne MAJ_PARAMETRES chaînée, le message, puis un cycle Wi-Fi', async () => {
    const racine = racineEssai({ compteCourant: compte });
    const structure = structureDepuisValeur({ nomOrganisme: 'Résidence Les Flamboyants' });
    expect(await enregistrerStructure(racine, structure)).toBe(true);
    expect(racine.etat.structure).toEqual(structure);
    expect((await baseLocale.parametres.get('structure'))?.valeur).toEqual(structure);
    const lignes = await baseLocale.journal.toArray();
    expect(lignes).toHaveLength(1);
    expect(lignes[0]).toMatchObject({ utilisateur: 'directrice', action: 'MAJ_PARAMETRES', cible: 'structure', details: 'Résidence Les Flamboyants' });
    expect((await verifierChaineJournal()).intact).toBe(true);
    expect(racine.etat.messageParametres).toBe('Identité et préférences documentaires enregistrées.');
    expect(racine.apresModificationDonnees).toHaveBeenCalledTimes(1);
  });

  test('sans compte, l’utilisateur du journal est « proprietaire » ; un nom vide est stocké vide', async () => {
    const racine = racineEssai();
    await enregistrerStructure(racine, structureDepuisValeur({ nomOrganisme: '' }), 'ok');
    expect((await baseLocale.journal.toArray())[0]).toMatchObject({ utilisateur: 'proprietaire', details: '' });
    expect(((await baseLocale.parametres.get('structure'))?.valeur as { nomOrganisme: string }).nomOrganisme).toBe('');
  });

  test('un échec d’écriture se dit en français, garde la saisie en mémoire et ne publie rien', async () => {
    const racine = racineEssai({ compteCourant: compte });
    const services: ServicesParametres = {
      ...servicesParametresLocaux,
      ecrireStructure: async () => Promise.reject(new Error('QuotaExceededError: espace disque insuffisant')),
    };
    const structure = structureDepuisValeur({ nomOrganisme: 'Saisie en cours' });
    expect(await enregistrerStructure(racine, structure, undefined, services)).toBe(false);
    expect(racine.etat.messageParametres).toBe('Enregistrement impossible : QuotaExceededError: espace disque insuffisant');
    expect(racine.etat.structure.nomOrganisme).toBe('Saisie en cours');
    expect(racine.apresModificationDonnees).not.toHaveBeenCalled();
  });

  test('l’écriture de la fiche et sa ligne de journal vont ensemble : un journal refusé n’écrit pas la fiche', async () => {
    await baseLocale.parametres.put({ cle: 'structure', valeur: { nomOrganisme: 'Avant' } });
    const racine = racineEssai();
    const ajout = vi.spyOn(baseLocale.journal, 'add').mockImplementationOnce((() => Promise.reject(new Error('journal plein'))) as never);
    try {
      expect(await enregistrerStructure(racine, structureDepuisValeur({ nomOrganisme: 'Après' }))).toBe(false);
    } finally {
      ajout.mockRestore();
    }
    expect((await baseLocale.parametres.get('structure'))?.valeur).toEqual({ nomOrganisme: 'Avant' });
    expect(racine.etat.messageParametres).toMatch(/^Enregistrement impossible : /);
  });

  test('« Retour au manuscrit » retire signature et cachet en une écriture, garde le logo', async () => {
    const racine = racineEssai({
      structure: structureDepuisValeur({ afficherLogo: true, apposerSignature: true, apposerCachet: true, logoDataUrl: 'data:image/png;base64,AA' }),
    });
    await enregistrerAvec(racine, { apposerSignature: false, apposerCachet: false }, MESSAGE_RETOUR_MANUSCRIT);
    const stocke = (await baseLocale.parametres.get('structure'))?.valeur;
    expect(stocke).toMatchObject({ afficherLogo: true, apposerSignature: false, apposerCachet: false, logoDataUrl: 'data:image/png;base64,AA' });
    expect(await baseLocale.journal.count()).toBe(1);
    expect(racine.etat.messageParametres).toBe(MESSAGE_RETOUR_MANUSCRIT);
  });
});

describe('choix du pays', () => {
  test('« SN » : devise FCFA et mentions du Sénégal, les mentions saisies remplacées, rien de stocké', async () => {
    const s = structureAvecPays(structureDepuisValeur({ mentionsDroite: 'Texte tapé' }), 'SN');
    expect(s).toMatchObject({ paysCode: 'SN', devise: 'FCFA', mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)' });
    expect(structureAvecPays(structureParDefaut, 'CD').devise).toBe('CDF');
    expect(await baseLocale.parametres.count()).toBe(0);
  });
});

describe('importerVisuel', () => {
  const png = 'data:image/png;base64,iVBORw0KGgo=';
  const services = (visuelEnPng: ServicesParametres['visuelEnPng']): ServicesParametres => ({ ...servicesParametresLocaux, visuelEnPng });

  test('l’image convertie est stockée avec son drapeau, le champ vidé pour un nouveau choix', async () => {
    const racine = racineEssai();
    const champ = entree([new File(['x'], 'logo.webp', { type: 'image/webp' })]);
    await importerVisuel(racine, 'logoDataUrl', 'afficherLogo', champ, services(async () => png));
    expect(champ.value).toBe('');
    expect(racine.etat.structure).toMatchObject({ logoDataUrl: png, afficherLogo: true });
    expect((await baseLocale.parametres.get('structure'))?.valeur).toMatchObject({ logoDataUrl: png, afficherLogo: true });
    expect(racine.etat.messageParametres).toBe('Visuel importé et activé pour vos documents A4.');
  });

  test('une image refusée montre son message et ne change rien', async () => {
    const racine = racineEssai();
    await importerVisuel(
      racine,
      'cachetDataUrl',
      'apposerCachet',
      entree([new File(['<svg'], 'cachet.svg')]),
      services(async () => Promise.reject(new Error('Impossible de charger ce fichier image.'))),
    );
    expect(racine.etat.messageParametres).toBe('Impossible de charger ce fichier image.');
    expect(racine.etat.structure.apposerCachet).toBe(false);
    expect(await baseLocale.parametres.count()).toBe(0);
  });

  test('sans fichier choisi, rien', async () => {
    const racine = racineEssai();
    const convertir = vi.fn(async () => png);
    await importerVisuel(racine, 'logoDataUrl', 'afficherLogo', entree([]), services(convertir));
    expect(convertir).not.toHaveBeenCalled();
    expect(racine.etat.messageParametres).toBe('');
  });
});

describe('exemples et onglets', () => {
  test('générer puis effacer : les comptes, les messages, les fiches recomptées', async () => {
    const racine = racineEssai({ compteCourant: compte });
    await exemplesParametres(racine, 'generer');
    expect(racine.etat.messageParametres).toBe('15 exemples créés.');
    await exemplesParametres(racine, 'effacer');
    expect(racine.etat.messageParametres).toBe('15 exemples supprimés (vos fiches réelles sont préservées).');
    expect(racine.recompterFiches).toHaveBeenCalledTimes(2);
    expect((await baseLocale.journal.orderBy('horodatage').toArray()).map((l) => [l.utilisateur, l.action])).toEqual([
      ['directrice', 'GENERATION_EXEMPLES'],
      ['directrice', 'EFFACEMENT_EXEMPLES'],
    ]);
  });

  test('un échec des exemples se dit en français', async () => {
    const racine = racineEssai();
    await exemplesParametres(racine, 'generer', { ...servicesParametresLocaux, genererExemples: async () => Promise.reject(new Error('base fermée')) });
    expect(racine.etat.messageParametres).toBe('Génération des exemples impossible : base fermée');
  });

  test.each([
    ['tous', 'identite', 'identite'],
    ['identite', 'identite', 'tous'],
    ['identite', 'visuels', 'visuels'],
    ['affichage', 'tous', 'tous'],
  ] as const)('onglet actif %s, %s pressé : %s', (actif, presse, attendu) => {
    expect(ongletApres(actif, presse)).toBe(attendu);
  });
});
