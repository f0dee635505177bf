// LAN server figures, printed (run on demand: build with -DKESTRO_BENCH=ON, then run kestro_bench_lan).
// GET /api/wifi/info with one connection per request, 1 and 8 clients, beside a reference server
// (cpp-httplib) answering the same JSON; the same with a client that connects and never reads;
// mutations and sign-ins with 8 clients over a 10,000-record snapshot; snapshot push times.
#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "commun/json_texte.h"
#include "lan/commandes_wifi.h"
#include "lan/wifi_runtime.h"

using namespace kestro;
using Horloge = std::chrono::steady_clock;

namespace {

std::string echanger(std::uint16_t port, const std::string& requete) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  std::string recu;
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
    ::send(fd, requete.data(), requete.size(), MSG_NOSIGNAL);
    char tampon[16384];
    ssize_t n;
    while ((n = ::recv(fd, tampon, sizeof tampon, 0)) > 0) recu.append(tampon, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return recu;
}

struct Mesure {
  double par_seconde, p50_ms, p99_ms;
  std::size_t echecs;
};

// `clients` threads, each sending `par_client` requests built by `requete(client, i)`.
Mesure mesurer(std::uint16_t port, int clients, int par_client, const std::function<std::string(int, int)>& requete) {
  std::vector<std::vector<double>> durees(static_cast<std::size_t>(clients));
  std::atomic<std::size_t> echecs{0};
  const auto debut = Horloge::now();
  std::vector<std::thread> fils;
  for (int c = 0; c < clients; ++c) {
    fils.emplace_back([&, c] {
      for (int i = 0; i < par_client; ++i) {
        const std::string r = requete(c, i);
        const auto t0 = Horloge::now();
        const std::string recu = echanger(port, r);
        durees[static_cast<std::size_t>(c)].push_back(std::chrono::duration<double, std::milli>(Horloge::now() - t0).count());
        if (recu.rfind("HTTP/1.1 200", 0) != 0) ++echecs;
      }
    });
  }
  for (auto& f : fils) f.join();
  const double total_s = std::chrono::duration<double>(Horloge::now() - debut).count();
  std::vector<double> toutes;
  for (auto& d : durees) toutes.insert(toutes.end(), d.begin(), d.end());
  std::sort(toutes.begin(), toutes.end());
  const auto centile = [&](double p) { return toutes[std::min(toutes.size() - 1, static_cast<std::size_t>(p * toutes.size()))]; };
  return {toutes.size() / total_s, centile(0.50), centile(0.99), echecs.load()};
}

void afficher(const char* nom, const Mesure& m) {
  std::printf("  %-48s %9.0f req/s   p50 %7.3f ms   p99 %7.3f ms   échecs %zu\n", nom, m.par_seconde, m.p50_ms, m.p99_ms,
              m.echecs);
}

Json snapshot(int fiches) {
  Json lignes = Json::array();
  for (int i = 0; i < fiches; ++i) {
    lignes.push_back(Json{{"id", "r" + std::to_string(i)},
                          {"nom", "Résident " + std::to_string(i)},
                          {"chambre", std::to_string(100 + i % 300)},
                          {"version_enregistrement", 1},
                          {"cree_le", "2026-01-01T00:00:00.000Z"}});
  }
  Json comptes = Json::array();
  for (int c = 0; c < 8; ++c) {
    comptes.push_back(Json{{"id", "c" + std::to_string(c)}, {"identifiant", "collab" + std::to_string(c)},
                           {"role", "gestionnaire"}, {"actif", true}, {"pin_hash_hex", std::string(64, 'a')}});
  }
  return Json{{"structure", Json{{"nomOrganisme", "Les Palmiers"}}},
              {"comptes", comptes},
              {"tables", Json{{"residents", lignes}}}};
}

}  // namespace

