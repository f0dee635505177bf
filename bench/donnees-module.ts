// The residents the module benchmark fills its table with, shared with the tests that compare the
// list read through its indexes with the whole table read first. Deterministic for one seed.

function generateur(graine: number) {
  let etat = graine >>> 0;
  return () => {
    etat = (Math.imul(etat, 1664525) + 1013904223) >>> 0;
    return etat / 2 ** 32;
  };
}

const prenoms = ['Hélène', 'Paul', 'Agathe', 'Roger', 'Firmin', 'Élodie', 'Marc', 'Odile', 'Jeanne', 'Didier'];
const noms = ['Ngoma', 'Loemba', 'Ebaka', 'Samba', 'Nkaya', 'Mavoungou', 'Oyono', 'Kimpa', 'Bouity', 'Mampouya'];
const statuts = ['Résident permanent actif', 'En séjour convalescence', 'Sortie temporaire en famille', 'Suivi hospitalier ponctuel'];

/** `nombre` residents' records as stored, with random version-4 ids and one stamp per minute. */
export function fichesBanc(nombre: number, graine = 2026): Record<string, unknown>[] {
  const tirer = generateur(graine);
  const hex = (n: number) => Array.from({ length: n }, () => Math.floor(tirer() * 16).toString(16)).join('');
  const uuid = () => `${hex(8)}-${hex(4)}-4${hex(3)}-${'89ab'[Math.floor(tirer() * 4)]}${hex(3)}-${hex(12)}`;
  const fiches: Record<string, unknown>[] = [];
  for (let i = 0; i < nombre; i += 1) {
    const stamp = new Date(Date.UTC(2025, 0, 1) + i * 60_000).toISOString();
    fiches.push({
      id: uuid(),
      op_uuid: uuid(),
      version_enregistrement: 1 + (i % 4),
      cree_le: stamp,
      modifie_le: stamp,
      est_exemple: false,
      est_formation: false,
      num_resident: `CH-${String(i).padStart(5, '0')}`,
      date_entree: `${String(1 + (i % 28)).padStart(2, '0')}/${String(1 + (i % 12)).padStart(2, '0')}/${2000 + (i % 26)}`,
      nom_resident: `${prenoms[i % 10]} ${noms[Math.floor(i / 10) % 10]} ${i}`,
      niveau_autonomie: 'Autonomie partielle (aide toilette / marche)',
      famille_referente: `Famille ${noms[(i * 7) % 10]} · +242 06 000 ${String(i).padStart(4, '0')}`,
      age_resident: 65 + (i % 35),
      forfait_mensuel: 150000 + (i % 50) * 5000,
      statut: statuts[i % 4],
      observations: 'Régime hyposodé, marche quotidienne assistée avec canne, appel familial le dimanche.',
    });
  }
  return fiches;
}
