// The window back end: GTK 3 and WebKitGTK. The page is served from the embedded files on the
// application's own scheme and reaches the host only through one script message handler.
#include "shell/fenetre.h"

#ifndef KESTRO_AVEC_FENETRE

namespace kestro {
int lancer_fenetre(const ContexteApplication&, EtatHote&, const OptionsFenetre&, std::string& erreur) {
  erreur = "ce programme a été construit sans fenêtre (WebKitGTK absent)";
  return -1;
}
}  // namespace kestro

#else

#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <cstdio>
#include <memory>

#include "fichiers_embarques.h"
#include "main/json_texte.h"
#include "platform/dossiers.h"
#include "shell/script_invocateur.h"

namespace kestro {
namespace {

struct Fenetre {
  const ContexteApplication* contexte = nullptr;
  EtatHote* etat = nullptr;
  OptionsFenetre options;
  std::string origine;  // "kestro://app", or the development server's origin
  std::string jeton;    // this run's secret shared with the injected script only
  std::string adresse_depart;  // the page the window opens (and comes back to)
  GtkWidget* fenetre = nullptr;
  WebKitWebView* vue = nullptr;
  int statut = 0;
  bool premiere_commande_vue = false;
  std::chrono::steady_clock::time_point depart = std::chrono::steady_clock::now();
};

std::string jeton_aleatoire() {
  unsigned char octets[32];
  if (RAND_bytes(octets, sizeof octets) != 1) return {};
  static const char* hex = "0123456789abcdef";
  std::string texte;
  for (unsigned char o : octets) {
    texte += hex[o >> 4];
    texte += hex[o & 15];
  }
  return texte;
}

std::string origine_de(const std::string& url) {
  auto debut = url.find("://");
  if (debut == std::string::npos) return url;
  auto fin = url.find('/', debut + 3);
  return fin == std::string::npos ? url : url.substr(0, fin);
}

bool commence_par(const std::string& texte, const std::string& prefixe) {
  return texte.compare(0, prefixe.size(), prefixe) == 0;
}

// ---- The application's scheme: embedded files with the security policy header. ----

void servir_requete(WebKitURISchemeRequest* requete, gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  const std::string uri = webkit_uri_scheme_request_get_uri(requete);
  if (!commence_par(uri, std::string(kOrigineApplication) + "/") && uri != kOrigineApplication) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Hôte inconnu");
    webkit_uri_scheme_request_finish_error(requete, e);
    g_error_free(e);
    return;
  }
  const gchar* chemin_brut = webkit_uri_scheme_request_get_path(requete);
  gchar* chemin = g_uri_unescape_string(chemin_brut ? chemin_brut : "/", nullptr);
  std::optional<FichierServi> fichier = servir_fichier_statique(chemin ? chemin : "/");
  g_free(chemin);
  if (!fichier) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "index.html introuvable");
    webkit_uri_scheme_request_finish_error(requete, e);
    g_error_free(e);
    return;
  }
  auto* octets = new std::string(std::move(fichier->octets));
  GBytes* bloc = g_bytes_new_with_free_func(octets->data(), octets->size(),
                                            [](gpointer p) { delete static_cast<std::string*>(p); }, octets);
  GInputStream* flux = g_memory_input_stream_new_from_bytes(bloc);
  WebKitURISchemeResponse* reponse = webkit_uri_scheme_response_new(flux, static_cast<gint64>(g_bytes_get_size(bloc)));
  webkit_uri_scheme_response_set_status(reponse, 200, nullptr);
  SoupMessageHeaders* entetes = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // The type goes in the headers too: headers set on the response replace the type set alone, and
  // a style sheet without "text/css" is refused in strict mode.
  soup_message_headers_append(entetes, "Content-Type", fichier->type_contenu.c_str());
  soup_message_headers_append(entetes, "Content-Security-Policy", f->contexte->politique_securite.c_str());
  soup_message_headers_append(entetes, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(reponse, entetes);  // takes the headers
  webkit_uri_scheme_response_set_content_type(reponse, fichier->type_contenu.c_str());
  webkit_uri_scheme_request_finish_with_response(requete, reponse);
  g_object_unref(reponse);
  g_object_unref(flux);
  g_bytes_unref(bloc);
}

// ---- Command messages from the page. ----

// Replies travel as the reply's error text, whatever the outcome: it is the one form that needs
// no JavaScript context on this side (a message's context kept past its signal crashes the view).
// The injected script reads the envelope back out of it.
struct ReponseEnAttente {
  WebKitScriptMessageReply* reponse;
  std::string enveloppe;
};

