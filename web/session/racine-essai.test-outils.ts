// A root context in memory for tests: the state, the reference cells and the root's functions.
import { vi } from 'vitest';
import type { ContexteRacine, EtatApplication } from '../shell';
import { structureParDefaut } from '../settings';
import { etatWifiCourantInitial } from '../shell/etat';

export function etatEssai(partiel: Partial<EtatApplication> = {}): EtatApplication {
  return {
    applicationPrete: false,
    modeSecondaire: false,
    modeDemarrage: { estSecondaire: false },
    jetonWifi: '',
    connecteWifi: true,
    synchroEnCours: false,
    messageSecondaire: '',
    tablesExternes: {},
    fileHorsLigne: [],
    compteCourant: null,
    listeComptes: [],
    sessionVerrouillee: false,
    raisonVerrouillage: '',
    structure: { ...structureParDefaut },
    ecranCourant: 'module',
    moduleCourant: 'module1',
    pileNavigation: [],
    modeTelephone: false,
    formulaireModifie: false,
    sousVueModule: 'liste',
    navigationEnAttente: null,
    modeFormation: false,
    theme: 'clair',
    affichageFormulaire: { hauteurChampPx: 44, espacementLibellePx: 8, personnaliseParUtilisateur: false, versionSchema: 2 },
    orientationsDocuments: {},
    ongletParametres: 'tous',
    menuModulesOuvert: false,
    menuPlusOuvert: false,
    barreLateraleRepliee: false,
    idCourtCetAppareil: '',
    messageParametres: '',
    compteursModules: {},
    conflits: [],
    rappelMiseAJour: false,
    versionInstallee: null,
    documentOuvert: null,
    statutOperation: '',
    empreinteCopiee: '',
    modaleSauvegarde: null,
    etatWifiCourant: etatWifiCourantInitial(),
    inviteNom: '',
    inviteIdentifiant: '',
    inviteMotDePasse: '',
    invitePin: '',
    inviteWhatsapp: '+242 ',
    inviteRole: 'operateur',
    inviteReseau: 'Wi-Fi Équipe',
    invitations: [],
    invitationCourante: null,
    codeAValider: '',
    messageEquipe: '',
    entreesJournal: [],
    resultatJournal: '',
    ...partiel,
  };
}

export function racineEssai(partiel: Partial<EtatApplication> = {}): ContexteRacine & { etat: EtatApplication } {
  let etat = etatEssai(partiel);
  const racine = {
    get etat() {
      return etat;
    },
    lire: () => etat,
    modifier: (changements: Parameters<ContexteRacine['modifier']>[0]) => {
      const partielChange = typeof changements === 'function' ? changements(etat) : changements;
      etat = { ...etat, ...partielChange };
    },
    refs: { titreEnTete: null, derniereActivite: 0, debutArrierePlan: null, tirageEnCours: false },
    droits: { peutEcrire: true, peutSupprimer: true, peutGererEquipe: true, peutGererParametres: true, peutVoirAudit: true },
    recompterFiches: vi.fn(async () => undefined),
    compterDepuisTables: vi.fn((tables: Record<string, readonly unknown[] | undefined>) =>
      Object.fromEntries(Object.entries(tables).map(([t, l]) => [t, l?.length ?? 0])),
    ),
    ouvrirEcran: vi.fn(),
    ouvrirModule: vi.fn(),
    declencherRetour: vi.fn(),
    verrouillerSession: vi.fn(),
    protegerNavigation: vi.fn((n: () => void) => n()),
  };
  return racine;
}
