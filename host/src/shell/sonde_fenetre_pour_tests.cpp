// The window's test probe (see sonde_fenetre_pour_tests.h); built only with the window.
#ifdef KESTRO_AVEC_FENETRE

#include "shell/sonde_fenetre_pour_tests.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "commun/json_texte.h"

namespace kestro {
namespace {

// Runs in the page as an async function body, which is why it can await and return at top level.
// It waits up to about five seconds for #root to get children. It then records in r: whether the
// context is secure; whether a fetch outside connect-src was refused and under which policy;
// whether a child frame got an invoker; the replies to a known command, an upper-case name and a
// post without a token; whether eval runs; whether IndexedDB and localStorage work; an optional
// manifest check; and the title, size, mount state and unloaded stylesheets. It returns r as JSON
// text.
constexpr const char* kScriptSonde = R"JS(
const r = {};
const limite = (p) => Promise.race([p, new Promise((ok) => setTimeout(() => ok('délai'), 3000))]);
const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));
const racine = () => document.getElementById('root')?.childElementCount ?? 0;
for (let i = 0; i < 50 && racine() === 0; i++) await pause(100);
r.securise = window.isSecureContext;
// A LAN address outside connect-src (a loopback one, so nothing leaves the machine if it passed).
const politiques = [];
const violation = (e) => { if (String(e.blockedURI).startsWith('http://127.0.0.2')) politiques.push(e.originalPolicy); };
document.addEventListener('securitypolicyviolation', violation);
r.lan = await limite(fetch('http://127.0.0.2:9/api/wifi/status').then(() => 'permis', () => 'refusé'));
await pause(300);
document.removeEventListener('securitypolicyviolation', violation);
r.lan_politiques = politiques;
// A frame of the page gets no invoker of its own.
const cadre = document.createElement('iframe');
await limite(new Promise((ok) => { cadre.onload = ok; cadre.srcdoc = '<p>cadre</p>'; document.body.appendChild(cadre); }));
r.cadre = typeof cadre.contentWindow?.__KESTRO__;
cadre.remove();
try { r.source = await limite(window.__KESTRO__.core.invoke('lire_source_appareil', {})); }
catch (e) { r.source_erreur = String(e); }
try { r.inconnue = 'acceptée: ' + await limite(window.__KESTRO_INTERNALS__.invoke('LIRE_SOURCE_APPAREIL', {})); }
catch (e) { r.inconnue = typeof e === 'string' ? e : 'rejet non textuel'; }
try { (0, eval)('1'); r.eval = 'permis'; } catch (e) { r.eval = 'bloqué'; }
r.sans_jeton = await window.webkit.messageHandlers.kestro
  .postMessage(JSON.stringify({ commande: 'lire_source_appareil', args: {} }))
  .then((v) => 'accepté', (e) => String(e && e.message));
try {
  r.indexeddb = await limite(new Promise((ok, ko) => {
    const o = indexedDB.open('kestro-sonde');
    o.onsuccess = () => { o.result.close(); ok('ok'); };
    o.onerror = () => ko(o.error);
  }));
} catch (e) { r.indexeddb = String(e); }
try { localStorage.setItem('kestro-sonde', '1'); r.stockage = localStorage.getItem('kestro-sonde'); } catch (e) { r.stockage = String(e); }
if (MANIFESTE) {
  try { r.manifeste = await limite(window.__KESTRO__.core.invoke('verifier_manifeste_maj_http', { url: MANIFESTE })); }
  catch (e) { r.manifeste_erreur = String(e); }
}
r.titre = document.title;
r.taille = innerWidth + 'x' + innerHeight;
r.monte = racine() > 0;
const feuilles = [...document.querySelectorAll('link[rel="stylesheet"]')];
r.feuilles = feuilles.length;
r.feuilles_refusees = feuilles.filter((l) => !(l.sheet && l.sheet.cssRules.length > 0)).map((l) => l.getAttribute('href'));
return JSON.stringify(r);
)JS";