gboolean envoyer_reponse(gpointer donnees) {
  auto* attente = static_cast<ReponseEnAttente*>(donnees);
  webkit_script_message_reply_return_error_message(attente->reponse, attente->enveloppe.c_str());
  webkit_script_message_reply_unref(attente->reponse);
  delete attente;
  return G_SOURCE_REMOVE;
}

// Answers on the GTK main thread, whichever thread the command finished on.
void repondre_page(WebKitScriptMessageReply* reponse, const ResultatCommande& r) {
  auto* attente = new ReponseEnAttente{webkit_script_message_reply_ref(reponse), json_compact(enveloppe_reponse(r))};
  g_main_context_invoke(nullptr, envoyer_reponse, attente);
}

gboolean message_recu(WebKitUserContentManager*, JSCValue* valeur, WebKitScriptMessageReply* reponse,
                      gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  if (f->options.sonde && !f->premiere_commande_vue) {
    f->premiere_commande_vue = true;
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - f->depart);
    auto epoque = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::system_clock::now().time_since_epoch());
    std::fprintf(stderr, "PREMIERE_COMMANDE_MS %lld\nPREMIERE_COMMANDE_EPOQUE_MS %lld\n",
                 static_cast<long long>(ms.count()), static_cast<long long>(epoque.count()));
  }
  nlohmann::json message;
  if (jsc_value_is_string(valeur)) {
    gchar* texte = jsc_value_to_string(valeur);
    message = json_lire(texte ? texte : "");
    g_free(texte);
  }
  // Only the injected script of the application's top frame knows the secret; and the window
  // must still be showing the application's origin.
  const gchar* uri_vue = webkit_web_view_get_uri(f->vue);
  const std::string jeton = message.is_object() && message.contains("jeton") && message["jeton"].is_string()
                                ? message["jeton"].get<std::string>()
                                : std::string();
  const bool jeton_valide =
      jeton.size() == f->jeton.size() && CRYPTO_memcmp(jeton.data(), f->jeton.data(), jeton.size()) == 0;
  if (!jeton_valide || !uri_vue || !commence_par(uri_vue, f->origine + "/") || !message.contains("commande") ||
      !message["commande"].is_string()) {
    repondre_page(reponse, ResultatCommande::echec("Message refusé : il ne vient pas de l'application."));
    return TRUE;
  }
  const std::string nom = message["commande"].get<std::string>();
  static const nlohmann::json kSansArguments = nlohmann::json::object();
  auto membre_args = message.find("args");
  const nlohmann::json& arguments = membre_args != message.end() ? *membre_args : kSansArguments;
  // The reply is held until the channel answers (or is dropped, which answers too).
  struct Destinataire {
    explicit Destinataire(WebKitScriptMessageReply* r) : reponse(webkit_script_message_reply_ref(r)) {}
    WebKitScriptMessageReply* reponse;
    ~Destinataire() { webkit_script_message_reply_unref(reponse); }
    Destinataire(const Destinataire&) = delete;
    Destinataire& operator=(const Destinataire&) = delete;
  };
  auto destinataire = std::make_shared<Destinataire>(reponse);
  CanalReponse canal([destinataire](const ResultatCommande& r) { repondre_page(destinataire->reponse, r); });
  if (!aiguiller_commande(*f->etat, nom, arguments, canal)) {
    canal.repondre(ResultatCommande::echec(message_commande_inconnue(nom)));
  }
  return TRUE;
}

// ---- Navigation: the main frame stays on the application. ----

gboolean decider_politique(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                           gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  auto dans_application = [f](const std::string& uri) { return uri == f->origine || commence_par(uri, f->origine + "/"); };
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // Whatever started it, the main frame only ever shows a document of the application.
    auto* reponse = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(reponse)) return FALSE;
    const std::string uri = webkit_uri_request_get_uri(webkit_response_policy_decision_get_request(reponse));
    if (dans_application(uri)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  const std::string uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  // Frames the page builds itself (the print frame) stay allowed.
  const bool cadre_local = uri == "about:blank" || uri == "about:srcdoc" || commence_par(uri, "data:") ||
                           commence_par(uri, "blob:");
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && (dans_application(uri) || cadre_local)) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  // Leaving the application: links go through the host's own allow-list, never in the window.
  webkit_policy_decision_ignore(decision);
  if ((commence_par(uri, "https://") || commence_par(uri, "http://")) &&
      webkit_navigation_action_is_user_gesture(action)) {
    CanalReponse ignore([](const ResultatCommande&) {});
    aiguiller_commande(*f->etat, "ouvrir_url_externe", nlohmann::json{{"url", uri}}, ignore);
  }
  return TRUE;
}

