import { describe, expect, test } from 'vitest';
import { modulesMetier, type DefinitionChamp } from '../catalogue';
import {
  estChampKilometrage,
  estChampMontant,
  estChampPourcentage,
  estChampTexteCourt,
  estCleTelephone,
  formaterValeurChamp,
  largeurEstimeeEm,
  libelleAvecDevise,
  libellesCourtsParCle,
  majusculeInitiale,
  nettoyerFinLibelle,
  profilLibelleChamp,
  profilsLibellesChamps,
  reecrituresLibelles,
  regleLibelleCourt,
  reglesLibellesCourts,
  titreCourtChamp,
} from './libelles';

const NNBSP = '\u202F';
const NBSP = '\u00A0';

const SAISIR = (s: string) => `Saisir ${s}`;
const RENSEIGNER = (s: string) => `Renseigner : ${s}`;
const MONTANT = ['Ex. 25 000', 'Chiffres uniquement (espaces auto)'] as const;
const CHOIX = 'Choisir une option';
const NOTES = ['Précisions ou notes (facultatif)', 'Notes facultatives'] as const;

// Short label, placeholder and hint of every field of the five modules, currency "FCFA".
const attendus: Record<string, ReadonlyArray<readonly [string, string, string]>> = {
  module1: [
    ['N° chambre / dossier', SAISIR('n° chambre / dossier'), RENSEIGNER('n° chambre / dossier')],
    ["Date d'entrée", SAISIR("date d'entrée"), RENSEIGNER("date d'entrée")],
    ['Nom complet du résident', SAISIR('nom complet du résident'), RENSEIGNER('nom complet du résident')],
    ["Degré d'autonomie & aile", SAISIR("degré d'autonomie & aile"), CHOIX],
    ['Enfant / Référent familial', SAISIR('enfant / référent familial'), RENSEIGNER('enfant / référent familial')],
    ['Âge du résident', 'Ex. 1', RENSEIGNER('âge du résident')],
    ['Pension mensuelle (FCFA)', ...MONTANT],
    ['Statut', SAISIR('statut'), CHOIX],
    ['Régime alimentaire', ...NOTES],
  ],
  module2: [
    ['N° fiche de soins', SAISIR('n° fiche de soins'), RENSEIGNER('n° fiche de soins')],
    ['Date de contrôle / soin', SAISIR('date de contrôle / soin'), RENSEIGNER('date de contrôle / soin')],
    ['Résident & chambre', SAISIR('résident & chambre'), RENSEIGNER('résident & chambre')],
    ['Nature du soin gériatrique', SAISIR('nature du soin gériatrique'), CHOIX],
    ['Infirmier(ère) / Médecin', SAISIR('infirmier(ère) / médecin'), 'Ère'],
    ['Actes / jours couverts', 'Ex. 1', RENSEIGNER('actes / jours couverts')],
    ['Coût médicaments / acte (FCFA)', ...MONTANT],
    ['Statut', SAISIR('statut'), CHOIX],
    ['Valeurs relevées', NOTES[0], 'TA, glycémie'],
  ],
  module3: [
    ['Matricule / planning', SAISIR('matricule / planning'), RENSEIGNER('matricule / planning')],
    ['Mois / Semaine', SAISIR('mois / semaine'), RENSEIGNER('mois / semaine')],
    ['Nom du soignant ou agent', SAISIR('nom du soignant ou agent'), RENSEIGNER('nom du soignant ou agent')],
    ['Corps de métier', SAISIR('corps de métier'), CHOIX],
    ['Tranche de service', SAISIR('tranche de service'), RENSEIGNER('tranche de service')],
    ['Jours / gardes effectués', 'Ex. 1', RENSEIGNER('jours / gardes effectués')],
    ['Salaire ou vacation (FCFA)', ...MONTANT],
    ['Statut', SAISIR('statut'), CHOIX],
    ['Secteur de chambres rattaché', ...NOTES],
  ],
  module4: [
    ['N° programme', SAISIR('n° programme'), RENSEIGNER('n° programme')],
    ["Date de l'activité", SAISIR("date de l'activité"), RENSEIGNER("date de l'activité")],
    ['Activité ou menu spécial', SAISIR('activité ou menu spécial'), RENSEIGNER('activité ou menu spécial')],
    ['Domaine de bien-être', SAISIR('domaine de bien-être'), CHOIX],
    ['Animateur / Intervenant', SAISIR('animateur / intervenant'), RENSEIGNER('animateur / intervenant')],
    ['Résidents participants', 'Ex. 1', RENSEIGNER('résidents participants')],
    ['Budget par participant (FCFA)', ...MONTANT],
    ["Coût total de l'atelier (FCFA)", ...MONTANT],
    ['Statut', SAISIR('statut'), CHOIX],
    ['Participation', ...NOTES],
  ],
  module5: [
    ['N° facture / quittance', SAISIR('n° facture / quittance'), RENSEIGNER('n° facture / quittance')],
    ['Date de règlement', SAISIR('date de règlement'), RENSEIGNER('date de règlement')],
    ['Résident & famille payeuse', SAISIR('résident & famille payeuse'), RENSEIGNER('résident & famille payeuse')],
    ['Forfait facturé', SAISIR('forfait facturé'), CHOIX],
    ['Mode règlement', SAISIR('mode règlement'), CHOIX],
    ['Montant mensuel facturé (FCFA)', ...MONTANT],
    ['Montant réglé (FCFA)', ...MONTANT],
    ['Reste à régler (FCFA)', ...MONTANT],
    ['Statut', SAISIR('statut'), CHOIX],
    ['Période couverte', ...NOTES],
  ],
};

