import { afterEach, beforeEach, describe, expect, test } from 'vitest';
import { dateDuJour, moduleParId, type DefinitionChamp, type DefinitionModule } from '../catalogue';
import type { FicheModule } from '../store';
import {
  brouillonDe,
  cleBrouillon,
  cleTitreFiche,
  ecrireBrouillon,
  erreursApresSaisie,
  largeursEntreesFiche,
  lireBrouillon,
  titreVue,
  validerValeurs,
  valeursBrouillon,
  valeursCreation,
  valeursEdition,
} from './formulaire';

const residents = moduleParId('module1') as DefinitionModule;
const activites = moduleParId('module4') as DefinitionModule;

class StockageMemoire {
  valeurs = new Map<string, string>();
  getItem(k: string) {
    return this.valeurs.has(k) ? this.valeurs.get(k)! : null;
  }
  setItem(k: string, v: string) {
    this.valeurs.set(k, v);
  }
  removeItem(k: string) {
    this.valeurs.delete(k);
  }
}

describe('validation', () => {
  const champs: DefinitionChamp[] = [
    { cle: 'nom', libelle: 'Nom', type: 'texte', obligatoire: true },
    { cle: 'date_x', libelle: 'Date', type: 'date', obligatoire: true },
    { cle: 'date_libre', libelle: 'Date libre', type: 'date' },
    { cle: 'montant', libelle: 'Montant', type: 'montant', obligatoire: true },
    { cle: 'age', libelle: 'Âge', type: 'entier' },
    { cle: 'ratio', libelle: 'Ratio', type: 'decimal' },
    { cle: 'cache', libelle: 'Caché', type: 'texte', obligatoire: true, afficheSi: (v) => v.nom === 'montrer' },
  ];

  test('une erreur par champ, la première qui s’applique, toutes ensemble', () => {
    const erreurs = validerValeurs(champs, { nom: '   ', date_x: '31/02/2026', date_libre: '', montant: -1, age: '-3', ratio: -1 });
    expect(erreurs).toEqual({
      nom: 'Le champ « Nom » est obligatoire.',
      date_x: "La date 31/02/2026 n'existe pas dans le calendrier.",
      montant: 'Le champ « Montant » ne peut pas être négatif.',
      age: 'Le champ « Âge » ne peut pas être négatif.',
    });
  });

  test('un champ obligatoire vide ne reçoit que le message « obligatoire »', () => {
    expect(validerValeurs(champs, { nom: 'a', date_x: '', montant: '' })).toEqual({
      date_x: 'Le champ « Date » est obligatoire.',
      montant: 'Le champ « Montant » est obligatoire.',
    });
  });

  test('un champ masqué par sa condition n’est pas vérifié ; visible, il l’est', () => {
    const base = { date_x: '01/01/2026', montant: 0 };
    expect(validerValeurs(champs, { ...base, nom: 'x' })).toEqual({});
    expect(validerValeurs(champs, { ...base, nom: 'montrer' })).toEqual({ cache: 'Le champ « Caché » est obligatoire.' });
  });

  test('0 est une valeur renseignée', () => {
    expect(validerValeurs(champs, { nom: 'x', date_x: '01/01/2026', montant: 0 })).toEqual({});
  });
});

describe('brouillons', () => {
  let ancien: unknown;
  beforeEach(() => {
    ancien = (globalThis as Record<string, unknown>).localStorage;
    (globalThis as Record<string, unknown>).localStorage = new StockageMemoire();
  });
  afterEach(() => {
    (globalThis as Record<string, unknown>).localStorage = ancien;
  });

  test('clés séparées pour la formation et l’usage réel, et sur un téléphone partagé pour chaque membre', () => {
    expect(cleBrouillon('module1', false)).toBe('kestro-draft-module1-op');
    expect(cleBrouillon('module1', true)).toBe('kestro-draft-module1-form');
    expect(cleBrouillon('module1', false, 'awa')).toBe('kestro-draft-module1-op-awa');
    expect(cleBrouillon('module1', true, 'a/b c')).toBe('kestro-draft-module1-form-a%2Fb%20c');
  });

  test('le brouillon d’un membre ne remplit jamais le formulaire d’un autre ; celui d’avant les membres va au premier qui écrit', () => {
    const awa = brouillonDe('module1', false, 'awa');
    const binta = brouillonDe('module1', false, 'binta');
    awa.ecrire({ nom_resident: 'Tapé par Awa' });
    expect(binta.lire()).toEqual({});
    expect(awa.lire()).toEqual({ nom_resident: 'Tapé par Awa' });
    awa.effacer();
    expect(awa.lire()).toEqual({});

    // Kept by an earlier version, with no member: read by whoever opens the form until a draft of theirs replaces it.
    ecrireBrouillon(cleBrouillon('module1', false), { nom_resident: 'Ancien' });
    expect(binta.lire()).toEqual({ nom_resident: 'Ancien' });
    binta.ecrire({ nom_resident: 'Tapé par Binta' });
    expect(awa.lire()).toEqual({});
    expect(lireBrouillon(cleBrouillon('module1', false))).toEqual({});
    // The owner's device keeps its one draft per module, under the plain key.
    const poste = brouillonDe('module1', false);
    poste.ecrire({ nom_resident: 'Poste' });
    expect(lireBrouillon('kestro-draft-module1-op')).toEqual({ nom_resident: 'Poste' });
  });

  test('un brouillon dont la date est vide reçoit la date du jour ; les valeurs saisies restent', () => {
    ecrireBrouillon('k', { nom_resident: 'Jean', date_entree: '', age_resident: 80, intrus: 'x' });
    const valeurs = valeursCreation(residents, lireBrouillon('k'));
    expect(valeurs.nom_resident).toBe('Jean');
    expect(valeurs.age_resident).toBe(80);
    expect(valeurs.date_entree).toBe(dateDuJour());
    expect(valeurs.statut).toBe('Résident permanent actif');
    expect(valeurs).not.toHaveProperty('intrus');
  });

  test.each(['pas du json', '[1,2]', 'null', '42'])('un brouillon illisible (%j) compte comme vide', (texte) => {
    (globalThis as unknown as { localStorage: StockageMemoire }).localStorage.setItem('k', texte);
    expect(lireBrouillon('k')).toEqual({});
  });

  test('un stockage qui refuse tout est ignoré', () => {
    (globalThis as Record<string, unknown>).localStorage = {
      getItem() {
        throw new Error('refus');
      },
      setItem() {
        throw new Error('plein');
      },
    };
    expect(() => ecrireBrouillon('k', { a: 1 })).not.toThrow();
    expect(lireBrouillon('k')).toEqual({});
  });

  test('le brouillon garde les champs saisis, sans les champs calculés ni les membres étrangers', () => {
    const valeurs: Record<string, unknown> = { ...valeursCreation(activites, {}), quantite: 3, prix_unitaire: 2500, montant_total: 7500, id: 'x' };
    const brouillon = valeursBrouillon(activites, valeurs);
    expect(brouillon).not.toHaveProperty('montant_total');
    expect(brouillon).not.toHaveProperty('id');
    expect(brouillon).toMatchObject({ quantite: 3, prix_unitaire: 2500, code_atelier: valeurs.code_atelier });
    const calcules = activites.champs.filter((c) => c.type === 'calcule').map((c) => c.cle);
    expect(calcules).toEqual(['montant_total']);
    expect(Object.keys(brouillon).sort()).toEqual(activites.champs.map((c) => c.cle).filter((c) => !calcules.includes(c)).sort());
  });

  test('le code atelier par défaut est calculé à l’ouverture', () => {
    expect(String(valeursCreation(activites, {}).code_atelier)).toMatch(/^ACT-\d{4}-\d{4}$/);
  });
});

