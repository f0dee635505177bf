import { describe, expect, test } from 'vitest';
import { modulesMetier, type DefinitionChamp, type DefinitionModule } from '../catalogue';
import {
  cleAffichageFiche,
  colonnesTelephone,
  couleurStatut,
  libelleStatutCourt,
  titreColonneCourt,
  totauxColonnes,
  type ColonneTelephone,
} from './listes';

describe('titreColonneCourt', () => {
  const champ = (libelle: string, type: DefinitionChamp['type'] = 'texte'): DefinitionChamp => ({ cle: 'x', libelle, type });
  test.each([
    [champ('État', 'statut'), 'Statut'],
    [champ('Statut du paiement'), 'Statut'],
    [champ('Immatriculation du véhicule'), 'Véhicule'],
    [champ('N° chambre / dossier'), 'Réf.'],
    [champ('Numero de lot'), 'Réf.'],
    [champ('Référence'), 'Réf.'],
    [champ('Ref. interne'), 'Réf.'],
    [champ('Catégorie de permis'), 'Cat.'],
    [champ('Conducteur principal'), 'Conducteur'],
    [champ('Date de règlement'), 'Date'],
    [champ('Montant réellement versé (FCFA)'), 'Versé'],
    [champ('Versé ce mois'), 'Versé'],
    [champ('Montant attendu'), 'Attendu'],
    [champ('Reste à verser'), 'Arriéré'],
    [champ('Cumul des arriérés'), 'Arriéré'],
    [champ('Solde restant'), 'Solde'],
    [champ('Coût médicaments / acte'), 'Coût'],
    [champ('Montant mensuel facturé (FCFA)'), 'Montant'],
    [champ('Total général'), 'Montant'],
    [champ("Valeur d'achat"), 'Prix'],
    [champ('Âge (ans)'), 'Âge'],
    [champ('Nom complet du résident'), 'Nom'],
    [champ('Pension mensuelle'), 'Pension'],
    [champ('Au-delà-de-douze-lettres sans espace'), 'Au-delà-de-douze-lettres sans espace'],
    [champ('Un mot très long de plus de douze'), 'Un mot très long de plus de douze'],
  ])('%#: %o → %s', (definition, attendu) => {
    expect(titreColonneCourt(definition)).toBe(attendu);
  });

  test('a key that is not a field takes the fallback text', () => {
    expect(titreColonneCourt(undefined, 'cree_le')).toBe('cree_le');
  });
});

describe('colonnesTelephone', () => {
  const resume = (colonnes: ColonneTelephone[]) => colonnes.map((c) => `${c.cle}|${c.libelleCourt}|${c.align}|${c.estMontant}`);

  test.each([
    ['module1', ['num_resident|Réf.|left|false', 'nom_resident|Nom|left|false', 'forfait_mensuel|Pension|right|true']],
    ['module2', ['ref_soin|Réf.|left|false', 'date_soin|Date|center|false', 'frais_pharmacie_acte|Coût|right|true']],
    ['module3', ['matricule_garde|Matricule|left|false', 'date_planning|Mois|center|false', 'nom_soignant|Nom|left|false']],
    ['module4', ['code_atelier|Réf.|left|false', 'date_activite|Date|center|false', 'prix_unitaire|Budget|right|true']],
    ['module5', ['num_quittance|Réf.|left|false', 'date_echeance|Date|center|false', 'montant_attendu|Montant|right|true']],
  ])('%s', (id, attendu) => {
    expect(resume(colonnesTelephone(modulesMetier.find((m) => m.id === id)!))).toEqual(attendu);
  });

  test.each([
    ['module1', ['num_resident|texte|3|false', 'nom_resident|texte|12|true', 'forfait_mensuel|contenu|0|false']],
    ['module2', ['ref_soin|texte|3|true', 'date_soin|contenu|0|false', 'frais_pharmacie_acte|contenu|0|false']],
    ['module3', ['matricule_garde|texte|3|false', 'date_planning|contenu|0|false', 'nom_soignant|texte|12|true']],
  ])('%s : largeurs (une référence courte cède la place au nom)', (id, attendu) => {
    const largeurs = colonnesTelephone(modulesMetier.find((m) => m.id === id)!).map((c) => `${c.cle}|${c.largeur}|${c.caracteresMin}|${c.extensible}`);
    expect(largeurs).toEqual(attendu);
  });

  const module = (champs: DefinitionChamp[], colonnes: string[]): DefinitionModule =>
    ({ ...modulesMetier[0], champs, colonnes }) as DefinitionModule;
  const ch = (cle: string, type: DefinitionChamp['type']): DefinitionChamp => ({ cle, libelle: cle, type });

  test('a status column comes last and leaves room for it', () => {
    const m = module(
      [ch('ref', 'texte'), ch('nom', 'texte'), ch('statut', 'statut'), ch('montant', 'montant'), ch('ville', 'texte')],
      ['ref', 'statut', 'nom', 'ville', 'montant'],
    );
    expect(colonnesTelephone(m).map((c) => c.cle)).toEqual(['ref', 'montant', 'statut']);
    expect(colonnesTelephone(m, 4).map((c) => c.cle)).toEqual(['ref', 'nom', 'montant', 'statut']);
  });

  test('without list columns the first fields are the candidates', () => {
    const m = module([ch('a', 'texte'), ch('b', 'entier'), ch('c', 'date'), ch('d', 'montant')], []);
    expect(colonnesTelephone(m).map((c) => [c.cle, c.align])).toEqual([
      ['a', 'left'],
      ['b', 'right'],
      ['c', 'center'],
    ]);
  });

  test('the first column is always kept, even when it is money', () => {
    const m = module([ch('montant', 'montant'), ch('total_du', 'montant'), ch('nom', 'texte')], ['montant', 'total_du', 'nom']);
    expect(colonnesTelephone(m).map((c) => c.cle)).toEqual(['montant', 'nom', 'total_du']);
    expect(colonnesTelephone(m, 1).map((c) => c.cle)).toEqual(['montant']);
  });

  test('a key repeated in the list columns appears once, a key without a field is text', () => {
    const m = module([ch('a', 'texte')], ['a', 'a', 'cree_le']);
    expect(colonnesTelephone(m)).toEqual([
      { cle: 'a', libelleCourt: 'a', type: 'texte', align: 'left', estMontant: false, largeur: 'texte', caracteresMin: 12, extensible: true },
      {
        cle: 'cree_le',
        libelleCourt: 'cree_le',
        type: 'texte',
        align: 'left',
        estMontant: false,
        largeur: 'texte',
        caracteresMin: 12,
        extensible: false,
      },
    ]);
  });
});

