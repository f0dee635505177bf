#include "lan/connexion_wifi.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "commun/gzip.h"
#include "commun/texte_utf8.h"
#include "lan/routes_wifi.h"
#include "lan/texte_wifi.h"

namespace kestro {

namespace {

constexpr std::string_view MARQUE_HOTE = "<meta name=\"kestro-wifi-host\" content=\"1\" />";

bool finit_par(std::string_view texte, std::string_view fin) {
  return texte.size() >= fin.size() && texte.substr(texte.size() - fin.size()) == fin;
}

// Entries of files no reply holds any more are dropped once the table grows past this.
constexpr std::size_t FICHIERS_EN_SERVICE_NETTOYAGE = 64;

// The page and the files are answered gzip-compressed to a request that accepts it, else as
// they are; either way the reply says that it depends on "accept-encoding". The bytes are the
// shared file's, never a copy: the embedded gzip bytes live as long as the program.
ReponseHttp reponse_fichier(std::string type_contenu, const std::shared_ptr<FichierEnService>& garde,
                            std::string_view octets, std::string_view gzip, bool accepte_gzip) {
  ReponseHttp reponse{200, std::move(type_contenu), {}, "", true};
  if (accepte_gzip && !gzip.empty()) {
    reponse.codage_contenu = "gzip";
    reponse.partage = OctetsPartages{gzip, garde};
  } else {
    reponse.partage = OctetsPartages{octets, garde};
  }
  return reponse;
}

// The build makes the page for staff devices beside the window's: the same page, loading from the
// server's root whatever the path it is answered on, and asking ahead for the join screen.
constexpr std::string_view PAGE_EQUIPE = "index-wifi.html";

ReponseHttp page_index(WifiRuntime& runtime, bool accepte_gzip) {
  // Without it (an older build), the window's page: the embedded table's lookup answers that one in
  // its place, the folder on disk is asked for it.
  auto page = fichier_en_service(runtime, PAGE_EQUIPE);
  if (!page) page = fichier_en_service(runtime, "index.html");
  if (!page) return reponse_texte(404, "text/plain", "index.html introuvable");
  // The marked page differs from the stored one: marked, and compressed (a few kilobytes), once
  // for every reply that sends it at the same time.
  std::call_once(page->marquage, [&] {
    page->page_marquee = servir_index_marque_hote(utf8_avec_remplacement(page->fichier.octets));
    if (auto compresse = compresser_gzip(page->page_marquee, 6); compresse && compresse->size() < page->page_marquee.size()) {
      page->page_marquee_gzip = std::move(*compresse);
    }
  });
  return reponse_fichier("text/html; charset=utf-8", page, page->page_marquee, page->page_marquee_gzip, accepte_gzip);
}

ReponseHttp page_ou_fichier(WifiRuntime& runtime, const RequeteHttp& requete) {
  const std::string& chemin = requete.chemin;
  if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.rfind("/rejoindre-equipe/", 0) == 0) {
    return page_index(runtime, requete.accepte_gzip);
  }
  const std::size_t barre = chemin.rfind('/');
  const std::string_view dernier = std::string_view(chemin).substr(barre == std::string::npos ? 0 : barre + 1);
  if (dernier.find('.') == std::string_view::npos) return page_index(runtime, requete.accepte_gzip);
  const auto fichier = fichier_en_service(runtime, chemin);
  if (!fichier) return reponse_texte(404, "text/plain", "Not Found");
  return reponse_fichier(fichier->fichier.type_contenu, fichier, fichier->fichier.octets, fichier->fichier.gzip,
                         requete.accepte_gzip);
}

}  // namespace

std::string type_contenu_fichier(std::string_view chemin) {
  const std::string bas = minuscules_ascii(chemin);
  if (bas.size() < 3) return "application/octet-stream";
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html; charset=utf-8"},
      {".js", "application/javascript; charset=utf-8"},
      {".mjs", "application/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".png", "image/png"},
      {".jpg", "image/jpeg"},
      {".jpeg", "image/jpeg"},
      {".ico", "image/x-icon"},
      {".json", "application/json; charset=utf-8"},
      {".woff2", "font/woff2"},
  };
  for (const auto& [fin, type] : types) {
    if (finit_par(bas, fin)) return std::string(type);
  }
  return "application/octet-stream";
}