describe('short labels, placeholders and hints of the five modules', () => {
  test.each(modulesMetier.map((m) => [m.id, m] as const))('%s', (id, module) => {
    const profils = profilsLibellesChamps(module.champs, 'FCFA');
    const obtenus = module.champs.map((c) => [profils[c.cle].label, profils[c.cle].placeholder, profils[c.cle].hint]);
    expect(obtenus).toEqual(attendus[id]);
    for (const champ of module.champs) {
      const profil = profils[champ.cle];
      expect(profil.labelComplet).toBe(champ.libelle.trim());
      expect(profil.tooltip).toBe(`${champ.libelle.trim()} — ${profil.hint}`);
    }
  });

  test('among the modules only "Mode de règlement" is shortened by a label rule', () => {
    const touches = modulesMetier
      .flatMap((m) => m.champs)
      .filter((c) => regleLibelleCourt(c.libelle) !== undefined)
      .map((c) => c.libelle);
    expect(touches).toEqual(['Mode de règlement']);
  });

  test('no module key is in the dictionary of short labels', () => {
    for (const champ of modulesMetier.flatMap((m) => m.champs)) expect(libellesCourtsParCle[champ.cle]).toBeUndefined();
  });
});

describe('dictionary, rules and rewrites', () => {
  test('sizes of the tables', () => {
    expect(Object.keys(libellesCourtsParCle)).toHaveLength(72);
    expect(reglesLibellesCourts).toHaveLength(67);
    expect(reecrituresLibelles).toHaveLength(24);
  });

  test('the dictionary is looked up by the key in lower case and wins over the rules', () => {
    const champ: DefinitionChamp = { cle: 'Kilometrage_Depart', libelle: 'Kilométrage au départ', type: 'entier' };
    expect(profilLibelleChamp(champ).label).toBe('Km départ');
  });

  // Labels each rule is meant for, and look-alikes that no rule may catch.
  test.each([
    ['Catégorie C', 'Cat. C'],
    ['Contribution cat. B (FCFA)', 'Cat. B'],
    ['Plafond catégorie A', 'Cat. A'],
    ['Conditions particulières du contrat', 'Conditions particulières'],
    ['Jours reserves au propriétaire', 'Jours réservés'],
    ['Durée de préacquisition (mois)', 'Préacquisition (mois)'],
    ['Prise en charge des réparations', 'Réparations'],
    ['Date du signalement', 'Date signalement'],
    ["Date de l'accident", 'Date accident'],
    ['Part propriétaire (%)', '% Propriétaire'],
    ['% chauffeur', '% Chauffeur'],
    ['Pourcentage contrôleur %', '% Contrôleur'],
    ['Part du propriétaire', 'Part propriétaire'],
    ['Part conducteur', 'Part chauffeur'],
    ['Montant de la part contrôleur', 'Part contrôleur'],
    ['Kilométrage relevé au compteur', 'Kilométrage (km)'],
    ["Numéro d'immatriculation", 'Immatriculation'],
    ['Catégorie du véhicule', 'Catégorie'],
    ['Marque / Modèle du véhicule', 'Marque / Modèle'],
    ['Chauffeur affecté au véhicule', 'Conducteur affecté'],
    ['Numéro du permis de conduire', 'N° permis'],
    ['Permis de conduire', 'N° permis'],
    ['N° WhatsApp du client', 'N° WhatsApp'],
    ['Téléphone WhatsApp', 'Tél. WhatsApp'],
    ['WhatsApp', 'N° WhatsApp'],
    ['Numéro de téléphone', 'Téléphone'],
    ["Date d'expiration de l'assurance", 'Fin assurance'],
    ['Date de la prochaine visite technique', 'Fin visite tech.'],
    ['Date de fin de licence', 'Fin de licence'],
    ["Date d'expiration", 'Expiration'],
    ['Statut du dossier', 'Statut'],
    ['Montant réellement versé', 'Montant versé'],
    ['Montant attendu', 'Montant attendu'],
    ['Reste dû', 'Reste dû'],
    ['Montant restant à payer', 'Reste à payer'],
    ['Arriérés cumulés', 'Arriérés'],
    ['Avances reçues', 'Avances'],
    ['Trop-perçu', 'Trop-perçu'],
    ["Prix d'achat", "Prix d'achat"],
    ['Dépenses du mois', 'Dépenses'],
    ['Quantité commandée', 'Qté commandée'],
    ['Qté livrée', 'Qté livrée'],
    ['Date prévue de livraison', 'Livraison prévue'],
    ['Date de retrait', 'Date retrait'],
    ['Date de livraison', 'Date livraison'],
    ['Date de réception', 'Date réception'],
    ['Date de début', 'Date début'],
    ['Date de fin', 'Date fin'],
    ['Nom du signataire', 'Signataire'],
    ['Fonction du signataire', 'Fonction'],
    ["Nom de l'entreprise", 'Entreprise'],
    ['Ville de signature', 'Ville signature'],
    ["Mentions d'en-tête", 'Mentions en-tête'],
    ['Mode de règlement utilisé', 'Mode règlement'],
    ['Validité (jours)', 'Validité (j)'],
    ['Nom du bénéficiaire', 'Bénéficiaire'],
    ["Identifiant de l'application", 'ID application'],
    ['Référence du document', 'Réf. document'],
    ['Numéro de facture', 'N° facture'],
    ['Date de création', 'Date création'],
    ['Nombre total de clients', 'Total clients'],
    ['Informations complémentaires', 'Observations'],
    ['Mot de passe administrateur', 'Mot de passe'],
    ['PIN', 'PIN (6 chiffres)'],
    ['Code PIN à 6 chiffres', 'Code PIN (6 ch.)'],
    ['Nom du réseau Wi-Fi', 'Nom Wi-Fi'],
    ['Phrase secrète de sauvegarde', 'Phrase secrète'],
  ])('rule: %s → %s', (libelle, attendu) => {
    expect(regleLibelleCourt(libelle.replace(/\s*\(FCFA\)/, ''))?.libelle).toBe(attendu);
  });

  test('every rule is reached by at least one of the labels above', () => {
    // 67 rules; "N° permis" and "N° WhatsApp" each have two.
    expect(new Set(reglesLibellesCourts.map((r) => r.libelle)).size).toBe(65);
  });

  test.each([
    'N° facture / quittance',
    'Reste à régler',
    'Montant réglé',
    'Date de règlement',
    'Montant mensuel facturé',
    'Coût total de l’atelier',
    'Statut',
    'Catégorie',
    'Kilométrages',
    'Date de naissance',
    'Numéro de téléphone du père',
    'Observations du médecin',
    'Pinceaux',
    'Catalogue',
    'Date finale',
  ])('no rule for the look-alike %s', (libelle) => {
    expect(regleLibelleCourt(libelle)).toBeUndefined();
  });

  test.each([
    ['Numéro de la commande', 'N° commande'],
    ["Numéro d'ordre", 'N° ordre'],
    ['Référence du paiement', 'Réf. paiement'],
    ['Quantité totale livrée ce mois', 'Qté livrée ce mois'],
    ['Nombre de participants', 'Nb participants'],
    ['Montant total facturé', 'Total facturé'],
    ['Montant restant à recouvrer', 'Reste à recouvrer'],
    ["Date d'expiration du badge", 'Fin badge'],
    ['Date de mise en service', 'Date service'],
    ['Moyenne indicative / jour ouvre', 'Moyenne / jour ouvré'],
    // An accented letter is not a word character: no word boundary after "ouvré".
    ['Moyenne indicative / jour ouvré', 'Moyenne indicative / jour ouvré'],
    ['Poids (en kilogrammes, arrondi)', 'Poids'],
    ['Code interne (auto)', 'Code interne'],
    ['Motif (si refus)', 'Motif'],
    ['Incidents constatés', 'Incidents'],
    ['Prix (XOF)', 'Prix'],
    ['Agents actuellement présents', 'Agents présents'],
    ['Colis enregistrés au dépôt central et contrôlés par le responsable', 'Colis au dépôt central'],
    ['Dépôts et contrôles faits par le responsable de la caisse', 'Dépôts et contrôles faits par le responsable de la caisse'],
    ['Régime, allergies et habitudes de la famille du résident', 'Régime, allergies'],
  ])('rewrites: %s → %s', (libelle, attendu) => {
    expect(profilLibelleChamp({ cle: 'x', libelle, type: 'texte' }).label).toBe(attendu);
  });
});