describe('totauxColonnes', () => {
  const colonnes: Array<Pick<ColonneTelephone, 'cle' | 'estMontant'>> = [
    { cle: 'ref', estMontant: false },
    { cle: 'verse', estMontant: true },
  ];
  test('sums money columns, skips unreadable values and rounds to cents', () => {
    expect(totauxColonnes([{ verse: 10.005 }, { verse: 0.001 }], colonnes)).toEqual({ verse: 10.01 });
    expect(totauxColonnes([{ verse: '1 500' }, { verse: 'n/a' }, {}, { verse: '250,5' }], colonnes)).toEqual({ verse: 1750.5 });
  });
  test('nothing to sum gives null', () => {
    expect(totauxColonnes([], colonnes)).toBeNull();
    expect(totauxColonnes([{ ref: 1 }], [colonnes[0]])).toBeNull();
  });
});

describe('statuses', () => {
  test.each([
    ['', '—', ''],
    ['   ', '—', ''],
    ['Impayé', 'Retard', 'rouge'],
    ['Payé', 'Payé', 'vert'],
    ['Résident permanent actif', 'Actif', 'vert'],
    ['En service actif', 'Actif', 'vert'],
    ['Salaire du mois versé', 'Versé', 'vert'],
    ['Suivi hospitalier ponctuel', 'En cours', 'orange'],
    ['Attente virement diaspora', 'En attente', 'orange'],
    ['Sortie temporaire en famille', 'Sortie', ''],
    ['En séjour convalescence', 'En séjour convalescence', ''],
    ['Pension soldée & Quittance émise', 'Versé', ''],
    ['Réalisé avec grand plaisir', 'Réalisé', ''],
    ['Conforme', 'Conforme', 'vert'],
    ['En regle', 'Conforme', ''],
    ['Contribution versée', 'Versée', 'vert'],
    ['Dossier clôturé', 'Clos', 'gris'],
    ['A valider', 'En attente', 'vert'],
    ['Échu depuis mars', 'Retard', ''],
    ['Résilié', 'Annulé', ''],
    ['Annulée', 'Annulé', 'rouge'],
    ['Confirmé', 'Validé', 'vert'],
    ['Au garage', 'Réparation', 'orange'],
    ['Déclaré au commissariat', 'Déclaré', 'orange'],
    ['Inventaire/recomptage général', 'Inventaire', ''],
    ['Très-longue-attente', 'En attente', 'orange'],
  ])('%j → %j, %j', (statut, court, couleur) => {
    expect(libelleStatutCourt(statut)).toBe(court);
    expect(couleurStatut(statut)).toBe(couleur);
  });

  test('a missing status', () => {
    expect(libelleStatutCourt(undefined)).toBe('—');
    expect(couleurStatut(null)).toBe('');
  });
});

describe('cleAffichageFiche', () => {
  test.each([
    [{ id: 'ex-module1-1', num_resident: 'CH-A04' }, 'ex-module1-1'],
    [{ id: 'u1', nom_complet: '  Papa Roger  ', numero_contrat: ' ' }, 'Papa Roger'],
    [{ id: 'u1', numero_contrat: 'C-12', immatriculation: 'AB-123' }, 'C-12'],
    [{ id: 'u1', libelle: '', designation: 'Chaise' }, 'Chaise'],
    [{ num: 'x', reference_interne: '  ', code_secret: 'K-9', id: 'u2' }, 'u2'],
    [{ code_secret: 'K-9', reference_interne: 'R-1' }, 'K-9'],
    [{ numero: 42 }, '42'],
    [{}, ''],
  ])('%o → %j', (fiche, attendu) => {
    expect(cleAffichageFiche(fiche)).toBe(attendu);
  });
});
