// The application root: owns the state shared by every screen, decides what the page shows,
// and holds the navigation (stack, protection of unsaved forms, the one back step).
import type { ComponentChildren } from 'preact';
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { configApplication } from './catalogue';
import { chargerStore } from './store/chargement';
import { droitsDuRole } from './shell';
import { ecranRefuse } from './acces';
import {
  appliquerAffichageFormulaire,
  appliquerModeTelephone,
  appliquerTheme,
  installerDetectionClavier,
  lireAffichageFormulaire,
  lireTheme,
} from './shell/affichage';
import { compterDepuisBase, compterDepuisTables } from './shell/comptage';
import { creerCacheEcrans } from './shell/chargementEcran';
import { AttenteChargement, useChargement } from './shell/Differe';
import { LogoEtTitre } from './shell/LogoEtTitre';
import type { ProprietesCadreSession } from './CadreSession';
import {
  etatInitial,
  type Changements,
  type ContexteRacine,
  type EtatApplication,
  type RefsApplication,
} from './shell/etat';
import { ajusterTitreEnTete } from './shell/titre';
import { installerSourcesRetour, marquerRetourTraite } from './shell/sourcesRetour';
import { empilerEmplacement, emplacementCourant } from './shell/navigation';
import type { RaccordsApplication } from './shell/raccords';
import type { IdEcran } from './shell';
import { etapeRetour, EVENEMENT_RETOUR } from './shell/retour';
import { chargerEncodeurQr, encodeurQrAttendu, valeursDerivees } from './derives';

// The frame after sign-in lives in its own file, fetched once for the page.
const cacheCadre = creerCacheEcrans<'cadre', ProprietesCadreSession>();
const chargerCadre = () => import('./CadreSession').then((m) => m.CadreSession);

function CadreSessionDiffere(proprietes: ProprietesCadreSession) {
  const { chargement, reessayer } = useChargement(cacheCadre, 'cadre', chargerCadre);
  if (chargement.etat === 'pret') {
    const Cadre = chargement.composant;
    return <Cadre {...proprietes} />;
  }
  return (
    <CadrePreSession refs={proprietes.racine.refs}>
      <AttenteChargement chargement={chargement} reessayer={reessayer} />
    </CadrePreSession>
  );
}

function remonterEnHaut() {
  try {
    window.scrollTo(0, 0);
  } catch {
    // No scrolling outside a real window.
  }
}

/** The frame of the screens shown before a session opens: logo and application name. */
export function CadrePreSession({ refs, children }: { refs: RefsApplication; children?: ComponentChildren }) {
  return (
    <div class="kestro-shell">
      <header class="kestro-header">
        <div class="kestro-header-groupe">
          <LogoEtTitre refs={refs} />
        </div>
      </header>
      {children}
    </div>
  );
}