describe('text helpers', () => {
  test.each([
    ['Date de la', 'Date de'],
    ['Régime alimentaire /', 'Régime alimentaire'],
    ['Période couverte,&', 'Période couverte'],
    ['Période couverte, &', 'Période couverte,'],
    ['Suite …', 'Suite'],
    ['Résident et', 'Résident'],
    ["Prise d'", 'Prise'],
    ['Rendez-vous à', 'Rendez-vous à'],
    ['  Deux   espaces  ', 'Deux espaces'],
    ['Jour -', 'Jour'],
  ])('nettoyerFinLibelle(%j) = %j', (texte, attendu) => {
    expect(nettoyerFinLibelle(texte)).toBe(attendu);
  });

  test('majusculeInitiale trims and upper-cases the first character', () => {
    expect(majusculeInitiale('  ère ')).toBe('Ère');
    expect(majusculeInitiale('')).toBe('');
  });

  test.each([
    ['Statut *', 3.82],
    ['MW@#%', 4.5],
    ['ÉÀZ', 1.98],
    ['mw', 1.52],
    ['il1!.,;:\'’|()[] ', 4.96],
    ['frtj-/', 2.46],
    ['aé€', 1.62],
  ])('largeurEstimeeEm(%j) = %d', (texte, attendu) => {
    expect(largeurEstimeeEm(texte)).toBe(attendu);
  });
});

