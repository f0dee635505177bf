import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  afficherValeurIndicateur,
  appliquerChampsCalcules,
  champStatut,
  codeAtelierParDefaut,
  differencePlancherZero,
  evaluerIndicateur,
  fichesPourIndicateurs,
  indicateurCompteParStatut,
  indicateurCompteTotal,
  indicateurSommeMontant,
  produitPlancherZero,
  resumeIndicateurs,
  valeursParDefaut,
} from './formules';
import type { DefinitionModule, ValeursFiche } from './modele';
import { moduleParId, modulesMetier } from './modules-metier';

const module = (id: string): DefinitionModule => moduleParId(id)!;
const nbsp = (texte: string) => texte.replace(/_/g, '\u00A0');

describe('computed-field formulas', () => {
  const produit = produitPlancherZero('quantite', 'prix_unitaire');
  const difference = differencePlancherZero('montant_attendu', 'montant_verse');

  it.each<[ValeursFiche, number]>([
    [{ quantite: 14, prix_unitaire: 2500 }, 35000],
    [{ quantite: '', prix_unitaire: 2500 }, 0],
    [{ prix_unitaire: 2500 }, 0],
    [{ quantite: '16', prix_unitaire: ' 2000 ' }, 32000],
    [{ quantite: '1,5', prix_unitaire: 2000 }, 0],
    [{ quantite: -3, prix_unitaire: 2000 }, 0],
    [{ quantite: -3, prix_unitaire: -2000 }, 6000],
    [{ quantite: 2.5, prix_unitaire: 1000 }, 2500],
    [{ quantite: true, prix_unitaire: 700 }, 700],
    [{ quantite: NaN, prix_unitaire: 700 }, 0],
  ])('product floored at zero of %j is %d', (valeurs, resultat) => {
    expect(produit(valeurs)).toBe(resultat);
  });

  it.each<[ValeursFiche, number]>([
    [{ montant_attendu: 350000, montant_verse: 250000 }, 100000],
    [{ montant_attendu: 250000, montant_verse: 300000 }, 0],
    [{ montant_attendu: 280000, montant_verse: 280000 }, 0],
    [{ montant_attendu: 280000, montant_verse: '' }, 280000],
    [{ montant_attendu: '1,5', montant_verse: 0 }, 0],
    [{}, 0],
  ])('difference floored at zero of %j is %d', (valeurs, resultat) => {
    expect(difference(valeurs)).toBe(resultat);
  });

  it('stores each computed field without touching the given values', () => {
    const saisie = { quantite: 14, prix_unitaire: 2500, montant_total: 999, autre: 'x' };
    const calculee = appliquerChampsCalcules(module('module4'), saisie);
    expect(calculee).toEqual({ quantite: 14, prix_unitaire: 2500, montant_total: 35000, autre: 'x' });
    expect(saisie.montant_total).toBe(999);
  });

  it('leaves a module without computed fields as it was', () => {
    const valeurs = { nom_resident: 'A', forfait_mensuel: 1000 };
    expect(appliquerChampsCalcules(module('module1'), valeurs)).toEqual(valeurs);
  });

  it('lets a formula read the computed fields before it, in form order', () => {
    const definition: DefinitionModule = {
      ...module('module4'),
      champs: [
        { cle: 'a', libelle: 'A', type: 'entier' },
        { cle: 'double', libelle: 'Double', type: 'calcule', calcule: produitPlancherZero('a', 'deux') },
        { cle: 'quadruple', libelle: 'Quadruple', type: 'calcule', calcule: produitPlancherZero('double', 'deux') },
        { cle: 'sans_formule', libelle: 'Sans formule', type: 'calcule' },
      ],
    };
    expect(appliquerChampsCalcules(definition, { a: 3, deux: 2 })).toEqual({ a: 3, deux: 2, double: 6, quadruple: 12 });
  });

  it('never stores a non-finite result', () => {
    const definition: DefinitionModule = {
      ...module('module4'),
      champs: [{ cle: 'x', libelle: 'X', type: 'calcule', calcule: () => NaN }],
    };
    expect(appliquerChampsCalcules(definition, {})).toEqual({ x: 0 });
  });
});