describe('fiche détaillée et titres', () => {
  test('entrées longues pleine largeur ; une courte seule avant une longue s’élargit', () => {
    expect(largeursEntreesFiche([false, false, false, true, false])).toEqual(['half', 'half', 'full', 'full', 'full']);
    expect(largeursEntreesFiche([false, false, true])).toEqual(['half', 'half', 'full']);
    expect(largeursEntreesFiche([])).toEqual([]);
  });

  test('valeurs d’édition : chaque champ (absent = vide) et l’identifiant', () => {
    const f = { id: 'abc', num_resident: 'CH-1' } as unknown as FicheModule;
    const v = valeursEdition(residents, f);
    expect(v.id).toBe('abc');
    expect(v.num_resident).toBe('CH-1');
    expect(v.observations).toBe('');
  });

  test('clé du titre : première colonne, sinon début de l’identifiant', () => {
    expect(cleTitreFiche(residents, { id: '12345678-aaaa', num_resident: 'CH-A04' } as unknown as FicheModule)).toBe('CH-A04');
    expect(cleTitreFiche(residents, { id: '12345678-aaaa', num_resident: ' ' } as unknown as FicheModule)).toBe('12345678');
  });

  test.each([
    ['formulaire', true, 'Modifier — Résident senior'],
    ['formulaire', false, 'Nouveau — Résident senior'],
    ['fiche', false, 'Fiche — Résident senior'],
    ['liste', false, "Résidents Seniors, Chambres & Niveau d'Autonomie"],
  ] as const)('titre de la vue %s', (vue, edition, attendu) => {
    expect(titreVue(vue, edition, residents)).toBe(attendu);
  });
});

describe('errors after a change', () => {
  const definition = {
    ...residents,
    champs: [
      { cle: 'nom', libelle: 'Nom', type: 'texte', obligatoire: true },
      { cle: 'date_x', libelle: 'Date', type: 'date', obligatoire: true },
      { cle: 'age', libelle: 'Âge', type: 'entier' },
    ],
  } as DefinitionModule;
  const erreurs = {
    nom: 'Le champ « Nom » est obligatoire.',
    date_x: 'Le champ « Date » est obligatoire.',
    age: 'Le champ « Âge » ne peut pas être négatif.',
  };

  test.each([
    ['nom', { nom: 'Awa', date_x: '', age: -1 }, ['date_x', 'age']],
    ['nom', { nom: '   ', date_x: '', age: -1 }, ['nom', 'date_x', 'age']],
    ['date_x', { nom: '', date_x: '12/03', age: -1 }, ['nom', 'date_x', 'age']],
    ['date_x', { nom: '', date_x: '12/03/2026', age: -1 }, ['nom', 'age']],
    ['age', { nom: '', date_x: '', age: 3 }, ['nom', 'date_x']],
    ['age', { nom: '', date_x: '', age: '' }, ['nom', 'date_x']],
  ])('%s changed to %o keeps the errors of %o', (cle, valeurs, restent) => {
    const apres = erreursApresSaisie(definition, erreurs, cle, valeurs);
    expect(Object.keys(apres)).toEqual(restent);
    for (const c of restent) expect(apres[c]).toBe(erreurs[c as keyof typeof erreurs]);
  });

  test('a field without an error shown leaves the same errors', () => {
    const sans = { nom: erreurs.nom };
    expect(erreursApresSaisie(definition, sans, 'age', { nom: '', age: -4 })).toBe(sans);
  });
});
