import { describe, expect, it } from 'vitest';
import { validerDate } from './dates';
import { appliquerChampsCalcules } from './formules';
import { moduleParId, moduleParTable, modulesMetier } from './modules-metier';

// Keys, tables, document ids and choice texts are stored in records, backups and
// packages: any change here breaks data already written. Flags: O required, C short.
type ModuleAttendu = {
  table: string;
  nomCourt: string;
  document: string;
  champs: [string, string, string, string][];
  options: Record<string, string[]>;
  indicateurs: string[];
};

const attendus: Record<string, ModuleAttendu> = {
  module1: {
    table: 'residents_seniors_chambres',
    nomCourt: 'Résidents',
    document: 'dossier-accueil-autonomie-resident-senior-a4',
    champs: [
      ['num_resident', 'N° chambre / dossier', 'texte', 'OC'],
      ['date_entree', "Date d'entrée", 'date', 'OC'],
      ['nom_resident', 'Nom complet du résident', 'texte', 'O-'],
      ['niveau_autonomie', "Degré d'autonomie & aile", 'select', 'OC'],
      ['famille_referente', 'Enfant / Référent familial', 'texte', 'OC'],
      ['age_resident', 'Âge du résident', 'entier', 'OC'],
      ['forfait_mensuel', 'Pension mensuelle', 'montant', 'OC'],
      ['statut', 'Statut', 'statut', 'OC'],
      ['observations', "Régime alimentaire, allergies, habitudes de vie & téléphone d'urgence de la famille", 'textarea', '--'],
    ],
    options: {
      niveau_autonomie: [
        'Senior autonome valide · Pavillon Jardin',
        'Autonomie partielle (aide toilette / marche)',
        'Dépendance médicalisée continue · Unité Soins',
        'Troubles de la mémoire · Unité protégée apaisée',
        'Séjour temporaire de répit ou convalescence',
      ],
      statut: [
        'Résident permanent actif',
        'En séjour convalescence',
        'Sortie temporaire en famille',
        'Suivi hospitalier ponctuel',
      ],
    },
    indicateurs: ['Total pension mensuelle', 'Résidents (Résident permanent actif)', 'Total résidents'],
  },
  module2: {
    table: 'soins_piluliers_constantes_seniors',
    nomCourt: 'Soins',
    document: 'fiche-suivi-geriatrique-piluliers-a4',
    champs: [
      ['ref_soin', 'N° fiche de soins', 'texte', 'OC'],
      ['date_soin', 'Date de contrôle / soin', 'date', 'OC'],
      ['resident_concerne', 'Résident & chambre', 'texte', 'O-'],
      ['type_acte_medical', 'Nature du soin gériatrique', 'select', 'OC'],
      ['soignant_prescripteur', 'Infirmier(ère) / Médecin', 'texte', 'OC'],
      ['nb_prises_seances', 'Actes / jours couverts', 'entier', 'OC'],
      ['frais_pharmacie_acte', 'Coût médicaments / acte', 'montant', 'OC'],
      ['statut', 'Statut', 'statut', 'OC'],
      ['observations', 'Valeurs relevées (TA, glycémie), tolérance au traitement & consignes de garde', 'textarea', '--'],
    ],
    options: {
      type_acte_medical: [
        'Pilulier hebdomadaire & prise matin-midi-soir',
        'Constantes (tension, glycémie, poids, pouls)',
        'Visite médecin gériatre & renouvellement',
        'Kinésithérapie motrice & prévention chutes',
        'Pansement, nursing ou hydratation surveillée',
      ],
      statut: [
        'Administré & Constantes stables',
        'Ordonnance renouvelée',
        'Surveillance tensionnelle',
        'Famille informée par rapport',
      ],
    },
    indicateurs: ['Total coût médicaments / acte', 'Soins (Administré & Constantes stables)', 'Total soins'],
  },
  module3: {
    table: 'personnel_soignant_auxiliaires_residence',
    nomCourt: 'Personnel',
    document: 'planning-personnel-soignant-ombreval-a4',
    champs: [
      ['matricule_garde', 'Matricule / planning', 'texte', 'OC'],
      ['date_planning', 'Mois / Semaine', 'date', 'OC'],
      ['nom_soignant', 'Nom du soignant ou agent', 'texte', 'O-'],
      ['qualification_poste', 'Corps de métier', 'select', 'OC'],
      ['roulement_horaire', 'Tranche de service', 'texte', 'OC'],
      ['gardes_assurees', 'Jours / gardes effectués', 'entier', 'OC'],
      ['remuneration_mois', 'Salaire ou vacation', 'montant', 'OC'],
      ['statut', 'Statut', 'statut', 'OC'],
      ['observations', 'Secteur de chambres rattaché, transmissions inter-équipes & charte de bientraitance', 'textarea', '--'],
    ],
    options: {
      qualification_poste: [
        "Infirmier(ère) diplômé(e) d'État (IDE)",
        'Aide-soignant(e) & auxiliaire de vie',
        'Garde de nuit & veille appels chambres',
        'Animateur(trice) socio-culturel(le) & kiné',
        'Chef cuisinier diététique, lingerie & entretien',
      ],
      statut: [
        'En service actif',
        'En garde de nuit',
        'Salaire du mois versé',
        'Repos compensateur',
      ],
    },
    indicateurs: ['Total salaire ou vacation', 'Personnel (En service actif)', 'Total personnel'],
  },
  module4: {
    table: 'activites_adaptees_bien_etre_seniors',
    nomCourt: 'Activités',
    document: 'programme-activites-adaptees-seniors-a4',
    champs: [
      ['code_atelier', 'N° programme', 'texte', 'OC'],
      ['date_activite', "Date de l'activité", 'date', 'OC'],
      ['intitule_atelier', 'Activité ou menu spécial', 'texte', 'O-'],
      ['categorie_animation', 'Domaine de bien-être', 'select', 'OC'],
      ['animateur_responsable', 'Animateur / Intervenant', 'texte', 'OC'],
      ['quantite', 'Résidents participants', 'entier', 'OC'],
      ['prix_unitaire', 'Budget par participant', 'montant', 'OC'],
      ['montant_total', "Coût total de l'atelier", 'calcule', '-C'],
      ['statut', 'Statut', 'statut', 'OC'],
      ['observations', 'Participation et moral des résidents, photos transmises aux proches & besoins matériel', 'textarea', '--'],
    ],
    options: {
      categorie_animation: [
        'Gymnastique douce & équilibre moteur',
        'Atelier mémoire, contes & jeux de société',
        'Chorale, musique rétro & échanges',
        'Jardinage fleuri & promenade accompagnée',
        'Déjeuner des familles & anniversaires du mois',
      ],
      statut: [
        'Réalisé avec grand plaisir',
        'Programmé cette semaine',
        'Ouvert aux familles',
        'Adapté en chambre individuelle',
      ],
    },
    indicateurs: ["Total coût total de l'atelier", 'Activités (Réalisé avec grand plaisir)', 'Total activités'],
  },
  module5: {
    table: 'pensions_facturation_ombreval',
    nomCourt: 'Pensions',
    document: 'facture-quittance-sejour-ombreval-a4',
    champs: [
      ['num_quittance', 'N° facture / quittance', 'texte', 'OC'],
      ['date_echeance', 'Date de règlement', 'date', 'OC'],
      ['resident_payeur', 'Résident & famille payeuse', 'texte', 'O-'],
      ['formule_hebergement', 'Forfait facturé', 'select', 'OC'],
      ['mode_paiement', 'Mode de règlement', 'select', 'OC'],
      ['montant_attendu', 'Montant mensuel facturé', 'montant', 'OC'],
      ['montant_verse', 'Montant réglé', 'montant', 'OC'],
      ['reste_a_payer', 'Reste à régler', 'calcule', '-C'],
      ['statut', 'Statut', 'statut', 'OC'],
      ['observations', 'Période couverte, répartition éventuelle entre enfants & envoi WhatsApp de la quittance PDF', 'textarea', '--'],
    ],
    options: {
      formule_hebergement: [
        'Pension mensuelle Senior autonome',
        'Pension + forfait aide quotidienne',
        'Pension médicalisée dépendance complète',
        'Séjour court de convalescence / répit',
        'Complément pharmacie & kinésithérapie',
      ],
      mode_paiement: [
        'Virement bancaire famille / diaspora',
        'Mobile Money Résidence',
        'Versement caisse retraite / mutuelle',
        'Espèces contre quittance signée',
      ],
      statut: [
        'Pension soldée & Quittance émise',
        'Acompte familial reçu',
        'Attente virement diaspora',
        'Prise en charge mutuelle',
      ],
    },
    indicateurs: ['Total encaissé', 'Reste à recouvrer', 'Pensions (Pension soldée & Quittance émise)', 'Total pensions'],
  },
};

