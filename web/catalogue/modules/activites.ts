// Adapted activities, well-being and meals.

import { dateDuJour } from '../dates';
import { codeAtelierParDefaut, indicateurCompteParStatut, indicateurCompteTotal, indicateurSommeMontant, produitPlancherZero } from '../formules';
import type { DefinitionModule } from '../modele';

const optionsCategorieAnimation = [
  'Gymnastique douce & équilibre moteur',
  'Atelier mémoire, contes & jeux de société',
  'Chorale, musique rétro & échanges',
  'Jardinage fleuri & promenade accompagnée',
  'Déjeuner des familles & anniversaires du mois',
];

const optionsStatut = [
  'Réalisé avec grand plaisir',
  'Programmé cette semaine',
  'Ouvert aux familles',
  'Adapté en chambre individuelle',
];

export const moduleActivites: DefinitionModule = {
  id: 'module4',
  nom: 'Activités Adaptées, Bien-Être & Restauration',
  nomCourt: 'Activités',
  icone: 'formation',
  table: 'activites_adaptees_bien_etre_seniors',
  objetCentral: 'Atelier adapté ou animation seniors',
  champs: [
    {
      cle: 'code_atelier',
      libelle: 'N° programme',
      type: 'texte',
      obligatoire: true,
      court: true,
      auto: () => codeAtelierParDefaut(),
    },
    {
      cle: 'date_activite',
      libelle: "Date de l'activité",
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    { cle: 'intitule_atelier', libelle: 'Activité ou menu spécial', type: 'texte', obligatoire: true, court: false },
    {
      cle: 'categorie_animation',
      libelle: 'Domaine de bien-être',
      type: 'select',
      obligatoire: true,
      court: true,
      options: optionsCategorieAnimation,
    },
    { cle: 'animateur_responsable', libelle: 'Animateur / Intervenant', type: 'texte', obligatoire: true, court: true },
    { cle: 'quantite', libelle: 'Résidents participants', type: 'entier', obligatoire: true, court: true },
    { cle: 'prix_unitaire', libelle: 'Budget par participant', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'montant_total',
      libelle: "Coût total de l'atelier",
      type: 'calcule',
      obligatoire: false,
      court: true,
      calcule: produitPlancherZero('quantite', 'prix_unitaire'),
    },
    { cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true, court: true, options: optionsStatut },
    {
      cle: 'observations',
      libelle: 'Participation et moral des résidents, photos transmises aux proches & besoins matériel',
      type: 'textarea',
      obligatoire: false,
      court: false,
    },
  ],
  colonnes: ['code_atelier', 'date_activite', 'intitule_atelier', 'categorie_animation', 'quantite', 'prix_unitaire'],
  triDefaut: { colonne: 'date_activite', sens: 'desc' },
  indicateurs: [
    indicateurSommeMontant("Total coût total de l'atelier", 'montant_total'),
    indicateurCompteParStatut('Activités (Réalisé avec grand plaisir)', optionsStatut[0]),
    indicateurCompteTotal('Total activités'),
  ],
  documents: [
    {
      id: 'programme-activites-adaptees-seniors-a4',
      nom: 'Programme officiel des activités adaptées, bien-être et vie sociale A4',
      format: 'A4',
      signable: true,
    },
  ],
  exemples: [
    {
      code_atelier: 'ACT-SEN-019',
      date_activite: '24/11/2026',
      intitule_atelier: 'Séance matinale de gymnastique douce sur chaise et étirements respiratoires',
      categorie_animation: 'Gymnastique douce & équilibre moteur',
      animateur_responsable: 'M. Didier Samba (Kinésithérapeute)',
      quantite: 14,
      prix_unitaire: 2500,
      statut: 'Réalisé avec grand plaisir',
      observations: 'Excellente ambiance sous la véranda ombragée · Infusions tièdes et fruits frais servis à la fin.',
    },
    {
      code_atelier: 'ACT-SEN-020',
      date_activite: '26/11/2026',
      intitule_atelier: "Après-midi rumba congolaise d'époque, souvenirs historiques et jeux de dames",
      categorie_animation: 'Chorale, musique rétro & échanges',
      animateur_responsable: 'Mme Rachel Mampouya (Animatrice)',
      quantite: 16,
      prix_unitaire: 2000,
      statut: 'Réalisé avec grand plaisir',
      observations: "Stimulation remarquable de la mémoire ancienne et du moral de l'ensemble des aînés.",
    },
    {
      code_atelier: 'ACT-SEN-021',
      date_activite: '30/11/2026',
      intitule_atelier: 'Grand déjeuner dominical des familles et fête des anniversaires de novembre',
      categorie_animation: 'Déjeuner des familles & anniversaires du mois',
      animateur_responsable: 'Direction & Équipe Cuisine',
      quantite: 28,
      prix_unitaire: 4500,
      statut: 'Ouvert aux familles',
      observations: 'Enfants et petits-enfants conviés au jardin de 12h00 à 17h00 · Gâteau sans sucre ajouté prévu.',
    },
  ],
};
