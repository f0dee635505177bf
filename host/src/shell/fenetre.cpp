// The window back end: GTK 3 and WebKitGTK. The page is served from the embedded files on the
// application's own scheme and reaches the host only through one script message handler.
#include "shell/fenetre.h"

#ifndef KESTRO_AVEC_FENETRE

namespace kestro {
int lancer_fenetre(const ContexteApplication&, Aiguillage, const OptionsFenetre&, std::string& erreur) {
  erreur = "ce programme a été construit sans fenêtre (WebKitGTK absent)";
  return -1;
}
}  // namespace kestro

#else

#include <gtk/gtk.h>
#include <openssl/crypto.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>

#include "commun/jeton_aleatoire.h"
#include "commun/json_texte.h"
#include "fichiers_embarques.h"
#include "platform/dossiers.h"
#include "shell/script_invocateur.h"
#include "shell/sonde_fenetre_pour_tests.h"

namespace kestro {
namespace {

struct Fenetre {
  const ContexteApplication* contexte = nullptr;
  Aiguillage aiguillage;
  std::string origine;  // "kestro://app", or the development server's origin
  std::string jeton;    // this run's secret shared with the injected script only
  std::string adresse_depart;  // the page the window opens (and comes back to)
  GtkWidget* fenetre = nullptr;
  WebKitWebView* vue = nullptr;
  std::optional<SondeFenetre> sonde;  // tests only
};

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
  if (f->sonde && sonde_retenir(*f->sonde, requete)) return;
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
  if (f->sonde) sonde_noter_commande(*f->sonde);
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
  const std::optional<AppelCommande> appel = lire_appel(message);
  if (!jeton_valide || !uri_vue || !commence_par(uri_vue, f->origine + "/") || !appel) {
    repondre_page(reponse, ResultatCommande::echec("Message refusé : il ne vient pas de l'application."));
    return TRUE;
  }
  // The reply is held until the channel answers (or is dropped, which answers too).
  struct Destinataire {
    explicit Destinataire(WebKitScriptMessageReply* r) : reponse(webkit_script_message_reply_ref(r)) {}
    WebKitScriptMessageReply* reponse;
    ~Destinataire() { webkit_script_message_reply_unref(reponse); }
    Destinataire(const Destinataire&) = delete;
    Destinataire& operator=(const Destinataire&) = delete;
  };
  auto destinataire = std::make_shared<Destinataire>(reponse);
  f->aiguillage(appel->commande, appel->args,
                CanalReponse([destinataire](const ResultatCommande& r) { repondre_page(destinataire->reponse, r); }));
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
    f->aiguillage("ouvrir_url_externe", nlohmann::json{{"url", uri}}, CanalReponse([](const ResultatCommande&) {}));
  }
  return TRUE;
}

gboolean refuser_permission(WebKitWebView*, WebKitPermissionRequest* demande, gpointer) {
  webkit_permission_request_deny(demande);
  return TRUE;
}

GtkWidget* refuser_nouvelle_vue(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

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
  if (f->sonde && evenement == WEBKIT_LOAD_FINISHED) sonde_lancer(*f->sonde, vue);
}

gboolean chargement_echoue(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* erreur, gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  if (f->sonde) {
    sonde_echouer(*f->sonde, std::string("chargement de ") + uri + " : " + (erreur ? erreur->message : ""));
  }
  return FALSE;
}

void processus_web_termine(WebKitWebView*, WebKitWebProcessTerminationReason raison, gpointer donnees) {
  auto* f = static_cast<Fenetre*>(donnees);
  std::fprintf(stderr, "Le moteur de la page s'est arrêté (raison %d).\n", static_cast<int>(raison));
  if (f->sonde) {
    sonde_echouer(*f->sonde, "");
  } else {
    // Reload the application rather than leave an empty window.
    webkit_web_view_reload(f->vue);
  }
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

int lancer_fenetre(const ContexteApplication& contexte, Aiguillage aiguillage, const OptionsFenetre& options,
                   std::string& erreur) {
  if (!gtk_init_check(nullptr, nullptr)) {
    erreur = "affichage indisponible (aucun écran graphique)";
    return -1;
  }
  auto f = std::make_unique<Fenetre>();
  f->contexte = &contexte;
  f->aiguillage = std::move(aiguillage);
  if (options.sonde) {
    f->sonde.emplace();
    sonde_preparer(*f->sonde, servir_requete, f.get());
  }
  f->origine = contexte.url_developpement ? origine_de(*contexte.url_developpement) : kOrigineApplication;
  std::optional<std::string> jeton = jeton_aleatoire_hex();
  if (!jeton) {
    erreur = "source aléatoire indisponible";
    return -1;
  }
  f->jeton = std::move(*jeton);

  // The page's storage lives in a folder named after the identifier, kept from version to version.
  const std::string donnees = plateforme::dossier_donnees_fenetre(contexte.identite.identifiant).string();
  const std::string cache =
      (std::filesystem::path(g_get_user_cache_dir()) / contexte.identite.identifiant).string();
  // Made here, for the user alone, before the web engine makes them under the umask.
  plateforme::creer_dossiers_prives(donnees);
  plateforme::creer_dossiers_prives(cache);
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
  if (f->sonde) f->sonde->fenetre = f->fenetre;

  f->adresse_depart = contexte.url_developpement ? *contexte.url_developpement
                                                 : std::string(kOrigineApplication) + "/" + reglage_fenetre.page;
  webkit_web_view_load_uri(f->vue, f->adresse_depart.c_str());
  gtk_widget_show_all(f->fenetre);
  gtk_widget_grab_focus(GTK_WIDGET(f->vue));
  if (f->sonde) sonde_armer_delai(*f->sonde);

  gtk_main();
  const int statut = f->sonde ? f->sonde->statut : 0;
  // Pending long commands never hold the process once the window is closed.
  std::fflush(nullptr);
  std::_Exit(statut);
}

}  // namespace kestro

#endif
