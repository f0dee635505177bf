// What the LAN server holds for its connections: one count under one cap (requests still
// arriving, counted at their announced length, and unsent replies), given back as connections
// end; files sent from shared bytes; HEAD answered with the head alone.
#include <gtest/gtest.h>
#include <poll.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "commun/gzip.h"
#include "lan/connexion_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::attendre_que;
using essais::ServeurEssai;
using namespace std::chrono_literals;

// True once the server has closed the connection (what it sent before is read and dropped).
bool fermee_par_le_serveur(int fd, int attente_ms) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(attente_ms);
  while (std::chrono::steady_clock::now() < fin) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) != 1) continue;
    char tampon[4096];
    const ssize_t n = ::recv(fd, tampon, sizeof tampon, MSG_DONTWAIT);
    if (n <= 0) return true;
  }
  return false;
}

// The start of a mutation by the session "t" (see `ouvrir_session`): only a signed-in device's body
// is held.
std::string debut_mutation(std::size_t annonce) {
  return "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer t\r\nContent-Length: " + std::to_string(annonce) +
         "\r\n\r\n{";
}

// A member's session of token "t".
void ouvrir_session(ServeurEssai& serveur) {
  std::lock_guard verrou(serveur.runtime->verrou);
  serveur.etat().comptes = Json::array({Json{{"id", "c"}, {"identifiant", "c"}, {"role", "operateur"}, {"actif", true}}});
  serveur.etat().sessions = Json::array({Json{{"token", "t"}, {"compte_id", "c"}, {"expire_le_ms", UINT64_C(1) << 62},
                                              {"derniere_activite_ms", serveur.maintenant()}}});
}

// A cap of held bytes other than the program's, its heads' part in the same ratio (32 of 224 MiB).
void plafonner(ServeurEssai& serveur, std::size_t octets_max) {
  serveur.runtime->configuration.octets_retenus_max = octets_max;
  serveur.runtime->configuration.octets_tetes_max = octets_max / 7;
}

int ouvrir_et_envoyer(std::uint16_t port, const std::string& octets, const char* source = nullptr) {
  const int fd = essais::connecter_boucle(port, source);
  if (fd >= 0) ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
  return fd;
}

TEST(WifiMemoire, UnCorpsAnnonceSansPlaceSousLePlafondEstRefuseLesPlusAnciensFontPlace) {
  ServeurEssai serveur;
  plafonner(serveur, 64 * 1024);
  serveur.demarrer(Json::object());
  ouvrir_session(serveur);

  // Alone, a body announced past the bodies' part of the cap finds no room: closed at once,
  // without a reply.
  const auto debut = std::chrono::steady_clock::now();
  const auto refus = essais::envoyer_brut(serveur.port, debut_mutation(100 * 1024));
  EXPECT_EQ(refus.brut, "");
  EXPECT_LT(std::chrono::steady_clock::now() - debut, 2s);

  // A body that fits is held at its announced length until it comes whole.
  const int premier = ouvrir_et_envoyer(serveur.port, debut_mutation(40 * 1024), "127.0.0.2");
  ASSERT_GE(premier, 0);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() >= 40 * 1024; }));
  EXPECT_FALSE(fermee_par_le_serveur(premier, 100));

  // A second one would pass the cap: the oldest unfinished request makes room, the newcomer is
  // answered once its body has come.
  const std::string corps = "{\"x\":\"" + std::string(40 * 1024 - 8, 'a') + "\"}";
  const auto r = essais::envoyer_brut(serveur.port, debut_mutation(corps.size()) + corps.substr(1), "127.0.0.3");
  EXPECT_EQ(r.statut, 400);
  EXPECT_EQ(r.json().value("erreur", ""), "Paramètres de mutation incomplets (table/op_uuid).");
  EXPECT_TRUE(fermee_par_le_serveur(premier, 2000));
  ::close(premier);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() == 0; }));
}

