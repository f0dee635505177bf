// The one screen that serves every business module from its definition: list, form, detail sheet,
// deletion, CSV exchange and the WhatsApp summary. Nothing here is written for a particular module.
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { champStatut, fichesPourIndicateurs, type DefinitionModule } from '../catalogue';
import type { Structure } from '../catalogue';
import type { FicheModule } from '../store';
import { droitsDuRole, retourSurLigne, type ControleRetenu } from '../shell';
import { ecouterFichesModifiees } from '../store/evenements';
import { EVENEMENT_RETOUR_MODULE } from '../shell/retour';
import {
  enregistrerFormulaire,
  exporterCsv as exporterFichesCsv,
  fichesExternes,
  importerCsv as importerFichierCsv,
  lireFichesLocales,
  lirePremieresFiches,
  messageApresReponses,
  messageImportEnCours,
  partagerFicheWhatsApp as partagerSurWhatsApp,
  servicesModuleLocaux,
  supprimerFiches,
  texteSaisieGardeePrise,
  texteSuppressionsDefinitives,
  type MessageEnAttente,
  type ServicesModule,
} from './actions';
import type { CibleAlignement, DemandeSuppression, EcranCourant, OrientationsModule, TravauxModule } from './contexte';
import type { ContexteEnregistrement, EnvoiMutationExterne, RefusExterne } from './enregistrement';
import { lireEtatListe, memoriserEtatListe } from './etatListe';
import {
  brouillonDe,
  erreursApresSaisie,
  titreVue,
  valeursCreation,
  valeursBrouillon,
  valeursEdition,
  versionDeFiche,
  type SousVue,
  type ValeursFormulaire,
} from './formulaire';
import {
  basculerSelection,
  basculerToutSelectionner,
  appliquerModification,
  filtrerFiches,
  ordonnerVisibles,
  type ModificationListe,
  preparerRecherche,
  quandInactif,
  valeursIndicateurs,
  type SensTri,
} from './liste';
import { cleAffichageFiche, useTravail } from '../fields';
import {
  avecAlignementCellule,
  avecAlignementColonne,
  avecDensiteTableau,
  enregistrerAlignementTableau,
  lireAlignementTableau,
  memoriserOrientation,
  orientationDocument,
  reinitialiserAlignementTableau,
  type AlignementCellule,
  type Orientation,
  type TypeDocument,
} from '../documents';
import type { MoteurDocumentsModule, SourceDocuments } from './documents';
import { titreFicheVierge, titreListe, type DemandeApercu } from './apercu';
import { ApercuModule, chargerDocumentsModule } from './VueDocuments';
import { VueListe } from './VueListe';
import { VueFormulaire } from './VueFormulaire';
import { VueFiche } from './VueFiche';
import { BandeauMessage, BarreContextuelle, ConfirmationSuppression, ModaleNonEnregistre } from './Dialogues';
import './module.css';

export interface ProprietesEcranModule {
  config: DefinitionModule;
  utilisateur: string;
  role?: string;
  devise: string;
  structure: Structure;
  modeFormation: boolean;
  tablesExternes?: Record<string, FicheModule[]>;
  onMutationExterne?: EnvoiMutationExterne;
  /** On a staff phone: the signed-in member's changes of this module that the owner's device refused. */
  refusExternes?: readonly RefusExterne[];
  /** Lets a refused change go: taken up again and kept, or abandoned by its member. */
  onOublierRefus?: (op: string) => void;
  /** On a staff phone: the operations of the changes kept on it, not yet answered by the owner's device. */
  operationsEnAttente?: readonly string[];
  /** On a staff phone: how the owner's device answered a kept change ("prise" when taken), or null. */
  issueOperation?: (op: string) => string | null;
  onEntrainerFormulaire?: (moduleId: string) => void;
  onDonneesModifiees?: () => void;
  onDirtyChange?: (modifie: boolean) => void;
  onVueChange?: (sousVue: SousVue, titre: string) => void;
  /** The stores and native services behind the screen's actions; the device's own by default. */
  services?: ServicesModule;
  /** The documents engine behind the PDF and print buttons; the page's own by default. */
  moteurDocuments?: MoteurDocumentsModule;
}

const LARGEUR_TELEPHONE = 640;

// A table of thousands of rows is drawn a slice at a time, the next slice as the user scrolls near
// its end: typing, filtering and sorting then redraw one slice, not the whole table.
const LIGNES_PAR_TRANCHE = 60;

function estLargeurTelephone(): boolean {
  return typeof window !== 'undefined' && window.innerWidth < LARGEUR_TELEPHONE;
}

/**
 * The screen stays mounted while the user switches module; a change of module or of training mode
 * starts a fresh list state (search, sort and scroll come back from the list memory), so the inner
 * part is keyed on both. The phone layout flag lives out here: it never resets.
 */