// Completion of the probe script. It prints SONDE with the result, or prints SONDE_ERREUR and sets
// statut to 1. In both cases it then asks for a 100x100 window, and half a second later prints the
// size GTK kept and destroys the window.
void sonde_terminee(GObject* objet, GAsyncResult* resultat, gpointer donnees) {
  auto* sonde = static_cast<SondeFenetre*>(donnees);
  GError* erreur = nullptr;
  JSCValue* valeur = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objet), resultat, &erreur);
  if (!valeur) {
    std::printf("SONDE_ERREUR %s\n", erreur ? erreur->message : "inconnue");
    if (erreur) g_error_free(erreur);
    sonde->statut = 1;
  } else {
    gchar* texte = jsc_value_to_string(valeur);
    std::printf("SONDE %s\n", texte);
    g_free(texte);
    g_object_unref(valeur);
  }
  std::fflush(stdout);
  // Then ask for a window far below its minimum size and report what it became.
  gtk_window_resize(GTK_WINDOW(sonde->fenetre), 100, 100);
  g_timeout_add(
      500,
      [](gpointer d) -> gboolean {
        auto* s = static_cast<SondeFenetre*>(d);
        int largeur = 0, hauteur = 0;
        gtk_window_get_size(GTK_WINDOW(s->fenetre), &largeur, &hauteur);
        std::printf("SONDE_TAILLE_REDUITE %dx%d\n", largeur, hauteur);
        std::fflush(stdout);
        gtk_widget_destroy(s->fenetre);
        return G_SOURCE_REMOVE;
      },
      sonde);
}

// Fires 60 seconds after sonde_armer_delai and fails the probe with a timeout message; returning
// G_SOURCE_REMOVE makes it fire only once.
gboolean sonde_expiree(gpointer donnees) {
  sonde_echouer(*static_cast<SondeFenetre*>(donnees), "délai dépassé");
  return G_SOURCE_REMOVE;
}

// ---- Steps (KESTRO_SONDE_ETAPES). ----

void etape_suivante(SondeFenetre& sonde);

// One-shot timer callback that resumes the step list after the pause that etape_suivante
// schedules.
gboolean etape_apres_pause(gpointer donnees) {
  etape_suivante(*static_cast<SondeFenetre*>(donnees));
  return G_SOURCE_REMOVE;
}

// Completion of a step's script. It prints SONDE_ETAPE with the step's 1-based number and its
// result as compact JSON, then runs the next step; a script failure ends the probe. For example, a
// first step returning {a:1} prints SONDE_ETAPE 1 {"a":1}.
void script_etape_fini(GObject* objet, GAsyncResult* resultat, gpointer donnees) {
  auto* sonde = static_cast<SondeFenetre*>(donnees);
  GError* erreur = nullptr;
  JSCValue* valeur = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objet), resultat, &erreur);
  if (!valeur) {
    const std::string message = erreur ? erreur->message : "inconnue";
    if (erreur) g_error_free(erreur);
    sonde_echouer(*sonde, "étape " + std::to_string(sonde->etape) + " : " + message);
    return;
  }
  // When jsc_value_to_json gives no text, the step's result is printed as null.
  gchar* json = jsc_value_to_json(valeur, 0);
  std::printf("SONDE_ETAPE %zu %s\n", sonde->etape, json ? json : "null");
  std::fflush(stdout);
  g_free(json);
  g_object_unref(valeur);
  etape_suivante(*sonde);
}

