// The two outside sources of "back" besides the in-app buttons: the Android host's back button
// and the page history, which keeps a guard entry so that the back gesture never leaves the page.

interface PoigneeEcoute {
  remove?: () => unknown;
}
interface PluginApplicationAndroid {
  addListener?: (evenement: 'backButton', rappel: () => void) => PoigneeEcoute | Promise<PoigneeEcoute>;
}

/** The Android host's application plugin, when the page runs inside that host. */
function pluginApplicationAndroid(): PluginApplicationAndroid | null {
  try {
    const plugins = (globalThis as { Capacitor?: { Plugins?: Record<string, unknown> } }).Capacitor?.Plugins;
    const plugin = plugins?.App;
    return plugin && typeof plugin === 'object' ? (plugin as PluginApplicationAndroid) : null;
  } catch {
    return null;
  }
}

export const ETAT_GARDE = { kestroGuard: 1 } as const;

export function estPageRejoindre(chemin: string): boolean {
  return chemin.includes('rejoindre-equipe');
}

/** Installs the Android and history sources; returns what removes them. */
export function installerSourcesRetour(etapeRetour: () => void): () => void {
  let poignee: PoigneeEcoute | null = null;
  let retire = false;
  const android = pluginApplicationAndroid();
  if (android && typeof android.addListener === 'function') {
    try {
      void Promise.resolve(android.addListener('backButton', etapeRetour))
        .then((p) => {
          if (retire) p?.remove?.();
          else poignee = p;
        })
        .catch(() => undefined);
    } catch {
      // Without the listener the in-app buttons still go back.
    }
  }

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
    retire = true;
    window.removeEventListener('popstate', surPopstate);
    try {
      poignee?.remove?.();
    } catch {
      // Nothing more to do.
    }
  };
}