describe('money, kilometre, percentage and telephone tests', () => {
  test.each([
    ['forfait_mensuel', 'montant', true],
    ['montant_total', 'calcule', true],
    ['reste_a_payer', 'calcule', true],
    ['total_mois', 'calcule', false],
    ['part_proprietaire_pct', 'decimal', false],
    ['taux_remise', 'calcule', false],
    ['kilometrage', 'entier', false],
    ['age_resident', 'entier', false],
    ['cout_pieces', 'entier', true],
    ['salaire_base', 'decimal', true],
    ['prix_unitaire', 'texte', false],
    ['nb_prises_seances', 'entier', false],
    ['penalite_retard', 'entier', true],
    ['Loyer_Mensuel', 'entier', true],
  ])('estChampMontant(%s, %s) = %s', (cle, type, attendu) => {
    expect(estChampMontant(cle, type)).toBe(attendu);
  });

  test('kilometre and percentage fields', () => {
    expect(estChampKilometrage('kilometrage_depart', 'Kilométrage au départ')).toBe(true);
    expect(estChampKilometrage('distance', 'Distance parcourue (km)')).toBe(true);
    expect(estChampKilometrage('tarif_km', 'Tarif au km')).toBe(false);
    expect(estChampKilometrage('kmeta', 'Kmeta')).toBe(false);
    expect(estChampPourcentage('part_chauffeur_pct', 'Part')).toBe(true);
    expect(estChampPourcentage('remise', 'Remise (%)')).toBe(true);
    expect(estChampPourcentage('remise', 'Remise en pourcentage')).toBe(true);
    expect(estChampPourcentage('montant_pct', 'Montant (%)')).toBe(false);
    expect(estChampPourcentage('remise', 'Remise accordée')).toBe(false);
  });

  test.each([
    ['telephone_famille', true],
    ['num_whatsapp', true],
    ['tel_urgence', true],
    ['contact_tel', true],
    ['intitule_atelier', false],
    ['hotel', false],
    ['TEL', true],
  ])('estCleTelephone(%s) = %s', (cle, attendu) => {
    expect(estCleTelephone(cle)).toBe(attendu);
  });

  test('a telephone key gets the telephone placeholder; intitule_atelier does not', () => {
    expect(profilLibelleChamp({ cle: 'tel_famille', libelle: 'Contact famille', type: 'texte' }).placeholder).toBe(
      'Ex. +242 06 000 00 00',
    );
    expect(profilLibelleChamp({ cle: 'intitule_atelier', libelle: 'Activité ou menu spécial', type: 'texte' }).placeholder).toBe(
      'Saisir activité ou menu spécial',
    );
  });

  test('short text fields', () => {
    const texte = (cle: string, extra: Partial<DefinitionChamp> = {}): DefinitionChamp => ({ cle, libelle: cle, type: 'texte', ...extra });
    expect(estChampTexteCourt(texte('code_atelier'))).toBe(true);
    expect(estChampTexteCourt(texte('ville_naissance'))).toBe(true);
    expect(estChampTexteCourt(texte('adresse_code'))).toBe(false);
    expect(estChampTexteCourt(texte('libre', { auto: () => 'x' }))).toBe(true);
    expect(estChampTexteCourt(texte('libre', { court: true }))).toBe(true);
    expect(estChampTexteCourt(texte('libre'))).toBe(false);
    expect(estChampTexteCourt(texte('code', { type: 'textarea' }))).toBe(false);
  });
});

