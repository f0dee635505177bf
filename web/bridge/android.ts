// The only door to the Android host, which lives outside this application. The host injects
// its plugin interface as `window.Capacitor`; our plugin there is `KestroNative`. Every
// method takes one object and answers one object, asynchronously.

export interface PoigneeEcouteAndroid {
  remove(): unknown;
}

export interface EvenementProgressionAndroid {
  receivedBytes?: unknown;
  totalBytes?: unknown;
  pct?: unknown;
}

type Methode<A, R> = (argument: A) => Promise<R>;

/** The plugin's methods; each may be missing from an older Android host. */
export interface PluginKestroNative {
  getAndroidId?: Methode<Record<string, never>, { id?: unknown }>;
  saveFile?: Methode<
    { filename: string; mimeType: string; base64: string; folder: string; openAfter: boolean },
    { path?: unknown }
  >;
  printPdf?: Methode<{ filename: string; base64: string; jobName: string; orientation: string }, unknown>;
  openWhatsApp?: Methode<{ url: string }, unknown>;
  renderPdfPages?: Methode<{ base64: string; maxWidth: number }, { pages?: unknown }>;
  shareFile?: Methode<
    { filename: string; mimeType: string; base64: string; title: string; folder: string },
    unknown
  >;
  startWifiServer?: Methode<{ port: number; snapshotJson: string }, { json?: unknown }>;
  stopWifiServer?: Methode<Record<string, never>, unknown>;
  wifiServerStatus?: Methode<Record<string, never>, { json?: unknown }>;
  updateWifiSnapshot?: Methode<{ snapshotJson: string }, { json?: unknown }>;
  decideWifiJoinRequest?: Methode<{ demandeId: string; accepter: boolean }, { json?: unknown }>;
  discoverWifiMaster?: Methode<{ pkg: string; code: string }, { json?: unknown }>;
  pullWifiMutations?: Methode<Record<string, never>, { json?: unknown }>;
  revokeWifiSession?: Methode<{ token: string }, unknown>;
  getUpdateManifest?: Methode<{ url: string }, { status?: unknown; body?: unknown; error?: unknown }>;
  downloadAndInstallUpdate?: Methode<
    { url: string; filename: string; expectedSha256: string },
    { ok?: unknown; launched?: unknown; permissionRequired?: unknown; path?: unknown; message?: unknown }
  >;
  installVerifiedApk?: Methode<
    { path: string; expectedSha256: string },
    { ok?: unknown; permissionRequired?: unknown; message?: unknown }
  >;
  addListener?: (
    evenement: 'updateProgress',
    rappel: (e: EvenementProgressionAndroid) => void,
  ) => PoigneeEcouteAndroid | Promise<PoigneeEcouteAndroid>;
}

export type MethodeAndroid = Exclude<keyof PluginKestroNative, 'addListener'>;

interface InterfacePluginsAndroid {
  isNativePlatform?: () => unknown;
  Plugins?: Record<string, unknown>;
}

/** The host's plugin interface, when the page runs inside the Android host. */
function interfacePluginsAndroid(): InterfacePluginsAndroid | null {
  const candidat = (globalThis as { Capacitor?: unknown }).Capacitor;
  return candidat && typeof candidat === 'object' ? (candidat as InterfacePluginsAndroid) : null;
}

/**
 * The plugin `KestroNative`, only when the plugin interface is present, says the page runs
 * natively, and carries the plugin; else null. Looked up at every call, never cached.
 */
export function pontAndroid(): PluginKestroNative | null {
  try {
    const interfacePlugins = interfacePluginsAndroid();
    if (!interfacePlugins || typeof interfacePlugins.isNativePlatform !== 'function') return null;
    if (interfacePlugins.isNativePlatform() !== true) return null;
    const plugin = interfacePlugins.Plugins?.KestroNative;
    return plugin && (typeof plugin === 'object' || typeof plugin === 'function')
      ? (plugin as PluginKestroNative)
      : null;
  } catch {
    return null;
  }
}

export function offreMethode(plugin: PluginKestroNative | null, methode: keyof PluginKestroNative): boolean {
  return !!plugin && typeof plugin[methode] === 'function';
}

/** Calls one plugin method; a method the plugin lacks fails like any plugin error. */
export async function appelerAndroid<M extends MethodeAndroid>(
  plugin: PluginKestroNative,
  methode: M,
  argument: Parameters<NonNullable<PluginKestroNative[M]>>[0],
): Promise<Awaited<ReturnType<NonNullable<PluginKestroNative[M]>>>> {
  const fonction = plugin[methode] as unknown;
  if (typeof fonction !== 'function') {
    throw new Error(`fonction ${methode} absente de l'application Android`);
  }
  return (await (fonction as (a: unknown) => Promise<unknown>).call(plugin, argument)) as Awaited<
    ReturnType<NonNullable<PluginKestroNative[M]>>
  >;
}

/** Subscribes to the download progress of an update; null when the plugin cannot. */
export async function ecouterProgressionAndroid(
  plugin: PluginKestroNative,
  rappel: (e: EvenementProgressionAndroid) => void,
): Promise<PoigneeEcouteAndroid | null> {
  if (typeof plugin.addListener !== 'function') return null;
  return await plugin.addListener.call(plugin, 'updateProgress', rappel);
}

/**
 * Listens to the Android host's back button (its application plugin `App`, event "backButton").
 * Gives the function that stops listening; without the Android host, a function that does nothing.
 */
export function ecouterBoutonRetourAndroid(rappel: () => void): () => void {
  const rien = () => {};
  try {
    const interfacePlugins = interfacePluginsAndroid();
    if (!interfacePlugins || typeof interfacePlugins.isNativePlatform !== 'function') return rien;
    if (interfacePlugins.isNativePlatform() !== true) return rien;
    const application = interfacePlugins.Plugins?.App as
      | { addListener?: (evenement: string, rappel: () => void) => unknown }
      | undefined;
    if (!application || typeof application.addListener !== 'function') return rien;
    const poignee = Promise.resolve(application.addListener.call(application, 'backButton', rappel));
    let retiree = false;
    return () => {
      if (retiree) return;
      retiree = true;
      poignee
        .then((p) => (p as PoigneeEcouteAndroid | undefined)?.remove?.())
        .catch(() => {
          /* the listener dies with the page anyway */
        });
    };
  } catch {
    return rien;
  }
}
