import { beforeEach, describe, expect, test } from 'vitest';
import { listePays } from '../catalogue';
import {
  brouillonDepuisTexte,
  champAssistantValide,
  brouillonInitial,
  chiffresPin,
  cleBrouillonAssistant,
  ecrireBrouillonAssistant,
  effacerBrouillonAssistant,
  libelleOptionPays,
  refusSaisieAssistant,
  lireBrouillonAssistant,
  structureAssistant,
  texteBrouillon,
} from './assistant';
import { installerStockagesMemoire, type StockageMemoire } from './faux-stockage.test-outils';

describe('brouillon de l’assistant', () => {
  test.each([
    ['absent', null],
    ['texte qui n’est pas du JSON', '{etape: 2'],
    ['tableau', '[2, "x"]'],
    ['valeur null', 'null'],
    ['nombre', '42'],
  ])('%s : le brouillon initial', (_cas, texte) => {
    expect(brouillonDepuisTexte(texte)).toEqual(brouillonInitial());
  });

  test('chaque membre n’est repris que s’il a la bonne nature, les autres gardent leur valeur initiale', () => {
    const texte = JSON.stringify({
      etape: '2',
      identifiant: 'dir',
      nomOrganisme: 'Les Filaos',
      paysCode: 237,
      villeSignature: null,
      signataireNom: 'Awa Diop',
      signataireFonction: ['x'],
      pin: '123456',
    });
    expect(brouillonDepuisTexte(texte)).toEqual({
      ...brouillonInitial(),
      identifiant: 'dir',
      nomOrganisme: 'Les Filaos',
      signataireNom: 'Awa Diop',
    });
  });

  test.each([
    [2, 2],
    [1, 1],
    [7, 1],
    [Number.NaN, 1],
  ])('une étape numérique %s montre l’étape %s', (etape, attendu) => {
    expect(brouillonDepuisTexte(JSON.stringify({ etape })).etape).toBe(attendu);
  });

  let local: StockageMemoire;
  beforeEach(() => {
    ({ local } = installerStockagesMemoire());
  });

  test('le texte écrit porte exactement les sept membres, jamais le PIN', () => {
    const avecIntrus = { ...brouillonInitial(), etape: 2, pin: '123456', autre: 1 } as unknown as ReturnType<typeof brouillonInitial>;
    ecrireBrouillonAssistant(avecIntrus);
    const stocke = JSON.parse(local.getItem(cleBrouillonAssistant) ?? '{}');
    expect(Object.keys(stocke).sort()).toEqual(
      ['etape', 'identifiant', 'nomOrganisme', 'paysCode', 'signataireFonction', 'signataireNom', 'villeSignature'].sort(),
    );
    expect(texteBrouillon(avecIntrus)).not.toContain('123456');
    expect(lireBrouillonAssistant().etape).toBe(2);
    effacerBrouillonAssistant();
    expect(local.getItem(cleBrouillonAssistant)).toBeNull();
  });

  test('un stockage refusé ne casse ni la lecture ni l’écriture', () => {
    const refuse = {
      getItem: () => {
        throw new Error('refusé');
      },
      setItem: () => {
        throw new Error('plein');
      },
      removeItem: () => {
        throw new Error('refusé');
      },
    };
    Object.defineProperty(globalThis, 'localStorage', { value: refuse, configurable: true, writable: true });
    expect(lireBrouillonAssistant()).toEqual(brouillonInitial());
    expect(() => ecrireBrouillonAssistant(brouillonInitial())).not.toThrow();
    expect(() => effacerBrouillonAssistant()).not.toThrow();
  });
});

describe('contrôles de la soumission', () => {
  const ID = "L'identifiant Propriétaire est obligatoire.";
  const PIN = 'Le code PIN doit comporter exactement 6 chiffres.';
  test.each([
    ['', '123456', { champ: 'identifiant', message: ID }],
    ['   ', '123456', { champ: 'identifiant', message: ID }],
    ['   ', '12', { champ: 'identifiant', message: ID }],
    ['dir', '12345', { champ: 'pin', message: PIN }],
    ['dir', '1234567', { champ: 'pin', message: PIN }],
    ['dir', '12345a', { champ: 'pin', message: PIN }],
    ['dir', '١٢٣٤٥٦', { champ: 'pin', message: PIN }],
    [' dir ', '012345', null],
  ])('identifiant %j, PIN %j', (identifiant, pin, attendu) => {
    expect(refusSaisieAssistant(identifiant, pin)).toEqual(attendu);
  });

  test.each([
    ['identifiant', ' a ', '', true],
    ['identifiant', '  ', '123456', false],
    ['pin', '', '123456', true],
    ['pin', 'dir', '12345', false],
  ] as const)('le champ %s est de nouveau valide avec %j / %j : %s', (champ, identifiant, pin, attendu) => {
    expect(champAssistantValide(champ, identifiant, pin)).toBe(attendu);
  });

  test.each([
    ['12a3b4', '1234'],
    ['1 2 3 4 5 6 7', '123456'],
    ['abc', ''],
    ['９８７６５４', ''],
  ])('le champ PIN garde les chiffres de %j : %j', (saisi, garde) => {
    expect(chiffresPin(saisi)).toBe(garde);
  });
});

describe('structure construite par l’assistant', () => {
  test('soumise dès l’étape 1 : les valeurs par défaut', () => {
    expect(structureAssistant(brouillonInitial())).toEqual({
      nomOrganisme: 'Mon Entreprise',
      niveaux: [],
      paysCode: 'CG',
      devise: 'FCFA',
      mentionsDroite: 'République du Congo\nDevise : FCFA (XAF)',
      villeSignature: '',
      signataireTitre: '',
      signataireNom: '',
      signataireFonction: 'Le Directeur',
      afficherLogo: false,
      apposerSignature: false,
      apposerCachet: false,
    });
  });

  test('les saisies sont rognées ; une fonction vidée devient « Le Responsable »', () => {
    const structure = structureAssistant({
      ...brouillonInitial(),
      nomOrganisme: '  Résidence Les Filaos ',
      villeSignature: ' Dakar ',
      signataireNom: ' Awa Diop ',
      signataireFonction: '   ',
      paysCode: 'SN',
    });
    expect(structure).toMatchObject({
      nomOrganisme: 'Résidence Les Filaos',
      villeSignature: 'Dakar',
      signataireNom: 'Awa Diop',
      signataireFonction: 'Le Responsable',
      paysCode: 'SN',
      mentionsDroite: 'Sénégal\nDevise : FCFA (XOF)',
    });
  });

  test.each([
    ['CD', 'CD', 'CDF', 'République démocratique du Congo\nDevise : CDF (CDF)'],
    ['CM', 'CM', 'FCFA', 'Cameroun\nDevise : FCFA (XAF)'],
    ['XX', 'CG', 'FCFA', 'République du Congo\nDevise : FCFA (XAF)'],
    ['sn', 'CG', 'FCFA', 'République du Congo\nDevise : FCFA (XAF)'],
  ])('pays %s : code %s, devise %s', (choisi, code, devise, mentions) => {
    const structure = structureAssistant({ ...brouillonInitial(), paysCode: choisi });
    expect([structure.paysCode, structure.devise, structure.mentionsDroite]).toEqual([code, devise, mentions]);
  });

  test('une option par pays, dans l’ordre de la liste', () => {
    expect(libelleOptionPays(listePays[0])).toBe('Cameroun (+237 — FCFA)');
    expect(libelleOptionPays(listePays[listePays.length - 1])).toBe('République démocratique du Congo (+243 — CDF)');
  });
});
