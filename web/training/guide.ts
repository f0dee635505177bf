// The offline user guide as an A4 document, and the help screen's texts built from the module
// definitions.
import { configApplication } from '../catalogue/configuration';
import type { DefinitionModule } from '../catalogue/modele';
import type { DocumentA4, SectionDocument } from '../documents/modele';
import type { Structure } from '../settings';

type ModuleGuide = Pick<DefinitionModule, 'nom' | 'objetCentral' | 'champs' | 'documents'>;

/** The guide's sections: three general ones, then one per module. */
export function sectionsGuide(modules: readonly ModuleGuide[]): SectionDocument[] {
  const nom = configApplication.nom;
  return [
    {
      titre: '1. Travail 100 % hors ligne et données sur votre appareil',
      paragraphes: [
        `Toutes vos données dans ${nom} sont enregistrées directement sur votre téléphone ou votre ordinateur.`,
        "Aucune connexion Internet n'est demandée pour saisir vos fiches, rechercher, filtrer, calculer, imprimer ou enregistrer vos documents PDF et CSV.",
      ],
      encadre: 'simple',
    },
    {
      titre: '2. Mises à jour ponctuelles sans perte de données',
      paragraphes: [
        'Aucune mise à jour ne se lance toute seule en arrière-plan. Ouvrez « Mises à jour & Nouveautés » quand vous le souhaitez pour lire le journal des améliorations en français clair ou vérifier si une nouvelle version certifiée est disponible.',
        'Avant chaque mise à jour, une sauvegarde locale automatique protège vos dossiers.',
      ],
      encadre: 'simple',
    },
    {
      titre: '3. Sauvegardes chiffrées et verrouillage par code PIN',
      paragraphes: [
        'Dans Paramètres, exportez régulièrement une sauvegarde chiffrée protégée par votre phrase secrète. Verrouillez votre session en un geste avec le bouton cadenas en haut à droite.',
      ],
      encadre: 'simple',
    },
    ...modules.map((m) => ({
      titre: `Module : ${m.nom} (${m.objetCentral})`,
      paragraphes: [
        `Document officiel associé : ${m.documents[0]?.nom ?? 'Pièce A4'}.`,
        `Champs principaux : ${m.champs
          .slice(0, 6)
          .map((c) => c.libelle)
          .join(', ')}.`,
      ],
      points: [
        'Appuyez sur « + » pour créer un nouvel enregistrement.',
        'Ouvrez une ligne pour consulter la fiche complète, partager sur WhatsApp, afficher « Aperçu & PDF A4 » ou « Imprimer ».',
        'Utilisez « Fiche vierge » en tête de liste pour imprimer un relevé papier de terrain.',
      ],
    })),
  ];
}

export function documentGuide(entree: {
  sections: SectionDocument[];
  structure: Structure;
  orientation: 'portrait' | 'landscape';
  aujourdhui: string;
}): DocumentA4 {
  return {
    titre: `Guide d'utilisation hors ligne — ${configApplication.nom}`,
    sousTitre: `Manuel pratique pas-à-pas · Version ${configApplication.version}`,
    reference: `AIDE-${configApplication.prefixeHwid}`,
    dateDocument: entree.aujourdhui,
    structure: entree.structure,
    entetes: [],
    lignes: [],
    sections: entree.sections,
    signable: false,
    orientation: entree.orientation,
  };
}

/** "Guide-Aide-qmv.pdf". */
export const nomFichierGuide = `Guide-Aide-${configApplication.prefixeHwid.toLowerCase()}.pdf`;

/** The fields named in a module topic's second step: the required ones, else the first four. */
export function champsEtapeAide(module: Pick<DefinitionModule, 'champs'>): string {
  const obligatoires = module.champs.filter((c) => c.obligatoire);
  return (obligatoires.length > 0 ? obligatoires : module.champs.slice(0, 4)).map((c) => c.libelle).join(', ');
}