std::string servir_index_marque_hote(std::string_view page) {
  const std::size_t tete = page.find("</head>");
  std::string sortie;
  sortie.reserve(page.size() + MARQUE_HOTE.size());
  if (tete == std::string_view::npos) {
    sortie.append(MARQUE_HOTE).append(page);
  } else {
    sortie.append(page.substr(0, tete)).append(MARQUE_HOTE).append(page.substr(tete));
  }
  return sortie;
}

std::optional<FichierServi> fichier_statique_wifi(const ConfigurationWifi& configuration, std::string_view chemin) {
  while (!chemin.empty() && chemin.front() == '/') chemin.remove_prefix(1);
  if (chemin.find("..") != std::string_view::npos) return std::nullopt;
  if (configuration.fichiers) {
    std::string cle(1, '/');
    cle.append(chemin);
    if (auto fichier = configuration.fichiers(cle)) return fichier;
  }
  // On disk (a build without embedded files): never outside the folder.
  if (chemin.empty() || chemin.find('\0') != std::string_view::npos || chemin.front() == '\\' ||
      (chemin.size() >= 2 && chemin[1] == ':')) {
    return std::nullopt;
  }
  const std::string fichier = configuration.dossier_dist + "/" + std::string(chemin);
  std::error_code erreur;
  if (!std::filesystem::is_regular_file(fichier, erreur)) return std::nullopt;
  std::ifstream flux(fichier, std::ios::binary);
  if (!flux) return std::nullopt;
  std::string octets((std::istreambuf_iterator<char>(flux)), std::istreambuf_iterator<char>());
  if (flux.bad()) return std::nullopt;
  return FichierServi{std::move(octets), type_contenu_fichier(chemin), {}};
}

std::shared_ptr<FichierEnService> fichier_en_service(WifiRuntime& runtime, std::string_view chemin) {
  while (!chemin.empty() && chemin.front() == '/') chemin.remove_prefix(1);
  {
    std::lock_guard verrou(runtime.verrou_fichiers);
    const auto it = runtime.fichiers_en_service.find(chemin);
    if (it != runtime.fichiers_en_service.end()) {
      if (auto fichier = it->second.lock()) return fichier;
    }
  }
  // Looked up outside the lock: two replies that miss together may each read the file once.
  auto trouve = fichier_statique_wifi(runtime.configuration, chemin);
  if (!trouve) return nullptr;
  auto fichier = std::make_shared<FichierEnService>();
  fichier->fichier = std::move(*trouve);
  std::lock_guard verrou(runtime.verrou_fichiers);
  auto& table = runtime.fichiers_en_service;
  if (table.size() >= FICHIERS_EN_SERVICE_NETTOYAGE) {
    std::erase_if(table, [](const auto& entree) { return entree.second.expired(); });
  }
  const auto [it, nouveau] = table.try_emplace(std::string(chemin), fichier);
  if (!nouveau) {
    if (auto deja = it->second.lock()) return deja;
    it->second = fichier;
  }
  return fichier;
}

