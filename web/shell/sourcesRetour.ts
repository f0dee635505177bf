// The two outside sources of "back" besides the in-app buttons: the Android host's back button
// and the page history, which keeps a guard entry so that the back gesture never leaves the page.
import { ecouterBoutonRetourAndroid } from '../bridge';

export const ETAT_GARDE = { kestroGuard: 1 } as const;

/**
 * The window flag the Android host may read after raising a back step: true once the page took the
 * step, cleared before an in-app "Retour" raises one. The page itself never reads it.
 */
export function marquerRetourTraite(traite: boolean): void {
  (window as { __kestroBackHandled?: boolean }).__kestroBackHandled = traite;
}

export function estPageRejoindre(chemin: string): boolean {
  return chemin.includes('rejoindre-equipe');
}

/** Installs the Android and history sources; returns what removes them. */
export function installerSourcesRetour(etapeRetour: () => void): () => void {
  const arreterAndroid = ecouterBoutonRetourAndroid(etapeRetour);

  const surPopstate = () => {
    if (estPageRejoindre(window.location.pathname)) return;
    etapeRetour();
    try {
      window.history.pushState(ETAT_GARDE, '');
    } catch {
      // History refused: the step has still run.
    }
  };
  if (!estPageRejoindre(window.location.pathname)) {
    try {
      window.history.replaceState(ETAT_GARDE, '');
      window.history.pushState(ETAT_GARDE, '');
    } catch {
      // History refused: back gestures then behave as the browser's own.
    }
  }
  window.addEventListener('popstate', surPopstate);

  return () => {
    window.removeEventListener('popstate', surPopstate);
    arreterAndroid();
  };
}