describe('defaults of a new record', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date(2026, 10, 20, 9, 15, 0, 0));
  });
  afterEach(() => vi.useRealTimers());

  it('gives every module field its default, in form order', () => {
    const aujourdhui = '20/11/2026';
    expect(valeursParDefaut(module('module1'))).toEqual({
      num_resident: '',
      date_entree: aujourdhui,
      nom_resident: '',
      niveau_autonomie: 'Senior autonome valide · Pavillon Jardin',
      famille_referente: '',
      age_resident: '',
      forfait_mensuel: '',
      statut: 'Résident permanent actif',
      observations: '',
    });
    const pension = valeursParDefaut(module('module5'));
    expect(Object.keys(pension)).toEqual(module('module5').champs.map((champ) => champ.cle));
    expect(pension).toMatchObject({
      date_echeance: aujourdhui,
      formule_hebergement: 'Pension mensuelle Senior autonome',
      mode_paiement: 'Virement bancaire famille / diaspora',
      reste_a_payer: '',
      statut: 'Pension soldée & Quittance émise',
    });
  });

  it('builds the activity code from the local year and the last four digits of the epoch milliseconds', () => {
    const maintenant = Date.now();
    const code = valeursParDefaut(module('module4')).code_atelier;
    expect(code).toBe(`ACT-2026-${String(maintenant).slice(-4)}`);
    expect(codeAtelierParDefaut(new Date(1767225600123))).toMatch(/^ACT-20(25|26)-0123$/);
  });

  it('applies the generic rules to fields without a provider', () => {
    const definition: DefinitionModule = {
      ...module('module1'),
      champs: [
        { cle: 'date_libre', libelle: 'Date', type: 'date' },
        { cle: 'choix_vide', libelle: 'Choix', type: 'select', options: [] },
        { cle: 'choix_absent', libelle: 'Choix', type: 'select' },
        { cle: 'etat', libelle: 'État', type: 'statut', options: ['Premier', 'Second'] },
        { cle: 'coche', libelle: 'Coche', type: 'booleen' },
        { cle: 'nombre', libelle: 'Nombre', type: 'decimal' },
        { cle: 'fixe', libelle: 'Fixe', type: 'texte', auto: () => 'valeur' },
      ],
    };
    expect(valeursParDefaut(definition)).toEqual({
      date_libre: '20/11/2026',
      choix_vide: '',
      choix_absent: '',
      etat: 'Premier',
      coche: true,
      nombre: '',
      fixe: 'valeur',
    });
  });
});

describe('indicators', () => {
  const avecCalculs = (definition: DefinitionModule) =>
    definition.exemples.map((exemple) => appliquerChampsCalcules(definition, exemple));

  // Values worked out by hand from the example records.
  it.each<[string, number[]]>([
    ['module1', [870000, 3, 3]],
    ['module2', [153500, 1, 3]],
    ['module3', [920000, 1, 3]],
    ['module4', [193000, 2, 3]],
    ['module5', [770000, 100000, 2, 3]],
  ])('%s over its three examples gives %j', (id, valeurs) => {
    const definition = module(id);
    const fiches = avecCalculs(definition);
    expect(definition.indicateurs.map((indicateur) => evaluerIndicateur(indicateur, fiches))).toEqual(valeurs);
  });

  it('gives 0 for every indicator of an empty list', () => {
    for (const definition of modulesMetier) {
      for (const indicateur of definition.indicateurs) expect(evaluerIndicateur(indicateur, [])).toBe(0);
    }
  });

  it('sums every record but a cancelled one, counting missing, empty and unreadable values as 0', () => {
    const somme = indicateurSommeMontant('Total', 'montant');
    const fiches: ValeursFiche[] = [
      { montant: 1000, statut: 'Payé' },
      { montant: '2500' },
      { montant: '', statut: 'Payé' },
      { statut: 'Payé' },
      { montant: 'abc' },
      { montant: 4000, statut: 'Annulée' },
      { montant: 300, statut: 'annulée' },
      { montant: 7, statut: null },
    ];
    expect(somme.formule(fiches)).toBe(3807);
    expect(somme.estMontant).toBe(true);
  });

  it('counts a record by status only when it equals the first option exactly', () => {
    const compte = indicateurCompteParStatut('Actifs', 'Résident permanent actif');
    const fiches: ValeursFiche[] = [
      { statut: 'Résident permanent actif' },
      { statut: 'résident permanent actif' },
      { statut: 'Résident permanent actif ' },
      {},
      { statut: 'En séjour convalescence' },
    ];
    expect(compte.formule(fiches)).toBe(1);
    expect(indicateurCompteTotal('Tous').formule(fiches)).toBe(5);
  });

  it('takes the real records when there is one, else every record', () => {
    const exemples = [{ id: 'ex-module1-1', est_exemple: true }, { id: 'ex-module1-2', est_exemple: true }];
    const reelle = { id: 'a', est_exemple: false };
    const sansMarque = { id: 'b' };
    expect(fichesPourIndicateurs(exemples)).toEqual(exemples);
    expect(fichesPourIndicateurs([...exemples, reelle, sansMarque])).toEqual([reelle, sansMarque]);
    expect(fichesPourIndicateurs([])).toEqual([]);
  });

  it('shows amounts in the organisation currency and counts as plain numbers', () => {
    const definition = module('module5');
    const [encaisse, , soldees] = definition.indicateurs;
    expect(afficherValeurIndicateur(encaisse, 770000, 'CDF')).toBe(nbsp('770_000 CDF'));
    expect(afficherValeurIndicateur(soldees, 2, 'FCFA')).toBe('2');
    expect(afficherValeurIndicateur({ libelle: 'Durée', unite: 'jours', formule: () => 0 }, 12, 'FCFA')).toBe('12 jours');
    expect(resumeIndicateurs(definition, avecCalculs(definition), 'FCFA')).toBe(
      nbsp(
        'Total encaissé : 770_000 FCFA · Reste à recouvrer : 100_000 FCFA · ' +
          'Pensions (Pension soldée & Quittance émise) : 2 · Total pensions : 3',
      ),
    );
  });

  it('finds the status field of every module', () => {
    for (const definition of modulesMetier) expect(champStatut(definition)?.cle).toBe('statut');
  });
});