int main() {
  const auto dossier = std::filesystem::temp_directory_path() / ("kestro-bench-" + std::to_string(::getpid()));
  auto runtime = creer_wifi_runtime();
  runtime->configuration.adresse_ecoute = "127.0.0.1";
  runtime->configuration.port_decouverte = 0;
  runtime->configuration.dossier_donnees = dossier.string();
  const ResultatCommande depart = demarrer_serveur_wifi(runtime, 65535, json_compact(snapshot(10)));
  const std::uint16_t port = json_lire(depart.texte)["port"];

  // The reference answers our own information JSON.
  const std::string corps_info = [&] {
    const std::string r = echanger(port, "GET /api/wifi/info HTTP/1.1\r\n\r\n");
    return r.substr(r.find("\r\n\r\n") + 4);
  }();
  httplib::Server reference;
  reference.Get("/api/wifi/info", [&](const httplib::Request&, httplib::Response& res) {
    res.set_header("Connection", "close");
    res.set_content(corps_info, "application/json; charset=utf-8");
  });
  const int port_reference = reference.bind_to_any_port("127.0.0.1");
  std::thread fil_reference([&] { reference.listen_after_bind(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const auto info = [](int, int) { return std::string("GET /api/wifi/info HTTP/1.1\r\nConnection: close\r\n\r\n"); };
  std::printf("GET /api/wifi/info, une connexion par requête\n");
  for (int clients : {1, 8}) {
    const int n = 4000 / clients;
    char nom[96];
    std::snprintf(nom, sizeof nom, "KESTRO, %d client(s)", clients);
    afficher(nom, mesurer(port, clients, n, info));
    std::snprintf(nom, sizeof nom, "référence cpp-httplib, %d client(s)", clients);
    afficher(nom, mesurer(static_cast<std::uint16_t>(port_reference), clients, n, info));
  }
  {
    // A client that connects and never sends nor reads.
    const int muet = ::socket(AF_INET, SOCK_STREAM, 0);
    const int muet_ref = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    ::connect(muet, reinterpret_cast<sockaddr*>(&a), sizeof a);
    a.sin_port = htons(static_cast<std::uint16_t>(port_reference));
    ::connect(muet_ref, reinterpret_cast<sockaddr*>(&a), sizeof a);
    afficher("KESTRO, 8 clients + 1 client muet", mesurer(port, 8, 500, info));
    afficher("référence, 8 clients + 1 client muet", mesurer(static_cast<std::uint16_t>(port_reference), 8, 500, info));
    ::close(muet);
    ::close(muet_ref);
  }
  reference.stop();
  fil_reference.join();

  std::printf("\nRoutes sur un snapshot de 10 000 fiches, 8 clients\n");
  maj_snapshot_wifi(*runtime, json_compact(snapshot(10000)));
  const auto connexion = [](int c, int) {
    const std::string corps = "{\"identifiant\":\"collab" + std::to_string(c) + "\",\"pin_hash_hex\":\"" +
                              std::string(64, 'a') + "\"}";
    return "POST /api/wifi/login HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
  };
  std::vector<std::string> jetons;
  for (int c = 0; c < 8; ++c) {
    const std::string r = echanger(port, connexion(c, 0));
    jetons.push_back(json_lire(r.substr(r.find("\r\n\r\n") + 4))["token"]);
  }
  afficher("POST /api/wifi/mutate", mesurer(port, 8, 100, [&](int c, int i) {
             const std::string corps = "{\"op_uuid\":\"op-" + std::to_string(c) + "-" + std::to_string(i) +
                                       "\",\"type\":\"upsert\",\"table\":\"residents\",\"record\":{\"id\":\"r" +
                                       std::to_string(c * 1000 + i) + "\",\"nom\":\"x\"}}";
             return "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jetons[static_cast<std::size_t>(c)] +
                    "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
           }));
  afficher("POST /api/wifi/login", mesurer(port, 8, 50, connexion));

  std::printf("\nmaj_snapshot_wifi\n");
  for (int fiches : {1000, 10000, 50000}) {
    const std::string texte = json_compact(snapshot(fiches));
    const auto t0 = Horloge::now();
    maj_snapshot_wifi(*runtime, texte);
    std::printf("  %6d fiches (%5.1f Mo)   %8.2f ms\n", fiches, texte.size() / 1e6,
                std::chrono::duration<double, std::milli>(Horloge::now() - t0).count());
  }
  arreter_serveur_wifi(*runtime);
  attendre_arret_serveur_wifi(*runtime);
  std::filesystem::remove_all(dossier);
  return 0;
}
