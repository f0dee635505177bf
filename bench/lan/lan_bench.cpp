// LAN server figures, printed (run on demand: build with -DKESTRO_BENCH=ON, then run kestro_bench_lan).
// Side by side in one run:
// - GET /api/wifi/info, one connection per request, 1 and 8 clients, beside a minimal epoll server
//   written here that answers the very same bytes;
// - mutations and sign-ins with 8 clients over a 10,000-record snapshot while the owner pulls and
//   pushes its snapshot every 2 s;
// - one mutation with 1,000 changes waiting to be pulled;
// - a well-behaved phone's latencies alone, then while one device trickles header bytes on 100
//   connections and holds 200 idle ones, and another sweeps join codes from rotating addresses;
// - the same phone while 64 devices hold 16 slow or 16 idle connections each, and while 250
//   devices hold 16 idle ones each (those the server closes are opened again at once);
// - snapshot push times;
// - first, the resident memory of a server in a process of its own (its owner pulling and
//   publishing every 2 s): idle, then at its peak while 260 addresses x 16 connections read the
//   largest embedded file slowly, while 64 addresses x 16 connections announce 4 MiB bodies and
//   never finish them (without a session, then with a member's), while the 250 addresses of one
//   /24 each send one body of 950 kB without a session (no token, a wrong one, or to the sign-in)
//   but its last 8 bytes, while the same 250 addresses x 15 connections send heads of 60 kB that
//   never end, while 300 addresses x 16 connections send their requests slowly, and
//   while 64 phones read the snapshot again and again, and a minute after each; during the floods
//   of requests, and alone, a phone saves 1 MB records (a photo) one after the other, uploaded at
//   about 2 MB/s: the share of its saves that succeed (goal: at least 95 %). With
//   KESTRO_BENCH_MEMOIRE_SEULE set, only this part. Run it inside `unshare -n` (loopback only):
//   the attackers take many 127.x.y.z addresses.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "commun/json_texte.h"
#include "lan/commandes_wifi.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/snapshot_wifi.h"
#include "lan/wifi_runtime.h"
#include "platform/memoire.h"
#include "table_embarquee.h"

using namespace kestro;
using Horloge = std::chrono::steady_clock;

namespace {

double ms_depuis(Horloge::time_point t0) {
  return std::chrono::duration<double, std::milli>(Horloge::now() - t0).count();
}

// The owner's cycle: a pull, then `snapshot` (a JSON object's text) naming every change pulled
// applied, which empties the queue as the owner's page does.
void tirer_et_confirmer(WifiRuntime& runtime, const std::string& snapshot = "{}") {
  const Json tirage = json_lire(tirer_mutations_wifi(runtime).texte);
  Json appliquees = Json::array();
  for (const Json& m : tirage["mutations"]) appliquees.push_back(m.value("op_uuid", ""));
  const bool vide = snapshot.find_first_not_of(" {}") == std::string::npos;
  maj_snapshot_wifi(runtime, snapshot.substr(0, snapshot.rfind('}')) + (vide ? "" : ",") +
                                 "\"mutations_tirees_appliquees\":" + json_compact(appliquees) + "}");
}

int connecter(std::uint16_t port, const char* source = nullptr) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (source) {
    sockaddr_in depuis{};
    depuis.sin_family = AF_INET;
    ::inet_pton(AF_INET, source, &depuis.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&depuis), sizeof depuis);
  }
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string echanger(std::uint16_t port, const std::string& requete, const char* source = nullptr) {
  const int fd = connecter(port, source);
  std::string recu;
  if (fd < 0) return recu;
  timeval delai{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  ::send(fd, requete.data(), requete.size(), MSG_NOSIGNAL);
  char tampon[16384];
  ssize_t n;
  while ((n = ::recv(fd, tampon, sizeof tampon, 0)) > 0) recu.append(tampon, static_cast<std::size_t>(n));
  ::close(fd);
  return recu;
}

std::string corps_de(const std::string& reponse) {
  const std::size_t fin = reponse.find("\r\n\r\n");
  return fin == std::string::npos ? std::string() : reponse.substr(fin + 4);
}

struct Mesure {
  double par_seconde = 0, p50_ms = 0, p99_ms = 0;
  std::size_t nombre = 0, echecs = 0;
};

Mesure resumer(std::vector<double> durees, double total_s, std::size_t echecs) {
  Mesure m;
  m.nombre = durees.size();
  m.echecs = echecs;
  if (durees.empty()) return m;
  std::sort(durees.begin(), durees.end());
  const auto centile = [&](double p) { return durees[std::min(durees.size() - 1, static_cast<std::size_t>(p * durees.size()))]; };
  m.par_seconde = durees.size() / total_s;
  m.p50_ms = centile(0.50);
  m.p99_ms = centile(0.99);
  return m;
}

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
        durees[static_cast<std::size_t>(c)].push_back(ms_depuis(t0));
        if (recu.rfind("HTTP/1.1 200", 0) != 0) ++echecs;
      }
    });
  }
  for (auto& f : fils) f.join();
  std::vector<double> toutes;
  for (auto& d : durees) toutes.insert(toutes.end(), d.begin(), d.end());
  return resumer(std::move(toutes), std::chrono::duration<double>(Horloge::now() - debut).count(), echecs.load());
}

// One client sending requests for `duree`, from 127.0.0.1.
Mesure mesurer_pendant(std::uint16_t port, std::chrono::milliseconds duree, const std::function<std::string(int)>& requete) {
  std::vector<double> durees;
  std::size_t echecs = 0;
  const auto debut = Horloge::now();
  for (int i = 0; Horloge::now() - debut < duree; ++i) {
    const std::string r = requete(i);
    const auto t0 = Horloge::now();
    const std::string recu = echanger(port, r);
    durees.push_back(ms_depuis(t0));
    if (recu.rfind("HTTP/1.1 200", 0) != 0) ++echecs;
  }
  return resumer(std::move(durees), std::chrono::duration<double>(Horloge::now() - debut).count(), echecs);
}