namespace {

// The routes of the JSON API, by method and path.
enum class RouteApi { Info, Sel, StatutDemande, Snapshot, Connexion, Deconnexion, Rejoindre, Reconnexion, Mutation };

std::optional<RouteApi> route_api(const RequeteHttp& requete) {
  const std::string& m = requete.methode;
  const std::string& c = requete.chemin;
  // HEAD: the GET route of the path, whose reply goes without its body.
  if (m == "GET" || m == "HEAD") {
    if (c == "/api/wifi/info") return RouteApi::Info;
    if (c == "/api/wifi/salt") return RouteApi::Sel;
    if (c == "/api/wifi/statut-demande") return RouteApi::StatutDemande;
    if (c == "/api/wifi/snapshot") return RouteApi::Snapshot;
  } else if (m == "POST") {
    if (c == "/api/wifi/login") return RouteApi::Connexion;
    if (c == "/api/wifi/logout") return RouteApi::Deconnexion;
    if (c == "/api/wifi/rejoindre") return RouteApi::Rejoindre;
    if (c == "/api/wifi/reconnexion") return RouteApi::Reconnexion;
    if (c == "/api/wifi/mutate") return RouteApi::Mutation;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ReponseHttp> repondre_api_wifi(WifiRuntime& runtime, const RequeteHttp& requete,
                                             const std::string& adresse_pair) {
  const std::optional<RouteApi> route = route_api(requete);
  if (!route) return std::nullopt;
  switch (*route) {
    case RouteApi::Info: return route_info(runtime);
    case RouteApi::Sel: return route_sel(runtime, requete);
    case RouteApi::StatutDemande: return route_statut_demande(runtime, requete);
    case RouteApi::Snapshot: return route_snapshot(runtime, requete);
    case RouteApi::Connexion: return route_connexion(runtime, requete, adresse_pair);
    case RouteApi::Deconnexion: return route_deconnexion(runtime, requete);
    case RouteApi::Rejoindre: return route_rejoindre(runtime, requete, adresse_pair);
    case RouteApi::Reconnexion: return route_reconnexion(runtime, requete);
    case RouteApi::Mutation: return route_mutation(runtime, requete);
  }
  return std::nullopt;
}

namespace {

ReponseHttp reponse_a_la_methode(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair) {
  if (requete.methode == "OPTIONS") return reponse_texte(204, "text/plain", "");
  try {
    if (auto reponse = repondre_api_wifi(runtime, requete, adresse_pair)) return std::move(*reponse);
  } catch (const std::exception&) {
    // Routes change the state only once nothing can fail any more: it stays as before the request.
    return reponse_erreur(500, "Erreur interne du serveur.");
  }
  if (requete.methode == "GET" || requete.methode == "HEAD") return page_ou_fichier(runtime, requete);
  return reponse_texte(405, "text/plain", "Method Not Allowed");
}

// HEAD, on every path: the head a GET would get, Content-Length included, and no body.
ReponseHttp selon_la_methode(ReponseHttp reponse, const RequeteHttp& requete) {
  reponse.tete_seule = requete.methode == "HEAD";
  return reponse;
}

// The routes that serve a signed-in collaborator only.
bool route_avec_session(const RequeteHttp& requete) {
  const std::optional<RouteApi> route = route_api(requete);
  return route == RouteApi::Mutation || route == RouteApi::Snapshot;
}

// The routes that read a body and need no session; every other reply but the mutation's reads none.
bool route_lisant_un_corps_sans_session(const RequeteHttp& requete) {
  const std::optional<RouteApi> route = route_api(requete);
  return route == RouteApi::Connexion || route == RouteApi::Rejoindre || route == RouteApi::Reconnexion;
}

ReponseHttp refus_corps_trop_gros(const RequeteHttp& tete) {
  const std::string message = "Requête trop volumineuse : sans session ouverte, l'appareil maître n'accepte pas plus de " +
                              std::to_string(CORPS_SANS_SESSION_MAX / 1024) + " Kio.";
  return selon_la_methode(reponse_erreur(400, message), tete);
}

}  // namespace

ReponseHttp repondre_requete_wifi(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair) {
  return selon_la_methode(reponse_a_la_methode(runtime, requete, adresse_pair), requete);
}

DecisionTete decider_sur_la_tete(const RequeteHttp& tete) {
  if (route_avec_session(tete)) {
    if (const auto refus = refus_sans_jeton(tete.jeton)) {
      return {DecisionTete::Suite::Refus, selon_la_methode(reponse_erreur(401, *refus), tete)};
    }
    return {DecisionTete::Suite::Session, std::nullopt};
  }
  if (tete.longueur_contenu <= CORPS_SANS_SESSION_MAX) return {};
  if (!route_lisant_un_corps_sans_session(tete)) return {DecisionTete::Suite::SansCorps, std::nullopt};
  if (refus_sans_jeton(tete.jeton)) return {DecisionTete::Suite::Refus, refus_corps_trop_gros(tete)};
  return {DecisionTete::Suite::Session, std::nullopt};
}

std::optional<ReponseHttp> verifier_session_tete(WifiRuntime& runtime, const RequeteHttp& tete) {
  try {
    if (!route_avec_session(tete)) {
      if (session_ouverte(runtime, tete.jeton)) return std::nullopt;
      return refus_corps_trop_gros(tete);
    }
    if (auto refus = refus_session_sur_la_tete(runtime, tete)) return selon_la_methode(std::move(*refus), tete);
    return std::nullopt;
  } catch (const std::exception&) {
    // As a route that fails answers; the check changes nothing once it can fail.
    return selon_la_methode(reponse_erreur(500, "Erreur interne du serveur."), tete);
  }
}

ReponseHttp reponse_requete_incomplete(const RequeteHttp& tete) {
  const std::optional<RouteApi> route = route_api(tete);
  if (!route) return selon_la_methode(reponse_texte(503, "text/plain", "Service Unavailable"), tete);
  const std::string_view message =
      route == RouteApi::Mutation
          ? "Modification reçue incomplète par l'appareil du propriétaire (envoi coupé ou trop lent) : rien n'a été "
            "enregistré, la modification reste sur ce téléphone."
          : "Demande reçue incomplète par l'appareil du propriétaire (envoi coupé ou trop lent) : rien n'a été fait, "
            "réessayez.";
  return selon_la_methode(reponse_erreur(503, message), tete);
}

namespace {

// A body larger than any taken: the API's JSON error on an API route, a refusal and not a status to
// send again on (sent again, it would be refused again), the same words in plain text elsewhere.
ReponseHttp refus_trop_volumineux(const RequeteHttp& tete) {
  const std::optional<RouteApi> route = route_api(tete);
  const std::string limite = "l'appareil du propriétaire n'accepte pas plus de " + std::to_string(CORPS_MAX_HTTP >> 20) +
                             " Mio par envoi";
  const std::string message = route == RouteApi::Mutation
                                  ? "Modification trop volumineuse : " + limite + " ; rien n'a été enregistré."
                                  : "Demande trop volumineuse : " + limite + " ; rien n'a été fait.";
  return route ? reponse_erreur(413, message) : reponse_texte(413, "text/plain", message);
}

}  // namespace

ReponseHttp reponse_cadrage_refuse(const RequeteHttp& tete) {
  if (tete.refus_cadrage == 413) return selon_la_methode(refus_trop_volumineux(tete), tete);
  ReponseHttp refus = tete.refus_cadrage == 411 ? reponse_texte(411, "text/plain", "Length Required")
                                                : reponse_texte(400, "text/plain", "Bad Request");
  return selon_la_methode(std::move(refus), tete);
}

EnvoiReponse preparer_envoi(ReponseHttp reponse, std::atomic<std::size_t>& total) {
  EnvoiReponse envoi;
  envoi.tete = tete_reponse_http(reponse);
  if (!reponse.tete_seule) {
    envoi.corps = std::move(reponse.corps);
    envoi.partage = std::move(reponse.partage);
  }
  envoi.compte = OctetsComptes(total, envoi.tete.capacity() + envoi.corps.capacity());
  return envoi;
}

EtatEnvoi poursuivre_envoi(int fd, EnvoiReponse& envoi, const std::function<void()>& avant_dernier_octet) {
  const std::size_t total = envoi.total();
  while (envoi.envoye < total) {
    // All but the last byte first, then that byte alone once the caller has been told.
    std::size_t jusqu_a = total - 1;
    if (envoi.envoye == jusqu_a) {
      if (!envoi.dernier_octet_annonce) {
        envoi.dernier_octet_annonce = true;
        avant_dernier_octet();
      }
      jusqu_a = total;
    }
    // The head and the body as two writes, the head held back until the body joins it.
    const bool dans_tete = envoi.envoye < envoi.tete.size();
    const std::size_t debut = dans_tete ? envoi.envoye : envoi.envoye - envoi.tete.size();
    const std::string_view corps = envoi.octets_corps();
    const std::string_view morceau = dans_tete ? std::string_view(envoi.tete) : corps;
    const std::size_t fin = std::min(morceau.size(), jusqu_a - (dans_tete ? 0 : envoi.tete.size()));
    const bool suite = !dans_tete ? jusqu_a < total : (fin < morceau.size() || !corps.empty());
    const ssize_t n = ::send(fd, morceau.data() + debut, fin - debut, MSG_NOSIGNAL | MSG_DONTWAIT | (suite ? MSG_MORE : 0));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno == EAGAIN || errno == EWOULDBLOCK ? EtatEnvoi::Attente : EtatEnvoi::Echec;
    }
    envoi.envoye += static_cast<std::size_t>(n);
  }
  return EtatEnvoi::Fini;
}

}  // namespace kestro
