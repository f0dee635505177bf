// The window's test probe (see sonde_fenetre_pour_tests.h); built only with the window.
#ifdef KESTRO_AVEC_FENETRE

#include "shell/sonde_fenetre_pour_tests.h"

#include <cstdio>
#include <cstdlib>

#include "commun/json_texte.h"

namespace kestro {
namespace {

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

gboolean sonde_expiree(gpointer donnees) {
  sonde_echouer(*static_cast<SondeFenetre*>(donnees), "délai dépassé");
  return G_SOURCE_REMOVE;
}

}  // namespace

void sonde_noter_commande(SondeFenetre& sonde) {
  if (sonde.premiere_commande_vue) return;
  sonde.premiere_commande_vue = true;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sonde.depart);
  auto epoque =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  std::fprintf(stderr, "PREMIERE_COMMANDE_MS %lld\nPREMIERE_COMMANDE_EPOQUE_MS %lld\n",
               static_cast<long long>(ms.count()), static_cast<long long>(epoque.count()));
}

void sonde_lancer(SondeFenetre& sonde, WebKitWebView* vue) {
  const char* manifeste = std::getenv("KESTRO_SONDE_MANIFESTE");
  const std::string script = "const MANIFESTE = " + json_compact(manifeste ? manifeste : "") + ";\n" + kScriptSonde;
  webkit_web_view_call_async_javascript_function(vue, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 sonde_terminee, &sonde);
}

void sonde_echouer(SondeFenetre& sonde, const std::string& erreur) {
  if (!erreur.empty()) {
    std::printf("SONDE_ERREUR %s\n", erreur.c_str());
    std::fflush(stdout);
  }
  sonde.statut = 1;
  gtk_widget_destroy(sonde.fenetre);
}

void sonde_armer_delai(SondeFenetre& sonde) { g_timeout_add_seconds(60, sonde_expiree, &sonde); }

}  // namespace kestro

#endif