// A key as the keyboard gives it to the window: the event goes into GDK's queue and reaches the
// page by the way every key takes (the window, its focused view, the page's engine).
// `touche`: a GDK key name, after "Shift+" for the shifted key.
bool appuyer_touche(SondeFenetre& sonde, std::string touche) {
  // For example, "Shift+Tab" leaves touche as "Tab" with the Shift mask, and the keysym then
  // becomes ISO_Left_Tab. A name GDK does not know gives VoidSymbol, and the function returns
  // false.
  guint modificateurs = 0;
  if (touche.rfind("Shift+", 0) == 0) {
    modificateurs = GDK_SHIFT_MASK;
    touche = touche.substr(6);
  }
  guint symbole = gdk_keyval_from_name(touche.c_str());
  // Shift and Tab: X names the key the shifted Tab.
  if (symbole == GDK_KEY_Tab && modificateurs == GDK_SHIFT_MASK) symbole = GDK_KEY_ISO_Left_Tab;
  GdkWindow* fenetre = gtk_widget_get_window(sonde.fenetre);
  GdkDisplay* affichage = gdk_display_get_default();
  GdkKeymapKey* touches = nullptr;
  gint nombre = 0;
  // Fails when the window is not realised, or when no key on the current keymap produces the
  // symbol, because the event needs a hardware keycode.
  if (symbole == GDK_KEY_VoidSymbol || !fenetre ||
      !gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(affichage), symbole, &touches, &nombre) ||
      nombre == 0) {
    return false;
  }
  // Only the first keymap entry is used, and the array GDK allocated is freed straight away.
  const guint16 code = static_cast<guint16>(touches[0].keycode);
  g_free(touches);
  // Sends a press and then a release. Each is a fresh event holding its own reference to the
  // window, and is queued on the display so GTK dispatches it like keyboard input.
  // gdk_display_put_event queues a copy, so the local event is freed at once.
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* evenement = gdk_event_new(type);
    evenement->key.window = GDK_WINDOW(g_object_ref(fenetre));
    evenement->key.send_event = FALSE;
    evenement->key.time = GDK_CURRENT_TIME;
    evenement->key.state = modificateurs;
    evenement->key.keyval = symbole;
    evenement->key.hardware_keycode = code;
    gdk_event_set_device(evenement, gdk_seat_get_keyboard(gdk_display_get_default_seat(affichage)));
    gdk_display_put_event(affichage, evenement);
    gdk_event_free(evenement);
  }
  return true;
}

// Runs the step at index etape, advancing the index before acting so callbacks see how many steps
// have started. Past the last step it destroys the window. A step is the first match of script,
// touche, taille (two ints) or liberer; anything else fails the probe.
void etape_suivante(SondeFenetre& sonde) {
  if (sonde.etape >= sonde.etapes.size()) {
    gtk_widget_destroy(sonde.fenetre);
    return;
  }
  const nlohmann::json& etape = sonde.etapes[sonde.etape++];
  if (etape.contains("script") && etape["script"].is_string()) {
    const std::string script = etape["script"].get<std::string>();
    // The script text runs as an async function body. script_etape_fini continues the chain, so no
    // pause is scheduled here.
    webkit_web_view_call_async_javascript_function(sonde.vue, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                   script_etape_fini, &sonde);
    return;
  }
  if (etape.contains("touche") && etape["touche"].is_string()) {
    if (!appuyer_touche(sonde, etape["touche"].get<std::string>())) {
      sonde_echouer(sonde, "touche inconnue : " + etape["touche"].dump());
      return;
    }
  } else if (etape.contains("taille") && etape["taille"].is_array() && etape["taille"].size() == 2) {
    gtk_window_resize(GTK_WINDOW(sonde.fenetre), etape["taille"][0].get<int>(), etape["taille"][1].get<int>());
  } else if (etape.contains("liberer")) {
    sonde.liberees = true;
    for (WebKitURISchemeRequest* requete : sonde.retenues) {
      sonde.servir(requete, sonde.donnees_servir);
      g_object_unref(requete);
    }
    sonde.retenues.clear();
  } else {
    sonde_echouer(sonde, "étape inconnue : " + etape.dump());
    return;
  }
  // What a key, a size or a file sets off reaches the page on its own; the next script waits for it.
  g_timeout_add(50, etape_apres_pause, &sonde);
}

