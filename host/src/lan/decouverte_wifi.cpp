/*
 * Handles LAN discovery from both ends. On the server, `repondeur_sonde_wifi` answers UDP
 * datagrams that start with the prefix. `reponse_sonde_wifi` decides each answer under the state
 * lock: it checks the package identifier and, when one is sent, an invitation code. On the seeking
 * side, `sonder_maitre_wifi` sends the same datagram to a list of addresses and keeps the first
 * JSON reply. If none comes, it asks a few hosts over HTTP whether they run in main mode.
 * `adresse_locale_lan` supplies the local IPv4 address both for the reply's base URL and for the
 * subnet broadcast the probe adds.
 */
#include "lan/decouverte_wifi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "commun/json_texte.h"
#include "commun/texte_utf8.h"
#include "lan/prise_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/tentatives_wifi.h"
#include "lan/texte_wifi.h"
#include "lan/wifi_runtime.h"

namespace kestro {

namespace {

constexpr std::string_view PREFIXE = "KESTRO_DISCOVER|";

// Keeps empty pieces and never returns an empty vector: "a||b" gives "a", "", "b", and a trailing
// separator adds a final empty piece.
std::vector<std::string> decouper(std::string_view texte, char separateur) {
  std::vector<std::string> morceaux;
  std::size_t debut = 0;
  while (true) {
    const std::size_t fin = texte.find(separateur, debut);
    morceaux.emplace_back(texte.substr(debut, fin == std::string_view::npos ? std::string_view::npos : fin - debut));
    if (fin == std::string_view::npos) return morceaux;
    debut = fin + 1;
  }
}

// An empty identifier on either side matches anything; otherwise the two compare
// case-insensitively in ASCII only.
bool paquet_correspond(const std::string& demande, const std::string& serveur) {
  return demande.empty() || serveur.empty() || minuscules_ascii(demande) == minuscules_ascii(serveur);
}

}  // namespace

// The subnet broadcast that `phase_udp` may add goes right after the first UDP target, so the
// order of this list matters.
CiblesSonde cibles_sonde_par_defaut() {
  CiblesSonde c;
  c.cibles_udp = {"255.255.255.255", "192.168.43.1", "192.168.137.1", "172.20.10.1", "192.168.49.1",
                  "192.168.1.1",     "192.168.0.1",  "127.0.0.1"};
  c.hotes_http = {"192.168.43.1", "192.168.137.1", "172.20.10.1", "127.0.0.1"};
  return c;
}

std::string adresse_locale_lan() {
  static const char* const cibles[] = {"192.168.1.1", "192.168.0.1", "192.168.137.1", "192.168.43.1",
                                       "10.0.0.1",    "172.16.0.1",  "8.8.8.8"};
  for (const char* cible : cibles) {
    Prise prise(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    if (!prise.valide()) continue;
    sockaddr_in locale{};
    locale.sin_family = AF_INET;
    if (::bind(prise.fd(), reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) continue;
    const sockaddr_in distante = adresse_ipv4(cible, 80);
    // Connecting a UDP socket sends nothing: the system only picks the route and our address.
    if (::connect(prise.fd(), reinterpret_cast<const sockaddr*>(&distante), sizeof distante) != 0) continue;
    sockaddr_in lue{};
    socklen_t taille = sizeof lue;
    if (::getsockname(prise.fd(), reinterpret_cast<sockaddr*>(&lue), &taille) != 0 || lue.sin_family != AF_INET)
      continue;
    const std::uint32_t a = ntohl(lue.sin_addr.s_addr);
    const unsigned premier = a >> 24, second = (a >> 16) & 0xff;
    if (premier == 127 || a == 0 || (premier == 169 && second == 254)) continue;
    return texte_ipv4(lue.sin_addr);
  }
  return "127.0.0.1";
}

// An empty result means the datagram goes unanswered: wrong prefix, another package, a spent
// budget or an unknown code.
std::string reponse_sonde_wifi(WifiRuntime& runtime, const std::string& datagramme) {
  const std::string texte = rogner_blancs(utf8_avec_remplacement(datagramme));
  if (texte.size() < PREFIXE.size() || std::string_view(texte).substr(0, PREFIXE.size()) != PREFIXE) return {};
  const std::vector<std::string> morceaux = decouper(texte, '|');
  // "KESTRO_DISCOVER|app|X" gives pkg "app" and code "X"; absent fields stay empty and pieces past
  // the third are ignored.
  const std::string pkg = morceaux.size() > 1 ? rogner_blancs(morceaux[1]) : std::string();
  const std::string code = morceaux.size() > 2 ? rogner_blancs(morceaux[2]) : std::string();

  // The lock covers the code check, the budget and the reads of the shared state for the reply;
  // `adresse_locale_lan` runs under it as well.
  std::lock_guard verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  // Datagrams for another application are not for this server: they neither compare nor count.
  if (!paquet_correspond(pkg, etat.identifiant_paquet)) return {};
  // A code must be one the owner gave, whatever its state or expiry. An answer tells whether a
  // code is live, so wrong codes spend a budget of discovery's own (datagrams can come from any
  // forged address): while it is spent no code is compared here, and the join route is untouched.
  if (!code.empty()) {
    const std::uint64_t maintenant = etat.maintenant();
    if (!essai_code_sonde_permis(etat, maintenant)) return {};
    if (!premier_par_texte(etat.invitations, "code", code)) {
      noter_code_faux_sonde(etat, maintenant);
      return {};
    }
  }
  const std::string adresse = adresse_locale_lan();
  // Only a real LAN address replaces the stored one, so a loopback fallback leaves the last good
  // address in the URL.
  if (adresse != "127.0.0.1") etat.ip = adresse;
  return json_compact(Json{{"ok", true},
                           {"pkg", etat.identifiant_paquet},
                           {"structure_nom", nom_structure_wifi(etat.structure)},
                           {"url_base", "http://" + etat.ip + ":" + std::to_string(etat.port)}});
}

// The loop runs while the server is on and its generation is unchanged. The 250 ms receive timeout
// bounds how long a stop or restart goes unnoticed. The bound port is published for as long as the
// loop runs, so a configured port of 0 shows the one the system chose.
void repondeur_sonde_wifi(std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation) {
  Prise prise(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!prise.valide()) return;
  const sockaddr_in ecoute =
      adresse_ipv4(runtime->configuration.adresse_ecoute, runtime->configuration.port_decouverte);
  if (::bind(prise.fd(), reinterpret_cast<const sockaddr*>(&ecoute), sizeof ecoute) != 0) return;
  runtime->port_decouverte_lie = port_local(prise.fd());
  fixer_delai_reception(prise.fd(), 250);

  const auto en_service = [&] {
    return runtime->en_marche.load() && runtime->generation.load() == generation;
  };
  char tampon[512];
  while (en_service()) {
    sockaddr_in expediteur{};
    socklen_t taille = sizeof expediteur;
    // MSG_TRUNC gives the real length: a datagram longer than the buffer is not answered.
    const ssize_t n = ::recvfrom(prise.fd(), tampon, sizeof tampon, MSG_TRUNC,
                                 reinterpret_cast<sockaddr*>(&expediteur), &taille);
    // n <= 0 covers the timeout and errors; n past the buffer size means the datagram was
    // truncated.
    if (n <= 0 || static_cast<std::size_t>(n) > sizeof tampon) continue;
    const std::string reponse = reponse_sonde_wifi(*runtime, std::string(tampon, static_cast<std::size_t>(n)));
    if (reponse.empty()) continue;
    ::sendto(prise.fd(), reponse.data(), reponse.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&expediteur),
             taille);
  }
  runtime->port_decouverte_lie = 0;
}

namespace {

// One datagram goes to every target, then a single wait of at most `attende_udp_ms` for the first
// reply from anyone; only a reply beginning with '{' is returned.
std::string phase_udp(const std::string& message, const CiblesSonde& cibles) {
  Prise prise(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
  if (!prise.valide()) return {};
  sockaddr_in locale{};
  locale.sin_family = AF_INET;
  if (::bind(prise.fd(), reinterpret_cast<sockaddr*>(&locale), sizeof locale) != 0) return {};
  const int oui = 1;
  ::setsockopt(prise.fd(), SOL_SOCKET, SO_BROADCAST, &oui, sizeof oui);
  fixer_delai_reception(prise.fd(), cibles.attente_udp_ms);

  std::vector<std::string> hotes = cibles.cibles_udp;
  if (cibles.diffusion_sous_reseau) {
    const std::string locale_lan = adresse_locale_lan();
    const std::size_t point = locale_lan.rfind('.');
    if (point != std::string::npos && locale_lan != "127.0.0.1") {
      hotes.insert(hotes.begin() + (hotes.empty() ? 0 : 1), locale_lan.substr(0, point) + ".255");
    }
  }
  for (const std::string& hote : hotes) {
    const sockaddr_in cible = adresse_ipv4(hote, cibles.port_udp);
    ::sendto(prise.fd(), message.data(), message.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&cible),
             sizeof cible);
  }
  char tampon[1024];
  const ssize_t n = ::recv(prise.fd(), tampon, sizeof tampon, 0);
  if (n <= 0) return {};
  const std::string texte = rogner_blancs(utf8_avec_remplacement(std::string_view(tampon, static_cast<std::size_t>(n))));
  if (texte.empty() || texte.front() != '{') return {};
  return texte;
}

// Reads until close, timeout or 1 MiB, then looks for the literal text in the body. A reply
// formatted with spaces around the colon would not match.
bool hote_http_maitre(const std::string& hote, const CiblesSonde& cibles) {
  Prise prise = connecter_tcp(hote, cibles.port_http, cibles.connexion_http_ms);
  if (!prise.valide()) return false;
  fixer_delai_reception(prise.fd(), cibles.lecture_http_ms);
  static constexpr std::string_view requete = "GET /api/wifi/info HTTP/1.1\r\nHost: local\r\nConnection: close\r\n\r\n";
  ::send(prise.fd(), requete.data(), requete.size(), MSG_NOSIGNAL);
  std::string recu;
  char tampon[4096];
  while (recu.size() < (1u << 20)) {
    const ssize_t n = ::recv(prise.fd(), tampon, sizeof tampon, 0);
    if (n <= 0) break;
    recu.append(tampon, static_cast<std::size_t>(n));
  }
  return utf8_avec_remplacement(recu).find("\"mode_principal\":true") != std::string::npos;
}

}  // namespace

// UDP first. The HTTP fallback sends neither pkg nor code, and its reply carries only ok and
// url_base; when both fail the answer is {"ok":false}.
std::string sonder_maitre_wifi(const std::string& pkg, const std::string& code, const CiblesSonde& cibles) {
  const std::string message = std::string(PREFIXE) + rogner_blancs(utf8_avec_remplacement(pkg)) + "|" + rogner_blancs(utf8_avec_remplacement(code));
  if (std::string reponse = phase_udp(message, cibles); !reponse.empty()) return reponse;
  for (const std::string& hote : cibles.hotes_http) {
    if (hote_http_maitre(hote, cibles)) {
      return json_compact(Json{{"ok", true}, {"url_base", "http://" + hote + ":" + std::to_string(cibles.port_http)}});
    }
  }
  return json_compact(Json{{"ok", false}});
}

std::string sonder_maitre_wifi(const std::string& pkg, const std::string& code) {
  return sonder_maitre_wifi(pkg, code, cibles_sonde_par_defaut());
}

}  // namespace kestro
