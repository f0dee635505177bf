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
constexpr int DELAI_CONNEXION_MS = 5000;

bool finit_par(std::string_view texte, std::string_view fin) {
  return texte.size() >= fin.size() && texte.substr(texte.size() - fin.size()) == fin;
}

std::string adresse_du_pair(int fd) {
  sockaddr_in a{};
  socklen_t taille = sizeof a;
  if (::getpeername(fd, reinterpret_cast<sockaddr*>(&a), &taille) != 0 || a.sin_family != AF_INET) return {};
  return texte_ipv4(a.sin_addr);
}

// The page and the files are answered gzip-compressed to a request that accepts it, else as
// they are; either way the reply says that it depends on "accept-encoding".
ReponseHttp reponse_fichier(std::string type_contenu, std::string octets, std::string_view gzip, bool accepte_gzip) {
  ReponseHttp reponse = accepte_gzip && !gzip.empty()
                            ? ReponseHttp{200, std::move(type_contenu), std::string(gzip), "gzip", true}
                            : ReponseHttp{200, std::move(type_contenu), std::move(octets), "", true};
  return reponse;
}

ReponseHttp page_index(const ConfigurationWifi& configuration, bool accepte_gzip) {
  const auto page = fichier_statique_wifi(configuration, "index.html");
  if (!page) return reponse_texte(404, "text/plain", "index.html introuvable");
  std::string marquee = servir_index_marque_hote(utf8_avec_remplacement(page->octets));
  // The marked page differs from the stored one: it is compressed here (a few kilobytes).
  std::string gzip;
  if (accepte_gzip) {
    if (auto compresse = compresser_gzip(marquee, 6); compresse && compresse->size() < marquee.size()) gzip = std::move(*compresse);
  }
  return reponse_fichier("text/html; charset=utf-8", std::move(marquee), gzip, accepte_gzip);
}

ReponseHttp page_ou_fichier(const ConfigurationWifi& configuration, const RequeteHttp& requete) {
  const std::string& chemin = requete.chemin;
  if (chemin == "/" || chemin == "/rejoindre-equipe" || chemin.rfind("/rejoindre-equipe/", 0) == 0) {
    return page_index(configuration, requete.accepte_gzip);
  }
  const std::size_t barre = chemin.rfind('/');
  const std::string_view dernier = std::string_view(chemin).substr(barre == std::string::npos ? 0 : barre + 1);
  if (dernier.find('.') == std::string_view::npos) return page_index(configuration, requete.accepte_gzip);
  auto fichier = fichier_statique_wifi(configuration, chemin);
  if (!fichier) return reponse_texte(404, "text/plain", "Not Found");
  return reponse_fichier(std::move(fichier->type_contenu), std::move(fichier->octets), fichier->gzip, requete.accepte_gzip);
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

std::optional<ReponseHttp> repondre_api_wifi(WifiRuntime& runtime, const RequeteHttp& requete,
                                             const std::string& adresse_pair) {
  const std::string& m = requete.methode;
  const std::string& c = requete.chemin;
  if (m == "GET") {
    if (c == "/api/wifi/info") return route_info(runtime);
    if (c == "/api/wifi/salt") return route_sel(runtime, requete);
    if (c == "/api/wifi/statut-demande") return route_statut_demande(runtime, requete);
    if (c == "/api/wifi/snapshot") return route_snapshot(runtime, requete);
  } else if (m == "POST") {
    if (c == "/api/wifi/login") return route_connexion(runtime, requete);
    if (c == "/api/wifi/logout") return route_deconnexion(runtime, requete);
    if (c == "/api/wifi/rejoindre") return route_rejoindre(runtime, requete, adresse_pair);
    if (c == "/api/wifi/reconnexion") return route_reconnexion(runtime, requete);
    if (c == "/api/wifi/mutate") return route_mutation(runtime, requete);
  }
  return std::nullopt;
}

ReponseHttp repondre_requete_wifi(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair) {
  if (requete.methode == "OPTIONS") return reponse_texte(204, "text/plain", "");
  try {
    if (auto reponse = repondre_api_wifi(runtime, requete, adresse_pair)) return std::move(*reponse);
  } catch (const std::exception&) {
    // Routes change the state only once nothing can fail any more: it stays as before the request.
    return reponse_erreur(500, "Erreur interne du serveur.");
  }
  if (requete.methode == "GET" || requete.methode == "HEAD") return page_ou_fichier(runtime.configuration, requete);
  return reponse_texte(405, "text/plain", "Method Not Allowed");
}

void traiter_connexion_wifi(Prise connexion, WifiRuntime& runtime, std::chrono::steady_clock::time_point acceptee_le) {
  try {
    fixer_delai_reception(connexion.fd(), DELAI_CONNEXION_MS);
    fixer_delai_envoi(connexion.fd(), DELAI_CONNEXION_MS);
    const auto limite = acceptee_le + std::chrono::milliseconds(runtime.configuration.delai_requete_ms);
    LecteurRequeteHttp lecteur;
    char tampon[TAILLE_LECTURE_HTTP];
    while (lecteur.etat() == LecteurRequeteHttp::Etat::Tete || lecteur.etat() == LecteurRequeteHttp::Etat::Corps) {
      // Each read waits 5 s at most, and the whole request no longer than its deadline.
      const auto reste =
          std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
      pollfd attente{connexion.fd(), POLLIN, 0};
      const int pret = reste <= 0 ? 0 : ::poll(&attente, 1, static_cast<int>(std::min<long long>(reste, DELAI_CONNEXION_MS)));
      if (pret < 0 && errno == EINTR) continue;
      if (pret <= 0) {
        lecteur.fin_de_flux();
        break;
      }
      std::size_t voulu = sizeof tampon;
      if (lecteur.etat() == LecteurRequeteHttp::Etat::Corps) voulu = std::min(voulu, lecteur.corps_manquant());
      const ssize_t n = ::recv(connexion.fd(), tampon, voulu, 0);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        lecteur.fin_de_flux();
        break;
      }
      lecteur.recevoir(std::string_view(tampon, static_cast<std::size_t>(n)));
    }
    if (lecteur.etat() != LecteurRequeteHttp::Etat::Complete) return;
    // Built whole (under the state lock for an API route), written once the lock is released: the
    // head and the body as two writes, the first held back until the second joins it.
    const ReponseHttp reponse = repondre_requete_wifi(runtime, lecteur.requete(), adresse_du_pair(connexion.fd()));
    if (envoyer_tout(connexion.fd(), tete_reponse_http(reponse), !reponse.corps.empty())) {
      envoyer_tout(connexion.fd(), reponse.corps);
    }
    ::shutdown(connexion.fd(), SHUT_WR);
  } catch (...) {
    // Out of memory or the like: this connection ends without a reply, the server goes on.
  }
}

}  // namespace kestro