// Returns false when KESTRO_SONDE_ETAPES is unset or empty, so that sonde_lancer runs the fixed
// probe script instead. Otherwise it returns true, and a repeated call starts nothing new because
// etapes_lancees is already set.
bool lancer_etapes(SondeFenetre& sonde, WebKitWebView* vue) {
  const char* chemin = std::getenv("KESTRO_SONDE_ETAPES");
  if (!chemin || !*chemin) return false;
  if (sonde.etapes_lancees) return true;
  sonde.etapes_lancees = true;
  sonde.vue = vue;
  // The window holds the keyboard focus, as the one a person types in (no window manager gives it here).
  gdk_window_focus(gtk_widget_get_window(sonde.fenetre), GDK_CURRENT_TIME);
  std::ifstream fichier(chemin);
  std::stringstream texte;
  texte << fichier.rdbuf();
  // Parses without exceptions. An unreadable or missing file yields a discarded value, which is
  // not an array and so fails the probe.
  sonde.etapes = nlohmann::json::parse(texte.str(), nullptr, false);
  if (!sonde.etapes.is_array()) {
    sonde_echouer(sonde, std::string("étapes illisibles : ") + chemin);
    return true;
  }
  etape_suivante(sonde);
  return true;
}

}  // namespace

// Keeps the page-serving callback so held requests can be released later. It splits
// KESTRO_SONDE_RETENIR on commas into substrings to hold, skipping empty pieces; for example,
// "a,,b" gives a and b.
void sonde_preparer(SondeFenetre& sonde, void (*servir)(WebKitURISchemeRequest*, gpointer), gpointer donnees) {
  sonde.servir = servir;
  sonde.donnees_servir = donnees;
  const char* motifs = std::getenv("KESTRO_SONDE_RETENIR");
  std::stringstream liste(motifs ? motifs : "");
  for (std::string motif; std::getline(liste, motif, ',');) {
    if (!motif.empty()) sonde.motifs_retenus.push_back(motif);
  }
}

// Holds a request, taking a reference to it, when its path contains any of the held substrings and
// nothing has been released yet. For example, the substring chunk holds /assets/chunk-1.js. A
// return of true tells the caller the request was held.
bool sonde_retenir(SondeFenetre& sonde, WebKitURISchemeRequest* requete) {
  if (sonde.liberees) return false;
  const gchar* chemin = webkit_uri_scheme_request_get_path(requete);
  const std::string texte = chemin ? chemin : "";
  for (const std::string& motif : sonde.motifs_retenus) {
    if (texte.find(motif) != std::string::npos) {
      sonde.retenues.push_back(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(requete)));
      return true;
    }
  }
  return false;
}

// Prints to standard error, only once per run, the milliseconds from depart to the first host
// command, together with the wall-clock milliseconds since the epoch.
void sonde_noter_commande(SondeFenetre& sonde) {
  if (sonde.premiere_commande_vue) return;
  sonde.premiere_commande_vue = true;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sonde.depart);
  auto epoque =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(stderr, "PREMIERE_COMMANDE_MS %lld\nPREMIERE_COMMANDE_EPOQUE_MS %lld\n",
               static_cast<long long>(ms.count()), static_cast<long long>(epoque.count()));
}

// Runs the step list when one is given. Otherwise it defines MANIFESTE from
// KESTRO_SONDE_MANIFESTE, JSON-quoted, ahead of the probe script and runs it with sonde_terminee
// as its completion.
void sonde_lancer(SondeFenetre& sonde, WebKitWebView* vue) {
  if (lancer_etapes(sonde, vue)) return;
  const char* manifeste = std::getenv("KESTRO_SONDE_MANIFESTE");
  const std::string script = "const MANIFESTE = " + json_compact(manifeste ? manifeste : "") + ";\n" + kScriptSonde;
  webkit_web_view_call_async_javascript_function(vue, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 sonde_terminee, &sonde);
}

// Prints the reason unless it is empty, marks the run as failed with statut 1, and destroys the
// window.
void sonde_echouer(SondeFenetre& sonde, const std::string& erreur) {
  if (!erreur.empty()) {
    std::printf("SONDE_ERREUR %s\n", erreur.c_str());
    std::fflush(stdout);
  }
  sonde.statut = 1;
  gtk_widget_destroy(sonde.fenetre);
}

// One-shot 60-second guard against a probe that never finishes.
void sonde_armer_delai(SondeFenetre& sonde) { g_timeout_add_seconds(60, sonde_expiree, &sonde); }

}  // namespace kestro

#endif
