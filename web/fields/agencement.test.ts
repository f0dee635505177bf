import { describe, expect, test } from 'vitest';
import { modulesMetier, type DefinitionChamp } from '../catalogue';
import {
  agencerFormulaire,
  ajusterTexteUneLigne,
  formeTriplet,
  planColonnesTelephone,
  profilLargeurChamp,
  repartirPourcentages,
  type ChampEtProfil,
} from './agencement';
import { profilLibelleChamp } from './libelles';

/** The rows of a plan as "key percentage" lists, in row order. */
function lignesDe(champs: readonly DefinitionChamp[]): string[][] {
  const plan = agencerFormulaire(champs);
  const lignes: string[][] = [];
  for (const champ of champs) {
    const p = plan[champ.cle];
    (lignes[p.ligneIndex] ??= []).push(`${p.cle} ${p.pourcentage}`);
  }
  return lignes;
}

const moduleParId = (id: string) => modulesMetier.find((m) => m.id === id)!;

describe('wide-screen rows of the five modules', () => {
  test.each([
    [
      'module1',
      [
        ['num_resident 25', 'date_entree 25', 'nom_resident 50'],
        ['niveau_autonomie 50', 'famille_referente 33', 'age_resident 17'],
        ['forfait_mensuel 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
    [
      'module2',
      [
        ['ref_soin 20', 'date_soin 20', 'resident_concerne 30', 'type_acte_medical 30'],
        ['soignant_prescripteur 45', 'nb_prises_seances 11', 'frais_pharmacie_acte 22', 'statut 22'],
        ['observations 100'],
      ],
    ],
    [
      'module3',
      [
        ['matricule_garde 20', 'date_planning 20', 'nom_soignant 30', 'qualification_poste 30'],
        ['roulement_horaire 29', 'gardes_assurees 14', 'remuneration_mois 29', 'statut 28'],
        ['observations 100'],
      ],
    ],
    [
      'module4',
      [
        ['code_atelier 25', 'date_activite 25', 'intitule_atelier 50'],
        ['categorie_animation 30', 'animateur_responsable 40', 'quantite 10', 'prix_unitaire 20'],
        ['montant_total 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
    [
      'module5',
      [
        ['num_quittance 20', 'date_echeance 20', 'resident_payeur 30', 'formule_hebergement 30'],
        ['mode_paiement 43', 'montant_attendu 29', 'montant_verse 28'],
        ['reste_a_payer 50', 'statut 50'],
        ['observations 100'],
      ],
    ],
  ])('%s', (id, attendu) => {
    expect(lignesDe(moduleParId(id).champs)).toEqual(attendu);
  });

  test('profiles of the residents form', () => {
    const profils = Object.fromEntries(moduleParId('module1').champs.map((c) => [c.cle, profilLargeurChamp(c).profil]));
    expect(profils).toEqual({
      num_resident: 'modere',
      date_entree: 'modere',
      nom_resident: 'etendu',
      niveau_autonomie: 'genereux',
      famille_referente: 'modere',
      age_resident: 'compact',
      forfait_mensuel: 'modere',
      statut: 'modere',
      observations: 'pleine_largeur',
    });
  });
});

describe('width profiles', () => {
  const champ = (cle: string, type: DefinitionChamp['type'], extra: Partial<DefinitionChamp> = {}): DefinitionChamp => ({
    cle,
    libelle: extra.libelle ?? cle,
    type,
    ...extra,
  });
  test.each([
    [champ('notes_longues', 'texte'), 'pleine_largeur'],
    [champ('remarque', 'texte'), 'pleine_largeur'],
    [champ('nb_places_libres', 'texte'), 'compact'],
    [champ('credits_ects', 'texte'), 'compact'],
    [champ('taille', 'texte', { libelle: 'Age du patient' }), 'compact'],
    [champ('taille', 'texte', { libelle: 'Âge du patient' }), 'genereux'],
    [champ('kilometrage', 'entier'), 'modere'],
    [champ('budget_total', 'decimal'), 'genereux'],
    [champ('reference_interne', 'texte'), 'modere'],
    [champ('libelle_code', 'texte'), 'etendu'],
    [champ('mode_paiement', 'select', { options: ['Espèces'] }), 'modere'],
    [champ('service_accueil', 'select', { options: ['A'] }), 'genereux'],
    [champ('nom_client', 'texte'), 'etendu'],
    [champ('contact', 'texte', { libelle: 'Nom complet du contact' }), 'etendu'],
    [champ('domicile', 'texte', { libelle: 'Adresse du domicile' }), 'genereux'],
    [champ('joindre', 'texte', { libelle: 'Téléphone du tuteur' }), 'modere'],
    [champ('quartier_nord', 'texte'), 'modere'],
    [champ('x', 'texte', { court: true }), 'modere'],
    [champ('x', 'texte'), 'genereux'],
    [champ('actif', 'booleen'), 'modere'],
  ])('%#: %o is %s', (definition, attendu) => {
    expect(profilLargeurChamp(definition).profil).toBe(attendu);
  });
});

describe('repartirPourcentages', () => {
  test.each([
    [[], []],
    [[40], [100]],
    [[10, 10, 10, 10, 10], [20, 20, 20, 20, 20]],
    [[10, 40], [20, 80]],
    [[20, 20, 40, 20], [20, 20, 40, 20]],
    [[20, 10, 20, 20], [29, 14, 29, 28]],
    [[30, 20, 10], [50, 33, 17]],
    [[0, 0, 0], [34, 33, 33]],
    [[-5, 2], [50, 50]],
    [[5, 95, 20], [10, 76, 14]],
  ])('%j → %j', (poids, attendu) => {
    const parts = repartirPourcentages(poids);
    expect(parts).toEqual(attendu);
    if (parts.length > 0) expect(parts.reduce((s, p) => s + p, 0)).toBe(100);
  });
});

describe('agencerFormulaire', () => {
  const t = (cle: string, type: DefinitionChamp['type'] = 'texte'): DefinitionChamp => ({ cle, libelle: cle, type });
  test('a form with one field gives it the whole row', () => {
    expect(agencerFormulaire([t('nom_client')])).toEqual({
      nom_client: { cle: 'nom_client', profil: 'etendu', poidsBase: 40, pourcentage: 100, ligneIndex: 0 },
    });
  });

  test('an empty form has no placement', () => {
    expect(agencerFormulaire([])).toEqual({});
  });

  test('a narrow field alone joins the previous row up to 115 weight units', () => {
    // 40 + 40 then 30 overflows; the lone 30 is pulled up (110 ≤ 115).
    const champs = [t('nom_client'), t('nom_patient'), t('adresse')];
    expect(lignesDe(champs)).toEqual([['nom_client 37', 'nom_patient 36', 'adresse 27']]);
  });

  test('a full-width field is never joined', () => {
    expect(lignesDe([t('observations', 'textarea'), t('date', 'date')])).toEqual([['observations 100'], ['date 100']]);
  });
});

describe('phone plan', () => {
  test('in the five modules only the activities code and date share a line', () => {
    for (const module of modulesMetier) {
      const plan = planColonnesTelephone(module.champs, 'FCFA');
      const partages = Object.entries(plan).filter(([, p]) => p !== 'full').map(([cle, p]) => `${cle} ${p}`);
      expect(partages).toEqual(module.id === 'module4' ? ['code_atelier half', 'date_activite half'] : []);
      expect(Object.keys(plan)).toEqual(module.champs.map((c) => c.cle));
    }
  });

  const n = (cle: string, type: DefinitionChamp['type'] = 'entier'): DefinitionChamp => ({ cle, libelle: 'Nb', type });
  test('three narrow numbers of one type form a third row, then pairs, then a lone field is full', () => {
    const champs = [n('a'), n('b'), n('c'), n('d'), { cle: 'e', libelle: 'Jour', type: 'date' as const }, n('f')];
    expect(planColonnesTelephone(champs)).toEqual({ a: 'third', b: 'third', c: 'third', d: 'half', e: 'half', f: 'full' });
  });

  test('a wide field breaks a pending pair', () => {
    const champs = [n('a'), { cle: 'long', libelle: 'Libellé très long qui ne tient pas', type: 'texte' as const }, n('b')];
    expect(planColonnesTelephone(champs)).toEqual({ a: 'full', long: 'full', b: 'full' });
  });

  const avecProfil = (champ: DefinitionChamp): ChampEtProfil => ({ champ, profil: profilLibelleChamp(champ) });
  test('formeTriplet', () => {
    const entier = (cle: string) => avecProfil(n(cle));
    const montant = (cle: string) => avecProfil({ cle, libelle: 'Val', type: 'montant' });
    expect(formeTriplet(entier('a'), entier('b'), entier('c'))).toBe(true);
    expect(formeTriplet(entier('a'), entier('b'), montant('c'))).toBe(false);
    expect(formeTriplet(entier('pct_a'), entier('b_pourcent'), montant('pct_c'))).toBe(true);
    expect(formeTriplet(entier('part_a'), montant('part_b'), entier('part_c'))).toBe(true);
    expect(formeTriplet(entier('x'), montant('cat_b'), entier('y'))).toBe(true);
    // A date is never a third.
    const date = avecProfil({ cle: 'd', libelle: 'Jour', type: 'date' });
    expect(formeTriplet(date, date, date)).toBe(false);
  });
});

describe('ajusterTexteUneLigne', () => {
  /** A fake element whose text width follows its font size and letter spacing. */
  function element(largeurBoite: number, caracteres: number) {
    const style = { fontSize: '', letterSpacing: '' };
    return {
      style,
      clientWidth: largeurBoite,
      get scrollWidth() {
        const taille = parseFloat(style.fontSize) || 16;
        const espacement = parseFloat(style.letterSpacing) || 0;
        return Math.max(largeurBoite, caracteres * taille * (0.55 + espacement));
      },
    };
  }

  test('nothing happens without an element', () => {
    expect(() => ajusterTexteUneLigne(null)).not.toThrow();
  });

  test('an element narrower than 40 px stays at the largest size', () => {
    const e = element(30, 40);
    ajusterTexteUneLigne(e as unknown as HTMLElement, { minPx: 10, maxPx: 17 });
    expect(e.style.fontSize).toBe('17px');
    expect(e.style.letterSpacing).toBe('');
  });

  test('a text that fits keeps the largest size', () => {
    const e = element(400, 10);
    ajusterTexteUneLigne(e as unknown as HTMLElement);
    expect(e.style.fontSize).toBe('17px');
  });

  test('an overflowing text shrinks until it fits', () => {
    const e = element(200, 25);
    ajusterTexteUneLigne(e as unknown as HTMLElement, { minPx: 10, maxPx: 17 });
    const taille = parseFloat(e.style.fontSize);
    expect(taille).toBeLessThan(17);
    expect(e.scrollWidth - e.clientWidth).toBeLessThanOrEqual(0.5);
    expect(taille).toBeGreaterThanOrEqual(11.2);
  });

  test('a text that never fits stops at the minimum size and spacing', () => {
    const e = element(100, 200);
    ajusterTexteUneLigne(e as unknown as HTMLElement, { minPx: 10, maxPx: 17, minLetterSpacingEm: -0.04 });
    expect(e.style.fontSize).toBe('10px');
    expect(e.style.letterSpacing).toBe('-0.04em');
  });
});
