#pragma once
// Loopback helpers shared by the LAN server tests: a raw HTTP client and a server fixture.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "commun/json_texte.h"
#include "lan/commandes_wifi.h"
#include "lan/wifi_runtime.h"

namespace kestro::essais {

// Polls `condition` until it holds or `delai` has passed: a server thread's work is waited for, not
// assumed done after a fixed sleep that a busy machine overruns.
inline bool attendre_que(const std::function<bool()>& condition,
                         std::chrono::milliseconds delai = std::chrono::milliseconds(5000)) {
  const auto fin = std::chrono::steady_clock::now() + delai;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Waits until the server has closed every connection; then whether `fd` saw its end cleanly: no
// error (no reset) and the end of the stream.
inline ::testing::AssertionResult fermee_sans_reinitialisation(WifiRuntime& runtime, int fd) {
  const bool fermees = attendre_que([&] {
    std::lock_guard verrou(runtime.verrou_connexions);
    return runtime.connexions_actives == 0;
  });
  if (!fermees) return ::testing::AssertionFailure() << "connexions encore ouvertes";
  int faute = 0;
  socklen_t taille = sizeof faute;
  ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &faute, &taille);
  if (faute != 0) return ::testing::AssertionFailure() << "erreur de la connexion " << faute;
  char octet = 0;
  const ssize_t n = ::recv(fd, &octet, 1, MSG_DONTWAIT);
  if (n != 0) return ::testing::AssertionFailure() << "lecture après la fin : " << n;
  return ::testing::AssertionSuccess();
}

struct ReponseBrute {
  int statut = 0;
  std::vector<std::string> lignes_tete;  // status line first
  std::map<std::string, std::string> entetes;
  std::string corps;
  std::string brut;
  Json json() const { return json_lire(corps); }
};

// A connection to the loopback server from `source`, one of the 127.0.0.0/8 addresses (Linux
// routes them all to the loopback interface): as many devices as addresses.
inline int connecter_boucle(std::uint16_t port, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (source) {
    sockaddr_in depuis{};
    depuis.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &depuis.sin_addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&depuis), sizeof depuis) != 0) {
      ::close(fd);
      return -1;
    }
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval delai{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  return fd;
}

inline ReponseBrute lire_reponse(int fd) {
  ReponseBrute r;
  char tampon[65536];
  while (true) {
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
    if (n <= 0) break;
    r.brut.append(tampon, static_cast<std::size_t>(n));
  }
  const std::size_t fin = r.brut.find("\r\n\r\n");
  if (fin == std::string::npos) return r;
  std::size_t debut = 0;
  while (debut < fin) {
    std::size_t eol = r.brut.find("\r\n", debut);
    const std::string ligne = r.brut.substr(debut, eol - debut);
    r.lignes_tete.push_back(ligne);
    const std::size_t dp = ligne.find(": ");
    if (debut > 0 && dp != std::string::npos) r.entetes[ligne.substr(0, dp)] = ligne.substr(dp + 2);
    debut = eol + 2;
  }
  r.corps = r.brut.substr(fin + 4);
  if (!r.lignes_tete.empty() && r.lignes_tete[0].size() >= 12) r.statut = std::atoi(r.lignes_tete[0].c_str() + 9);
  return r;
}

// Sends the bytes as they are and reads the reply until the server closes.
inline ReponseBrute envoyer_brut(std::uint16_t port, const std::string& octets, const char* source = nullptr) {
  const int fd = connecter_boucle(port, source);
  if (fd < 0) return {};
  ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
  ReponseBrute r = lire_reponse(fd);
  ::close(fd);
  return r;
}

inline ReponseBrute http(std::uint16_t port, const std::string& methode, const std::string& cible,
                         const std::string& corps = "", const std::string& jeton = "", const char* source = nullptr) {
  std::string requete = methode + " " + cible + " HTTP/1.1\r\nHost: test\r\n";
  if (!jeton.empty()) requete += "Authorization: Bearer " + jeton + "\r\n";
  if (!corps.empty()) requete += "Content-Type: application/json\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n";
  requete += "\r\n" + corps;
  return envoyer_brut(port, requete, source);
}

inline ReponseBrute post_json(std::uint16_t port, const std::string& cible, const Json& corps,
                              const std::string& jeton = "", const char* source = nullptr) {
  return http(port, "POST", cible, json_compact(corps), jeton, source);
}

// A fresh folder under the system's temporary folder, removed at the end of the test.
struct DossierTemporaire {
  std::filesystem::path chemin;
  DossierTemporaire() {
    std::string modele = (std::filesystem::temp_directory_path() / "kestro-lan-XXXXXX").string();
    chemin = ::mkdtemp(modele.data());
  }
  ~DossierTemporaire() {
    std::error_code e;
    std::filesystem::remove_all(chemin, e);
  }
};

// A runtime that keeps to loopback, reads files from a small fake table, and has a hand-moved clock.
struct ServeurEssai {
  std::shared_ptr<WifiRuntime> runtime = creer_wifi_runtime();
  std::shared_ptr<std::atomic<std::uint64_t>> horloge = std::make_shared<std::atomic<std::uint64_t>>(0);
  // While set, reading the clock fails: a fault in the middle of a route.
  std::shared_ptr<std::atomic<bool>> panne = std::make_shared<std::atomic<bool>>(false);
  DossierTemporaire dossier;
  std::map<std::string, FichierServi> fichiers;
  std::uint16_t port = 0;

  explicit ServeurEssai(std::uint64_t debut_ms = 1780000000000ULL) {
    horloge->store(debut_ms);
    auto h = horloge;
    auto p = panne;
    runtime->etat_partage.horloge = [h, p] {
      if (p->load()) throw std::runtime_error("horloge en panne");
      return h->load();
    };
    runtime->configuration.adresse_ecoute = "127.0.0.1";
    runtime->configuration.port_decouverte = 0;
    runtime->configuration.dossier_donnees = dossier.chemin.string();
    runtime->configuration.dossier_dist = (dossier.chemin / "dist-absent").string();
    fichiers["/index.html"] = {"<html><head><title>K</title></head><body></body></html>", "text/html"};
    fichiers["/icones/accueil.svg"] = {"<svg/>", "image/svg+xml"};
    fichiers["/dossier avec espace/a b.txt"] = {"espace", "text/plain"};
    runtime->configuration.fichiers = [this](std::string_view chemin) -> std::optional<FichierServi> {
      auto it = fichiers.find(std::string(chemin));
      if (it != fichiers.end()) return it->second;
      auto index = fichiers.find("/index.html");
      if (index != fichiers.end()) return index->second;
      return std::nullopt;
    };
  }

  ~ServeurEssai() { arreter(); }

  // Starts on a port the system picks (65535 leaves the trial range empty).
  Json demarrer(const Json& snapshot) {
    const ResultatCommande r = demarrer_serveur_wifi(runtime, 65535, json_compact(snapshot));
    EXPECT_TRUE(r.reussi()) << r.texte;
    const Json etat = json_lire(r.texte);
    port = etat.value("port", 0);
    return etat;
  }

  void arreter() {
    arreter_serveur_wifi(*runtime);
    attendre_arret_serveur_wifi(*runtime);
  }

  void avancer(std::uint64_t ms) { horloge->fetch_add(ms); }
  std::uint64_t maintenant() const { return horloge->load(); }

  EtatPartageWifi& etat() { return runtime->etat_partage; }
};

}  // namespace kestro::essais