describe('currency in labels', () => {
  test.each([
    ['Montant (FCFA)', true, 'CDF', 'Montant (CDF)'],
    ['Montant ( cdf )', true, 'CDF', 'Montant (CDF)'],
    ['Pension mensuelle', true, '', 'Pension mensuelle (FCFA)'],
    ['Prix (F CFA) / unité', false, 'FCFA', 'Prix / unité'],
    ['Budget (USD, hors taxes)', true, ' EUR ', 'Budget (EUR)'],
    ['Nom (complet)', false, 'FCFA', 'Nom (complet)'],
  ])('libelleAvecDevise(%j, %s, %j) = %j', (libelle, montant, devise, attendu) => {
    expect(libelleAvecDevise(libelle, montant, devise)).toBe(attendu);
  });

  test('a money field relabelled with another currency', () => {
    const champ: DefinitionChamp = { cle: 'montant', libelle: 'Montant (FCFA)', type: 'montant' };
    expect(profilLibelleChamp(champ, 'CDF').label).toBe('Montant (CDF)');
    expect(profilLibelleChamp(champ, 'CDF').hint).toBe('Chiffres uniquement (espaces auto)');
  });
});

describe('profiles', () => {
  test('widths and column compatibility', () => {
    const statut = profilLibelleChamp({ cle: 'statut', libelle: 'Statut', type: 'statut', obligatoire: true });
    expect(statut.largeurEmEstimee).toBe(3.82);
    expect(statut.compatibleDemiColonne).toBe(true);
    expect(statut.compatibleTiersColonne).toBe(false);
    const pension = profilLibelleChamp({ cle: 'forfait_mensuel', libelle: 'Pension mensuelle', type: 'montant', obligatoire: true });
    expect(pension.largeurEmEstimee).toBe(largeurEstimeeEm('Pension mensuelle (FCFA) *'));
    expect(pension.compatibleDemiColonne).toBe(false);
    const nombre = profilLibelleChamp({ cle: 'nb', libelle: 'Nb', type: 'entier' });
    expect([nombre.compatibleDemiColonne, nombre.compatibleTiersColonne]).toEqual([true, true]);
    const longues = profilLibelleChamp({ cle: 'choix', libelle: 'Choix', type: 'select', options: ['x'.repeat(25)] });
    expect(longues.compatibleDemiColonne).toBe(false);
    const pays = profilLibelleChamp({ cle: 'pays', libelle: 'Pays', type: 'select', options: ['Gabon'] });
    expect(pays.compatibleDemiColonne).toBe(false);
    const ville = profilLibelleChamp({ cle: 'ville', libelle: 'Ville', type: 'select', options: ['Pointe-Noire'] });
    expect(ville.compatibleDemiColonne).toBe(true);
  });

  test('hints: bracket source, ignored currency and "auto" sources, then by type', () => {
    const aide = (champ: DefinitionChamp) => profilLibelleChamp(champ).hint;
    expect(aide({ cle: 'a', libelle: 'Pièce (photocopie lisible)', type: 'texte' })).toBe('Photocopie lisible');
    expect(aide({ cle: 'a', libelle: 'Prix (XOF)', type: 'texte' })).toBe('Renseigner : prix');
    expect(aide({ cle: 'a', libelle: 'Code (auto)', type: 'texte' })).toBe('Renseigner : code');
    expect(aide({ cle: 'total_calcule', libelle: 'Total', type: 'calcule' })).toBe('Chiffres uniquement (espaces auto)');
    expect(aide({ cle: 'duree_calcul', libelle: 'Durée', type: 'calcule' })).toBe('Calcul automatique en temps réel');
  });

  test('placeholders of kilometre and decimal fields', () => {
    expect(profilLibelleChamp({ cle: 'kilometrage', libelle: 'Kilométrage', type: 'entier' }).placeholder).toBe('Ex. 148 200');
    expect(profilLibelleChamp({ cle: 'poids', libelle: 'Poids', type: 'decimal' }).placeholder).toBe('Ex. 10,5');
  });

  test('fields whose short labels coincide show their tidied full labels', () => {
    const champs: DefinitionChamp[] = [
      { cle: 'part_conducteur', libelle: 'Part revenant au conducteur', type: 'entier' },
      { cle: 'part_chauffeur_montant', libelle: 'Part du chauffeur titulaire et', type: 'entier', obligatoire: true },
      { cle: 'statut', libelle: 'Statut', type: 'statut' },
    ];
    const profils = profilsLibellesChamps(champs, 'XAF');
    expect(profils.part_conducteur.label).toBe('Part revenant au conducteur (XAF)');
    expect(profils.part_chauffeur_montant.label).toBe('Part du chauffeur titulaire (XAF)');
    expect(profils.part_chauffeur_montant.largeurEmEstimee).toBe(largeurEstimeeEm('Part du chauffeur titulaire (XAF) *'));
    // The other members stay those of the first label.
    expect(profils.part_conducteur.hint).toBe(profilLibelleChamp(champs[0], 'XAF').hint);
    expect(profils.statut.label).toBe('Statut');
  });

  test('a field without a label falls back on its key', () => {
    const profil = profilLibelleChamp({ cle: 'reference', libelle: '', type: 'texte' });
    expect(profil.labelComplet).toBe('reference');
    expect(profil.label).toBe('Reference');
  });
});

