// A root context in memory for tests: the state, the reference cells and the root's functions.
import { vi } from 'vitest';
import type { ContexteRacine, EtatApplication } from '../shell';
import { etatInitial } from '../shell/etat';

export function etatEssai(partiel: Partial<EtatApplication> = {}): EtatApplication {
  // The root's own initial state, made independent of the machine running the tests.
  return {
    ...etatInitial(),
    ecranCourant: 'module',
    modeTelephone: false,
    theme: 'clair',
    affichageFormulaire: { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: false, versionSchema: 2 },
    ...partiel,
  };
}

export function racineEssai(partiel: Partial<EtatApplication> = {}): ContexteRacine & { etat: EtatApplication } {
  let etat = etatEssai(partiel);
  const racine = {
    get etat() {
      return etat;
    },
    lire: () => etat,
    modifier: (changements: Parameters<ContexteRacine['modifier']>[0]) => {
      const partielChange = typeof changements === 'function' ? changements(etat) : changements;
      etat = { ...etat, ...partielChange };
    },
    refs: { titreEnTete: null, derniereActivite: 0, debutArrierePlan: null, tirageEnCours: false },
    droits: { peutEcrire: true, peutSupprimer: true, peutGererEquipe: true, peutGererParametres: true, peutVoirAudit: true },
    recompterFiches: vi.fn(async () => undefined),
    compterDepuisTables: vi.fn((tables: Record<string, readonly unknown[] | undefined>) =>
      Object.fromEntries(Object.entries(tables).map(([t, l]) => [t, l?.length ?? 0])),
    ),
    ouvrirEcran: vi.fn(),
    ouvrirModule: vi.fn(),
    declencherRetour: vi.fn(),
    verrouillerSession: vi.fn(),
    protegerNavigation: vi.fn((n: () => void) => n()),
    apresModificationDonnees: vi.fn(),
  };
  return racine;
}
