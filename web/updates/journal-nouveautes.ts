// The release journal carried inside the application, readable without Internet.
import { configApplication } from '../catalogue';
import { slugApplication } from './manifeste';

export type CategorieChangement = 'Nouveautés' | 'Améliorations' | 'Corrections';

export interface ChangementVersion {
  categorie: CategorieChangement;
  texte: string;
}

export interface NoteDeVersion {
  /** "major.minor.patch". */
  version: string;
  /** "JJ/MM/AAAA". */
  date: string;
  resume: string;
  changements: ChangementVersion[];
}

export const texteGarantieMaj = 'Installer une nouvelle version garde tous vos dossiers et vos réglages.';

const espacesMetier =
  'Résidents Seniors, Chambres & Niveau d\'Autonomie, Soins Infirmiers, Piluliers & Suivi Gériatrique, Personnel Soignant, Auxiliaires de Vie & Gardes, Activités Adaptées, Bien-Être & Restauration, Pensions Mensuelles, Familles & Facturation Séjour';

/** Newest first. */
export const notesDeVersion: readonly NoteDeVersion[] = [
  {
    version: '2.2.0',
    date: '02/12/2026',
    resume: `Version complète prête à travailler sans connexion Internet avec vos 5 espaces métier (${espacesMetier}).`,
    changements: [
      { categorie: 'Nouveautés', texte: `Vos 5 espaces de travail sont prêts dès l'ouverture : ${espacesMetier}.` },
      {
        categorie: 'Nouveautés',
        texte:
          'Aperçu sur feuille A4, impression directe et enregistrement en document PDF propre pour vos fiches, vos tableaux, vos certificats et vos bilans.',
      },
      {
        categorie: 'Nouveautés',
        texte:
          'Nouvel écran Mises à jour et Nouveautés pour vérifier en un clic si une amélioration officielle est disponible, sans jamais perdre vos données.',
      },
      {
        categorie: 'Nouveautés',
        texte: "Partage d'équipe sur votre réseau local en 3 gestes avec code court à 6 chiffres et reconnexion automatique.",
      },
      {
        categorie: 'Améliorations',
        texte:
          "Formulaires rapides sur téléphone (deux ou trois cases côte à côte), masquage automatique des barres du bas à l'ouverture du clavier et montants clairs.",
      },
      {
        categorie: 'Corrections',
        texte:
          "Le bouton Retour du téléphone ferme proprement la fenêtre ouverte sans jamais vous faire sortir brusquement de l'application.",
      },
    ],
  },
];

export const journalNouveautes = { garantie: texteGarantieMaj, versions: notesDeVersion };

export interface JournalNouveautes {
  application: string;
  slug: string;
  derniere_version: string;
  date_publication: string;
  garantie: string;
  versions: NoteDeVersion[];
}

/** The journal as the Updates screen shows it: the newest entry always names the installed version. */
export function lireJournalNouveautes(): JournalNouveautes {
  const versions = journalNouveautes.versions.map((note) => ({ ...note, changements: [...note.changements] }));
  if (versions.length > 0) versions[0] = { ...versions[0], version: configApplication.version };
  return {
    application: configApplication.nom,
    slug: slugApplication(),
    derniere_version: configApplication.version,
    date_publication: versions[0]?.date ?? '01/12/2026',
    garantie: journalNouveautes.garantie,
    versions,
  };
}
