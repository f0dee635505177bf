// Whether a field holds money, on its own: the record store orders lists by it too, and needs
// nothing else of the label rules.

const CLES_JAMAIS_MONTANT = [
  'pct', 'pourcent', 'taux', 'nb_', 'nombre_', 'quantite', 'qte', 'duree', 'mois', 'jour', 'heure',
  'age', 'note', 'score', 'km', 'kilometr', 'annee',
];
const CLES_MONTANT = [
  'montant', 'solde', 'total', 'verse', 'attendu', 'arriere', 'avance', 'cout', 'prix', 'valeur', 'recette',
  'charge', 'benefice', 'marge', 'reste', 'acompte', 'tarif', 'frais', 'cotisation', 'offrande', 'dime', 'loyer',
  'salaire', 'caution', 'plafond', 'contrib', 'part_proprietaire', 'part_conducteur', 'part_chauffeur',
  'part_controleur', 'penalite', 'amende',
];

/** Whether a field holds money: every "montant" field, and number or computed fields with a money key. */
export function estChampMontant(cle: string, type: string | undefined): boolean {
  if (type === 'montant') return true;
  const bas = cle.toLowerCase();
  if (CLES_JAMAIS_MONTANT.some((m) => bas.includes(m))) return false;
  if (type === 'calcule' || type === 'entier' || type === 'decimal') return CLES_MONTANT.some((m) => bas.includes(m));
  return false;
}