describe('the five business modules', () => {
  it('come in order module1 to module5 and are found by id or table', () => {
    expect(modulesMetier.map((definition) => definition.id)).toEqual(Object.keys(attendus));
    for (const definition of modulesMetier) {
      expect(moduleParId(definition.id)).toBe(definition);
      expect(moduleParTable(definition.table)).toBe(definition);
    }
    expect(moduleParId('module6')).toBeUndefined();
    expect(moduleParTable('')).toBeUndefined();
  });

  it.each(modulesMetier.map((definition) => [definition.id, definition] as const))(
    '%s keeps its stored names, labels, choices and indicators',
    (id, definition) => {
      const attendu = attendus[id];
      expect(definition.table).toBe(attendu.table);
      expect(definition.nomCourt).toBe(attendu.nomCourt);
      expect(definition.documents).toEqual([{ id: attendu.document, nom: expect.any(String), format: 'A4', signable: true }]);
      expect(definition.champs.map((champ) => [champ.cle, champ.libelle, champ.type, (champ.obligatoire ? 'O' : '-') + (champ.court ? 'C' : '-')])).toEqual(
        attendu.champs,
      );
      const options = Object.fromEntries(
        definition.champs.filter((champ) => champ.options).map((champ) => [champ.cle, champ.options]),
      );
      expect(options).toEqual(attendu.options);
      expect(definition.indicateurs.map((indicateur) => indicateur.libelle)).toEqual(attendu.indicateurs);
    },
  );

  it.each(modulesMetier.map((definition) => [definition.id, definition] as const))(
    '%s has the shared shape of every module',
    (_id, definition) => {
      const cles = definition.champs.map((champ) => champ.cle);
      expect(new Set(cles).size).toBe(cles.length);
      for (const cle of cles) expect(cle).toMatch(/^[a-z0-9]+(_[a-z0-9]+)*$/);
      expect(definition.champs[0]).toMatchObject({ type: 'texte', court: true });
      expect(definition.champs[1]).toMatchObject({ type: 'date' });
      expect(definition.champs[1].auto).toBeTypeOf('function');
      expect(definition.champs[2]).toMatchObject({ type: 'texte', court: false });
      expect(definition.champs.at(-1)).toMatchObject({ cle: 'observations', type: 'textarea', obligatoire: false, court: false });
      expect(definition.champs.filter((champ) => champ.type === 'statut').map((champ) => champ.cle)).toEqual(['statut']);
      for (const champ of definition.champs) {
        if (champ.type === 'calcule') expect(champ.calcule).toBeTypeOf('function');
        else expect(champ.calcule).toBeUndefined();
        expect(champ.afficheSi).toBeUndefined();
      }
      expect(definition.colonnes).toHaveLength(6);
      for (const colonne of definition.colonnes) expect(cles).toContain(colonne);
      expect(cles).toContain(definition.triDefaut.colonne);
      expect(definition.documents[0].id).toMatch(/-a4$/);
    },
  );

  it.each(modulesMetier.map((definition) => [definition.id, definition] as const))(
    '%s has three examples that the module itself would accept',
    (_id, definition) => {
      expect(definition.exemples).toHaveLength(3);
      const saisissables = definition.champs.filter((champ) => champ.type !== 'calcule');
      for (const exemple of definition.exemples) {
        expect(Object.keys(exemple)).toEqual(saisissables.map((champ) => champ.cle));
        for (const champ of saisissables) {
          const valeur = exemple[champ.cle];
          if (champ.options) expect(champ.options).toContain(valeur);
          if (champ.type === 'date') expect(validerDate(String(valeur)).valide).toBe(true);
          if (champ.type === 'entier' || champ.type === 'montant') {
            expect(Number.isInteger(valeur) && (valeur as number) >= 0).toBe(true);
          }
          if (champ.obligatoire) expect(String(valeur).trim()).not.toBe('');
        }
      }
    },
  );

  it('store the computed amounts the examples are known by', () => {
    const calcules = (id: string, cle: string) => {
      const definition = moduleParId(id)!;
      return definition.exemples.map((exemple) => appliquerChampsCalcules(definition, exemple)[cle]);
    };
    expect(calcules('module4', 'montant_total')).toEqual([35000, 32000, 126000]);
    expect(calcules('module5', 'reste_a_payer')).toEqual([0, 0, 100000]);
  });

  it('cannot be altered by a caller', () => {
    const definition = modulesMetier[0];
    expect(() => (definition.champs as unknown as unknown[]).push({})).toThrow();
    expect(() => (definition.champs[3].options as string[]).splice(0, 1)).toThrow();
    expect(() => {
      (definition.exemples[0] as Record<string, unknown>).nom_resident = 'X';
    }).toThrow();
    expect(() => {
      (definition as { table: string }).table = 'autre';
    }).toThrow();
  });
});