// Devices on loopback addresses 127.0.1.<n> (one /24), `par_adresse` connections each, every one
// sending its start (the n-th device the n-th of `debuts`, in turn) and nothing more (with
// `goutte`, one more header byte every 200 ms); those the server closes are opened again at once.
// Sockets are non-blocking: a full listen queue holds no one up.
class Inondation {
 public:
  Inondation(std::uint16_t port, int adresses, int par_adresse, std::vector<std::string> debuts, bool goutte)
      : port_(port), debuts_(std::move(debuts)), goutte_(goutte) {
    for (int a = 0; a < adresses; ++a) {
      const std::string& debut = debuts_[static_cast<std::size_t>(a) % debuts_.size()];
      for (int i = 0; i < par_adresse; ++i) prises_.push_back({-1, "127.0.1." + std::to_string(a + 1), 0, &debut});
    }
    fil_ = std::thread([this] { tenir(); });
  }
  ~Inondation() {
    fin_ = true;
    fil_.join();
    for (const Prise& p : prises_) {
      if (p.fd >= 0) ::close(p.fd);
    }
  }
  int ouvertes() const { return ouvertes_; }

 private:
  struct Prise {
    int fd;
    std::string source;
    std::size_t envoye;
    const std::string* debut;
  };

  int ouvrir(const std::string& source) const {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_in depuis{};
    depuis.sin_family = AF_INET;
    ::inet_pton(AF_INET, source.c_str(), &depuis.sin_addr);
    sockaddr_in vers{};
    vers.sin_family = AF_INET;
    vers.sin_port = htons(port_);
    vers.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&depuis), sizeof depuis) != 0 ||
        (::connect(fd, reinterpret_cast<sockaddr*>(&vers), sizeof vers) != 0 && errno != EINPROGRESS)) {
      if (fd >= 0) ::close(fd);
      return -1;
    }
    return fd;
  }

  // False once the server has closed the connection.
  bool vivante(Prise& p) const {
    char tampon[4096];
    const ssize_t lu = ::recv(p.fd, tampon, sizeof tampon, MSG_DONTWAIT);
    if (lu == 0 || (lu < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOTCONN)) return false;
    const std::string& debut = *p.debut;
    while (p.envoye < debut.size()) {
      const ssize_t n = ::send(p.fd, debut.data() + p.envoye, debut.size() - p.envoye, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOTCONN || errno == EINPROGRESS;
      p.envoye += static_cast<std::size_t>(n);
    }
    return true;
  }

  void tenir() {
    auto derniere_goutte = std::chrono::steady_clock::now();
    while (!fin_) {
      const bool goutte = goutte_ && std::chrono::steady_clock::now() - derniere_goutte >= 200ms;
      if (goutte) derniere_goutte = std::chrono::steady_clock::now();
      for (Prise& p : prises_) {
        if (p.fd >= 0 && !vivante(p)) {
          ::close(p.fd);
          p.fd = -1;
        }
        if (p.fd < 0) {
          p.fd = ouvrir(p.source);
          p.envoye = 0;
          ouvertes_ += p.fd >= 0;
        } else if (goutte && p.envoye >= p.debut->size()) {
          ::send(p.fd, "X", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
      }
      std::this_thread::sleep_for(20ms);
    }
  }

  std::uint16_t port_;
  std::vector<std::string> debuts_;
  bool goutte_;
  std::vector<Prise> prises_;
  std::atomic<bool> fin_{false};
  std::atomic<int> ouvertes_{0};
  std::thread fil_;
};

// A phone's save of a record holding `taille` bytes, its body sent at about 2 MB/s (32 KiB every
// 16 ms), as a phone on the Wi-Fi uploads a photo; the reply's status, 0 when the server closed
// the connection first.
int enregistrer_comme_un_telephone(std::uint16_t port, const std::string& jeton, const std::string& op,
                                   std::size_t taille, std::chrono::milliseconds pause = 16ms) {
  const std::string corps = json_compact(Json{{"op_uuid", op},
                                              {"type", "upsert"},
                                              {"table", "residents"},
                                              {"record", Json{{"id", "r-photo"}, {"photo", std::string(taille, 'p')}}}});
  const std::string tete = "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + jeton +
                           "\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n";
  const int fd = essais::connecter_boucle(port, "127.0.3.1");
  if (fd < 0) return 0;
  bool envoye = ::send(fd, tete.data(), tete.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(tete.size());
  for (std::size_t debut = 0; envoye && debut < corps.size(); debut += 32768) {
    const std::size_t n = std::min<std::size_t>(32768, corps.size() - debut);
    envoye = ::send(fd, corps.data() + debut, n, MSG_NOSIGNAL) == static_cast<ssize_t>(n);
    std::this_thread::sleep_for(pause);
  }
  const int statut = envoye ? essais::lire_reponse(fd).statut : 0;
  ::close(fd);
  return statut;
}

// Two members, each signing in from their own address: Awa's phone saves photos, Ben's device
// floods in some cases.
const Json COMPTES_MEMBRES = Json::array(
    {Json{{"id", "c-awa"}, {"identifiant", "awa"}, {"role", "operateur"}, {"actif", true}, {"pin_hash_hex", "pin"}},
     Json{{"id", "c-ben"}, {"identifiant", "ben"}, {"role", "operateur"}, {"actif", true}, {"pin_hash_hex", "pin"}}});

Json snapshot_membres(const Json& appliquees = Json::array()) {
  return Json{{"comptes", COMPTES_MEMBRES},
              {"tables", Json{{"residents", Json::array()}}},
              {"mutations_tirees_appliquees", appliquees}};
}

std::string session_de(ServeurEssai& serveur, const std::string& identifiant, const char* source) {
  const auto r = essais::post_json(serveur.port, "/api/wifi/login", Json{{"identifiant", identifiant}, {"pin_hash_hex", "pin"}},
                                   "", source);
  EXPECT_EQ(r.statut, 200) << r.corps;
  return r.json().value("token", "");
}

constexpr int ENVOIS_TELEPHONE = 20;

// Awa's phone saves 1 MB records one after the other, the owner's loop taking each change in as it
// does every 2 s: how many of them succeeded.
int enregistrements_reussis(ServeurEssai& serveur, const std::string& jeton) {
  int reussis = 0;
  for (int i = 0; i < ENVOIS_TELEPHONE; ++i) {
    const std::string op = "photo-" + std::to_string(i);
    reussis += enregistrer_comme_un_telephone(serveur.port, jeton, op, 1000000) == 200;
    tirer_mutations_wifi(*serveur.runtime);
    maj_snapshot_wifi(*serveur.runtime, json_compact(snapshot_membres(Json::array({op}))));
  }
  return reussis;
}

TEST(WifiMemoire, LesEnvoisDUnTelephoneAboutissentPendantQueDAutresAppareilsTiennentLesPlaces) {
  // At a smaller scale than the program's (a cap of 32 MiB, 128 places): while devices hold
  // unfinished 4 MiB bodies past the cap of held bytes (a member's, whose session lets them in, or
  // bodies without a session, refused from their heads), or slow requests past the number of
  // places, a phone within its fair share keeps its request: its 1 MB saves get through.
  struct Cas {
    const char* nom;
    std::size_t octets_max;
    unsigned connexions_max;
    int adresses;
    std::string debut;
    bool session_de_ben;  // the flood's requests carry it
    bool goutte;
  };
  const Cas cas[] = {
      {"8 adresses x 16 corps de 4 Mio jamais finis", 32u << 20, 4096, 8,
       "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n{", false, false},
      {"8 adresses x 16 corps de 4 Mio jamais finis d'un membre connecté", 32u << 20, 4096, 8,
       "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n{", true, false},
      {"12 adresses x 16 envois lents", 224u << 20, 128, 12, "POST /api/wifi/mutate HTTP/1.1\r\n", false, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ServeurEssai serveur;
    plafonner(serveur, c.octets_max);
    serveur.runtime->configuration.connexions_max = c.connexions_max;
    serveur.demarrer(snapshot_membres());
    const std::string jeton = session_de(serveur, "awa", "127.0.3.1");
    std::string debut = c.debut;
    if (c.session_de_ben) {
      debut.insert(debut.find("\r\n") + 2, "Authorization: Bearer " + session_de(serveur, "ben", "127.0.3.2") + "\r\n");
    }

    Inondation inondation(serveur.port, c.adresses, 16, {debut}, c.goutte);
    std::this_thread::sleep_for(1s);
    const int reussis = enregistrements_reussis(serveur, jeton);
    // The attack went on all along: the server kept closing its connections.
    EXPECT_GT(inondation.ouvertes(), c.adresses * 16 + ENVOIS_TELEPHONE);
    EXPECT_GE(reussis, ENVOIS_TELEPHONE * 95 / 100);
  }
}

TEST(WifiMemoire, LesEnvoisDUnTelephoneAboutissentPendantQuUnReseauEnvoieDesCorpsSansSession) {
  // At the program's own cap: each of 250 addresses of one /24 sends one body of 950 kB but its
  // last 8 bytes, without a session (none, a wrong token, or to the sign-in): together past the
  // cap, each address holding less than the phone's 1 MB would. Refused from their heads, they
  // hold none of it, and the phone's saves get through.
  ServeurEssai serveur;
  serveur.demarrer(snapshot_membres());
  const std::string jeton = session_de(serveur, "awa", "127.0.3.1");
  const std::string corps(950000 - 8, 'x');
  const std::string longueur = "Content-Length: 950000\r\n\r\n";
  Inondation inondation(serveur.port, 250, 1,
                        {"POST /api/wifi/mutate HTTP/1.1\r\n" + longueur + corps,
                         "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer " + std::string(64, 'f') + "\r\n" +
                             longueur + corps,
                         "POST /api/wifi/login HTTP/1.1\r\n" + longueur + corps},
                        false);
  std::this_thread::sleep_for(1s);
  const int reussis = enregistrements_reussis(serveur, jeton);
  EXPECT_GT(inondation.ouvertes(), 250 + ENVOIS_TELEPHONE);
  EXPECT_GE(reussis, ENVOIS_TELEPHONE * 95 / 100);
}

TEST(WifiMemoire, LesEnvoisDUnTelephoneAboutissentPendantQuUnReseauEnvoieDesTetesSansFin) {
  // At a smaller scale than the program's (a cap of 32 MiB, a seventh of it for the heads): 64
  // addresses of one /24, 15 connections each, send heads of 60 kB that never end, together far
  // past the heads' part and the whole cap, each address holding a little less than the phone's
  // 1 MB would. Heads make room among heads only: the phone's bodies keep theirs.
  ServeurEssai serveur;
  plafonner(serveur, 32u << 20);
  serveur.demarrer(snapshot_membres());
  const std::string jeton = session_de(serveur, "awa", "127.0.3.1");
  Inondation inondation(serveur.port, 64, 15,
                        {"POST /api/wifi/mutate HTTP/1.1\r\nX-Remplissage: " + std::string(60000, 'r')}, false);
  std::this_thread::sleep_for(1s);
  const int reussis = enregistrements_reussis(serveur, jeton);
  EXPECT_GT(inondation.ouvertes(), 64 * 15 + ENVOIS_TELEPHONE);
  EXPECT_GE(reussis, ENVOIS_TELEPHONE * 95 / 100);
}

TEST(WifiMemoire, LesEnvoisDUnTelephoneSontAppliquesUneFoisPendantQuUnReseauSeDeconnecteSansJeton) {
  // At a smaller scale than the program's (a request's time of 1 s, 512 connections): twenty saves
  // of 1 MB wait for the owner's pull, so that every save of the state serialises them, while 32
  // addresses of one /24, 16 connections each, send logouts without a token, opening a new one as
  // soon as one is answered: logouts that announce 4 MiB bodies and then trickle a byte every
  // 200 ms, or logouts without a body. Such a logout ends nothing, so it changes and writes nothing:
  // a signed-in phone's whole 1 MB saves are not held behind them; each comes back 200 and is
  // applied exactly once.
  struct Cas {
    const char* nom;
    std::string debut;
    bool goutte;
  };
  const Cas cas[] = {
      {"corps de 4 Mio annoncés", "POST /api/wifi/logout HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n{", true},
      {"sans corps", "POST /api/wifi/logout HTTP/1.1\r\nContent-Length: 0\r\n\r\n", false},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ServeurEssai serveur;
    serveur.runtime->configuration.delai_requete_ms = 1000;
    serveur.demarrer(snapshot_membres());
    const std::string jeton = session_de(serveur, "awa", "127.0.3.1");
    constexpr int EN_ATTENTE = 20, ENVOIS = 6;
    for (int i = 0; i < EN_ATTENTE; ++i) {
      const std::string id = "attente-" + std::to_string(i);
      const Json change{{"op_uuid", id}, {"type", "upsert"}, {"table", "residents"},
                        {"record", Json{{"id", "r-" + id}, {"photo", std::string(1000000, 'a')}}}};
      ASSERT_EQ(essais::post_json(serveur.port, "/api/wifi/mutate", change, jeton, "127.0.3.1").statut, 200);
    }
    std::uint64_t revision_avant = 0, modifications_avant = 0;
    {
      std::lock_guard verrou(serveur.runtime->verrou);
      revision_avant = serveur.etat().revision;
      modifications_avant = serveur.etat().modification;
    }
    std::vector<int> statuts;
    {
      Inondation inondation(serveur.port, 32, 16, {c.debut}, c.goutte);
      std::this_thread::sleep_for(500ms);
      // Sent at once, as a phone's browser hands over a body it holds whole.
      for (int i = 0; i < ENVOIS; ++i) {
        statuts.push_back(enregistrer_comme_un_telephone(serveur.port, jeton, "photo-" + std::to_string(i), 1000000, 0ms));
      }
      // The attack went on all along.
      EXPECT_GT(inondation.ouvertes(), 2 * 32 * 16);
    }
    EXPECT_EQ(statuts, std::vector<int>(ENVOIS, 200));
    std::lock_guard verrou(serveur.runtime->verrou);
    EXPECT_EQ(serveur.etat().revision, revision_avant + ENVOIS);
    // The only changes the state had to save were the phone's.
    EXPECT_EQ(serveur.etat().modification, modifications_avant + ENVOIS);
    for (int i = 0; i < ENVOIS; ++i) {
      const std::string op = "photo-" + std::to_string(i);
      SCOPED_TRACE(op);
      const Json& file = serveur.etat().mutations;
      EXPECT_EQ(std::count_if(file.begin(), file.end(), [&](const Json& m) { return m.value("op_uuid", "") == op; }), 1);
      const auto& appliquees = serveur.etat().applied_op_uuids;
      EXPECT_EQ(std::count(appliquees.begin(), appliquees.end(), op), 1);
    }
  }
}

TEST(WifiMemoire, LesCorpsEnvoyesAuxReponsesSansCorpsNeSontPasRetenus) {
  // 8 addresses x 16 connections announce 4 MiB bodies to requests whose reply reads none (the
  // preflight, the page, a file, a logout, another method) and send 4 KiB of them: each is answered
  // from its head, and none holds its body while the rest of it is awaited, to be dropped.
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
  const std::string requetes[] = {"OPTIONS /api/wifi/mutate", "GET /", "GET /icones/accueil.svg",
                                  "POST /api/wifi/logout", "PUT /api/wifi/login"};
  std::vector<int> clients;
  for (int a = 0; a < 8; ++a) {
    const std::string source = "127.0.2." + std::to_string(a + 1);
    for (int i = 0; i < 16; ++i) {
      const std::string& requete = requetes[static_cast<std::size_t>(a * 16 + i) % std::size(requetes)];
      clients.push_back(ouvrir_et_envoyer(
          serveur.port, requete + " HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n" + std::string(4096, ' '), source.c_str()));
    }
  }
  // Every reply is in well before the server would give up waiting for a body (5 s of silence).
  const auto limite = std::chrono::steady_clock::now() + 2s;
  for (int fd : clients) {
    ASSERT_GE(fd, 0);
    pollfd p{fd, POLLIN, 0};
    const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(std::max<std::int64_t>(0, reste.count()))), 1);
  }
  EXPECT_LT(serveur.runtime->octets_retenus.load(), 128u * 4096);
  for (int fd : clients) ::close(fd);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() == 0; }));
}

