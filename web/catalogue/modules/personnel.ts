// Care staff and their round-the-clock rota.

import { dateDuJour } from '../dates';
import { indicateurCompteParStatut, indicateurCompteTotal, indicateurSommeMontant } from '../formules';
import type { DefinitionModule } from '../modele';

const optionsQualificationPoste = [
  "Infirmier(ère) diplômé(e) d'État (IDE)",
  'Aide-soignant(e) & auxiliaire de vie',
  'Garde de nuit & veille appels chambres',
  'Animateur(trice) socio-culturel(le) & kiné',
  'Chef cuisinier diététique, lingerie & entretien',
];

const optionsStatut = [
  'En service actif',
  'En garde de nuit',
  'Salaire du mois versé',
  'Repos compensateur',
];

export const modulePersonnel: DefinitionModule = {
  id: 'module3',
  nom: 'Personnel Soignant, Auxiliaires de Vie & Gardes',
  nomCourt: 'Personnel',
  icone: 'calendrier',
  table: 'personnel_soignant_auxiliaires_residence',
  objetCentral: "Membre de l'équipe soignante",
  champs: [
    { cle: 'matricule_garde', libelle: 'Matricule / planning', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_planning',
      libelle: 'Mois / Semaine',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    { cle: 'nom_soignant', libelle: 'Nom du soignant ou agent', type: 'texte', obligatoire: true, court: false },
    {
      cle: 'qualification_poste',
      libelle: 'Corps de métier',
      type: 'select',
      obligatoire: true,
      court: true,
      options: optionsQualificationPoste,
    },
    { cle: 'roulement_horaire', libelle: 'Tranche de service', type: 'texte', obligatoire: true, court: true },
    { cle: 'gardes_assurees', libelle: 'Jours / gardes effectués', type: 'entier', obligatoire: true, court: true },
    { cle: 'remuneration_mois', libelle: 'Salaire ou vacation', type: 'montant', obligatoire: true, court: true },
    { cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true, court: true, options: optionsStatut },
    {
      cle: 'observations',
      libelle: 'Secteur de chambres rattaché, transmissions inter-équipes & charte de bientraitance',
      type: 'textarea',
      obligatoire: false,
      court: false,
    },
  ],
  colonnes: ['matricule_garde', 'date_planning', 'nom_soignant', 'qualification_poste', 'roulement_horaire', 'gardes_assurees'],
  triDefaut: { colonne: 'date_planning', sens: 'desc' },
  indicateurs: [
    indicateurSommeMontant('Total salaire ou vacation', 'remuneration_mois'),
    indicateurCompteParStatut('Personnel (En service actif)', optionsStatut[0]),
    indicateurCompteTotal('Total personnel'),
  ],
  documents: [
    {
      id: 'planning-personnel-soignant-ombreval-a4',
      nom: 'Tableau officiel de roulement 24h/24 du personnel soignant et des auxiliaires A4',
      format: 'A4',
      signable: true,
    },
  ],
  exemples: [
    {
      matricule_garde: 'SOIG-2026-01',
      date_planning: '29/11/2026',
      nom_soignant: 'Mme Odile Nkaya (IDE) & Mme Irène Bouity',
      qualification_poste: "Infirmier(ère) diplômé(e) d'État (IDE)",
      roulement_horaire: 'Service jour 07h00-19h00 + relève écrite',
      gardes_assurees: 24,
      remuneration_mois: 265000,
      statut: 'Salaire du mois versé',
      observations: 'Distribution des piluliers, pansements et coordination directe avec les familles.',
    },
    {
      matricule_garde: 'SOIG-2026-02',
      date_planning: '29/11/2026',
      nom_soignant: 'Équipe des 4 Auxiliaires de vie (Pavillon Jardin & Soins)',
      qualification_poste: 'Aide-soignant(e) & auxiliaire de vie',
      roulement_horaire: 'Rotation continue matin / après-midi / nuit',
      gardes_assurees: 26,
      remuneration_mois: 480000,
      statut: 'En service actif',
      observations: "Aide respectueuse à l'habillage, accompagnement au salon-terrasse et rondes nocturnes toutes les 2h.",
    },
    {
      matricule_garde: 'SOIG-2026-03',
      date_planning: '29/11/2026',
      nom_soignant: 'Mme Jeanne Kimpa (Cuisine diététique & Lingerie)',
      qualification_poste: 'Chef cuisinier diététique, lingerie & entretien',
      roulement_horaire: 'Service 06h30-17h30',
      gardes_assurees: 26,
      remuneration_mois: 175000,
      statut: 'Salaire du mois versé',
      observations: 'Préparation fraîche des menus adaptés (sans sel, diabétique, mixé tendre) et blanchisserie quotidienne.',
    },
  ],
};
