// Residents and their rooms, degree of autonomy and monthly board.

import { dateDuJour } from '../dates';
import { indicateurCompteParStatut, indicateurCompteTotal, indicateurSommeMontant } from '../formules';
import type { DefinitionModule } from '../modele';

const optionsNiveauAutonomie = [
  'Senior autonome valide · Pavillon Jardin',
  'Autonomie partielle (aide toilette / marche)',
  'Dépendance médicalisée continue · Unité Soins',
  'Troubles de la mémoire · Unité protégée apaisée',
  'Séjour temporaire de répit ou convalescence',
];

const optionsStatut = [
  'Résident permanent actif',
  'En séjour convalescence',
  'Sortie temporaire en famille',
  'Suivi hospitalier ponctuel',
];

export const moduleResidents: DefinitionModule = {
  id: 'module1',
  nom: "Résidents Seniors, Chambres & Niveau d'Autonomie",
  nomCourt: 'Résidents',
  icone: 'equipe',
  table: 'residents_seniors_chambres',
  objetCentral: 'Résident senior',
  champs: [
    { cle: 'num_resident', libelle: 'N° chambre / dossier', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_entree',
      libelle: "Date d'entrée",
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    { cle: 'nom_resident', libelle: 'Nom complet du résident', type: 'texte', obligatoire: true, court: false },
    {
      cle: 'niveau_autonomie',
      libelle: "Degré d'autonomie & aile",
      type: 'select',
      obligatoire: true,
      court: true,
      options: optionsNiveauAutonomie,
    },
    { cle: 'famille_referente', libelle: 'Enfant / Référent familial', type: 'texte', obligatoire: true, court: true },
    { cle: 'age_resident', libelle: 'Âge du résident', type: 'entier', obligatoire: true, court: true },
    { cle: 'forfait_mensuel', libelle: 'Pension mensuelle', type: 'montant', obligatoire: true, court: true },
    { cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true, court: true, options: optionsStatut },
    {
      cle: 'observations',
      libelle: "Régime alimentaire, allergies, habitudes de vie & téléphone d'urgence de la famille",
      type: 'textarea',
      obligatoire: false,
      court: false,
    },
  ],
  colonnes: ['num_resident', 'nom_resident', 'niveau_autonomie', 'age_resident', 'famille_referente', 'forfait_mensuel'],
  triDefaut: { colonne: 'nom_resident', sens: 'asc' },
  indicateurs: [
    indicateurSommeMontant('Total pension mensuelle', 'forfait_mensuel'),
    indicateurCompteParStatut('Résidents (Résident permanent actif)', optionsStatut[0]),
    indicateurCompteTotal('Total résidents'),
  ],
  documents: [
    {
      id: 'dossier-accueil-autonomie-resident-senior-a4',
      nom: "Contrat d'accueil et fiche individuelle d'autonomie du résident senior A4",
      format: 'A4',
      signable: true,
    },
  ],
  exemples: [
    {
      num_resident: 'CH-A04',
      date_entree: '14/02/2025',
      nom_resident: 'Papa Roger Ndinga',
      niveau_autonomie: 'Autonomie partielle (aide toilette / marche)',
      famille_referente: 'Dr Paul Ndinga (Fils aîné · +242 06 000 12 34)',
      age_resident: 79,
      forfait_mensuel: 280000,
      statut: 'Résident permanent actif',
      observations: 'Chambre individuelle rez-de-jardin · Régime hyposodé strict, marche quotidienne assistée avec canne.',
    },
    {
      num_resident: 'CH-B11',
      date_entree: '03/09/2025',
      nom_resident: 'Maman Agathe Loemba',
      niveau_autonomie: 'Senior autonome valide · Pavillon Jardin',
      famille_referente: 'Mme Flore Loemba (Fille en diaspora)',
      age_resident: 73,
      forfait_mensuel: 240000,
      statut: 'Résident permanent actif',
      observations: 'Très participative à la chorale et au jardinage · Appel vidéo familial programmé chaque dimanche à 16h.',
    },
    {
      num_resident: 'CH-S02',
      date_entree: '10/10/2026',
      nom_resident: 'Papa Firmin Ebaka',
      niveau_autonomie: 'Dépendance médicalisée continue · Unité Soins',
      famille_referente: 'M. Hervé Ebaka (Neveu tuteur)',
      age_resident: 84,
      forfait_mensuel: 350000,
      statut: 'Résident permanent actif',
      observations: 'Lit médicalisé anti-escarres · Mobilisation douce par le kinésithérapeute 3 fois par semaine.',
    },
  ],
};
