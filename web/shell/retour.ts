// The one back step: whatever asked for "back" (a Retour button, the Android back button, the
// history), the innermost open layer closes first; only then does the stack pop.
import { conflitsVisibles, sansConflitsOfferts, type ConflitSync } from './formes-etat';
import { depilerEmplacement, emplacementCourant, type Emplacement } from './navigation';

export const EVENEMENT_RETOUR = 'kestro-back';
export const EVENEMENT_RETOUR_VISUALISEUR = 'kestro-back-viewer';
export const EVENEMENT_RETOUR_CALENDRIER = 'kestro-back-cal';
export const EVENEMENT_RETOUR_MODULE = 'kestro-back-module';
export const CLASSE_VISUALISEUR = 'kestro-doc-viewer-bg';
export const CLASSE_CALENDRIER = 'kestro-cal-popover';

/** What the back step reads of the root's state (and may change). */
export interface EtatRetour {
  documentOuvert: unknown;
  navigationEnAttente: unknown;
  modaleSauvegarde: unknown;
  conflits: readonly ConflitSync[];
  /** The signed-in account: a staff phone's conflicts wait for their own member. */
  compteCourant?: { id?: string } | null;
  menuModulesOuvert: boolean;
  menuPlusOuvert: boolean;
  ecranCourant: string;
  moduleCourant: string;
  pileNavigation: Emplacement[];
}

/** What the back step asks of the page: open layers drawn by other screens, and their events. */
export interface PageRetour {
  contientClasse(classe: string): boolean;
  /** Raises a window event; true when a listener cancelled it. */
  lever(nom: string, annulable: boolean): boolean;
}

export interface IssueRetour {
  changements: Partial<EtatRetour>;
  /** The step ended on the dashboard: the record counts are refreshed. */
  recompter: boolean;
}

const rien = (): IssueRetour => ({ changements: {}, recompter: false });

export function etapeRetour(etat: EtatRetour, page: PageRetour): IssueRetour {
  if (etat.documentOuvert) return { changements: { documentOuvert: null }, recompter: false };

  if (page.contientClasse(CLASSE_VISUALISEUR)) {
    if (page.lever(EVENEMENT_RETOUR_VISUALISEUR, true)) return rien();
  }
  if (page.contientClasse(CLASSE_CALENDRIER)) {
    page.lever(EVENEMENT_RETOUR_CALENDRIER, false);
    return rien();
  }
  if (etat.navigationEnAttente) return { changements: { navigationEnAttente: null }, recompter: false };
  if (etat.modaleSauvegarde) return { changements: { modaleSauvegarde: null }, recompter: false };
  // The conflicts offered now are dropped, as "Reporter" drops them; another member's stay for them.
  if (conflitsVisibles(etat.conflits, etat.compteCourant).length > 0) {
    return { changements: { conflits: sansConflitsOfferts(etat.conflits, etat.compteCourant) }, recompter: false };
  }
  if (etat.menuModulesOuvert || etat.menuPlusOuvert) {
    return { changements: { menuModulesOuvert: false, menuPlusOuvert: false }, recompter: false };
  }
  if (page.lever(EVENEMENT_RETOUR_MODULE, true)) return rien();

  const { precedent, nouvellePile } = depilerEmplacement(
    etat.pileNavigation,
    emplacementCourant(etat.ecranCourant, etat.moduleCourant),
  );
  if (!precedent) return rien();
  const changements: Partial<EtatRetour> = { pileNavigation: nouvellePile, ecranCourant: precedent.ecran };
  if (precedent.ecran === 'module' && precedent.moduleId) changements.moduleCourant = precedent.moduleId;
  return { changements, recompter: precedent.ecran === 'accueil' };
}