gboolean refuser_permission(WebKitWebView*, WebKitPermissionRequest* demande, gpointer) {
  webkit_permission_request_deny(demande);
  return TRUE;
}

GtkWidget* refuser_nouvelle_vue(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

// ---- Test probe. ----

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
  auto* f = static_cast<Fenetre*>(donnees);
  GError* erreur = nullptr;
  JSCValue* valeur = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(objet), resultat, &erreur);
  if (!valeur) {
    std::printf("SONDE_ERREUR %s\n", erreur ? erreur->message : "inconnue");
    if (erreur) g_error_free(erreur);
    f->statut = 1;
  } else {
    gchar* texte = jsc_value_to_string(valeur);
    std::printf("SONDE %s\n", texte);
    g_free(texte);
    g_object_unref(valeur);
  }
  std::fflush(stdout);
  // Then ask for a window far below its minimum size and report what it became.
  gtk_window_resize(GTK_WINDOW(f->fenetre), 100, 100);
  g_timeout_add(
      500,
      [](gpointer d) -> gboolean {
        auto* fen = static_cast<Fenetre*>(d);
        int largeur = 0, hauteur = 0;
        gtk_window_get_size(GTK_WINDOW(fen->fenetre), &largeur, &hauteur);
        std::printf("SONDE_TAILLE_REDUITE %dx%d\n", largeur, hauteur);
        std::fflush(stdout);
        gtk_widget_destroy(fen->fenetre);
        return G_SOURCE_REMOVE;
      },
      f);
}

void chargement_change(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  if (evenement == WEBKIT_LOAD_COMMITTED) {
    // Navigations that never reach a policy on their response (about:blank) are caught here:
    // the main frame goes back to the application, whose data are in its own storage.
    const gchar* uri = webkit_web_view_get_uri(vue);
    const std::string adresse = uri ? uri : "";
    if (adresse != f->origine && !commence_par(adresse, f->origine + "/")) {
      webkit_web_view_load_uri(vue, f->adresse_depart.c_str());
      return;
    }
  }
  if (!f->options.sonde || evenement != WEBKIT_LOAD_FINISHED) return;
  // KESTRO_SONDE_MANIFESTE (tests, with a fake curl) also sends one long command through the pool.
  const char* manifeste = std::getenv("KESTRO_SONDE_MANIFESTE");
  const std::string script = "const MANIFESTE = " + json_compact(manifeste ? manifeste : "") + ";\n" + kScriptSonde;
  webkit_web_view_call_async_javascript_function(vue, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
                                                 sonde_terminee, f);
}

gboolean chargement_echoue(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* erreur, gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  if (f->options.sonde) {
    std::printf("SONDE_ERREUR chargement de %s : %s\n", uri, erreur ? erreur->message : "");
    std::fflush(stdout);
    f->statut = 1;
    gtk_widget_destroy(f->fenetre);
  }
  return FALSE;
}

void processus_web_termine(WebKitWebView*, WebKitWebProcessTerminationReason raison, gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  std::fprintf(stderr, "Le moteur de la page s'est arrêté (raison %d).\n", static_cast<int>(raison));
  if (f->options.sonde) {
    f->statut = 1;
    gtk_widget_destroy(f->fenetre);
  } else {
    // Reload the application rather than leave an empty window.
    webkit_web_view_reload(f->vue);
  }
}

gboolean sonde_expiree(gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  std::printf("SONDE_ERREUR délai dépassé\n");
  std::fflush(stdout);
  f->statut = 1;
  gtk_widget_destroy(f->fenetre);
  return G_SOURCE_REMOVE;
}

// The application's icon, from the embedded images when the front end carries them.
void poser_icone(GtkWindow* fenetre) {
  for (const char* chemin : {"/icon-256.png", "/favicon-48x48.png"}) {
    if (!chercher_fichier_compresse(chemin)) continue;
    auto image = servir_fichier_statique(chemin);
    if (!image) continue;
    GdkPixbufLoader* lecteur = gdk_pixbuf_loader_new();
    const bool lu = gdk_pixbuf_loader_write(lecteur, reinterpret_cast<const guchar*>(image->octets.data()),
                                            image->octets.size(), nullptr) &&
                    gdk_pixbuf_loader_close(lecteur, nullptr);
    if (lu) {
      if (GdkPixbuf* icone = gdk_pixbuf_loader_get_pixbuf(lecteur)) gtk_window_set_icon(fenetre, icone);
    } else {
      gdk_pixbuf_loader_close(lecteur, nullptr);
    }
    g_object_unref(lecteur);
    if (lu) return;
  }
}

}  // namespace