void afficher(const char* nom, const Mesure& m) {
  std::printf("  %-52s %8.0f req/s   p50 %8.3f ms   p99 %8.3f ms   (%zu, échecs %zu)\n", nom, m.par_seconde, m.p50_ms,
              m.p99_ms, m.nombre, m.echecs);
}

void afficher_charge(const char* quand) {
  double charges[3] = {0, 0, 0};
  if (::getloadavg(charges, 3) == 3) {
    std::printf("Charge de la machine %s : %.2f %.2f %.2f (1, 5, 15 min) sur %u cœurs (machine partagée)\n", quand,
                charges[0], charges[1], charges[2], std::thread::hardware_concurrency());
  }
}

// The least a server can do: one thread, epoll, accept, read the head, write the fixed reply, close.
class ServeurEpollReference {
 public:
  explicit ServeurEpollReference(std::string reponse) : reponse_(std::move(reponse)) {
    ecoute_ = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int oui = 1;
    ::setsockopt(ecoute_, SOL_SOCKET, SO_REUSEADDR, &oui, sizeof oui);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(ecoute_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(ecoute_, 128);
    socklen_t taille = sizeof a;
    ::getsockname(ecoute_, reinterpret_cast<sockaddr*>(&a), &taille);
    port_ = ntohs(a.sin_port);
    epoll_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.fd = ecoute_;
    ::epoll_ctl(epoll_, EPOLL_CTL_ADD, ecoute_, &e);
    fil_ = std::thread([this] { boucle(); });
  }
  ~ServeurEpollReference() {
    fin_ = true;
    fil_.join();
    ::close(epoll_);
    ::close(ecoute_);
  }
  std::uint16_t port() const { return port_; }

 private:
  void boucle() {
    std::map<int, std::string> recus;
    epoll_event evenements[64];
    while (!fin_) {
      const int n = ::epoll_wait(epoll_, evenements, 64, 50);
      for (int i = 0; i < n; ++i) {
        const int fd = evenements[i].data.fd;
        if (fd == ecoute_) {
          int client;
          while ((client = ::accept4(ecoute_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
            epoll_event e{};
            e.events = EPOLLIN;
            e.data.fd = client;
            ::epoll_ctl(epoll_, EPOLL_CTL_ADD, client, &e);
          }
          continue;
        }
        char tampon[4096];
        const ssize_t lu = ::recv(fd, tampon, sizeof tampon, 0);
        std::string& recu = recus[fd];
        if (lu > 0) recu.append(tampon, static_cast<std::size_t>(lu));
        if (lu <= 0 || recu.find("\r\n\r\n") != std::string::npos) {
          if (lu > 0) ::send(fd, reponse_.data(), reponse_.size(), MSG_NOSIGNAL);
          recus.erase(fd);
          ::close(fd);  // also takes it out of the epoll set
        }
      }
    }
  }

  std::string reponse_;
  int ecoute_ = -1, epoll_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> fin_{false};
  std::thread fil_;
};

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
  return Json{{"identifiant_paquet", "com.kestro.bench"},
              {"structure", Json{{"nomOrganisme", "Les Palmiers"}}},
              {"comptes", comptes},
              {"invitations", Json::array({Json{{"code", "482913"}, {"collaborateur_id", "c0"}, {"statut", "active"}}})},
              {"tables", Json{{"residents", lignes}}}};
}

std::string requete_connexion(int c) {
  const std::string corps =
      "{\"identifiant\":\"collab" + std::to_string(c) + "\",\"pin_hash_hex\":\"" + std::string(64, 'a') + "\"}";
  return "POST /api/wifi/login HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
}

std::string requete_mutation(const std::string& jeton, const std::string& op, int fiche) {
  const std::string corps = "{\"op_uuid\":\"" + op +
                            "\",\"type\":\"upsert\",\"table\":\"residents\",\"record\":{\"id\":\"r" +
                            std::to_string(fiche) + "\",\"nom\":\"x\",\"chambre\":\"12\"}}";
  return "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jeton +
         "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps;
}

const std::string kRequeteInfo = "GET /api/wifi/info HTTP/1.1\r\nConnection: close\r\n\r\n";

// The owner's front end: every 2 s it pulls the mutations and pushes its snapshot again.
class Proprietaire {
 public:
  Proprietaire(WifiRuntime& runtime, std::string snapshot) : runtime_(runtime), snapshot_(std::move(snapshot)) {
    fil_ = std::thread([this] {
      while (!fin_) {
        for (int i = 0; i < 20 && !fin_; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (fin_) break;
        tirer_et_confirmer(runtime_, snapshot_);
        ++cycles_;
      }
    });
  }
  ~Proprietaire() {
    fin_ = true;
    fil_.join();
  }
  int cycles() const { return cycles_; }

 private:
  WifiRuntime& runtime_;
  std::string snapshot_;
  std::atomic<bool> fin_{false};
  std::atomic<int> cycles_{0};
  std::thread fil_;
};

// One device (127.0.0.2) keeps 100 connections trickling a header byte per second and 200 idle
// ones, reopening those the server closes; another sweeps join codes from rotating addresses.
class Attaque {
 public:
  explicit Attaque(std::uint16_t port) : port_(port) {
    fil_connexions_ = std::thread([this] { tenir_connexions(); });
    fil_codes_ = std::thread([this] { balayer_codes(); });
  }
  ~Attaque() {
    fin_ = true;
    fil_connexions_.join();
    fil_codes_.join();
  }
  std::size_t codes_essayes() const { return codes_; }
  std::size_t connexions_ouvertes() const { return ouvertes_; }

 private:
  void tenir_connexions() {
    std::vector<int> lentes(100, -1), muettes(200, -1);
    auto derniere_goutte = Horloge::now() - std::chrono::seconds(1);
    while (!fin_) {
      for (auto* groupe : {&lentes, &muettes}) {
        for (int& fd : *groupe) {
          if (fd >= 0) {
            char octet;
            const ssize_t n = ::recv(fd, &octet, 1, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
              ::close(fd);
              fd = -1;
            }
          }
          if (fd < 0 && !fin_) {
            fd = connecter(port_, "127.0.0.2");
            if (fd >= 0) ++ouvertes_;
          }
        }
      }
      if (Horloge::now() - derniere_goutte >= std::chrono::seconds(1)) {
        for (int fd : lentes) {
          if (fd >= 0) ::send(fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        derniere_goutte = Horloge::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (auto* groupe : {&lentes, &muettes}) {
      for (int fd : *groupe) {
        if (fd >= 0) ::close(fd);
      }
    }
  }

  void balayer_codes() {
    for (std::uint32_t i = 0; !fin_; ++i) {
      const std::string source = "127.0." + std::to_string(1 + (i / 250) % 200) + "." + std::to_string(1 + i % 250);
      const std::string corps = "{\"code\":\"" + std::to_string(100000 + (i * 7919) % 900000) + "\"}";
      echanger(port_, "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) +
                          "\r\n\r\n" + corps,
               source.c_str());
      ++codes_;
    }
  }

  std::uint16_t port_;
  std::atomic<bool> fin_{false};
  std::atomic<std::size_t> codes_{0}, ouvertes_{0};
  std::thread fil_connexions_, fil_codes_;
};

// The loopback address of the attacking device number `a` (127.0.<n>.<m>).
std::string adresse_appareil(int a) { return "127.0." + std::to_string(10 + a / 250) + "." + std::to_string(1 + a % 250); }

// Many devices (127.0.<n>.<m>), each holding `par_adresse` connections that trickle a header byte
// per second (`lentes`) or stay silent, opening again at once those the server closes.
class AttaqueAdresses {
 public:
  AttaqueAdresses(std::uint16_t port, int adresses, int par_adresse, bool lentes) : port_(port), lentes_(lentes) {
    for (int a = 0; a < adresses; ++a) {
      const std::string source = adresse_appareil(a);
      for (int i = 0; i < par_adresse; ++i) prises_.push_back({-1, source});
    }
    fil_ = std::thread([this] { tenir(); });
  }
  ~AttaqueAdresses() {
    fin_ = true;
    fil_.join();
  }
  std::size_t ouvertes() const { return ouvertes_; }
  std::size_t tenues() const { return tenues_; }

 private:
  struct PriseAttaque {
    int fd;
    std::string source;
  };

  void tenir() {
    auto derniere_goutte = Horloge::now();
    while (!fin_) {
      std::size_t tenues = 0;
      for (PriseAttaque& p : prises_) {
        if (p.fd >= 0) {
          char octet;
          const ssize_t n = ::recv(p.fd, &octet, 1, MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            ::close(p.fd);
            p.fd = -1;
          }
        }
        if (p.fd < 0 && !fin_) {
          p.fd = connecter(port_, p.source.c_str());
          if (p.fd >= 0) ++ouvertes_;
        }
        tenues += p.fd >= 0;
      }
      tenues_ = tenues;
      if (lentes_ && Horloge::now() - derniere_goutte >= std::chrono::seconds(1)) {
        for (const PriseAttaque& p : prises_) {
          if (p.fd >= 0) ::send(p.fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        derniere_goutte = Horloge::now();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const PriseAttaque& p : prises_) {
      if (p.fd >= 0) ::close(p.fd);
    }
  }

  std::uint16_t port_;
  bool lentes_;
  std::vector<PriseAttaque> prises_;
  std::atomic<bool> fin_{false};
  std::atomic<std::size_t> ouvertes_{0}, tenues_{0};
  std::thread fil_;
};

// ---- The memory of a server alone in its process ----

// Resident memory of a process (VmRSS), in MiB; -1 when unreadable.
double rss_mio(pid_t pid) {
  std::ifstream statut("/proc/" + std::to_string(pid) + "/status");
  std::string ligne;
  while (std::getline(statut, ligne)) {
    if (ligne.rfind("VmRSS:", 0) == 0) return std::stod(ligne.substr(6)) / 1024.0;
  }
  return -1;
}

struct ServeurSepare {
  pid_t pid = -1;
  std::uint16_t port = 0;
  int fin = -1;  // closing it stops the server
};

// Forked before the benchmark starts any thread: the child runs the server with the real embedded
// files and nothing else, until the pipe `fin` closes.
ServeurSepare lancer_serveur_separe(const std::filesystem::path& dossier) {
  int tube_port[2], tube_fin[2];
  if (::pipe(tube_port) != 0 || ::pipe(tube_fin) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(tube_port[0]);
    ::close(tube_fin[1]);
    plateforme::regler_allocateur();  // as the program does at start
    auto runtime = creer_wifi_runtime();
    runtime->configuration.adresse_ecoute = "127.0.0.1";
    runtime->configuration.port_decouverte = 0;
    runtime->configuration.dossier_donnees = dossier.string();
    const ResultatCommande r = demarrer_serveur_wifi(runtime, 65535, json_compact(snapshot(10000)));
    const std::uint16_t port = r.reussi() ? json_lire(r.texte)["port"].get<std::uint16_t>() : 0;
    [[maybe_unused]] ssize_t n = ::write(tube_port[1], &port, sizeof port);
    {
      // The owner's page takes the phones' changes in, as it does every 2 s.
      Proprietaire proprietaire(*runtime, json_compact(snapshot(10000)));
      char octet;
      while (::read(tube_fin[0], &octet, 1) > 0) {
      }
    }
    arreter_serveur_wifi(*runtime);
    attendre_arret_serveur_wifi(*runtime);
    ::_exit(0);
  }
  ::close(tube_port[1]);
  ::close(tube_fin[0]);
  ServeurSepare serveur{pid, 0, tube_fin[1]};
  [[maybe_unused]] ssize_t n = ::read(tube_port[0], &serveur.port, sizeof serveur.port);
  ::close(tube_port[0]);
  return serveur;
}

// Many devices (127.0.<n>.<m>), `par_adresse` connections each, every one sending its request (the
// n-th device the n-th of `requetes`, in turn) and then `corps` bytes of a body it never finishes;
// a slow reader (`lecteur_lent`) then reads 256 bytes a second through a 4 KiB receive buffer.
// Those the server closes are opened again at once.
class AttaqueMemoire {
 public:
  AttaqueMemoire(std::uint16_t port, int adresses, int par_adresse, std::vector<std::string> requetes, std::size_t corps,
                 bool lecteur_lent)
      : port_(port), requetes_(std::move(requetes)), corps_(corps, 'x'), lecteur_lent_(lecteur_lent) {
    for (int a = 0; a < adresses; ++a) {
      const std::string source = adresse_appareil(a);
      const std::string& requete = requetes_[static_cast<std::size_t>(a) % requetes_.size()];
      for (int i = 0; i < par_adresse; ++i) prises_.push_back({-1, source, 0, &requete});
    }
    fil_ = std::thread([this] { tenir(); });
  }
  ~AttaqueMemoire() { arreter(); }
  void arreter() {
    fin_ = true;
    if (fil_.joinable()) fil_.join();
  }
  std::size_t tenues_max() const { return tenues_max_; }
  std::size_t ouvertes() const { return ouvertes_; }

 private:
  struct PriseAttaque {
    int fd;
    std::string source;
    std::size_t envoye;
    const std::string* requete;
  };

  int ouvrir(const std::string& source) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (lecteur_lent_) {
      const int petit = 4096;
      ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
    }
    sockaddr_in depuis{};
    depuis.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &depuis.sin_addr);
    ::bind(fd, reinterpret_cast<sockaddr*>(&depuis), sizeof depuis);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port_);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Sends what the socket takes of the request and its body; false when the connection is gone.
  bool envoyer(PriseAttaque& p) const {
    const std::string& requete = *p.requete;
    const std::size_t total = requete.size() + corps_.size();
    while (p.envoye < total) {
      const bool tete = p.envoye < requete.size();
      const char* debut = tete ? requete.data() + p.envoye : corps_.data() + (p.envoye - requete.size());
      const std::size_t reste = tete ? requete.size() - p.envoye : total - p.envoye;
      const ssize_t n = ::send(p.fd, debut, reste, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN || errno == EINPROGRESS;
      p.envoye += static_cast<std::size_t>(n);
    }
    return true;
  }

  // Reads `autant` bytes at most (what came is dropped); false when the server closed.
  static bool lire(int fd, std::size_t autant) {
    char tampon[65536];
    const ssize_t n = ::recv(fd, tampon, std::min(autant, sizeof tampon), MSG_DONTWAIT);
    return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN));
  }

  void tenir() {
    auto derniere_lecture = Horloge::now();
    while (!fin_) {
      const bool lecture = lecteur_lent_ && Horloge::now() - derniere_lecture >= std::chrono::seconds(1);
      if (lecture) derniere_lecture = Horloge::now();
      std::size_t tenues = 0;
      for (PriseAttaque& p : prises_) {
        if (p.fd >= 0) {
          const bool vivante = envoyer(p) && (lecteur_lent_ ? !lecture || lire(p.fd, 256) : lire(p.fd, 65536));
          if (!vivante) {
            ::close(p.fd);
            p.fd = -1;
          }
        }
        if (p.fd < 0 && !fin_) {
          p.fd = ouvrir(p.source);
          p.envoye = 0;
          if (p.fd >= 0) ++ouvertes_;
        }
        tenues += p.fd >= 0;
      }
      tenues_max_ = std::max<std::size_t>(tenues_max_, tenues);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    for (const PriseAttaque& p : prises_) {
      if (p.fd >= 0) ::close(p.fd);
    }
  }

  std::uint16_t port_;
  std::vector<std::string> requetes_;
  std::string corps_;
  bool lecteur_lent_;
  std::vector<PriseAttaque> prises_;
  std::atomic<bool> fin_{false};
  std::atomic<std::size_t> tenues_max_{0}, ouvertes_{0};
  std::thread fil_;
};

// Resident memory of the server at its peak while `charge` runs for 20 s (on a thread of its own,
// until `fin` is raised), and 60 s after it ended; `charge` answers a note on what it did.
void mesurer_memoire_pendant(const ServeurSepare& serveur, double repos, const std::string& nom,
                             const std::function<std::string(const std::atomic<bool>& fin)>& charge) {
  std::atomic<bool> fin{false};
  std::string note;
  double pic = 0;
  std::thread fil([&] { note = charge(fin); });
  const auto debut = Horloge::now();
  while (Horloge::now() - debut < std::chrono::seconds(20)) {
    pic = std::max(pic, rss_mio(serveur.pid));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  fin = true;
  fil.join();
  std::this_thread::sleep_for(std::chrono::seconds(60));
  const double apres = rss_mio(serveur.pid);
  std::printf("  %-58s pic %7.1f Mio (repos %+7.1f)   60 s après %7.1f Mio (repos %+7.1f)\n", nom.c_str(), pic,
              pic - repos, apres, apres - repos);
  std::printf("    (%s)\n", note.c_str());
}

// A phone's save of a record holding a 1 MB photo, its body sent at about 2 MB/s (32 KiB every
// 16 ms) from its own address; true when answered 200.
bool enregistrer_photo(std::uint16_t port, const std::string& jeton, const std::string& op) {
  static const std::string photo(1000000, 'p');
  const std::string corps = "{\"op_uuid\":\"" + op + "\",\"type\":\"upsert\",\"table\":\"residents\",\"record\":{\"id\":\"" +
                            op + "\",\"photo\":\"" + photo + "\"}}";
  const std::string tete = "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jeton +
                           "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n";
  const int fd = connecter(port, "127.0.3.1");
  if (fd < 0) return false;
  timeval delai{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  bool envoye = ::send(fd, tete.data(), tete.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(tete.size());
  for (std::size_t debut = 0; envoye && debut < corps.size(); debut += 32768) {
    const std::size_t n = std::min<std::size_t>(32768, corps.size() - debut);
    envoye = ::send(fd, corps.data() + debut, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(16));
  }
  std::string recu;
  char tampon[4096];
  ssize_t lu;
  while (envoye && (lu = ::recv(fd, tampon, sizeof tampon, 0)) > 0) recu.append(tampon, static_cast<std::size_t>(lu));
  ::close(fd);
  return recu.rfind("HTTP/1.1 200", 0) == 0;
}

// The phone saving photos one after the other until `fin`: "n of m" saves that succeeded.
std::string enregistrer_photos_pendant(std::uint16_t port, const std::string& jeton, const std::atomic<bool>& fin) {
  static std::atomic<int> numero{0};
  int reussis = 0, envois = 0;
  for (; !fin; ++envois) reussis += enregistrer_photo(port, jeton, "photo-" + std::to_string(numero++));
  char note[160];
  std::snprintf(note, sizeof note, "téléphone : %d enregistrements de 1 Mo réussis sur %d (%.0f %%)", reussis, envois,
                envois ? 100.0 * reussis / envois : 0.0);
  return note;
}

// During an attack (until `fin`), the phone of the session `jeton` saves photos from the attack's
// second second on; its note (empty without a session: no phone).
std::string telephone_pendant(std::uint16_t port, const std::string& jeton, const std::atomic<bool>& fin) {
  if (jeton.empty()) return "";
  for (int i = 0; i < 100 && !fin; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return ", " + enregistrer_photos_pendant(port, jeton, fin);
}

// An attack of `AttaqueMemoire`, held until `fin`, with the phone of `jeton` saving meanwhile.
std::function<std::string(const std::atomic<bool>&)> attaque_memoire(std::uint16_t port, int adresses, int par_adresse,
                                                                     std::vector<std::string> requetes, std::size_t corps,
                                                                     bool lecteur_lent, std::string jeton = "") {
  return [=](const std::atomic<bool>& fin) {
    AttaqueMemoire attaque(port, adresses, par_adresse, requetes, corps, lecteur_lent);
    const std::string telephone = telephone_pendant(port, jeton, fin);
    while (!fin) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    attaque.arreter();
    return std::to_string(attaque.tenues_max()) + " connexions tenues au plus, " + std::to_string(attaque.ouvertes()) +
           " ouvertes en tout" + telephone;
  };
}

void mesurer_memoire(const ServeurSepare& serveur) {
  std::printf("\nMémoire résidente (RSS) d'un serveur seul dans son processus (snapshot de 10 000 fiches), pendant et après\n");
  afficher_charge("avant");
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const double repos = rss_mio(serveur.pid);
  std::printf("  hôte au repos                                              %7.1f Mio\n", repos);
  // The largest embedded file, taken as it is (its largest form), read slowly.
  const FichierEmbarque* plus_grand = nullptr;
  for (const FichierEmbarque& f : table_fichiers_embarques()) {
    if (!plus_grand || f.taille > plus_grand->taille) plus_grand = &f;
  }
  if (plus_grand) {
    char nom[160];
    std::snprintf(nom, sizeof nom, "260 adresses × 16 lecteurs lents de %.*s (%zu o)",
                  static_cast<int>(plus_grand->chemin.size()), plus_grand->chemin.data(), plus_grand->taille);
    mesurer_memoire_pendant(serveur, repos, nom,
                            attaque_memoire(serveur.port, 260, 16,
                                            {"GET " + std::string(plus_grand->chemin) + " HTTP/1.1\r\nConnection: close\r\n\r\n"},
                                            0, true));
  } else {
    std::printf("  (programme construit sans fichiers embarqués : pas de lecteurs lents)\n");
  }
  // A phone of a member (signed in before the floods) saves photos alone, then during two of them.
  std::vector<std::string> jetons;
  for (int c = 0; c < 8; ++c) {
    jetons.push_back(json_lire(corps_de(echanger(serveur.port, requete_connexion(c)))).value("token", ""));
  }
  {
    std::atomic<bool> fin{false};
    std::string note;
    std::thread telephone([&] { note = enregistrer_photos_pendant(serveur.port, jetons[0], fin); });
    std::this_thread::sleep_for(std::chrono::seconds(8));
    fin = true;
    telephone.join();
    std::printf("  seul, %s\n", note.c_str());
  }
  mesurer_memoire_pendant(serveur, repos, "64 adresses × 16 corps annoncés de 4 Mio, jamais finis",
                          attaque_memoire(serveur.port, 64, 16,
                                          {"POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n"}, 4194303,
                                          false, jetons[0]));
  {
    // The same from a member's session (signed in afresh: its bodies never come whole, so the
    // session notes no activity), which opens its requests to their bodies.
    const std::string membre = json_lire(corps_de(echanger(serveur.port, requete_connexion(1)))).value("token", "");
    mesurer_memoire_pendant(serveur, repos, "64 adresses × 16 corps de 4 Mio d'un membre connecté, jamais finis",
                            attaque_memoire(serveur.port, 64, 16,
                                            {"POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + membre +
                                             "\r\nContent-Length: 4194304\r\n\r\n"},
                                            4194303, false, jetons[0]));
  }
  // Each address of one /24 a little under the phone's 1 MB, all of them past the cap.
  const std::string longueur = "Content-Length: 950000\r\n\r\n";
  mesurer_memoire_pendant(serveur, repos, "250 adresses (un /24) × 1 corps de 950 ko sans session, sauf 8 octets",
                          attaque_memoire(serveur.port, 250, 1,
                                          {"POST /api/wifi/mutate HTTP/1.1\r\n" + longueur,
                                           "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " +
                                               std::string(64, 'f') + "\r\n" + longueur,
                                           "POST /api/wifi/login HTTP/1.1\r\n" + longueur},
                                          950000 - 8, false, jetons[0]));
  // Each address of the same /24 a little under the phone's 1 MB again, in heads that never end.
  mesurer_memoire_pendant(serveur, repos, "250 adresses (un /24) × 15 têtes de 60 ko jamais finies",
                          attaque_memoire(serveur.port, 250, 15,
                                          {"POST /api/wifi/mutate HTTP/1.1\r\nX-Remplissage: " + std::string(60000, 'r')},
                                          0, false, jetons[0]));
  mesurer_memoire_pendant(serveur, repos, "300 adresses × 16 envois lents", [&](const std::atomic<bool>& fin) {
    AttaqueAdresses attaque(serveur.port, 300, 16, true);
    const std::string telephone = telephone_pendant(serveur.port, jetons[0], fin);
    while (!fin) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return std::to_string(attaque.tenues()) + " connexions tenues à la fin, " + std::to_string(attaque.ouvertes()) +
           " ouvertes en tout" + telephone;
  });
  // Not an attack: 64 phones of 8 members reading the snapshot again and again, as phones do.
  mesurer_memoire_pendant(serveur, repos, "64 téléphones relisant le snapshot sans arrêt", [&](const std::atomic<bool>& fin) {
    std::atomic<std::size_t> lus{0};
    std::vector<std::thread> telephones;
    for (int t = 0; t < 64; ++t) {
      telephones.emplace_back([&, t] {
        const std::string source = "127.0.1." + std::to_string(1 + t);
        const std::string requete = "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer " +
                                    jetons[static_cast<std::size_t>(t % 8)] + "\r\n\r\n";
        while (!fin) lus += echanger(serveur.port, requete, source.c_str()).rfind("HTTP/1.1 200", 0) == 0;
      });
    }
    for (auto& t : telephones) t.join();
    return std::to_string(lus.load()) + " snapshots lus";
  });
  std::printf("  objectif sous attaque : pic <= repos + 300 Mio, <= repos + 50 Mio une minute après ; "
              "au moins 95 %% des enregistrements du téléphone réussis\n");
  afficher_charge("après");
}

}  // namespace

int main() {
  const auto dossier = std::filesystem::temp_directory_path() / ("kestro-bench-" + std::to_string(::getpid()));
  {
    const ServeurSepare separe = lancer_serveur_separe(dossier / "separe");
    rlimit limite{};
    ::getrlimit(RLIMIT_NOFILE, &limite);
    limite.rlim_cur = limite.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limite);
    if (separe.port != 0) mesurer_memoire(separe);
    ::close(separe.fin);
    if (separe.pid > 0) ::waitpid(separe.pid, nullptr, 0);
    if (std::getenv("KESTRO_BENCH_MEMOIRE_SEULE")) return 0;
  }
  afficher_charge("au départ");
  auto runtime = creer_wifi_runtime();
  runtime->configuration.adresse_ecoute = "127.0.0.1";
  runtime->configuration.port_decouverte = 0;
  runtime->configuration.dossier_donnees = dossier.string();
  const ResultatCommande depart = demarrer_serveur_wifi(runtime, 65535, json_compact(snapshot(10)));
  const std::uint16_t port = json_lire(depart.texte)["port"];

  {
    // The reference answers the very bytes our server answers.
    ServeurEpollReference reference(echanger(port, kRequeteInfo));
    const auto info = [](int, int) { return kRequeteInfo; };
    std::printf("\nGET /api/wifi/info, une connexion par requête, à côté d'un serveur epoll minimal\n");
    for (int clients : {1, 8}) {
      const int n = 8000 / clients;
      // Alternated twice, so that a passing load on the shared machine weighs on both.
      Mesure k[2], r[2];
      for (int tour = 0; tour < 2; ++tour) {
        k[tour] = mesurer(port, clients, n / 2, info);
        r[tour] = mesurer(reference.port(), clients, n / 2, info);
      }
      const Mesure& kestro = k[0].par_seconde > k[1].par_seconde ? k[0] : k[1];
      const Mesure& ref = r[0].par_seconde > r[1].par_seconde ? r[0] : r[1];
      char nom[96];
      std::snprintf(nom, sizeof nom, "KESTRO, %d client(s)", clients);
      afficher(nom, kestro);
      std::snprintf(nom, sizeof nom, "référence epoll, %d client(s)", clients);
      afficher(nom, ref);
      std::printf("  rapport KESTRO / référence : %.2f\n", kestro.par_seconde / ref.par_seconde);
    }
  }

  std::printf("\nRoutes sur un snapshot de 10 000 fiches, 8 clients, le propriétaire tire et publie toutes les 2 s\n");
  const std::string snapshot_10000 = json_compact(snapshot(10000));
  maj_snapshot_wifi(*runtime, snapshot_10000);
  std::vector<std::string> jetons;
  for (int c = 0; c < 8; ++c) jetons.push_back(json_lire(corps_de(echanger(port, requete_connexion(c))))["token"]);
  {
    Proprietaire proprietaire(*runtime, snapshot_10000);
    afficher("POST /api/wifi/mutate (état sur disque)", mesurer(port, 8, 400, [&](int c, int i) {
               return requete_mutation(jetons[static_cast<std::size_t>(c)],
                                       "op-" + std::to_string(c) + "-" + std::to_string(i), c * 1000 + i);
             }));
    afficher("POST /api/wifi/login", mesurer(port, 8, 150, [](int c, int) { return requete_connexion(c); }));
    std::printf("  (%d tirages et publications du propriétaire pendant la mesure)\n", proprietaire.cycles());
  }
  {
    // The same mutations with the state file in memory (tmpfs): what the server costs without the disk.
    auto memoire = creer_wifi_runtime();
    memoire->configuration.adresse_ecoute = "127.0.0.1";
    memoire->configuration.port_decouverte = 0;
    const auto dossier_memoire = std::filesystem::path("/dev/shm") / ("kestro-bench-" + std::to_string(::getpid()));
    memoire->configuration.dossier_donnees = dossier_memoire.string();
    const std::uint16_t port_memoire =
        json_lire(demarrer_serveur_wifi(memoire, 65535, snapshot_10000).texte)["port"];
    std::vector<std::string> jetons_memoire;
    for (int c = 0; c < 8; ++c) {
      jetons_memoire.push_back(json_lire(corps_de(echanger(port_memoire, requete_connexion(c))))["token"]);
    }
    Proprietaire proprietaire(*memoire, snapshot_10000);
    afficher("POST /api/wifi/mutate (état en mémoire, tmpfs)", mesurer(port_memoire, 8, 400, [&](int c, int i) {
               return requete_mutation(jetons_memoire[static_cast<std::size_t>(c)],
                                       "op-" + std::to_string(c) + "-" + std::to_string(i), c * 1000 + i);
             }));
    arreter_serveur_wifi(*memoire);
    attendre_arret_serveur_wifi(*memoire);
    std::filesystem::remove_all(dossier_memoire);
  }

  std::printf("\nUne mutation avec 1 000 changements en attente d'être tirés\n");
  tirer_et_confirmer(*runtime);
  afficher("file vide", mesurer(port, 1, 50, [&](int, int i) {
             return requete_mutation(jetons[0], "vide-" + std::to_string(i), 5000 + i);
           }));
  tirer_et_confirmer(*runtime);
  for (int i = 0; i < 1000; ++i) echanger(port, requete_mutation(jetons[1], "attente-" + std::to_string(i), i));
  afficher("1 000 en attente", mesurer(port, 1, 50, [&](int, int i) {
             return requete_mutation(jetons[0], "apres-" + std::to_string(i), 6000 + i);
           }));
  {
    // What the server does of a save, and what the disk does: the synced write of the same bytes.
    std::vector<double> serialiser, ecrire;
    std::string texte;
    const auto fichier = dossier / "essai-sync.json";
    for (int i = 0; i < 50; ++i) {
      {
        std::lock_guard verrou(runtime->verrou);
        const auto t0 = Horloge::now();
        ecrire_contenu_etat_wifi(runtime->etat_partage, texte);
        serialiser.push_back(ms_depuis(t0));
      }
      const auto t1 = Horloge::now();
      const int fd = ::open(fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      [[maybe_unused]] const ssize_t n = ::write(fd, texte.data(), texte.size());
      ::fsync(fd);
      ::close(fd);
      ecrire.push_back(ms_depuis(t1));
    }
    const Mesure s = resumer(serialiser, 1, 0), e = resumer(ecrire, 1, 0);
    std::printf("  sérialisation de l'état (%.0f ko)                    p50 %8.3f ms   p99 %8.3f ms\n", texte.size() / 1e3,
                s.p50_ms, s.p99_ms);
    std::printf("  écriture synchronisée des mêmes octets (le disque)     p50 %8.3f ms   p99 %8.3f ms\n", e.p50_ms, e.p99_ms);
    // The floor of one mutation: serialise the whole state, write it, sync it (the same run).
    std::vector<double> plancher;
    const std::string mutation_apres = requete_mutation(jetons[0], "plancher", 6999);
    for (int i = 0; i < 50; ++i) {
      const auto t0 = Horloge::now();
      {
        std::lock_guard verrou(runtime->verrou);
        std::string complet;
        complet += json_compact(Json(runtime->etat_partage.applied_op_uuids));
        complet += json_compact(runtime->etat_partage.mutations);
        complet += json_compact(runtime->etat_partage.sessions);
        texte.swap(complet);
      }
      const int fd = ::open(fichier.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      [[maybe_unused]] const ssize_t n = ::write(fd, texte.data(), texte.size());
      ::fsync(fd);
      ::close(fd);
      plancher.push_back(ms_depuis(t0));
    }
    const Mesure p = resumer(plancher, 1, 0);
    const Mesure une = mesurer(port, 1, 50, [&](int, int i) {
      return requete_mutation(jetons[0], "mesure-" + std::to_string(i), 6500 + i);
    });
    std::printf("  plancher : sérialiser tout l'état + écrire + fsync      p50 %8.3f ms   p99 %8.3f ms\n", p.p50_ms, p.p99_ms);
    std::printf("  une mutation, 1 000 en attente (même passage)          p50 %8.3f ms   p99 %8.3f ms\n", une.p50_ms,
                une.p99_ms);
    std::printf("  rapport mutation / plancher (p50) : %.2f\n", une.p50_ms / p.p50_ms);
  }

  {
    // The owner's push with 400 changes waiting: the time it holds the state lock, besides the
    // parse (done before the lock).
    tirer_et_confirmer(*runtime);
    for (int i = 0; i < 400; ++i) echanger(port, requete_mutation(jetons[1], "attente-400-" + std::to_string(i), i * 7));
    std::vector<double> verrou_tenu;
    for (int tour = 0; tour < 10; ++tour) {
      Json analyse = json_lire(snapshot_10000);
      std::map<std::string, IndexTable> index_perimes;  // freed after the lock, as the command does
      {
        std::unique_lock verrou(runtime->verrou);
        const auto t1 = Horloge::now();
        appliquer_snapshot_wifi(runtime->etat_partage, analyse);
        index_perimes.swap(runtime->etat_partage.index_perimes);
        verrou_tenu.push_back(ms_depuis(t1));
      }
      // A collaborator's change between two pushes, as in use: the index is built again.
      echanger(port, requete_mutation(jetons[1], "entre-" + std::to_string(tour), 9000 + tour));
    }
    std::vector<double> commande;
    for (int tour = 0; tour < 5; ++tour) {
      const auto t0 = Horloge::now();
      maj_snapshot_wifi(*runtime, snapshot_10000);
      commande.push_back(ms_depuis(t0));
    }
    const Mesure v = resumer(verrou_tenu, 1, 0), m = resumer(commande, 1, 0);
    std::printf("\nmaj_snapshot_wifi, 10 000 fiches, 400 changements en attente (%zu en file)\n",
                runtime->etat_partage.mutations.size());
    std::printf("  verrou tenu pour prendre le snapshot                   p50 %8.3f ms   max %8.3f ms\n", v.p50_ms,
                *std::max_element(verrou_tenu.begin(), verrou_tenu.end()));
    std::printf("  commande entière (analyse du texte comprise)           p50 %8.3f ms\n", m.p50_ms);
  }
  tirer_et_confirmer(*runtime);

  std::printf("\nUn téléphone bien élevé (127.0.0.1), seul puis pendant les attaques\n");
  const auto info = [](int) { return kRequeteInfo; };
  const auto mutation = [&](int i) { return requete_mutation(jetons[2], "tel-" + std::to_string(i), 7000 + i % 500); };
  afficher("GET /api/wifi/info, seul", mesurer_pendant(port, std::chrono::seconds(3), info));
  afficher("POST /api/wifi/mutate, seul", mesurer_pendant(port, std::chrono::seconds(3), mutation));
  {
    Attaque attaque(port);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    afficher("GET /api/wifi/info, pendant les attaques", mesurer_pendant(port, std::chrono::seconds(5), info));
    afficher("POST /api/wifi/mutate, pendant les attaques", mesurer_pendant(port, std::chrono::seconds(5), mutation));
    std::printf("  (attaque : %zu connexions ouvertes depuis 127.0.0.2, %zu codes essayés depuis des adresses tournantes)\n",
                attaque.connexions_ouvertes(), attaque.codes_essayes());
  }

  {
    // Thousands of sockets on the attackers' side and the server's, in this one process.
    rlimit limite{};
    ::getrlimit(RLIMIT_NOFILE, &limite);
    limite.rlim_cur = limite.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limite);
    struct Cas {
      const char* nom;
      int adresses;
      bool lentes;
    };
    for (const Cas& cas : {Cas{"64 adresses × 16 connexions lentes", 64, true},
                           Cas{"64 adresses × 16 connexions muettes", 64, false},
                           Cas{"250 adresses × 16 connexions muettes", 250, false}}) {
      std::printf("\nLe même téléphone pendant que %s (rouvertes dès que fermées)\n", cas.nom);
      AttaqueAdresses attaque(port, cas.adresses, 16, cas.lentes);
      std::this_thread::sleep_for(std::chrono::seconds(2));
      afficher("GET /api/wifi/info, pendant l'attaque", mesurer_pendant(port, std::chrono::seconds(4), info));
      afficher("POST /api/wifi/mutate, pendant l'attaque", mesurer_pendant(port, std::chrono::seconds(3), mutation));
      std::printf("  (attaque : %zu connexions tenues, %zu ouvertes en tout ; limite de descripteurs %llu)\n",
                  attaque.tenues(), attaque.ouvertes(), static_cast<unsigned long long>(limite.rlim_cur));
    }
  }

  std::printf("\nmaj_snapshot_wifi\n");
  for (int fiches : {1000, 10000, 50000}) {
    const std::string texte = json_compact(snapshot(fiches));
    const auto t0 = Horloge::now();
    maj_snapshot_wifi(*runtime, texte);
    std::printf("  %6d fiches (%5.1f Mo)   %8.2f ms\n", fiches, texte.size() / 1e6, ms_depuis(t0));
  }
  arreter_serveur_wifi(*runtime);
  attendre_arret_serveur_wifi(*runtime);
  std::filesystem::remove_all(dossier);
  afficher_charge("à la fin");
  return 0;
}
