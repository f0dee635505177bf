import { describe, expect, test } from 'vitest';
import { modulesMetier } from '../catalogue';
import { cleOrdre, clesOrdre, colonnesOrdonnables, genreTri, inverserTexte, ORDRE_RECENT, ordrePrimaire } from './ordre';

// A small deterministic generator, so that a failure can be replayed.
function generateur(graine: number) {
  let etat = graine >>> 0;
  return () => {
    etat = (Math.imul(etat, 1664525) + 1013904223) >>> 0;
    return etat / 2 ** 32;
  };
}

const comparer = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);
const collation = new Intl.Collator('fr');

describe('ordre primaire d’un texte', () => {
  // Letters with and without accents, capitals, ligatures, digits, blanks and the signs French
  // texts hold: the index must never put apart in the wrong order two texts the list compares.
  const alphabet = [
    ...'aAàÀâäbcçCÇdeEéÉèêëfghiîïIjklmnoOôöœŒpqrstuùûüvwxyÿzZæßøł',
    ...'0123456789',
    ...' \u00a0\u202f-_,;:!?.\'’"«»()[]{}@*/\\&#%`^+<=>|~$€§°…',
  ];
  const tirer = generateur(23);
  const texte = () => Array.from({ length: 1 + Math.floor(tirer() * 6) }, () => alphabet[Math.floor(tirer() * alphabet.length)]).join('');

  test('un texte placé avant par l’index l’est aussi par la collation française ; des textes égaux pour elle ont la même clé', () => {
    const textes = Array.from({ length: 1500 }, texte);
    // Near neighbours too: one character changed, accents and case swapped.
    textes.push('elodie', 'Élodie', 'élodie', 'Elodie', 'ELODIE', 'Œuvre', 'oeuvre', 'Straße', 'strasse', 'l’abbé', "l'abbe", 'a b', 'a-b', 'ab', 'a\u00a0b');
    const primaires = textes.map(ordrePrimaire);
    expect(primaires.filter((p) => p === null)).toEqual([]);
    const erreurs: string[] = [];
    for (let i = 0; i < textes.length; i += 1) {
      for (let j = i + 1; j < textes.length; j += 3) {
        const [a, b] = [textes[i], textes[j]];
        const index = comparer(primaires[i]!, primaires[j]!);
        const liste = collation.compare(a, b);
        if ((index !== 0 && Math.sign(liste) !== index) || (liste === 0 && index !== 0)) erreurs.push(`${JSON.stringify(a)} / ${JSON.stringify(b)}`);
      }
    }
    expect(erreurs.slice(0, 10)).toEqual([]);
  });

  test('accents, capitales et ligatures ne séparent pas ; une lettre, un chiffre ou un signe différent si', () => {
    expect(ordrePrimaire('Élodie')).toBe(ordrePrimaire('elodie'));
    expect(ordrePrimaire('Œuvre')).toBe(ordrePrimaire('oeuvre'));
    expect(ordrePrimaire('e\u0301lodie')).toBe(ordrePrimaire('elodie'));
    expect(ordrePrimaire('a b')).not.toBe(ordrePrimaire('a-b'));
    expect(comparer(ordrePrimaire('Zoé')!, ordrePrimaire('élise')!)).toBe(1);
    expect(comparer(ordrePrimaire('9 rue')!, ordrePrimaire('a')!)).toBe(-1);
    expect(ordrePrimaire('')).toBe('');
  });

  test('un caractère hors de l’alphabet connu (emoji, idéogramme, retour à la ligne, trait d’union conditionnel) : pas de clé', () => {
    for (const t of ['Awa 😀', '李', 'ligne\nsuivante', 'trait\u00addunion', 'µg']) expect(ordrePrimaire(t)).toBeNull();
  });
});

test('texte inversé : l’ordre contraire, un texte plus court avant ses suites', () => {
  const tirer = generateur(7);
  const textes = ['', 'a', 'ab', 'abc', 'b', '2026-01-01T00:00:00.000Z', '2026-01-01T00:00:00.001Z', '2025-12-31T23:59:59.999Z', '2026'];
  for (let n = 0; n < 300; n += 1) textes.push(Array.from({ length: Math.floor(tirer() * 5) }, () => 'ab0Z~é'[Math.floor(tirer() * 6)]).join(''));
  const faux = textes.flatMap((a) => textes.filter((b) => comparer(inverserTexte(a), inverserTexte(b)) !== comparer(b, a)).map((b) => [a, b]));
  expect(faux).toEqual([]);
});

test('genre de tri : nombres pour montants, entiers et décimaux ; dates ; texte sinon', () => {
  const cas: [Parameters<typeof genreTri>[0], string][] = [
    [{ cle: 'forfait_mensuel', type: 'montant' }, 'nombre'],
    [{ cle: 'age_resident', type: 'entier' }, 'nombre'],
    [{ cle: 'taux', type: 'decimal' }, 'nombre'],
    [{ cle: 'total_a_payer', type: 'calcule' }, 'nombre'],
    [{ cle: 'duree_calculee', type: 'calcule' }, 'texte'],
    [{ cle: 'date_soin', type: 'date' }, 'date'],
    [{ cle: 'nom_resident', type: 'texte' }, 'texte'],
    [undefined, 'texte'],
  ];
  for (const [champ, genre] of cas) expect([champ?.cle, genreTri(champ)]).toEqual([champ?.cle, genre]);
});

test('clés d’ordre d’une fiche : le mode, la valeur, le texte, le tampon inversé', () => {
  const residents = modulesMetier[0];
  expect(colonnesOrdonnables(residents)).toEqual(residents.colonnes.slice(0, 6));
  const fiche = {
    id: 'x',
    modifie_le: '2026-02-01T10:00:00.000Z',
    est_formation: true,
    nom_resident: 'Élodie Ngoma',
    age_resident: '81',
    famille_referente: 'Fils 😀',
  };
  const cles = clesOrdre(fiche, residents);
  expect(Object.keys(cles)).toEqual([ORDRE_RECENT, ...residents.colonnes.slice(0, 6)]);
  const stamp = inverserTexte('2026-02-01T10:00:00.000Z');
  expect(cles[ORDRE_RECENT]).toEqual([1, stamp]);
  expect(cles.nom_resident).toEqual([1, ordrePrimaire('Élodie Ngoma'), 'Élodie Ngoma', stamp]);
  expect(cles.age_resident).toEqual([1, 81, '', stamp]);
  expect(cles.famille_referente).toEqual([1, -Infinity]);
  expect(cleOrdre({ date_soin: '31/12/2023' }, 'date_soin', modulesMetier[1].champs)).toEqual([0, '2023-12-31', '', inverserTexte('')]);
});
