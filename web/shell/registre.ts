// The screens the shell can show, as data: titles, bars, icons and how each one is entered and left.

export type IdEcran =
  | 'accueil'
  | 'module'
  | 'parametres'
  | 'mises_a_jour'
  | 'equipe'
  | 'journal'
  | 'formation'
  | 'aide'
  | 'apropos';

export type RoleEcran = 'racine' | 'module_principal' | 'secondaire';
export type Barre = 'superieure' | 'contextuelle' | 'inferieure';

export interface DefinitionEcran {
  ecran: IdEcran;
  titreDefaut: string;
  /** Icon name; null for "module", which shows the module's own icon. */
  icone: string | null;
  afficherBarreContextuelle: boolean;
  afficherBarreInferieure: boolean;
  afficherBoutonAccueil: boolean;
  // Descriptive members, kept with the entry for readers and tools; the shell does not consult them.
  role: RoleEcran;
  estSecondaire: boolean;
  pointsEntree: string[];
  destinationsSortie: string[];
  comportementRetour: string;
  comportementFermer: string;
  protectionSaisie: boolean;
  barresRequises: Barre[];
}

const secondaire = (
  ecran: IdEcran,
  titreDefaut: string,
  icone: string,
  pointsEntree: string[],
  destinationsSortie: string[],
  comportementRetour = "Dépile l'historique réel",
): DefinitionEcran => ({
  ecran,
  titreDefaut,
  icone,
  afficherBarreContextuelle: true,
  afficherBarreInferieure: false,
  afficherBoutonAccueil: true,
  role: 'secondaire',
  estSecondaire: true,
  pointsEntree,
  destinationsSortie,
  comportementRetour,
  comportementFermer: "Revient à l'écran précédent",
  protectionSaisie: false,
  barresRequises: ['superieure', 'contextuelle'],
});

export const registreEcrans: Readonly<Record<IdEcran, DefinitionEcran>> = {
  accueil: {
    ecran: 'accueil',
    titreDefaut: 'Tableau de bord',
    icone: 'accueil',
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: false,
    role: 'racine',
    estSecondaire: false,
    pointsEntree: ['demarrage', 'menu_modules', 'menu_plus', 'bouton_accueil'],
    destinationsSortie: ['module', 'parametres', 'mises_a_jour', 'equipe', 'journal', 'formation', 'aide', 'apropos'],
    comportementRetour: "Reste sur l'écran d'accueil sans éjection sur l'écran d'accueil du téléphone",
    comportementFermer: 'N/A (racine)',
    protectionSaisie: false,
    barresRequises: ['superieure', 'inferieure'],
  },
  module: {
    ecran: 'module',
    titreDefaut: 'Module métier',
    icone: null,
    afficherBarreContextuelle: false,
    afficherBarreInferieure: true,
    afficherBoutonAccueil: true,
    role: 'module_principal',
    estSecondaire: false,
    pointsEntree: ['barre_inferieure', 'menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['formulaire', 'fiche', 'apercu_pdf', 'accueil', 'precedent'],
    comportementRetour:
      "Dépile l'historique réel ou ferme la sous-vue (formulaire/fiche/PDF) avec conservation du contexte",
    comportementFermer: 'Ferme la sous-vue active sans perte silencieuse',
    protectionSaisie: true,
    barresRequises: ['superieure', 'inferieure'],
  },
  parametres: secondaire(
    'parametres',
    'Paramètres',
    'parametres',
    ['menu_modules', 'menu_plus', 'barre_superieure'],
    ['precedent', 'accueil', 'mises_a_jour'],
    "Dépile l'historique réel sans perte de contexte",
  ),
  mises_a_jour: secondaire(
    'mises_a_jour',
    'Mises à jour & Nouveautés',
    'rafraichir',
    ['menu_modules', 'menu_plus', 'parametres', 'apropos', 'accueil'],
    ['precedent', 'accueil'],
  ),
  equipe: secondaire('equipe', 'Équipe & Wi-Fi local', 'equipe', ['menu_modules', 'menu_plus'], ['precedent', 'accueil']),
  journal: secondaire(
    'journal',
    "Journal d'audit SHA-256",
    'journal',
    ['menu_modules', 'menu_plus'],
    ['precedent', 'accueil'],
  ),
  formation: secondaire(
    'formation',
    'Formation hors ligne',
    'formation',
    ['menu_modules', 'menu_plus', 'module'],
    ['precedent', 'accueil', 'apercu_pdf'],
  ),
  aide: secondaire(
    'aide',
    'Aide interactive',
    'aide',
    ['menu_modules', 'menu_plus', 'accueil'],
    ['precedent', 'accueil', 'mises_a_jour'],
  ),
  apropos: secondaire('apropos', 'À propos', 'info', ['menu_modules', 'menu_plus'], [
    'precedent',
    'accueil',
    'mises_a_jour',
  ]),
};

export function estIdEcran(valeur: string): valeur is IdEcran {
  return Object.prototype.hasOwnProperty.call(registreEcrans, valeur);
}