TEST(WifiMemoire, LesOctetsRetenusSontRendusQuandLesConnexionsSeFerment) {
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
  ouvrir_session(serveur);
  std::vector<int> clients;
  const std::string moitie = debut_mutation(1 << 20) + std::string(512 * 1024, ' ');
  for (int i = 0; i < 8; ++i) clients.push_back(ouvrir_et_envoyer(serveur.port, moitie));
  // Each unfinished body counts at its announced megabyte.
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() >= 8u << 20; }));
  EXPECT_LT(serveur.runtime->octets_retenus.load(), 9u << 20);
  for (int fd : clients) ::close(fd);
  // The peers gone, each short body is answered (or not) and every byte is taken off.
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() == 0; }))
      << serveur.runtime->octets_retenus.load();
  EXPECT_EQ(essais::http(serveur.port, "GET", "/api/wifi/info").statut, 200);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() == 0; }));
}

TEST(WifiMemoire, UneReponsePropreNonEnvoyeeCompteJusquALaFermeture) {
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
  // A snapshot far larger than the socket buffers, for a reader that takes nothing.
  Json lignes = Json::array();
  for (int i = 0; i < 40000; ++i) lignes.push_back(Json{{"id", "r" + std::to_string(i)}, {"texte", std::string(200, 'x')}});
  ouvrir_session(serveur);
  {
    std::lock_guard verrou(serveur.runtime->verrou);
    serveur.etat().tables = Json{{"residents", lignes}};
  }
  const int lent = essais::connecter_boucle(serveur.port);
  int petit = 4096;
  ::setsockopt(lent, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
  const std::string requete = "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer t\r\n\r\n";
  ::send(lent, requete.data(), requete.size(), 0);
  // The reply (about 9 MB) is held, and counted, while it waits for its reader.
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() >= 8u << 20; }));
  std::this_thread::sleep_for(200ms);
  EXPECT_GE(serveur.runtime->octets_retenus.load(), 4u << 20);
  ::close(lent);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() == 0; }, 8000ms))
      << serveur.runtime->octets_retenus.load();
}