describe('formaterValeurChamp', () => {
  const champ = (cle: string, type: DefinitionChamp['type'], libelle = cle): DefinitionChamp => ({ cle, libelle, type });
  test.each([
    [champ('forfait_mensuel', 'montant'), undefined, `0 FCFA`],
    [champ('forfait_mensuel', 'montant'), '', `0 FCFA`],
    [champ('forfait_mensuel', 'montant'), 'abc', `0 FCFA`],
    [champ('forfait_mensuel', 'montant'), 280000, `280${NBSP}000 FCFA`],
    // Values that are neither number nor text are read back from their text: "true" is no amount.
    [champ('forfait_mensuel', 'montant'), true, `0 FCFA`],
    [champ('forfait_mensuel', 'montant'), false, `0 FCFA`],
    [champ('forfait_mensuel', 'montant'), null, `0 FCFA`],
    [champ('forfait_mensuel', 'montant'), [2500], `2${NBSP}500 FCFA`],
    [champ('forfait_mensuel', 'montant'), 1e21, `1${NBSP}000${NBSP}000${NBSP}000${NBSP}000${NBSP}000${NBSP}000${NBSP}000 FCFA`],
    [champ('forfait_mensuel', 'montant'), `1${NNBSP}500,5`, `1${NBSP}501 FCFA`],
    [champ('reste_a_payer', 'calcule'), 100000, `100${NBSP}000 FCFA`],
    [champ('date_entree', 'date'), undefined, '—'],
    [champ('nom', 'texte'), '   ', '—'],
    [champ('nom', 'texte'), '  Papa Roger ', 'Papa Roger'],
    [champ('date_entree', 'date'), '14/02/2025', '14/02/2025'],
    [champ('age_resident', 'entier'), 1234, `1${NNBSP}234`],
    [champ('age_resident', 'entier'), 12.5, '13'],
    [champ('age_resident', 'entier'), -12.5, '-13'],
    [champ('age_resident', 'entier'), 'n/a', 'n/a'],
    [champ('poids', 'decimal'), 1234.567, `1${NNBSP}234,57`],
    [champ('poids', 'decimal'), '0,5', '0,5'],
    [champ('kilometrage', 'entier'), 148200.6, `148${NNBSP}201 km`],
    [champ('distance', 'texte', 'Distance (km)'), '1500', `1${NNBSP}500 km`],
    [champ('part_pct', 'decimal'), 12.345, '12,35 %'],
    [champ('remise', 'entier', 'Remise (%)'), 15, '15 %'],
    [champ('remise', 'texte', 'Remise (%)'), 15, '15'],
    [champ('code', 'texte'), 42, '42'],
  ])('%#: %o with %j', (definition, valeur, attendu) => {
    expect(formaterValeurChamp(definition, valeur)).toBe(attendu);
  });

  test('the currency label is passed on', () => {
    expect(formaterValeurChamp(champ('montant', 'montant'), -1500, 'CDF')).toBe(`-1${NBSP}500 CDF`);
  });
});

test.each([
  [{ cle: 'kilometrage', libelle: 'Kilométrage relevé (km)', type: 'entier' }, 'Kilométrage'],
  [{ cle: 'montant', libelle: 'Montant versé (FCFA) par', type: 'montant' }, 'Montant versé'],
  [{ cle: 'resume', libelle: '(auto)', type: 'texte' }, '(auto)'],
  [{ cle: 'cle_seule', libelle: '', type: 'texte' }, 'cle_seule'],
] as Array<[DefinitionChamp, string]>)('titreCourtChamp %#', (definition, attendu) => {
  expect(titreCourtChamp(definition)).toBe(attendu);
});
