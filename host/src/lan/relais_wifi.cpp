/*
 * Relays one HTTP request from a collaborator's front end to the owner's server on the LAN.
 * refus_relais_wifi checks the request and fills in the target. relayer_requete_wifi then
 * connects, sends, and reads the single reply, all within one deadline, and wraps the body, status
 * and type into a JSON answer. RelaisWifi adds the port last found by discovery, kept under its
 * own mutex, and limits how many relays run at once on its thread pool.
 */
#include "lan/relais_wifi.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <optional>

#include "commun/json_texte.h"
#include "commun/lecteurs_json.h"
#include "commun/texte_utf8.h"
#include "lan/prise_wifi.h"
#include "lan/texte_wifi.h"

namespace kestro {

namespace {

// Used when the request gives a delay of 0.
constexpr unsigned kDelaiParDefautMs = 30000;
constexpr std::size_t kCorpsMax = 4u << 20;        // what the owner's server takes
constexpr std::size_t kReponseMax = 64u << 20;     // a whole snapshot of a large residence
constexpr std::size_t kUrlMax = 2048;
constexpr std::size_t kTeteMax = 64u << 10;  // the owner's server writes a few hundred bytes
constexpr std::string_view kPrefixeApi = "/api/wifi/";

// Loopback, private (10/8, 172.16/12, 192.168/16) or link-local (169.254/16) IPv4 address.
bool adresse_reseau_local(const std::string& hote) {
  in_addr a{};
  if (::inet_pton(AF_INET, hote.c_str(), &a) != 1) return false;
  const std::uint32_t v = ntohl(a.s_addr);
  const unsigned o1 = v >> 24, o2 = (v >> 16) & 0xff;
  return o1 == 127 || o1 == 10 || (o1 == 172 && o2 >= 16 && o2 <= 31) || (o1 == 192 && o2 == 168) ||
         (o1 == 169 && o2 == 254);
}

bool texte_sans_controle(std::string_view texte) {
  for (unsigned char c : texte) {
    // CR and LF are included, so a checked value cannot add a line to the request built from it.
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

// A port written in decimal, 1 to 65535.
std::optional<std::uint16_t> lire_port(const std::string& texte) {
  // At most five digits, so stoul cannot overflow; "0" and "65536" are then refused by the range
  // check.
  if (texte.empty() || texte.size() > 5 || texte.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  const unsigned long valeur = std::stoul(texte);
  if (valeur == 0 || valeur > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(valeur);
}

bool nom_entete_permis(const std::string& nom) {
  const std::string n = minuscules_ascii(nom);
  // Only these three headers pass, compared without regard to case.
  return n == "accept" || n == "content-type" || n == "authorization";
}

// "host[:port]" of an http URL: the port is 80 when absent; nothing when it is not a port.
std::optional<ServeurDecouvertWifi> lire_autorite(const std::string& autorite) {
  const std::size_t deux_points = autorite.find(':');
  ServeurDecouvertWifi lu{autorite.substr(0, deux_points), 80};
  if (deux_points != std::string::npos) {
    const auto port = lire_port(autorite.substr(deux_points + 1));
    if (!port) return std::nullopt;
    lu.port = *port;
  }
  return lu;
}

}  // namespace

// Empty text when the request may be relayed, otherwise the refusal to show. The checks run in
// order: method, URL shape, host on the local network, allowed port, API path, headers, body.
// `cible` is filled along the way, even when a later check refuses.
std::string refus_relais_wifi(const RequeteRelaisWifi& requete, CibleRelaisWifi& cible, PortsRelaisWifi ports) {
  if (requete.methode != "GET" && requete.methode != "POST") return "Méthode non relayée : " + requete.methode + ".";
  const std::string& url = requete.url;
  constexpr std::string_view schema = "http://";
  // The space check keeps the URL from splitting the request line "METHOD path HTTP/1.1" that is
  // built from it later.
  if (url.size() > kUrlMax || url.compare(0, schema.size(), schema) != 0 || !texte_sans_controle(url) ||
      url.find(' ') != std::string::npos) {
    return "Adresse du poste patron non relayée.";
  }
  const std::size_t debut_chemin = url.find('/', schema.size());
  if (debut_chemin == std::string::npos) return "Adresse du poste patron non relayée.";
  const auto autorite = lire_autorite(url.substr(schema.size(), debut_chemin - schema.size()));
  if (!autorite) return "Adresse du poste patron non relayée.";
  cible.hote = autorite->hote;
  cible.port = autorite->port;
  // Only a device of the local network, only its team server's ports, and only its collaboration API.
  if (!adresse_reseau_local(cible.hote)) return "Seul un poste patron du réseau local peut être joint.";
  if (!ports.permet(cible.hote, cible.port)) {
    return "Seul le serveur d'équipe du poste patron (ports " + std::to_string(PORT_SERVEUR_EQUIPE) + " à " +
           std::to_string(DERNIER_PORT_SERVEUR_EQUIPE) + ", ou celui que la découverte a trouvé) peut être joint.";
  }
  cible.chemin = url.substr(debut_chemin);
  const std::string chemin_seul = cible.chemin.substr(0, cible.chemin.find('?'));
  // The prefix is tested on the path without its query. ".." and any "%" are refused, so no dot
  // segment, plain or percent-encoded, can lead out of /api/wifi/; a "#" anywhere is refused too.
  if (chemin_seul.compare(0, kPrefixeApi.size(), kPrefixeApi) != 0 || chemin_seul.find("..") != std::string::npos ||
      chemin_seul.find('%') != std::string::npos || cible.chemin.find('#') != std::string::npos) {
    return "Seule l'interface d'équipe du poste patron peut être jointe.";
  }
  for (const auto& [nom, valeur] : requete.entetes) {
    if (!nom_entete_permis(nom) || !texte_sans_controle(valeur) || valeur.size() > 1024) {
      return "En-tête non relayé : " + utf8_avec_remplacement(nom) + ".";
    }
  }
  if (requete.methode == "GET" && !requete.corps.empty()) return "Une lecture ne porte pas de contenu.";
  if (requete.corps.size() > kCorpsMax) return "Contenu trop volumineux pour le poste patron.";
  return {};
}

namespace {

// The reply's head: status, type and announced length, once "\r\n\r\n" has come.
struct TeteReponse {
  std::size_t taille = 0;  // up to and including the blank line
  int statut = 0;
  std::string type;
  std::optional<std::size_t> longueur;
};

std::optional<TeteReponse> lire_tete(std::string_view recu) {
  const std::size_t fin_entete = recu.find("\r\n\r\n");
  if (fin_entete == std::string_view::npos) return std::nullopt;
  TeteReponse tete;
  tete.taille = fin_entete + 4;
  // Without "HTTP/" the head keeps status 0, which the caller refuses after its loop.
  if (recu.substr(0, 5) != "HTTP/") return tete;
  const std::size_t espace = recu.find(' ');
  // The status is the three characters after the first space, when all are digits: "HTTP/1.1 200
  // OK" gives 200.
  if (espace != std::string_view::npos && espace + 4 <= fin_entete) {
    const std::string_view code = recu.substr(espace + 1, 3);
    if (code.find_first_not_of("0123456789") == std::string_view::npos) tete.statut = std::stoi(std::string(code));
  }
  // Header lines start after the status line and stop at the blank line; a line without ":" is
  // skipped.
  std::size_t ligne = recu.find("\r\n") + 2;
  while (ligne < fin_entete) {
    const std::size_t fin_ligne = recu.find("\r\n", ligne);
    const std::string_view texte = recu.substr(ligne, fin_ligne - ligne);
    const std::size_t sep = texte.find(':');
    if (sep != std::string_view::npos) {
      const std::string nom = minuscules_ascii(texte.substr(0, sep));
      const std::string valeur = rogner_blancs(texte.substr(sep + 1));
      if (nom == "content-type") tete.type = valeur;
      // Under 12 digits, so stoull cannot overflow; a later Content-Type or Content-Length line
      // overrides an earlier one.
      if (nom == "content-length" && !valeur.empty() && valeur.size() < 12 &&
          valeur.find_first_not_of("0123456789") == std::string::npos) {
        tete.longueur = std::stoull(valeur);
      }
    }
    ligne = fin_ligne + 2;
  }
  return tete;
}

// Room the body takes once written as a JSON text: its bytes, plus the escapes of the quote, the
// backslash and the control characters (a little more for repaired bytes is left to growth).
std::size_t taille_texte_json(std::string_view texte) {
  std::size_t taille = texte.size() + 2;
  for (const char c : texte) {
    if (c == '"' || c == '\\') taille += 1;
    else if (static_cast<unsigned char>(c) < 0x20) taille += 5;
  }
  return taille;
}

}  // namespace

ResultatCommande relayer_requete_wifi(const RequeteRelaisWifi& requete, PortsRelaisWifi ports) {
  CibleRelaisWifi cible;
  if (std::string refus = refus_relais_wifi(requete, cible, ports); !refus.empty()) {
    return ResultatCommande::echec(refus);
  }
  // One deadline covers connecting, sending and receiving; restant_ms gives what is left of it,
  // never below 0.
  const unsigned delai = requete.delai_ms == 0 ? kDelaiParDefautMs : requete.delai_ms;
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(delai);
  const auto restant_ms = [&] {
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    return static_cast<int>(std::max<long long>(0, reste.count()));
  };

  Prise prise = connecter_tcp(cible.hote, cible.port, restant_ms());
  if (!prise.valide()) return ResultatCommande::echec("Poste patron injoignable.");
  std::string envoi = requete.methode + " " + cible.chemin + " HTTP/1.1\r\nHost: " + cible.hote + ":" +
                      std::to_string(cible.port) + "\r\nConnection: close\r\n";
  // The allowed headers are copied as given; Content-Length is added only for POST, so a GET sends
  // neither a body nor a length.
  for (const auto& [nom, valeur] : requete.entetes) envoi += nom + ": " + valeur + "\r\n";
  if (requete.methode == "POST") envoi += "Content-Length: " + std::to_string(requete.corps.size()) + "\r\n";
  envoi += "\r\n";
  // At least 1 ms, because a zero send time-out would mean no time-out at all.
  fixer_delai_envoi(prise.fd(), std::max(1, restant_ms()));
  // When a body follows, the head is sent with MSG_MORE so that head and body can leave together.
  if (!envoyer_tout(prise.fd(), envoi, !requete.corps.empty()) ||
      (!requete.corps.empty() && !envoyer_tout(prise.fd(), requete.corps))) {
    return ResultatCommande::echec("Poste patron injoignable.");
  }

  // The owner's server closes the connection after its one reply. The bytes are received straight
  // into one buffer, sized once from the announced length; the head is then cut off in place and
  // the body moved, not copied, into the answer.
  constexpr std::size_t kMorceau = 64u << 10;
  std::string recu;
  std::optional<TeteReponse> tete;
  for (;;) {
    const int reste = restant_ms();
    if (reste == 0) return ResultatCommande::echec("Le poste patron n'a pas répondu à temps.");
    pollfd attente{prise.fd(), POLLIN, 0};
    const int pret = ::poll(&attente, 1, reste);
    if (pret < 0 && errno == EINTR) continue;
    if (pret <= 0) return ResultatCommande::echec("Le poste patron n'a pas répondu à temps.");
    const std::size_t deja = recu.size();
    // Room for recv: the buffer's spare capacity, which is large once reserved from
    // Content-Length, else 64 KiB more.
    const std::size_t place = recu.capacity() > deja ? recu.capacity() - deja : kMorceau;
    // The total is capped at kReponseMax + 1 so that an oversized reply is noticed: with 64 MiB
    // already received, only one more byte is read, and it trips the size check.
    recu.resize(deja + std::min(place, kReponseMax + 1 - std::min(deja, kReponseMax)));
    const ssize_t n = ::recv(prise.fd(), recu.data() + deja, recu.size() - deja, 0);
    // Shrinks back to the bytes actually received, which is `deja` on an error or a close.
    recu.resize(deja + static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    if (n < 0 && errno == EINTR) continue;
    // A close (0) or an error ends the reading; when no length was announced, the close is what
    // ends the body.
    if (n <= 0) break;
    if (recu.size() > kReponseMax) return ResultatCommande::echec("Réponse du poste patron trop volumineuse.");
    if (!tete) {
      tete = lire_tete(recu);
      // No complete head within 64 KiB gives up as unreadable.
      if (!tete && recu.size() > kTeteMax) return ResultatCommande::echec("Réponse illisible du poste patron.");
      if (tete && tete->longueur) {
        if (*tete->longueur > kReponseMax) return ResultatCommande::echec("Réponse du poste patron trop volumineuse.");
        recu.reserve(tete->taille + *tete->longueur);
      }
    }
    // All the announced body has come: no need to wait for the close.
    if (tete && tete->longueur && recu.size() >= tete->taille + *tete->longueur) break;
  }

  // A close before a complete head, a reply not starting with "HTTP/", or a status under 100 is
  // unreadable.
  if (!tete || recu.compare(0, 5, "HTTP/") != 0 || tete->statut < 100) {
    return ResultatCommande::echec("Réponse illisible du poste patron.");
  }
  recu.erase(0, tete->taille);
  // Bytes beyond the announced length are dropped.
  if (tete->longueur && recu.size() > *tete->longueur) recu.resize(*tete->longueur);

  // Invalid UTF-8 is repaired by the writer, as everywhere the host writes JSON.
  std::string sortie;
  sortie.reserve(taille_texte_json(recu) + tete->type.size() + 64);
  Json reponse = Json::object();
  reponse["corps"] = Json(std::move(recu));
  reponse["status"] = tete->statut;
  reponse["type"] = std::move(tete->type);
  json_compact_ajouter(reponse, sortie);
  return ResultatCommande::valeur(std::move(sortie));
}

// The pool gets at least one thread, even when `fils` is 0.
RelaisWifi::RelaisWifi(ConfigurationRelaisWifi configuration)
    : configuration_(configuration), pool_(std::max(1u, configuration.fils)) {}

ResultatCommande RelaisWifi::relayer(const RequeteRelaisWifi& requete) const {
  PortsRelaisWifi ports{configuration_.port_serveur, {}};
  {
    // The discovered server is copied under its lock and used without it, so discovery may update
    // it while a relay runs.
    std::lock_guard verrou(verrou_decouvert_);
    ports.decouvert = decouvert_;
  }
  return relayer_requete_wifi(requete, ports);
}

void RelaisWifi::noter_decouverte(const std::string& reponse_json) {
  // Only an answer that names a server replaces the last one; a failed probe keeps what was found
  // before.
  if (auto serveur = serveur_decouvert_wifi(reponse_json)) {
    std::lock_guard verrou(verrou_decouvert_);
    decouvert_ = std::move(*serveur);
  }
}

std::optional<ServeurDecouvertWifi> serveur_decouvert_wifi(const std::string& reponse_json) {
  const Json reponse = json_lire(reponse_json);
  if (!vrai_json(reponse, "ok")) return std::nullopt;
  const std::string url = texte_json(reponse, "url_base");
  constexpr std::string_view schema = "http://";
  if (url.compare(0, schema.size(), schema) != 0) return std::nullopt;
  const std::string autorite = url.substr(schema.size(), url.find('/', schema.size()) - schema.size());
  // A discovery answer always names the port of the server it found.
  if (autorite.find(':') == std::string::npos) return std::nullopt;
  return lire_autorite(autorite);
}

bool RelaisWifi::soumettre(std::function<void()> tache) {
  // Reserves one of the requetes_max slots without a lock: compare_exchange_weak reloads `pris` on
  // failure and the loop checks the limit again, so the count never goes past it.
  unsigned pris = en_cours_.load();
  do {
    if (pris >= configuration_.requetes_max) return false;
  } while (!en_cours_.compare_exchange_weak(pris, pris + 1));
  const bool accepte = pool_.soumettre([this, tache = std::move(tache)] {
    struct Liberation {
      std::atomic<unsigned>& en_cours;
      // The slot is given back when the task ends, by return or by exception.
      ~Liberation() { en_cours.fetch_sub(1); }
    } liberation{en_cours_};
    tache();
  });
  // The pool refused the task, so Liberation never ran; the reserved slot is released here
  // instead.
  if (!accepte) en_cours_.fetch_sub(1);
  return accepte;
}

}  // namespace kestro