int lancer_fenetre(const ContexteApplication& contexte, EtatHote& etat, const OptionsFenetre& options,
                   std::string& erreur) {
  if (!gtk_init_check(nullptr, nullptr)) {
    erreur = "affichage indisponible (aucun écran graphique)";
    return -1;
  }
  auto f = std::make_unique<Fenetre>();
  f->contexte = &contexte;
  f->etat = &etat;
  f->options = options;
  f->origine = contexte.url_developpement ? origine_de(*contexte.url_developpement) : kOrigineApplication;
  f->jeton = jeton_aleatoire();
  if (f->jeton.empty()) {
    erreur = "source aléatoire indisponible";
    return -1;
  }

  // The page's storage lives in a folder named after the identifier, kept from version to version.
  const std::string donnees = plateforme::dossier_donnees_fenetre(contexte.identite.identifiant).string();
  const std::string cache =
      (std::filesystem::path(g_get_user_cache_dir()) / contexte.identite.identifiant).string();
  WebKitWebsiteDataManager* gestion_donnees = webkit_website_data_manager_new(
      "base-data-directory", donnees.c_str(), "base-cache-directory", cache.c_str(), nullptr);
  WebKitWebContext* contexte_web = webkit_web_context_new_with_website_data_manager(gestion_donnees);
  g_object_unref(gestion_donnees);
  webkit_web_context_set_cache_model(contexte_web, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  WebKitSecurityManager* securite = webkit_web_context_get_security_manager(contexte_web);
  webkit_security_manager_register_uri_scheme_as_secure(securite, kSchemaApplication);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(securite, kSchemaApplication);
  webkit_web_context_register_uri_scheme(contexte_web, kSchemaApplication, servir_requete, f.get(), nullptr);

  WebKitUserContentManager* contenu = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(contenu, "kestro", nullptr);
  g_signal_connect(contenu, "script-message-with-reply-received::kestro", G_CALLBACK(message_recu), f.get());
  WebKitUserScript* script = webkit_user_script_new(
      script_invocateur(f->origine, f->jeton).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(contenu, script);
  webkit_user_script_unref(script);

  WebKitSettings* reglages = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(reglages, contexte.url_developpement.has_value());
  webkit_settings_set_javascript_can_open_windows_automatically(reglages, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(reglages, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(reglages, FALSE);

  f->vue = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", contexte_web, "user-content-manager",
                                        contenu, "settings", reglages, nullptr));
  g_object_unref(reglages);
  g_object_unref(contenu);
  g_object_unref(contexte_web);
  g_signal_connect(f->vue, "decide-policy", G_CALLBACK(decider_politique), f.get());
  g_signal_connect(f->vue, "permission-request", G_CALLBACK(refuser_permission), f.get());
  g_signal_connect(f->vue, "create", G_CALLBACK(refuser_nouvelle_vue), f.get());
  g_signal_connect(f->vue, "load-changed", G_CALLBACK(chargement_change), f.get());
  g_signal_connect(f->vue, "load-failed", G_CALLBACK(chargement_echoue), f.get());
  g_signal_connect(f->vue, "web-process-terminated", G_CALLBACK(processus_web_termine), f.get());

  const FenetreApplication& reglage_fenetre = contexte.fenetre;
  f->fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(f->fenetre), reglage_fenetre.titre.c_str());
  gtk_window_set_role(GTK_WINDOW(f->fenetre), reglage_fenetre.label.c_str());
  gtk_window_set_default_size(GTK_WINDOW(f->fenetre), reglage_fenetre.largeur, reglage_fenetre.hauteur);
  GdkGeometry geometrie{};
  geometrie.min_width = reglage_fenetre.largeur_min;
  geometrie.min_height = reglage_fenetre.hauteur_min;
  gtk_window_set_geometry_hints(GTK_WINDOW(f->fenetre), nullptr, &geometrie, GDK_HINT_MIN_SIZE);
  poser_icone(GTK_WINDOW(f->fenetre));
  gtk_container_add(GTK_CONTAINER(f->fenetre), GTK_WIDGET(f->vue));
  g_signal_connect(f->fenetre, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  f->adresse_depart = contexte.url_developpement ? *contexte.url_developpement
                                                 : std::string(kOrigineApplication) + "/" + reglage_fenetre.page;
  webkit_web_view_load_uri(f->vue, f->adresse_depart.c_str());
  gtk_widget_show_all(f->fenetre);
  gtk_widget_grab_focus(GTK_WIDGET(f->vue));
  if (options.sonde) g_timeout_add_seconds(60, sonde_expiree, f.get());

  gtk_main();
  const int statut = f->statut;
  // Pending long commands never hold the process once the window is closed.
  std::fflush(nullptr);
  std::_Exit(statut);
}

}  // namespace kestro

#endif
