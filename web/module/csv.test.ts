import { describe, expect, test } from 'vitest';
import { moduleParId, type DefinitionModule } from '../catalogue';
import type { FicheModule } from '../store';
import { lignesCsv, lireCsvImport, neutraliserCellule, nomFichierCsv, retablirCellule, texteExportCsv } from './csv';

const pensions = moduleParId('module5') as DefinitionModule;
const activites = moduleParId('module4') as DefinitionModule;

function fiche(valeurs: Record<string, unknown>): FicheModule {
  return {
    id: 'id-1',
    op_uuid: 'op-1',
    version_enregistrement: 3,
    cree_le: '2026-01-01T00:00:00.000Z',
    modifie_le: '2026-01-01T00:00:00.000Z',
    est_exemple: false,
    est_formation: false,
    ...valeurs,
  };
}

const quittance = fiche({
  num_quittance: 'PEN-1',
  date_echeance: '05/11/2026',
  resident_payeur: 'Papa Roger; famille',
  formule_hebergement: 'Pension mensuelle Senior autonome',
  mode_paiement: 'Mobile Money Résidence',
  montant_attendu: 280000,
  montant_verse: 180000.5,
  reste_a_payer: 99999.5,
  statut: 'Acompte familial reçu',
  observations: 'Ligne 1\nLigne "2"',
});

describe('export', () => {
  test('BOM, libellés, valeurs brutes, ";" et CR LF sans fin de ligne finale', () => {
    const texte = texteExportCsv(pensions, [quittance]);
    expect(texte.startsWith('\uFEFF')).toBe(true);
    const lignes = texte.slice(1).split('\r\n');
    expect(lignes[0]).toBe(pensions.champs.map((c) => c.libelle).join(';'));
    expect(lignes[1]).toBe(
      'PEN-1;05/11/2026;"Papa Roger; famille";Pension mensuelle Senior autonome;Mobile Money Résidence;280000;180000.5;99999.5;Acompte familial reçu;"Ligne 1\nLigne ""2"""',
    );
    expect(texte.endsWith('\r\n')).toBe(false);
    expect(texte).not.toContain('id-1');
  });

  test('nom du fichier', () => {
    expect(nomFichierCsv('module5', '05/11/2026')).toBe('module5-05-11-2026.csv');
  });
});

describe('formules de tableur neutralisées', () => {
  test.each([
    ['=SOMME(A1)', "'=SOMME(A1)"],
    ['+242 06 000', "'+242 06 000"],
    ['-5', "'-5"],
    ['@cmd', "'@cmd"],
    ['\tcache', "'\tcache"],
    ['\rretour', "'\rretour"],
    ["'=deja", "''=deja"],
    ["l'apostrophe", "l'apostrophe"],
    ['Normal', 'Normal'],
    ['', ''],
  ])('%j est écrit %j et relu tel quel', (valeur, ecrit) => {
    expect(neutraliserCellule(valeur)).toBe(ecrit);
    expect(retablirCellule(ecrit)).toBe(valeur);
  });

  test('un nombre n’est jamais préfixé, même négatif', () => {
    expect(neutraliserCellule(-1500)).toBe('-1500');
    expect(neutraliserCellule(undefined)).toBe('');
  });

  test('une cellule dangereuse exportée revient intacte à l’import', () => {
    const f = fiche({ ...quittance, resident_payeur: '=HYPERLINK("http://x")', observations: '+33 6 00' });
    const texte = texteExportCsv(pensions, [f]);
    expect(texte).toContain(`"'=HYPERLINK(""http://x"")"`);
    const lu = lireCsvImport(pensions, texte);
    expect(lu.ok && lu.fiches[0].resident_payeur).toBe('=HYPERLINK("http://x")');
    expect(lu.ok && lu.fiches[0].observations).toBe('+33 6 00');
  });
});

