// The screens the shell can show, as data: titles, bars, icons, who may open them, where each menu
// offers them and under which label, how the main area obtains them, and how each one is entered
// and left. A screen added here shows in every menu that places it, under its rights, with nothing
// else to write.
import type { DefinitionEcran, DroitsRole, IdEcran } from './shell';

type Acces = Pick<DefinitionEcran, 'droit' | 'appareil' | 'appareilMenus'>;
const pourTous: Acces = { droit: null, appareil: 'tous', appareilMenus: 'tous' };
const surAppareilProprietaire = (droit: keyof DroitsRole): Acces => ({
  droit,
  appareil: 'proprietaire',
  appareilMenus: 'proprietaire',
});

type EntreeSecondaire = Pick<DefinitionEcran, 'ecran' | 'titreDefaut' | 'menus' | 'pointsEntree' | 'destinationsSortie' | 'charger'> &
  Acces & { icone: string; comportementRetour?: string; pastilleMiseAJour?: boolean };

const secondaire = ({ comportementRetour = "Dépile l'historique réel", ...entree }: EntreeSecondaire): DefinitionEcran => ({
  ...entree,
  afficherBarreContextuelle: true,
  afficherBarreInferieure: false,
  afficherBoutonAccueil: true,
  role: 'secondaire',
  estSecondaire: true,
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
    ...pourTous,
    menus: {
      barreLaterale: { libelle: 'Accueil', rang: 0, avantModules: true },
      tiroirModules: { libelle: 'Tableau de bord', rang: 0, avantModules: true },
      tiroirPlus: { libelle: 'Tableau de bord', rang: 0 },
    },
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
    ...pourTous,
    menus: {},
    charger: () => import('./EcranModuleMonte').then((m) => m.EcranModuleMonte),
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
  parametres: secondaire({
    ecran: 'parametres',
    titreDefaut: 'Paramètres',
    icone: 'parametres',
    ...surAppareilProprietaire('peutGererParametres'),
    // No side bar entry: settings open from the header and the drawers.
    menus: {
      tiroirModules: { libelle: 'Paramètres', rang: 1, testId: 'drawer-parametres' },
      tiroirPlus: { libelle: 'Paramètres', rang: 1 },
    },
    pointsEntree: ['menu_modules', 'menu_plus', 'barre_superieure'],
    destinationsSortie: ['precedent', 'accueil', 'mises_a_jour'],
    comportementRetour: "Dépile l'historique réel sans perte de contexte",
    charger: () => import('./settings/EcranParametres').then((m) => m.EcranParametres),
  }),
  mises_a_jour: secondaire({
    ecran: 'mises_a_jour',
    titreDefaut: 'Mises à jour & Nouveautés',
    icone: 'rafraichir',
    // Opens on every device; only the owner's device offers it in its menus.
    droit: null,
    appareil: 'tous',
    appareilMenus: 'proprietaire',
    menus: {
      barreLaterale: { libelle: 'Mises à jour', libelleCourt: 'MAJ', rang: 5 },
      tiroirModules: { libelle: 'Mises à jour & Nouveautés', rang: 2, testId: 'drawer-mises-a-jour' },
      tiroirPlus: { libelle: 'Mises à jour & Nouveautés', rang: 2, testId: 'drawer-plus-mises-a-jour' },
    },
    pastilleMiseAJour: true,
    charger: () => import('./updates/EcranMisesAJour').then((m) => m.EcranMisesAJourMonte),
    pointsEntree: ['menu_modules', 'menu_plus', 'parametres', 'apropos', 'accueil'],
    destinationsSortie: ['precedent', 'accueil'],
  }),
  equipe: secondaire({
    ecran: 'equipe',
    titreDefaut: 'Équipe & Wi-Fi local',
    icone: 'equipe',
    ...surAppareilProprietaire('peutGererEquipe'),
    menus: {
      barreLaterale: { libelle: 'Équipe', rang: 1 },
      tiroirModules: { libelle: 'Équipe & Wi-Fi', rang: 3 },
      tiroirPlus: { libelle: 'Équipe & Wi-Fi', rang: 3 },
    },
    pointsEntree: ['menu_modules', 'menu_plus'],
    destinationsSortie: ['precedent', 'accueil'],
    charger: () => import('./team/EcranEquipe').then((m) => m.EcranEquipe),
  }),
  journal: secondaire({
    ecran: 'journal',
    titreDefaut: "Journal d'audit SHA-256",
    icone: 'journal',
    ...surAppareilProprietaire('peutVoirAudit'),
    menus: {
      barreLaterale: { libelle: 'Audit', rang: 2 },
      tiroirModules: { libelle: 'Journal SHA-256', rang: 4 },
      tiroirPlus: { libelle: 'Audit SHA-256', rang: 4 },
    },
    pointsEntree: ['menu_modules', 'menu_plus'],
    destinationsSortie: ['precedent', 'accueil'],
    charger: () => import('./settings/EcranJournal').then((m) => m.EcranJournal),
  }),
  formation: secondaire({
    ecran: 'formation',
    titreDefaut: 'Formation hors ligne',
    icone: 'formation',
    ...pourTous,
    menus: {
      barreLaterale: { libelle: 'Formation', rang: 3 },
      tiroirModules: { libelle: 'Formation', rang: 5 },
      tiroirPlus: { libelle: 'Formation', rang: 5 },
    },
    pointsEntree: ['menu_modules', 'menu_plus', 'module'],
    destinationsSortie: ['precedent', 'accueil', 'apercu_pdf'],
    charger: () => import('./training/EcranFormation').then((m) => m.EcranFormationMonte),
  }),
  aide: secondaire({
    ecran: 'aide',
    titreDefaut: 'Aide interactive',
    icone: 'aide',
    ...pourTous,
    menus: {
      barreLaterale: { libelle: 'Aide', rang: 4 },
      tiroirModules: { libelle: 'Aide interactive', rang: 6 },
      tiroirPlus: { libelle: 'Aide', rang: 6 },
    },
    pointsEntree: ['menu_modules', 'menu_plus', 'accueil'],
    destinationsSortie: ['precedent', 'accueil', 'mises_a_jour'],
    charger: () => import('./training/EcranAide').then((m) => m.EcranAideMonte),
  }),
  apropos: secondaire({
    ecran: 'apropos',
    titreDefaut: 'À propos',
    icone: 'info',
    ...pourTous,
    menus: {
      barreLaterale: { libelle: 'À propos', rang: 6 },
      tiroirModules: { libelle: 'À propos', rang: 7 },
      tiroirPlus: { libelle: 'À propos', rang: 7 },
    },
    pointsEntree: ['menu_modules', 'menu_plus'],
    destinationsSortie: ['precedent', 'accueil', 'mises_a_jour'],
    charger: () => import('./training/EcranAPropos').then((m) => m.EcranAProposMonte),
  }),
};

export function estIdEcran(valeur: string): valeur is IdEcran {
  return Object.prototype.hasOwnProperty.call(registreEcrans, valeur);
}