export function EcranModule(props: ProprietesEcranModule) {
  const [telephone, setTelephone] = useState(estLargeurTelephone);
  useEffect(() => {
    const surRedimension = () => setTelephone(estLargeurTelephone());
    window.addEventListener('resize', surRedimension);
    return () => window.removeEventListener('resize', surRedimension);
  }, []);
  // The alignment mode stays on across a change of module; only its target is the module's own.
  const [modeAlignement, setModeAlignement] = useState(false);
  return (
    <EcranModuleVue
      key={`${props.config.id}|${props.modeFormation ? 'formation' : 'op'}`}
      {...props}
      telephone={telephone}
      modeAlignement={modeAlignement}
      changerModeAlignement={setModeAlignement}
    />
  );
}

function defiler(position: number) {
  requestAnimationFrame(() => window.scrollTo({ top: position, left: 0, behavior: 'instant' as ScrollBehavior }));
}

function lireOrientationsModule(): OrientationsModule {
  return { liste: orientationDocument('liste'), fiche: orientationDocument('fiche'), vierge: orientationDocument('vierge') };
}

function EcranModuleVue(
  props: ProprietesEcranModule & { telephone: boolean; modeAlignement: boolean; changerModeAlignement: (actif: boolean) => void },
) {
  const { config, devise, structure, modeFormation, tablesExternes, telephone, modeAlignement } = props;
  const role = props.role ?? 'proprietaire';
  const droits = useMemo(() => droitsDuRole(role), [role]);
  const statut = champStatut(config);
  const services = props.services ?? servicesModuleLocaux;

  const memoire = useMemo(() => lireEtatListe(config.id), [config.id]);
  const [fiches, setFiches] = useState<FicheModule[]>([]);
  const [chargement, setChargement] = useState(true);
  const [recherche, setRecherche] = useState(() => memoire?.recherche ?? '');
  const [filtreStatut, setFiltreStatut] = useState(() => memoire?.filtreStatut ?? 'TOUS');
  const [triColonne, setTriColonne] = useState(() => memoire?.triColonne || config.triDefaut?.colonne || '');
  const [triSens, setTriSens] = useState<SensTri>(() => memoire?.triSens ?? config.triDefaut?.sens ?? 'desc');
  const [selection, setSelection] = useState<string[]>([]);
  const [sousVue, setSousVue] = useState<SousVue>('liste');
  const [editionId, setEditionId] = useState<string | null>(null);
  const [editionVersion, setEditionVersion] = useState<number | null>(null);
  const [ficheAffichee, setFicheAffichee] = useState<FicheModule | null>(null);
  const [valeurs, setValeurs] = useState<ValeursFormulaire>({});
  const [erreurs, setErreurs] = useState<Record<string, string>>({});
  const [tentativesInvalides, setTentativesInvalides] = useState(0);
  const [message, setMessage] = useState('');
  const [suppression, setSuppression] = useState<DemandeSuppression | null>(null);
  const [modifie, setModifie] = useState(false);
  const [modaleNonEnregistre, setModaleNonEnregistre] = useState(false);
  const [outilsOuverts, setOutilsOuverts] = useState(false);
  const [actionsLigne, setActionsLigne] = useState<string | null>(null);
  const [champNumeriqueFocus, setChampNumeriqueFocus] = useState<string | null>(null);
  const [orientations, setOrientations] = useState<OrientationsModule>(lireOrientationsModule);
  const [apercu, setApercu] = useState<DemandeApercu | null>(null);
  const [statutApercu, setStatutApercu] = useState('');
  const [alignement, setAlignement] = useState(() => lireAlignementTableau(config.id));
  const [porteeAlignement, setPorteeAlignement] = useState<'cellule' | 'colonne'>('cellule');
  const [cibleAlignement, setCibleAlignement] = useState<CibleAlignement | null>(null);
  // What the screen writes or sends, each once per intent (a double click, two taps, Enter twice).
  // They live here, not in the views: a view that a save closes must not take its guard with it.
  const travaux: TravauxModule = {
    enregistrement: useTravail(),
    suppression: useTravail(),
    exportCsv: useTravail(),
    importCsv: useTravail(),
    whatsApp: useTravail(),
    impression: useTravail(),
  };
  // Whether a preview is open when an export ends: its message goes to the preview's status line.
  const apercuCourant = useRef<DemandeApercu | null>(null);
  apercuCourant.current = apercu;
  // Window scroll of the list when it was left; not displayed, so not state.
  const defilementMemorise = useRef(memoire?.scrollY ?? 0);
  // Latest form values, so that two changes before a render never lose one another.
  const valeursCourantes = useRef<ValeursFormulaire>(valeurs);
  const ficheAfficheeCourante = useRef<FicheModule | null>(null);
  // The list's control that opened the record sheet or the form, where the keyboard goes back to.
  const retourListe = useRef<ControleRetenu | null>(null);
  // Which form is open: a new number each time a form opens or closes, and when the screen goes. A
  // save that ends acts on the form it came from only, never on one opened since.
  const formulaireOuvert = useRef(0);
  // The save of each form, as its buttons see it: it ends when its form is left, while the save itself
  // may still wait for the owner's device (its change kept on the phone), so a new form saves at once.
  const formulairesQuittes = useRef(new Map<number, () => void>());
  const quitterFormulaire = () => {
    const quitte = formulaireOuvert.current++;
    formulairesQuittes.current.get(quitte)?.();
    formulairesQuittes.current.delete(quitte);
  };
  // The message shown about changes kept on the phone: it holds until the owner's device answers them.
  const [messageEnAttente, setMessageEnAttente] = useState<MessageEnAttente | null>(null);
  function afficherEnAttente(texte: string, ops: readonly string[], siPrises: string) {
    setMessage(texte);
    setMessageEnAttente(ops.length > 0 ? { texte, ops, siPrises } : null);
  }
  const { operationsEnAttente, issueOperation } = props;
  useEffect(() => {
    if (!messageEnAttente || !operationsEnAttente) return;
    // Another message took its place: nothing to follow.
    if (messageEnAttente.texte !== message) {
      setMessageEnAttente(null);
      return;
    }
    const suite = messageApresReponses(messageEnAttente, new Set(operationsEnAttente), issueOperation ?? (() => null));
    if (suite === null) return;
    setMessageEnAttente(null);
    setMessage(suite);
  }, [operationsEnAttente, issueOperation, message, messageEnAttente]);
  // The refused change a form took up again (its form's number): kept again, it is let go.
  const refusRepris = useRef<{ formulaire: number; op: string } | null>(null);
  // What is shown now, for a save that ends after its form was left.
  const sousVueCourante = useRef<SousVue>('liste');
  useEffect(() => {
    const ouvert = formulaireOuvert;
    const quittes = formulairesQuittes.current;
    return () => {
      ouvert.current++;
      for (const liberer of quittes.values()) liberer();
      quittes.clear();
    };
  }, []);
  ficheAfficheeCourante.current = ficheAffichee;
  sousVueCourante.current = sousVue;

  const contexte: ContexteEnregistrement = {
    utilisateur: props.utilisateur,
    modeFormation,
    onMutationExterne: props.onMutationExterne,
    onOublierRefus: props.onOublierRefus,
  };
  // On a staff phone each member has their own draft: what one typed never fills another's form.
  const brouillon = brouillonDe(config.id, modeFormation, tablesExternes !== undefined ? props.utilisateur : '');
  const collaborateur = tablesExternes !== undefined && !modeFormation;

  // The owner's tables as they are now: a save's reload must not read those of the render it began in.
  const tablesCourantes = useRef(tablesExternes);
  tablesCourantes.current = tablesExternes;

  // Rows are kept as read; the display order (newest first, then the sort) is worked out on the
  // visible rows only (`ordonnerVisibles`). On the owner's device a list opens on its first rows,
  // read through the table's order index, then the whole table is read part by part behind them;
  // until it is, the rows are only those first ones (`lecture.complete` false) and the screen
  // shows no count, indicator or total, and nothing else that needs every row.
  const [lecture, setLecture] = useState({ complete: true, cle: '' });
  // The latest load wins: an older one that ends later never replaces the rows of a newer one.
  const generation = useRef(0);
  const lectureCourante = useRef(lecture);
  lectureCourante.current = lecture;
  const fichesCourantes = useRef(fiches);
  fichesCourantes.current = fiches;
  const cleAffichage = [recherche, filtreStatut, triColonne, triSens].join('\u0000');

  /**
   * Loads the rows. After the screen's own save or delete (`modification`), rows already complete
   * take the change at once and the table is read again behind them. Resolves once rows can be
   * shown; the read of the whole table may go on after.
   */
  async function chargerFiches(modification?: ModificationListe): Promise<void> {
    const tour = ++generation.current;
    const actuel = () => tour === generation.current;
    // A collaborator device's rows are in memory: taken at once, without waiting a turn.
    if (collaborateur) {
      const lignes = fichesExternes(tablesCourantes.current?.[config.table]);
      setFiches(lignes);
      setLecture({ complete: true, cle: '' });
      // On a collaborator device the detail sheet follows the owner's latest copy of its record.
      const affichee = ficheAfficheeCourante.current;
      const nouvelle = affichee ? lignes.find((f) => f.id === affichee.id) : undefined;
      if (nouvelle) setFicheAffichee(nouvelle);
      // Right after joining, nothing has come from the owner yet: the list shows it is loading.
      setChargement(Object.keys(tablesCourantes.current ?? {}).length === 0);
      return;
    }
    const lireTout = async () => {
      const lignes = await lireFichesLocales(services, config.table, modeFormation);
      if (!actuel()) return;
      if (lignes) {
        setFiches(lignes);
        setLecture({ complete: true, cle: '' });
      }
      setChargement(false);
    };
    if (lectureCourante.current.complete && !chargement) {
      if (modification) setFiches(appliquerModification(fichesCourantes.current, modification, modeFormation));
      void lireTout();
      return;
    }
    setChargement(true);
    // The first rows through the index, when the list opens on its whole set (no search, no filter).
    if (recherche === '' && filtreStatut === 'TOUS') {
      const debut = await lirePremieresFiches(services, config, modeFormation, { colonne: triColonne, sens: triSens }, LIGNES_PAR_TRANCHE);
      if (!actuel()) return;
      if (debut) {
        setFiches(debut.fiches);
        setLecture({ complete: debut.toutes, cle: cleAffichage });
        setChargement(false);
        if (!debut.toutes) void lireTout();
        return;
      }
    }
    await lireTout();
  }

  // Rows at mount (every change of module or training mode remounts this part), then whenever the
  // owner's tables held in memory change.
  const premierChargement = useRef(true);
  // A layout effect, so that the read starts before the first paint rather than one frame later.
  useLayoutEffect(() => {
    if (premierChargement.current) {
      premierChargement.current = false;
      void chargerFiches();
    } else if (collaborateur) {
      void chargerFiches();
    }
  // eslint-disable-next-line react-hooks/exhaustive-deps -- read again when the tables in memory change; another module or mode remounts this part
  }, [tablesExternes]);

  // On the owner's device, records that the LAN loop applied to this table are read again, as
  // after a save of this screen.
  const rechargerFiches = useRef(chargerFiches);
  rechargerFiches.current = chargerFiches;
  useEffect(
    () => (collaborateur ? undefined : ecouterFichesModifiees(config.table, () => void rechargerFiches.current())),
    [config.table, collaborateur],
  );

  // Rows read from the database get their search texts as they arrive; rows held in memory while
  // the page is idle.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- whether the rows are held in memory is fixed for this part's life
  useEffect(() => (collaborateur ? preparerRecherche(fiches) : undefined), [fiches]);

  // The visible rows as a set (count, indicators, totals), then in display order. Only the drawn
  // rows need the order at once; the whole order is worked out while the page is idle, or at once
  // when something needs it first (select all, export, the next slice).
  const filtrees = useMemo(
    () => filtrerFiches(fiches, statut, filtreStatut, recherche),
    [fiches, statut, filtreStatut, recherche],
  );
  const ordre = useMemo(() => ordonnerVisibles(filtrees, config.champs, triColonne, triSens), [filtrees, config.champs, triColonne, triSens]);
  useEffect(() => {
    let actif = true;
    quandInactif(() => {
      if (actif) ordre.toutes();
    }, 1000);
    return () => {
      actif = false;
    };
  }, [ordre]);
  const indicateurs = useMemo(
    () =>
      lecture.complete
        ? valeursIndicateurs(config, fichesPourIndicateurs(filtrees), devise)
        : config.indicateurs.map((ind) => ({ libelle: ind.libelle, valeur: '…' })),
    [config, filtrees, devise, lecture.complete],
  );
  // The first rows alone fit only the search, filter and sort they were read for: after any change,
  // the list waits for the whole table.
  const attenteTable = !lecture.complete && cleAffichage !== lecture.cle;

  // The drawn slice starts again from the top whenever the search, the filter or the sort changes.
  const [tranche, setTranche] = useState({ cle: cleAffichage, lignes: LIGNES_PAR_TRANCHE });
  const lignesDessinees = tranche.cle === cleAffichage ? tranche.lignes : LIGNES_PAR_TRANCHE;
  const lignesAffichees = useMemo(() => ordre.premieres(lignesDessinees), [ordre, lignesDessinees]);

  function memoriserListe() {
    memoriserEtatListe(config.id, { recherche, filtreStatut, triColonne, triSens, scrollY: defilementMemorise.current });
  }
  // Right after the change is drawn, not after the next paint: a module switch in between would
  // otherwise unmount this part before the change is remembered.
  // eslint-disable-next-line react-hooks/exhaustive-deps -- remembered when the list's settings change; another module remounts this part
  useLayoutEffect(memoriserListe, [recherche, filtreStatut, triColonne, triSens]);

  function quitterListe() {
    defilementMemorise.current = window.scrollY;
    memoriserListe();
  }

  // Told as soon as drawn: the root's navigation guard reads the dirty flag on the very next click.
  useLayoutEffect(() => {
    props.onDirtyChange?.(sousVue === 'formulaire' && modifie);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- told when the view or the dirty flag changes, not whenever the parent hands new callbacks
  }, [sousVue, modifie]);
  useLayoutEffect(() => {
    props.onVueChange?.(sousVue, titreVue(sousVue, editionId !== null, config));
  // eslint-disable-next-line react-hooks/exhaustive-deps -- told when the view or the record changes; the module's definition stays for this part's life
  }, [sousVue, editionId]);

  function fermerSousVue(force: boolean) {
    if (!force && sousVue === 'formulaire' && modifie) {
      setModaleNonEnregistre(true);
      return;
    }
    quitterFormulaire();
    setModifie(false);
    setModaleNonEnregistre(false);
    setSousVue('liste');
    setEditionId(null);
    setEditionVersion(null);
    defiler(defilementMemorise.current);
  }

  function ouvrirFiche(fiche: FicheModule) {
    quitterListe();
    setActionsLigne(null);
    setMessage('');
    setFicheAffichee(fiche);
    setSousVue('fiche');
  }

  function ouvrirFormulaire(nouvellesValeurs: ValeursFormulaire, id: string | null, version: number | null) {
    quitterFormulaire();
    valeursCourantes.current = nouvellesValeurs;
    setValeurs(nouvellesValeurs);
    setEditionId(id);
    setEditionVersion(version);
    setErreurs({});
    // The last message answered what came before (a save, a deletion): the new form starts clean.
    setMessage('');
    setModifie(false);
    setModaleNonEnregistre(false);
    setOutilsOuverts(false);
    setActionsLigne(null);
    setSousVue('formulaire');
  }

  function ouvrirCreation() {
    if (!droits.peutEcrire) {
      setMessage("Rôle Lecteur : la création d'enregistrements n'est pas autorisée.");
      return;
    }
    quitterListe();
    ouvrirFormulaire(valeursCreation(config, brouillon.lire()), null, null);
  }

  function ouvrirEdition(fiche: FicheModule) {
    if (!droits.peutEcrire) {
      setMessage("Rôle Lecteur : la modification n'est pas autorisée.");
      return;
    }
    quitterListe();
    ouvrirFormulaire(valeursEdition(config, fiche), fiche.id, versionDeFiche(fiche));
  }

  function modifierChamp(cle: string, valeur: unknown) {
    const nouvelles = { ...valeursCourantes.current, [cle]: valeur };
    valeursCourantes.current = nouvelles;
    setValeurs(nouvelles);
    setErreurs((avant) => erreursApresSaisie(config, avant, cle, nouvelles));
    setModifie(true);
    if (editionId === null) brouillon.ecrire(valeursBrouillon(config, nouvelles));
  }

  /** A new record's draft, written again when nothing else took its place (a save that did not go through). */
  function rendreBrouillon(valeursFormulaire: ValeursFormulaire) {
    if (Object.keys(brouillon.lire()).length === 0) brouillon.ecrire(valeursBrouillon(config, valeursFormulaire));
  }

  async function validerEtEnregistrer(): Promise<boolean> {
    const edition = editionId !== null;
    const formulaire = formulaireOuvert.current;
    const memeFormulaire = () => formulaire === formulaireOuvert.current;
    const envoyees = valeursCourantes.current;
    // The refused change this form took up again, if any: once this save is kept, it is let go.
    const repris = refusRepris.current?.formulaire === formulaire ? refusRepris.current.op : null;
    const lacherRepris = () => {
      if (!repris) return;
      props.onOublierRefus?.(repris);
      if (refusRepris.current?.op === repris) refusRepris.current = null;
    };
    // On a collaborator device the change is kept on the device before it goes: from then on a page
    // closed or reloaded sends it again by itself, so its draft goes (nothing to type again).
    let gardee = false;
    const quandGardee = () => {
      gardee = true;
      lacherRepris();
      if (!memeFormulaire()) return;
      if (!edition) brouillon.effacer();
      // Kept on the device and shown in the list: leaving the form now loses nothing.
      if (valeursCourantes.current === envoyees) setModifie(false);
    };
    const issue = await enregistrerFormulaire(
      services,
      { ...contexte, quandGardee },
      config,
      droits,
      envoyees,
      edition ? { id: editionId, version: editionVersion } : null,
    );
    if (issue.issue === 'enregistre') lacherRepris();
    if ((issue.issue === 'enregistre' || issue.issue === 'echec') && !memeFormulaire()) {
      // The form was left, or another one opened, while this save waited: the rows take its outcome,
      // and its message shows on the list only, never over another form or record. A refusal stays
      // listed with the text (the device keeps it); without that, the draft of a new record comes back.
      if (sousVueCourante.current === 'liste') {
        if (issue.issue === 'enregistre') afficherEnAttente(issue.message, issue.op ? [issue.op] : [], texteSaisieGardeePrise);
        else setMessage(issue.message);
      }
      if (issue.issue === 'echec') {
        if (!edition && gardee && !issue.refus) rendreBrouillon(envoyees);
        return false;
      }
      await chargerFiches({ enregistree: issue.record });
      props.onDonneesModifiees?.();
      return true;
    }
    if (issue.issue === 'refuse') {
      setMessage(issue.message);
      return false;
    }
    // Each attempt shows exactly its own errors: those of an earlier attempt, since corrected, go.
    setErreurs(issue.issue === 'invalide' ? issue.erreurs : {});
    setModaleNonEnregistre(false);
    if (issue.issue === 'invalide') {
      setTentativesInvalides((n) => n + 1);
      return false;
    }
    if (issue.issue === 'echec') {
      setMessage(issue.message);
      // Refused: the form stays open, and its draft with it; leaving it now would lose the typing.
      if (gardee && !issue.conflit) setModifie(true);
      if (!edition && gardee && !issue.conflit) rendreBrouillon(valeursCourantes.current);
      // The device keeps the refused change too: this form holds it now, and lets it go once saved.
      if (issue.refus) refusRepris.current = { formulaire, op: issue.refus };
      if (issue.conflit) {
        setModifie(false);
        setEditionId(null);
        setEditionVersion(null);
        setSousVue('liste');
      }
      return false;
    }
    if (!edition) brouillon.effacer();
    afficherEnAttente(issue.message, issue.op ? [issue.op] : [], texteSaisieGardeePrise);
    setModifie(false);
    setEditionId(null);
    setEditionVersion(null);
    if (issue.record) setFicheAffichee(issue.record);
    await chargerFiches({ enregistree: issue.record });
    props.onDonneesModifiees?.();
    // The form and its buttons are gone: the keyboard goes on from the saved row (or the list's heading).
    if (issue.record?.id) retourListe.current = retourSurLigne(issue.record.id);
    setSousVue('liste');
    defiler(defilementMemorise.current);
    return true;
  }

  /**
   * The save as the form's buttons run it: their work ends with the save, or as soon as its form is
   * left (its change kept, waiting for the owner's device), so that the next form is never held back.
   */
  function enregistrerDepuisFormulaire(): Promise<boolean> {
    const formulaire = formulaireOuvert.current;
    const quitte = new Promise<boolean>((liberer) => formulairesQuittes.current.set(formulaire, () => liberer(false)));
    return Promise.race([validerEtEnregistrer(), quitte]).finally(() => formulairesQuittes.current.delete(formulaire));
  }

  /** Opens the form again on a refused change, with what its member typed. */
  function reprendreRefus(refus: RefusExterne) {
    if (!droits.peutEcrire || refus.type !== 'upsert' || !refus.record) return;
    quitterListe();
    const existante = refus.base_version !== undefined;
    if (existante) ouvrirFormulaire(valeursEdition(config, refus.record), refus.record.id, refus.base_version ?? null);
    else ouvrirFormulaire(valeursCreation(config, refus.record), null, null);
    refusRepris.current = { formulaire: formulaireOuvert.current, op: refus.op };
    // Not saved: leaving asks first.
    setModifie(true);
  }

  const refusSuppression = 'Votre rôle ne permet pas la suppression d\'enregistrements.';

  function demanderSuppressionSelection() {
    if (selection.length === 0) return;
    if (!droits.peutSupprimer) {
      setMessage(refusSuppression);
      return;
    }
    setSuppression({ ids: [...selection], libelle: `${selection.length} élément(s) sélectionné(s)` });
  }

  function demanderSuppressionFiche(fiche: FicheModule) {
    if (!droits.peutSupprimer) {
      setMessage(refusSuppression);
      return;
    }
    setSuppression({ ids: [fiche.id], libelle: `cette fiche (${config.objetCentral})` });
  }

  function demanderSuppressionLigne(fiche: FicheModule) {
    setActionsLigne(null);
    if (!droits.peutSupprimer) {
      setMessage(refusSuppression);
      return;
    }
    setSuppression({ ids: [fiche.id], libelle: cleAffichageFiche(fiche) });
  }

  async function confirmerSuppression() {
    if (!suppression || !droits.peutSupprimer) return;
    const { supprimes, message: compteRendu, enAttente } = await supprimerFiches(services, contexte, config.table, suppression.ids);
    setSuppression(null);
    const partis = new Set(supprimes);
    setSelection((s) => s.filter((id) => !partis.has(id)));
    const affichee = ficheAfficheeCourante.current;
    if (sousVue === 'fiche' && affichee && partis.has(affichee.id)) fermerSousVue(true);
    if (supprimes.length > 0) {
      await chargerFiches({ supprimes });
      props.onDonneesModifiees?.();
    }
    afficherEnAttente(compteRendu, enAttente, texteSuppressionsDefinitives(supprimes.length));
  }

  async function exporterCsv(lignes: readonly FicheModule[]) {
    const compteRendu = await exporterFichesCsv(services, config, lignes);
    if (compteRendu !== null) setMessage(compteRendu);
  }

  async function importerCsv(evenement: Event) {
    const choix = evenement.currentTarget as HTMLInputElement | null;
    const fichier = choix?.files?.[0];
    if (choix) choix.value = '';
    if (!fichier) return;
    setOutilsOuverts(false);
    // Long files take seconds: the strip says how far the import is until its final message.
    const issue = await importerFichierCsv(services, contexte, config, droits, fichier, (faites, lues) =>
      setMessage(messageImportEnCours(faites, lues)),
    );
    if (issue.recharger) {
      await chargerFiches();
      props.onDonneesModifiees?.();
    }
    setMessage(issue.message);
  }

  function partagerFicheWhatsApp(fiche: FicheModule) {
    setMessage(partagerSurWhatsApp(services, config, fiche, String(structure.nomOrganisme ?? ''), devise));
  }

  // ---- documents: preview, PDF, printing, orientations and table alignment
  const sourceDocuments: SourceDocuments = { config, structure, devise, alignement };

  function changerOrientation(typeDocument: TypeDocument, orientation: Orientation) {
    memoriserOrientation(typeDocument, orientation);
    setOrientations((o) => ({ ...o, [typeDocument]: orientation }));
    setApercu((a) => (a && a.typeDocument === typeDocument ? { ...a, orientation } : a));
  }

  function ouvrirApercu(demande: DemandeApercu) {
    setOutilsOuverts(false);
    setActionsLigne(null);
    setStatutApercu('');
    setApercu(demande);
  }

  function afficherCompteRendu(message: string) {
    if (apercuCourant.current) setStatutApercu(message);
    else setMessage(message);
  }

  // The documents code loads with the first document; a failed load is reported like a failed PDF.
  async function exporterPdf(demande: DemandeApercu, ouvrirApres = false) {
    try {
      const documents = await chargerDocumentsModule();
      const moteur = props.moteurDocuments ?? documents.moteurDocumentsModule;
      afficherCompteRendu(await documents.exporterPdfModule(moteur, sourceDocuments, demande, ouvrirApres));
    } catch (erreur) {
      afficherCompteRendu(`Erreur export PDF : ${erreur instanceof Error ? erreur.message : String(erreur)}`);
    }
  }

  async function imprimer(demande: DemandeApercu) {
    try {
      const documents = await chargerDocumentsModule();
      const moteur = props.moteurDocuments ?? documents.moteurDocumentsModule;
      afficherCompteRendu(await documents.imprimerModule(moteur, sourceDocuments, demande));
    } catch (erreur) {
      afficherCompteRendu(`Erreur impression : ${erreur instanceof Error ? erreur.message : String(erreur)}`);
    }
  }

  const demandeFiche = (fiche: FicheModule): DemandeApercu => ({
    titre: config.objetCentral,
    cibles: [fiche],
    typeDocument: 'fiche',
    orientation: orientations.fiche,
  });
  const demandeListe = (fiches: FicheModule[], titre: string): DemandeApercu => ({
    titre,
    cibles: fiches,
    typeDocument: 'liste',
    orientation: orientations.liste,
  });

  function ciblerCellule(ligneId: string, colCle: string, estEntete: boolean, indexLigne: number) {
    const champ = config.champs.find((c) => c.cle === colCle);
    setCibleAlignement({ ligneId, colCle, estEntete, libelleCol: champ?.libelle ?? colCle, indexLigne });
    setPorteeAlignement(estEntete ? 'colonne' : 'cellule');
    if (!modeAlignement) props.changerModeAlignement(true);
  }

  function appliquerAlignement(partiel: AlignementCellule) {
    let suivant: typeof alignement;
    if (!cibleAlignement) {
      if (!partiel.pad) return;
      suivant = avecDensiteTableau(alignement, partiel.pad);
    } else if (porteeAlignement === 'colonne') {
      suivant = avecAlignementColonne(alignement, cibleAlignement.colCle, partiel);
    } else {
      suivant = avecAlignementCellule(alignement, cibleAlignement.ligneId, cibleAlignement.colCle, partiel);
    }
    setAlignement(enregistrerAlignementTableau(config.id, suivant));
  }

  function basculerModeAlignement() {
    setOutilsOuverts(false);
    if (modeAlignement) {
      props.changerModeAlignement(false);
      return;
    }
    props.changerModeAlignement(true);
    const premiere = lignesAffichees[0];
    const cle = config.colonnes[0];
    if (!cibleAlignement && premiere && cle) {
      const champ = config.champs.find((c) => c.cle === cle);
      setCibleAlignement({ ligneId: premiere.id, colCle: cle, estEntete: false, libelleCol: champ?.libelle ?? cle, indexLigne: 1 });
      setPorteeAlignement('cellule');
    }
  }

  const ecran: EcranCourant = {
    config,
    devise,
    structure,
    droits,
    modeFormation,
    telephone,
    fiches,
    chargement: chargement || attenteTable,
    complet: lecture.complete,
    filtrees,
    visiblesEnOrdre: ordre.toutes,
    indicateurs,
    lignesAffichees,
    recherche,
    filtreStatut,
    triColonne,
    triSens,
    selection,
    sousVue,
    editionId,
    ficheAffichee,
    valeurs,
    erreurs,
    tentativesInvalides,
    message,
    suppression,
    modaleNonEnregistre,
    outilsOuverts,
    actionsLigne,
    champNumeriqueFocus,
    peutEntrainer: props.onEntrainerFormulaire !== undefined && !modeFormation && editionId === null,
    retourListe,
    travaux,
    changerRecherche: setRecherche,
    changerFiltre: setFiltreStatut,
    effacerFiltres() {
      setRecherche('');
      setFiltreStatut('TOUS');
    },
    basculerTri(cle) {
      if (cle === triColonne) setTriSens(triSens === 'asc' ? 'desc' : 'asc');
      else {
        setTriColonne(cle);
        setTriSens('asc');
      }
    },
    basculerSelection: (id) => setSelection((s) => basculerSelection(s, id)),
    basculerToutSelectionner: () => setSelection((s) => basculerToutSelectionner(s, ordre.toutes())),
    fermerMessage: () => setMessage(''),
    afficherPlus: () => setTranche({ cle: cleAffichage, lignes: lignesDessinees + LIGNES_PAR_TRANCHE }),
    basculerOutils: () => setOutilsOuverts((o) => !o),
    fermerOutils: () => setOutilsOuverts(false),
    ouvrirActionsLigne: setActionsLigne,
    ouvrirFiche,
    fermerSousVue,
    ouvrirCreation,
    ouvrirEdition,
    modifierChamp,
    focaliserChampNumerique: setChampNumeriqueFocus,
    validerEtEnregistrer: enregistrerDepuisFormulaire,
    refus: props.refusExternes ?? [],
    reprendreRefus,
    abandonnerRefus: (refus) => props.onOublierRefus?.(refus.op),
    fermerModaleNonEnregistre: () => setModaleNonEnregistre(false),
    entrainer: () => props.onEntrainerFormulaire?.(config.id),
    demanderSuppressionSelection,
    demanderSuppressionFiche,
    demanderSuppressionLigne,
    annulerSuppression: () => setSuppression(null),
    confirmerSuppression,
    exporterCsv,
    importerCsv,
    partagerFicheWhatsApp,
    orientations,
    alignement,
    modeAlignement,
    porteeAlignement,
    cibleAlignement,
    changerOrientation,
    ouvrirApercuListe: (fiches, titre) => ouvrirApercu(demandeListe(fiches, titre)),
    ouvrirApercuEtat: () => ouvrirApercu(demandeListe(ordre.toutes(), titreListe(config))),
    ouvrirFicheVierge: () =>
      ouvrirApercu({ titre: titreFicheVierge(config), cibles: [], typeDocument: 'vierge', orientation: orientations.vierge }),
    ouvrirApercuFiche: (fiche) => ouvrirApercu(demandeFiche(fiche)),
    imprimerFiche: (fiche) => {
      setActionsLigne(null);
      return imprimer(demandeFiche(fiche));
    },
    imprimerListe: (fiches, titre) => imprimer(demandeListe(fiches, titre)),
    basculerModeAlignement,
    changerPorteeAlignement: setPorteeAlignement,
    ciblerCellule,
    appliquerAlignement,
    reinitialiserAlignement: () => setAlignement(reinitialiserAlignementTableau(config.id)),
  };

  // Back key: close the innermost open layer and tell the root the step was taken here.
  const retour = useRef<(e: Event) => void>(() => {});
  retour.current = (e: Event) => {
    if (actionsLigne !== null) setActionsLigne(null);
    else if (modaleNonEnregistre) setModaleNonEnregistre(false);
    else if (outilsOuverts) setOutilsOuverts(false);
    else if (suppression) setSuppression(null);
    else if (apercu) setApercu(null);
    else if (sousVue !== 'liste') fermerSousVue(false);
    else return;
    e.preventDefault();
  };
  useEffect(() => {
    const ecouteur = (e: Event) => retour.current(e);
    window.addEventListener(EVENEMENT_RETOUR_MODULE, ecouteur);
    return () => window.removeEventListener(EVENEMENT_RETOUR_MODULE, ecouteur);
  }, []);

  return (
    <section class="kestro-module" data-testid={`module-${config.id}`}>
      {sousVue !== 'liste' && <BarreContextuelle ecran={ecran} />}
      {sousVue !== 'liste' && message && <BandeauMessage ecran={ecran} />}
      {sousVue === 'liste' && <VueListe ecran={ecran} />}
      {sousVue === 'formulaire' && <VueFormulaire ecran={ecran} />}
      {sousVue === 'fiche' && ficheAffichee && <VueFiche ecran={ecran} fiche={ficheAffichee} />}
      {modaleNonEnregistre && <ModaleNonEnregistre ecran={ecran} />}
      {suppression && <ConfirmationSuppression ecran={ecran} demande={suppression} />}
      {apercu && (
        <ApercuModule
          ecran={ecran}
          source={sourceDocuments}
          demande={apercu}
          statut={statutApercu}
          onImprimer={() => imprimer(apercu)}
          onTelechargerPdf={() => exporterPdf(apercu, false)}
          onOuvrirExterne={() => exporterPdf(apercu, true)}
          onFermer={() => setApercu(null)}
        />
      )}
    </section>
  );
}