export function Application({ raccords = {} }: { raccords?: RaccordsApplication }) {
  const [etat, setEtat] = useState<EtatApplication>(() => etatInitial(raccords.valeursInitiales?.()));
  const [erreurDemarrage, setErreurDemarrage] = useState('');
  // The latest state, changed synchronously, so that asynchronous code and chained handlers
  // never act on a state older than the one they just wrote.
  const courant = useRef(etat);
  const refs = useRef<RefsApplication>({
    titreEnTete: null,
    derniereActivite: Date.now(),
    debutArrierePlan: null,
    tirageEnCours: false,
  }).current;

  const droits = useMemo(() => droitsDuRole(etat.compteCourant?.role), [etat.compteCourant?.role]);

  // Functions of the root, created once; each reads the latest state when it runs.
  const fonctions = useMemo(() => {
    const lire = () => courant.current;

    const modifier = (changements: Changements) => {
      const avant = courant.current;
      const partiel = typeof changements === 'function' ? changements(avant) : changements;
      // Screens report their state on every render; an unchanged value must not redraw the page.
      const cles = Object.keys(partiel) as (keyof EtatApplication)[];
      if (cles.every((cle) => Object.is(avant[cle], partiel[cle]))) return;
      let suivant: EtatApplication = { ...avant, ...partiel };
      // Another account brings its own theme and form display.
      const idAvant = avant.compteCourant?.id;
      const idApres = suivant.compteCourant?.id;
      if (idApres && idApres !== idAvant && !('theme' in partiel) && !('affichageFormulaire' in partiel)) {
        suivant = { ...suivant, theme: lireTheme(idApres), affichageFormulaire: lireAffichageFormulaire(idApres) };
      }
      courant.current = suivant;
      setEtat(suivant);
    };

    const recompterFiches = async () => {
      const e = lire();
      try {
        const compteurs = e.modeSecondaire
          ? compterDepuisTables(e.tablesExternes)
          : await compterDepuisBase((await chargerStore()).baseLocale);
        modifier({ compteursModules: compteurs });
      } catch {
        // The counts stay as they were when the database cannot be read.
      }
    };

    const protegerNavigation = (navigation: () => void) => {
      const e = lire();
      if (e.ecranCourant === 'module' && e.formulaireModifie) {
        modifier({ menuModulesOuvert: false, menuPlusOuvert: false, navigationEnAttente: navigation });
      } else {
        navigation();
      }
    };

    const ouvrirModule = (moduleId: string) =>
      protegerNavigation(() => {
        const e = lire();
        modifier({
          pileNavigation: empilerEmplacement(
            e.pileNavigation,
            emplacementCourant(e.ecranCourant, e.moduleCourant),
            { ecran: 'module', moduleId },
          ),
          formulaireModifie: false,
          sousVueModule: 'liste',
          moduleCourant: moduleId,
          ecranCourant: 'module',
          menuModulesOuvert: false,
          menuPlusOuvert: false,
        });
        remonterEnHaut();
      });

    const chargerPourEcran = async (ecran: IdEcran) => {
      try {
        if (ecran === 'equipe') {
          const { baseLocale } = await chargerStore();
          modifier({ listeComptes: (await baseLocale.comptes.toArray()) as EtatApplication['listeComptes'] });
        } else if (ecran === 'journal') {
          const { baseLocale } = await chargerStore();
          const entrees = await baseLocale.journal.orderBy('horodatage').reverse().limit(80).toArray();
          modifier({ entreesJournal: entrees });
        }
      } catch {
        // The screen shows what it had; it offers its own reload.
      }
    };

    const ouvrirEcran = (ecran: IdEcran, reinitialiser = false) => {
      const e = lire();
      if (ecranRefuse(ecran, droitsDuRole(e.compteCourant?.role), e.modeSecondaire)) return;
      protegerNavigation(() => {
        const maintenant = lire();
        const changements: Partial<EtatApplication> = {
          pileNavigation:
            reinitialiser || ecran === 'accueil'
              ? []
              : empilerEmplacement(
                  maintenant.pileNavigation,
                  emplacementCourant(maintenant.ecranCourant, maintenant.moduleCourant),
                  { ecran },
                ),
          formulaireModifie: false,
          sousVueModule: 'liste',
          ecranCourant: ecran,
          menuModulesOuvert: false,
          menuPlusOuvert: false,
        };
        if (ecran === 'parametres') {
          changements.ongletParametres = 'tous';
          if (raccords.lireOrientationsDocuments) changements.orientationsDocuments = raccords.lireOrientationsDocuments();
        }
        modifier(changements);
        remonterEnHaut();
        if (ecran === 'accueil') void recompterFiches();
        void chargerPourEcran(ecran);
      });
    };

    const executerRetour = () => {
      marquerRetourTraite(true);
      const issue = etapeRetour(lire(), {
        contientClasse: (classe) => document.getElementsByClassName(classe).length > 0,
        lever: (nom, annulable) => {
          const evenement = new Event(nom, { cancelable: annulable });
          const nonAnnule = window.dispatchEvent(evenement);
          return annulable && !nonAnnule;
        },
      });
      if (Object.keys(issue.changements).length > 0) modifier(issue.changements as Partial<EtatApplication>);
      if (issue.recompter) void recompterFiches();
    };

    const declencherRetour = () => {
      marquerRetourTraite(false);
      window.dispatchEvent(new Event(EVENEMENT_RETOUR));
    };

    return {
      lire,
      modifier,
      recompterFiches,
      protegerNavigation,
      ouvrirModule,
      ouvrirEcran,
      executerRetour,
      declencherRetour,
      compterDepuisTables: (tables: Record<string, readonly unknown[] | undefined>) => compterDepuisTables(tables),
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- built once: the seams are handed once for the page's life
  }, []);

  // Derived again when the QR Code encoder arrives (fetched with the first invitation shown).
  const [encodeurQrArrive, setEncodeurQrArrive] = useState(false);
  const lienInvitation = etat.invitationCourante?.lien_local;
  useEffect(() => {
    if (!encodeurQrAttendu(lienInvitation)) return;
    let actif = true;
    void chargerEncodeurQr().then(() => {
      if (actif) setEncodeurQrArrive(true);
    });
    return () => {
      actif = false;
    };
  }, [lienInvitation]);
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the QR Code encoder's arrival changes what valeursDerivees reads (module state), so it derives again
  const derives = useMemo(() => valeursDerivees(etat), [etat, encodeurQrArrive]);
  const racine: ContexteRacine = {
    etat,
    lire: fonctions.lire,
    modifier: fonctions.modifier,
    refs,
    droits,
    recompterFiches: fonctions.recompterFiches,
    compterDepuisTables: fonctions.compterDepuisTables,
    ouvrirEcran: fonctions.ouvrirEcran,
    ouvrirModule: fonctions.ouvrirModule,
    declencherRetour: fonctions.declencherRetour,
    protegerNavigation: fonctions.protegerNavigation,
    apresModificationDonnees: () => {
      const e = fonctions.lire();
      if (!e.modeSecondaire && e.etatWifiCourant.actif) raccords.apresModificationDonnees?.(racineCourante.current);
    },
    verrouillerSession: () => {
      if (raccords.verrouillerSession) void raccords.verrouillerSession(racineCourante.current);
    },
  };
  const racineCourante = useRef(racine);
  racineCourante.current = racine;

  // Start-up: the session's sequence when it is plugged in; else the owner's data are counted
  // and the shell shows without an account.
  useEffect(() => {
    const demarrer = async () => {
      if (raccords.demarrage) {
        await raccords.demarrage(racineCourante.current);
        return;
      }
      await fonctions.recompterFiches();
      fonctions.modifier({ applicationPrete: true });
    };
    demarrer().catch((erreur: unknown) => {
      // The local database could not be opened or read: say so rather than load forever.
      const texte = erreur instanceof Error ? erreur.message : String(erreur);
      setErreurDemarrage(texte || 'erreur inconnue');
    });
  // eslint-disable-next-line react-hooks/exhaustive-deps -- the start-up runs once: the seams are handed once for the page's life
  }, []);

  // Back sources: "kestro-back", the Android back button and the guarded page history.
  useEffect(() => {
    const surRetour = () => fonctions.executerRetour();
    window.addEventListener(EVENEMENT_RETOUR, surRetour);
    const retirer = installerSourcesRetour(surRetour);
    return () => {
      window.removeEventListener(EVENEMENT_RETOUR, surRetour);
      retirer();
    };
  }, [fonctions]);

  // Theme and form display follow the state and the account.
  const compteId = etat.compteCourant?.id;
  useEffect(() => {
    appliquerTheme(etat.theme, compteId);
  }, [etat.theme, compteId, etat.sessionVerrouillee]);
  useEffect(() => {
    appliquerAffichageFormulaire(etat.affichageFormulaire, compteId);
  }, [etat.affichageFormulaire, compteId]);

  // Form factor and header title: after the changes that redraw the header, and on every resize.
  useEffect(() => {
    const actualiser = () => {
      const telephone = appliquerModeTelephone();
      const e = fonctions.lire();
      if (telephone !== e.modeTelephone) {
        fonctions.modifier({
          modeTelephone: telephone,
          affichageFormulaire: lireAffichageFormulaire(e.compteCourant?.id),
        });
      }
      ajusterTitreEnTete(refs.titreEnTete, telephone);
    };
    const image = requestAnimationFrame(actualiser);
    window.addEventListener('resize', actualiser);
    window.addEventListener('orientationchange', actualiser);
    return () => {
      cancelAnimationFrame(image);
      window.removeEventListener('resize', actualiser);
      window.removeEventListener('orientationchange', actualiser);
    };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- runs after the changes that redraw the header; the functions and the reference cells stay for the root's life
  }, [compteId, etat.applicationPrete, etat.sessionVerrouillee, etat.ecranCourant]);

  useEffect(() => installerDetectionClavier(), []);

  // Once the first screen shows (lock screen, wizard), the frame after sign-in is fetched behind it,
  // with the database code on the owner's device; on a phone's join screen a little later, so that
  // its own files come first on a slow link (a phone works on the owner's data, not a database).
  const surEcranRejoindre = etat.modeSecondaire && (!etat.compteCourant || !etat.jetonWifi);
  useEffect(() => {
    if (!etat.applicationPrete) return;
    const minuterie = setTimeout(() => {
      cacheCadre.lire('cadre', chargerCadre);
      if (!fonctions.lire().modeSecondaire) chargerStore().catch(() => undefined);
    }, surEcranRejoindre ? 2000 : 0);
    return () => clearTimeout(minuterie);
  }, [etat.applicationPrete, surEcranRejoindre, fonctions]);

  for (const crochet of raccords.crochets ?? []) crochet(racine);

  // What the page shows, in order of precedence.
  if (!etat.applicationPrete) {
    if (erreurDemarrage) {
      return (
        <div class="kestro-chargement" role="alert">
          <p class="kestro-error">{`Le démarrage de ${configApplication.nom} a échoué : ${erreurDemarrage}`}</p>
          <p>Vos données locales ne sont pas modifiées. Fermez puis rouvrez l'application pour réessayer.</p>
        </div>
      );
    }
    return <div class="kestro-chargement">{`Chargement de ${configApplication.nom}...`}</div>;
  }
  if (etat.modeSecondaire && (!etat.compteCourant || !etat.jetonWifi)) {
    return <CadrePreSession refs={refs}>{raccords.rendreRejoindreEquipe?.(racine)}</CadrePreSession>;
  }
  if (!etat.compteCourant && raccords.rendreAssistant) {
    return <CadrePreSession refs={refs}>{raccords.rendreAssistant(racine)}</CadrePreSession>;
  }
  if (etat.sessionVerrouillee && !etat.modeSecondaire) {
    return <CadrePreSession refs={refs}>{raccords.rendreConnexion?.(racine)}</CadrePreSession>;
  }

  return <CadreSessionDiffere racine={racine} derives={derives} raccords={raccords} />;
}

