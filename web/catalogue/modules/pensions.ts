// Monthly board invoices paid by the families.

import { dateDuJour } from '../dates';
import { differencePlancherZero, indicateurCompteParStatut, indicateurCompteTotal, indicateurSommeMontant } from '../formules';
import type { DefinitionModule } from '../modele';

const optionsFormuleHebergement = [
  'Pension mensuelle Senior autonome',
  'Pension + forfait aide quotidienne',
  'Pension médicalisée dépendance complète',
  'Séjour court de convalescence / répit',
  'Complément pharmacie & kinésithérapie',
];

const optionsModePaiement = [
  'Virement bancaire famille / diaspora',
  'Mobile Money Résidence',
  'Versement caisse retraite / mutuelle',
  'Espèces contre quittance signée',
];

const optionsStatut = [
  'Pension soldée & Quittance émise',
  'Acompte familial reçu',
  'Attente virement diaspora',
  'Prise en charge mutuelle',
];

export const modulePensions: DefinitionModule = {
  id: 'module5',
  nom: 'Pensions Mensuelles, Familles & Facturation Séjour',
  nomCourt: 'Pensions',
  icone: 'banque',
  table: 'pensions_facturation_ombreval',
  objetCentral: 'Quittance de pension mensuelle',
  champs: [
    { cle: 'num_quittance', libelle: 'N° facture / quittance', type: 'texte', obligatoire: true, court: true },
    {
      cle: 'date_echeance',
      libelle: 'Date de règlement',
      type: 'date',
      obligatoire: true,
      court: true,
      auto: () => dateDuJour(),
    },
    { cle: 'resident_payeur', libelle: 'Résident & famille payeuse', type: 'texte', obligatoire: true, court: false },
    {
      cle: 'formule_hebergement',
      libelle: 'Forfait facturé',
      type: 'select',
      obligatoire: true,
      court: true,
      options: optionsFormuleHebergement,
    },
    {
      cle: 'mode_paiement',
      libelle: 'Mode de règlement',
      type: 'select',
      obligatoire: true,
      court: true,
      options: optionsModePaiement,
    },
    { cle: 'montant_attendu', libelle: 'Montant mensuel facturé', type: 'montant', obligatoire: true, court: true },
    { cle: 'montant_verse', libelle: 'Montant réglé', type: 'montant', obligatoire: true, court: true },
    {
      cle: 'reste_a_payer',
      libelle: 'Reste à régler',
      type: 'calcule',
      obligatoire: false,
      court: true,
      calcule: differencePlancherZero('montant_attendu', 'montant_verse'),
    },
    { cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true, court: true, options: optionsStatut },
    {
      cle: 'observations',
      libelle: 'Période couverte, répartition éventuelle entre enfants & envoi WhatsApp de la quittance PDF',
      type: 'textarea',
      obligatoire: false,
      court: false,
    },
  ],
  colonnes: ['num_quittance', 'date_echeance', 'resident_payeur', 'formule_hebergement', 'montant_attendu', 'montant_verse'],
  triDefaut: { colonne: 'date_echeance', sens: 'desc' },
  indicateurs: [
    indicateurSommeMontant('Total encaissé', 'montant_verse'),
    indicateurSommeMontant('Reste à recouvrer', 'reste_a_payer'),
    indicateurCompteParStatut('Pensions (Pension soldée & Quittance émise)', optionsStatut[0]),
    indicateurCompteTotal('Total pensions'),
  ],
  documents: [
    {
      id: 'facture-quittance-sejour-ombreval-a4',
      nom: 'Facture-quittance officielle de pension et relevé familial A4',
      format: 'A4',
      signable: true,
    },
  ],
  exemples: [
    {
      num_quittance: 'PEN-2026-1101',
      date_echeance: '05/11/2026',
      resident_payeur: 'Papa Roger Ndinga · Réglé par Dr Paul Ndinga',
      formule_hebergement: 'Pension + forfait aide quotidienne',
      mode_paiement: 'Virement bancaire famille / diaspora',
      montant_attendu: 280000,
      montant_verse: 280000,
      statut: 'Pension soldée & Quittance émise',
      observations: 'Mois de novembre intégralement réglé · Quittance PDF transmise avec le bilan infirmier mensuel.',
    },
    {
      num_quittance: 'PEN-2026-1102',
      date_echeance: '08/11/2026',
      resident_payeur: 'Maman Agathe Loemba · Réglé par Mme Flore Loemba',
      formule_hebergement: 'Pension mensuelle Senior autonome',
      mode_paiement: 'Virement bancaire famille / diaspora',
      montant_attendu: 240000,
      montant_verse: 240000,
      statut: 'Pension soldée & Quittance émise',
      observations: 'Virement mensuel automatique reçu le 5 du mois · Zéro impayé.',
    },
    {
      num_quittance: 'PEN-2026-1103',
      date_echeance: '15/11/2026',
      resident_payeur: 'Papa Firmin Ebaka · Famille Ebaka (cotisation fratrie)',
      formule_hebergement: 'Pension médicalisée dépendance complète',
      mode_paiement: 'Mobile Money Résidence',
      montant_attendu: 350000,
      montant_verse: 250000,
      statut: 'Acompte familial reçu',
      observations: 'Quote-part des 2 frères au pays encaissée · Solde de 100 000 FCFA attendu le 28/11.',
    },
  ],
};