TEST(WifiMemoire, LesFichiersPartentDesOctetsPartagesSansCopieParConnexion) {
  ServeurEssai serveur;
  const std::string script(4 << 20, 'k');
  const std::string gzip_script = *compresser_gzip(script, 1);
  serveur.fichiers["/assets/gros.js"] = {script, "text/javascript", gzip_script};

  RequeteHttp requete;
  requete.methode = "GET";
  requete.chemin = "/assets/gros.js";
  const ReponseHttp premiere = repondre_requete_wifi(*serveur.runtime, requete, "127.0.0.1");
  const ReponseHttp seconde = repondre_requete_wifi(*serveur.runtime, requete, "127.0.0.1");
  ASSERT_EQ(premiere.octets_corps(), script);
  EXPECT_EQ(premiere.octets_corps().data(), seconde.octets_corps().data());
  EXPECT_TRUE(premiere.corps.empty());
  requete.accepte_gzip = true;
  const ReponseHttp compressee = repondre_requete_wifi(*serveur.runtime, requete, "127.0.0.1");
  // The gzip bytes are the table's own.
  EXPECT_EQ(compressee.octets_corps().data(), gzip_script.data());
  EXPECT_EQ(compressee.codage_contenu, "gzip");
  requete.chemin = "/";
  const ReponseHttp page = repondre_requete_wifi(*serveur.runtime, requete, "127.0.0.1");
  EXPECT_EQ(page.octets_corps().data(), repondre_requete_wifi(*serveur.runtime, requete, "127.0.0.1").octets_corps().data());

  // Sixteen readers that take nothing of a 4 MiB file hold their heads only.
  serveur.demarrer(Json::object());
  std::vector<int> lecteurs;
  for (int i = 0; i < 16; ++i) {
    const int fd = essais::connecter_boucle(serveur.port);
    int petit = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
    const std::string get = "GET /assets/gros.js HTTP/1.1\r\n\r\n";
    ::send(fd, get.data(), get.size(), MSG_NOSIGNAL);
    lecteurs.push_back(fd);
  }
  for (int fd : lecteurs) {
    pollfd p{fd, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 5000), 1);
  }
  std::this_thread::sleep_for(200ms);
  EXPECT_LT(serveur.runtime->octets_retenus.load(), 16u * 4096);
  for (int fd : lecteurs) ::close(fd);
}