describe('import', () => {
  test('un export relu redonne les mêmes valeurs, sauts de ligne compris ; les calculs sont refaits', () => {
    const lu = lireCsvImport(pensions, texteExportCsv(pensions, [quittance, fiche({ num_quittance: 'PEN-2', montant_attendu: 10, montant_verse: 4 })]));
    expect(lu.ok).toBe(true);
    if (!lu.ok) return;
    expect(lu.fiches).toHaveLength(2);
    const [a, b] = lu.fiches;
    for (const champ of pensions.champs) {
      if (champ.type !== 'calcule') expect(a[champ.cle]).toEqual(quittance[champ.cle]);
    }
    expect(a.reste_a_payer).toBe(99999.5);
    expect(a.est_exemple).toBe(false);
    expect(a).not.toHaveProperty('id');
    expect(b.reste_a_payer).toBe(6);
    expect(b.montant_verse).toBe(4);
  });

  test('séparateur "," quand la première ligne n’a pas de ";" ; en-têtes par clé ou libellé, casse ignorée', () => {
    const lu = lireCsvImport(pensions, 'montant_verse,MONTANT MENSUEL FACTURÉ,colonne inconnue\r\n"1 500,50",1.500,x\nabc,,y\n');
    expect(lu.ok).toBe(true);
    if (!lu.ok) return;
    expect(lu.fiches.map((f) => [f.montant_verse, f.montant_attendu, f.reste_a_payer])).toEqual([
      [1500.5, 1.5, 0],
      [0, 0, 0],
    ]);
    expect(lu.fiches[0]).not.toHaveProperty('colonne inconnue');
  });

  test('les espaces insécables des montants sont retirés', () => {
    const lu = lireCsvImport(pensions, 'Montant réglé\n1\u00a0234\u202f567');
    expect(lu.ok && lu.fiches[0].montant_verse).toBe(1234567);
  });

  test.each(['Montant réglé', 'Montant réglé\n   \n\r\n', '', '\uFEFF'])('sans ligne de données (%j) : refus', (texte) => {
    expect(lireCsvImport(pensions, texte)).toEqual({ ok: false, message: 'Le fichier CSV ne contient aucune donnée à importer.' });
  });

  test('un champ vide à fournisseur automatique reçoit sa valeur ; une cellule manquante reste absente', () => {
    const lu = lireCsvImport(activites, 'code_atelier;quantite;prix_unitaire;statut\n;14;2500\n');
    expect(lu.ok).toBe(true);
    if (!lu.ok) return;
    expect(String(lu.fiches[0].code_atelier)).toMatch(/^ACT-\d{4}-\d{4}$/);
    expect(lu.fiches[0].montant_total).toBe(35000);
    expect(lu.fiches[0]).not.toHaveProperty('statut');
  });

  test('un fichier dont aucun en-tête ne nomme un champ est refusé sans rien créer', () => {
    expect(lireCsvImport(pensions, 'matricule;autre\nA;B\n')).toEqual({
      ok: false,
      message: "Impossible de lire ce fichier CSV. Vérifiez l'encodage UTF-8 et les colonnes.",
    });
  });

  test('un guillemet ouvrant jamais fermé ne mange pas les lignes suivantes', () => {
    expect(lignesCsv('a;b\n"x;1\ny;2\n')).toEqual(['a;b', '"x;1', 'y;2']);
    expect(lignesCsv('a;b\n"x\ny";2\nz;3')).toEqual(['a;b', '"x\ny";2', 'z;3']);
  });

  test.each([
    ['un pouce dans une cellule simple n’ouvre rien', 'code;nom\nA;Ecran 5" neuf\nB;normal\nC;Tablette 7" neuve', ['code;nom', 'A;Ecran 5" neuf', 'B;normal', 'C;Tablette 7" neuve']],
    ['une cellule citée garde ses retours à la ligne', 'code;nom\nA;"ligne 1\nligne 2"\nB;x', ['code;nom', 'A;"ligne 1\nligne 2"', 'B;x']],
    ['des guillemets doublés dans une cellule citée', 'code;nom\nA;"dit ""oui""\net après"\nB;x', ['code;nom', 'A;"dit ""oui""\net après"', 'B;x']],
    ['un séparateur virgule se lit sur l’en-tête', 'code,nom\nA,"1\n2"\nB,3" plat', ['code,nom', 'A,"1\n2"', 'B,3" plat']],
    ['un guillemet doublé juste avant le retour reste ouvert', 'code;nom\nA;"x""\ny"\nB;z', ['code;nom', 'A;"x""\ny"', 'B;z']],
  ])('%s', (_cas, texte, attendu) => {
    expect(lignesCsv(texte)).toEqual(attendu);
  });

  test('les lignes aux pouces s’importent en trois fiches', () => {
    const lecture = lireCsvImport(pensions, 'num_quittance;resident_payeur\nA;Ecran 5" neuf\nB;normal\nC;Tablette 7" neuve\n');
    expect(lecture.ok && lecture.fiches.length).toBe(3);
  });
});
