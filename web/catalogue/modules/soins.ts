// Nursing acts, pill organisers and medical checks.

import { dateDuJour } from '../dates';
import { indicateurCompteParStatut, indicateurCompteTotal, indicateurSommeMontant } from '../formules';
import type { DefinitionModule } from '../modele';

const optionsTypeActeMedical = [
  'Pilulier hebdomadaire & prise matin-midi-soir',
  'Constantes (tension, glycémie, poids, pouls)',
  'Visite médecin gériatre & renouvellement',
  'Kinésithérapie motrice & prévention chutes',
  'Pansement, nursing ou hydratation surveillée',
];

const optionsStatut = [
  'Administré & Constantes stables',
  'Ordonnance renouvelée',
  'Surveillance tensionnelle',
  'Famille informée par rapport',
];

export const moduleSoins: DefinitionModule = {
  id: 'module2',
  nom: 'Soins Infirmiers, Piluliers & Suivi Gériatrique',
  nomCourt: 'Soins',
  icone: 'cadenas',
  table: 'soins_piluliers_constantes_seniors',
  objetCentral: 'Acte de soin ou suivi médical',
  champs: [
    { cle: 'ref_soin', libelle: 'N° fiche de soins', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_soin',
      libelle: 'Date de contrôle / soin',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    { cle: 'resident_concerne', libelle: 'Résident & chambre', type: 'texte', obligatoire: true, court: false },
    {
      cle: 'type_acte_medical',
      libelle: 'Nature du soin gériatrique',
      type: 'select',
      obligatoire: true,
      court: true,
      options: optionsTypeActeMedical,
    },
    {
      cle: 'soignant_prescripteur',
      libelle: 'Infirmier(ère) / Médecin',
      type: 'texte',
      obligatoire: true,
      court: true,
    },
    { cle: 'nb_prises_seances', libelle: 'Actes / jours couverts', type: 'entier', obligatoire: true, court: true },
    {
      cle: 'frais_pharmacie_acte',
      libelle: 'Coût médicaments / acte',
      type: 'montant',
      obligatoire: true,
      court: true,
    },
    { cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true, court: true, options: optionsStatut },
    {
      cle: 'observations',
      libelle: 'Valeurs relevées (TA, glycémie), tolérance au traitement & consignes de garde',
      type: 'textarea',
      obligatoire: false,
      court: false,
    },
  ],
  colonnes: ['ref_soin', 'date_soin', 'resident_concerne', 'type_acte_medical', 'soignant_prescripteur', 'frais_pharmacie_acte'],
  triDefaut: { colonne: 'date_soin', sens: 'desc' },
  indicateurs: [
    indicateurSommeMontant('Total coût médicaments / acte', 'frais_pharmacie_acte'),
    indicateurCompteParStatut('Soins (Administré & Constantes stables)', optionsStatut[0]),
    indicateurCompteTotal('Total soins'),
  ],
  documents: [
    {
      id: 'fiche-suivi-geriatrique-piluliers-a4',
      nom: 'Fiche officielle de suivi gériatrique, constantes et piluliers A4',
      format: 'A4',
      signable: true,
    },
  ],
  exemples: [
    {
      ref_soin: 'SOIN-2026-301',
      date_soin: '28/11/2026',
      resident_concerne: 'Papa Roger Ndinga (Chambre CH-A04)',
      type_acte_medical: 'Constantes (tension, glycémie, poids, pouls)',
      soignant_prescripteur: 'Infirmière-Major Odile Nkaya',
      nb_prises_seances: 7,
      frais_pharmacie_acte: 18500,
      statut: 'Administré & Constantes stables',
      observations: 'TA stabilisée à 13/8 · Glycémie à jeun 0,98 g/L · Pilulier semainier préparé et vérifié en double.',
    },
    {
      ref_soin: 'SOIN-2026-302',
      date_soin: '27/11/2026',
      resident_concerne: 'Papa Firmin Ebaka (Unité Soins CH-S02)',
      type_acte_medical: 'Kinésithérapie motrice & prévention chutes',
      soignant_prescripteur: 'M. Didier Samba (Kinésithérapeute D.E.)',
      nb_prises_seances: 3,
      frais_pharmacie_acte: 45000,
      statut: 'Famille informée par rapport',
      observations: 'Bonne souplesse articulaire retrouvée, station assise au fauteuil confortable 2h matin et après-midi.',
    },
    {
      ref_soin: 'SOIN-2026-303',
      date_soin: '25/11/2026',
      resident_concerne: 'Ronde médicale mensuelle (Ensemble des 18 résidents)',
      type_acte_medical: 'Visite médecin gériatre & renouvellement',
      soignant_prescripteur: 'Dr Marc Oyono (Médecin coordonnateur)',
      nb_prises_seances: 18,
      frais_pharmacie_acte: 90000,
      statut: 'Ordonnance renouvelée',
      observations: 'Bilan trimestriel complet rassurant · Protocole hydratation renforcée maintenu pendant la saison chaude.',
    },
  ],
};
