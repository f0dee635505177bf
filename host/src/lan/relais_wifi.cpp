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

constexpr unsigned kDelaiParDefautMs = 30000;
constexpr std::size_t kCorpsMax = 4u << 20;        // what the owner's server takes
constexpr std::size_t kReponseMax = 64u << 20;     // a whole snapshot of a large residence
constexpr std::size_t kUrlMax = 2048;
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
    if (c < 0x20 || c == 0x7f) return false;
  }
  return true;
}

bool nom_entete_permis(const std::string& nom) {
  const std::string n = minuscules_ascii(nom);
  return n == "accept" || n == "content-type" || n == "authorization";
}

}  // namespace

std::string refus_relais_wifi(const RequeteRelaisWifi& requete, CibleRelaisWifi& cible) {
  if (requete.methode != "GET" && requete.methode != "POST") return "Méthode non relayée : " + requete.methode + ".";
  const std::string& url = requete.url;
  constexpr std::string_view schema = "http://";
  if (url.size() > kUrlMax || url.compare(0, schema.size(), schema) != 0 || !texte_sans_controle(url) ||
      url.find(' ') != std::string::npos) {
    return "Adresse du poste patron non relayée.";
  }
  const std::size_t debut_chemin = url.find('/', schema.size());
  if (debut_chemin == std::string::npos) return "Adresse du poste patron non relayée.";
  const std::string autorite = url.substr(schema.size(), debut_chemin - schema.size());
  const std::size_t deux_points = autorite.find(':');
  cible.hote = autorite.substr(0, deux_points);
  cible.port = 80;
  if (deux_points != std::string::npos) {
    const std::string port = autorite.substr(deux_points + 1);
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) {
      return "Adresse du poste patron non relayée.";
    }
    const unsigned long valeur = std::stoul(port);
    if (valeur == 0 || valeur > 65535) return "Adresse du poste patron non relayée.";
    cible.port = static_cast<std::uint16_t>(valeur);
  }
  // Only a device of the local network, and only its collaboration API.
  if (!adresse_reseau_local(cible.hote)) return "Seul un poste patron du réseau local peut être joint.";
  cible.chemin = url.substr(debut_chemin);
  const std::string chemin_seul = cible.chemin.substr(0, cible.chemin.find('?'));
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

ResultatCommande relayer_requete_wifi(const RequeteRelaisWifi& requete) {
  CibleRelaisWifi cible;
  if (std::string refus = refus_relais_wifi(requete, cible); !refus.empty()) return ResultatCommande::echec(refus);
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
  for (const auto& [nom, valeur] : requete.entetes) envoi += nom + ": " + valeur + "\r\n";
  if (requete.methode == "POST") envoi += "Content-Length: " + std::to_string(requete.corps.size()) + "\r\n";
  envoi += "\r\n";
  envoi += requete.corps;
  fixer_delai_envoi(prise.fd(), std::max(1, restant_ms()));
  if (!envoyer_tout(prise.fd(), envoi)) return ResultatCommande::echec("Poste patron injoignable.");

  // The owner's server closes the connection after its one reply.
  std::string recu;
  char tampon[16384];
  for (;;) {
    const int reste = restant_ms();
    if (reste == 0) return ResultatCommande::echec("Le poste patron n'a pas répondu à temps.");
    pollfd attente{prise.fd(), POLLIN, 0};
    const int pret = ::poll(&attente, 1, reste);
    if (pret < 0 && errno == EINTR) continue;
    if (pret <= 0) return ResultatCommande::echec("Le poste patron n'a pas répondu à temps.");
    const ssize_t n = ::recv(prise.fd(), tampon, sizeof tampon, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    recu.append(tampon, static_cast<std::size_t>(n));
    if (recu.size() > kReponseMax) return ResultatCommande::echec("Réponse du poste patron trop volumineuse.");
  }

  const std::size_t fin_entete = recu.find("\r\n\r\n");
  if (recu.compare(0, 5, "HTTP/") != 0 || fin_entete == std::string::npos) {
    return ResultatCommande::echec("Réponse illisible du poste patron.");
  }
  const std::size_t espace = recu.find(' ');
  int statut = 0;
  if (espace != std::string::npos && espace + 4 <= fin_entete) {
    const std::string code = recu.substr(espace + 1, 3);
    if (code.find_first_not_of("0123456789") == std::string::npos) statut = std::stoi(code);
  }
  if (statut < 100) return ResultatCommande::echec("Réponse illisible du poste patron.");
  std::string type;
  std::optional<std::size_t> longueur;
  std::size_t ligne = recu.find("\r\n") + 2;
  while (ligne < fin_entete) {
    const std::size_t fin_ligne = recu.find("\r\n", ligne);
    const std::string texte = recu.substr(ligne, fin_ligne - ligne);
    const std::size_t sep = texte.find(':');
    if (sep != std::string::npos) {
      const std::string nom = minuscules_ascii(texte.substr(0, sep));
      const std::string valeur = rogner_blancs(texte.substr(sep + 1));
      if (nom == "content-type") type = valeur;
      if (nom == "content-length" && !valeur.empty() && valeur.size() < 12 &&
          valeur.find_first_not_of("0123456789") == std::string::npos) {
        longueur = std::stoull(valeur);
      }
    }
    ligne = fin_ligne + 2;
  }
  std::string corps = recu.substr(fin_entete + 4);
  if (longueur && corps.size() > *longueur) corps.resize(*longueur);
  return ResultatCommande::valeur(json_compact(Json{{"corps", utf8_avec_remplacement(corps)},
                                                    {"status", statut},
                                                    {"type", utf8_avec_remplacement(type)}}));
}

}  // namespace kestro