TEST(WifiMemoire, HeadDonneLaTeteDuGetSansLeCorps) {
  ServeurEssai serveur;
  serveur.fichiers["/assets/app.js"] = {std::string(5000, 'a'), "text/javascript", ""};
  const std::string gzip_script = *compresser_gzip(serveur.fichiers["/assets/app.js"].octets, 9);
  serveur.fichiers["/assets/app.js"].gzip = gzip_script;
  serveur.demarrer(Json::object());
  for (const std::string cible : {"/assets/app.js", "/", "/rejoindre-equipe", "/absent.png"}) {
    for (const std::string codages : {"", "gzip"}) {
      SCOPED_TRACE(cible + " " + codages);
      const std::string entete = codages.empty() ? "" : "Accept-Encoding: " + codages + "\r\n";
      const auto get = essais::envoyer_brut(serveur.port, "GET " + cible + " HTTP/1.1\r\n" + entete + "\r\n");
      auto head = essais::envoyer_brut(serveur.port, "HEAD " + cible + " HTTP/1.1\r\n" + entete + "\r\n");
      ASSERT_EQ(get.statut, 200);
      EXPECT_FALSE(get.corps.empty());
      EXPECT_EQ(head.lignes_tete, get.lignes_tete);
      EXPECT_EQ(head.entetes["Content-Length"], std::to_string(get.corps.size()));
      EXPECT_EQ(head.corps, "");
    }
  }
}

}  // namespace
}  // namespace kestro
