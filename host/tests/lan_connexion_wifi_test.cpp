// Connection handling over a real loopback socket: dispatch, static files, the page marker,
// malformed requests, failures inside a route, stalled clients and the bound on handlers.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "commun/gzip.h"
#include "gzip_outils_test.h"
#include "lan/connexion_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::envoyer_brut;
using essais::http;
using essais::ServeurEssai;

constexpr std::string_view MARQUE = "<meta name=\"kestro-wifi-host\" content=\"1\" />";

struct WifiConnexion : ::testing::Test {
  ServeurEssai serveur;
  void SetUp() override {
    serveur.demarrer(Json{{"structure", Json{{"nomOrganisme", "Les Palmiers"}}}, {"app_version", "1.2.0"}});
  }
};

TEST_F(WifiConnexion, InfoAvecLesLignesDeTeteDansLOrdre) {
  const auto r = http(serveur.port, "GET", "/api/wifi/info");
  ASSERT_EQ(r.statut, 200);
  const std::vector<std::string> attendues = {
      "HTTP/1.1 200 OK",
      "Content-Type: application/json; charset=utf-8",
      "Content-Length: " + std::to_string(r.corps.size()),
      "Access-Control-Allow-Origin: *",
      "Access-Control-Allow-Methods: GET, POST, OPTIONS",
      "Access-Control-Allow-Headers: Content-Type, Authorization",
      "Cache-Control: no-store",
      "Connection: close"};
  EXPECT_EQ(r.lignes_tete, attendues);
  EXPECT_EQ(r.corps, R"({"app_nom":"KESTRO","app_version":"1.2.0","mode_principal":true,"revision":2,)"
                     R"("structure_nom":"Les Palmiers"})");
}

TEST_F(WifiConnexion, AiguillageParMethodeEtChemin) {
  struct Cas {
    std::string methode, cible;
    int statut;
    std::string type;
    std::string corps;  // "PAGE" for the marked index page, "HEAD" for its head alone
  };
  const std::string page_brute = "<html><head><title>K</title></head><body></body></html>";
  const Cas cas[] = {
      {"POST", "/api/wifi/info", 405, "text/plain", "Method Not Allowed"},
      {"PUT", "/", 405, "text/plain", "Method Not Allowed"},
      {"get", "/api/wifi/info", 405, "text/plain", "Method Not Allowed"},
      {"DELETE", "/api/wifi/mutate", 405, "text/plain", "Method Not Allowed"},
      {"OPTIONS", "/api/wifi/mutate", 204, "text/plain", ""},
      {"HEAD", "/api/wifi/logout", 200, "text/html; charset=utf-8", "HEAD"},
      {"GET", "/api/wifi/login", 200, "text/html; charset=utf-8", "PAGE"},
      {"GET", "/", 200, "text/html; charset=utf-8", "PAGE"},
      {"GET", "/rejoindre-equipe?invite=123456&express=1", 200, "text/html; charset=utf-8", "PAGE"},
      {"GET", "/rejoindre-equipe/assets/x.js", 200, "text/html; charset=utf-8", "PAGE"},
      {"GET", "/module/residents", 200, "text/html; charset=utf-8", "PAGE"},
      {"GET", "/a.b/c", 200, "text/html; charset=utf-8", "PAGE"},
      {"GET", "/icones/accueil.svg?v=3", 200, "image/svg+xml", "<svg/>"},
      {"GET", "/dossier+avec+espace/a%20b.txt", 200, "text/plain", "espace"},
      {"GET", "/icones/../index.html", 404, "text/plain", "Not Found"},
      {"GET", "/%2e%2e/secret.txt", 404, "text/plain", "Not Found"},
      // A file the table lacks comes back as the page, without the marker.
      {"GET", "/manque.png", 200, "text/html", page_brute},
      {"GET", "/%61pi/wifi/info", 200, "application/json; charset=utf-8", ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.methode + " " + c.cible);
    auto r = http(serveur.port, c.methode, c.cible);
    EXPECT_EQ(r.statut, c.statut);
    EXPECT_EQ(r.entetes["Content-Type"], c.type);
    EXPECT_EQ(r.entetes["Access-Control-Allow-Origin"], "*");
    if (c.corps == "HEAD") {
      // The page's head, its length included, and no body.
      EXPECT_EQ(r.entetes["Content-Length"], std::to_string(page_brute.size() + MARQUE.size()));
      EXPECT_EQ(r.corps, "");
      continue;
    }
    EXPECT_EQ(r.entetes["Content-Length"], std::to_string(r.corps.size()));
    if (c.corps == "PAGE") {
      EXPECT_EQ(r.corps, "<html><head><title>K</title>" + std::string(MARQUE) + "</head><body></body></html>");
    } else if (!c.corps.empty() || c.statut == 204) {
      EXPECT_EQ(r.corps, c.corps);
    } else {
      EXPECT_TRUE(r.json()["mode_principal"].get<bool>());
    }
  }
}

TEST_F(WifiConnexion, MarqueDePageEtPageIntrouvable) {
  EXPECT_EQ(servir_index_marque_hote("<p>x</p>"), std::string(MARQUE) + "<p>x</p>");
  EXPECT_EQ(servir_index_marque_hote("a</head>b</head>"), "a" + std::string(MARQUE) + "</head>b</head>");
  serveur.fichiers.clear();
  const auto r = http(serveur.port, "GET", "/");
  EXPECT_EQ(r.statut, 404);
  EXPECT_EQ(r.corps, "index.html introuvable");
}

TEST_F(WifiConnexion, PageEtFichiersEnGzipPourQuiLAccepteLApiTelleQuelle) {
  const std::string script(4000, 'k');
  serveur.fichiers["/assets/app.js"] = {script, "text/javascript", ""};
  const std::string gzip_script = *compresser_gzip(script, 9);
  serveur.fichiers["/assets/app.js"].gzip = gzip_script;
  const auto demander = [&](const std::string& cible, const std::string& codages) {
    return envoyer_brut(serveur.port, "GET " + cible + " HTTP/1.1\r\nHost: t\r\n" +
                                          (codages.empty() ? "" : "Accept-Encoding: " + codages + "\r\n") + "\r\n");
  };

  auto r = demander("/assets/app.js", "gzip, deflate");
  EXPECT_EQ(r.statut, 200);
  EXPECT_EQ(r.entetes["Content-Encoding"], "gzip");
  EXPECT_EQ(r.entetes["Vary"], "Accept-Encoding");
  EXPECT_EQ(r.entetes["Content-Type"], "text/javascript");
  EXPECT_EQ(r.entetes["Content-Length"], std::to_string(r.corps.size()));
  EXPECT_EQ(r.corps, gzip_script);
  EXPECT_EQ(essais::decompresser_gzip(r.corps), script);

  for (const std::string refus : {"", "br", "gzip;q=0"}) {
    SCOPED_TRACE(refus);
    r = demander("/assets/app.js", refus);
    EXPECT_EQ(r.entetes.count("Content-Encoding"), 0u);
    EXPECT_EQ(r.entetes["Vary"], "Accept-Encoding");
    EXPECT_EQ(r.corps, script);
  }

  // A file without a gzip copy goes as it is; the page is compressed with its marker.
  r = demander("/icones/accueil.svg", "gzip");
  EXPECT_EQ(r.entetes.count("Content-Encoding"), 0u);
  EXPECT_EQ(r.corps, "<svg/>");
  serveur.fichiers["/index.html"].octets = "<html><head></head><body>" + std::string(3000, 'p') + "</body></html>";
  r = demander("/rejoindre-equipe?invite=123456", "gzip");
  EXPECT_EQ(r.entetes["Content-Encoding"], "gzip");
  EXPECT_EQ(r.entetes["Content-Type"], "text/html; charset=utf-8");
  EXPECT_EQ(essais::decompresser_gzip(r.corps), servir_index_marque_hote(serveur.fichiers["/index.html"].octets));
  r = demander("/", "");
  EXPECT_EQ(r.corps, servir_index_marque_hote(serveur.fichiers["/index.html"].octets));

  // The API answers keep their own head, whatever the request accepts.
  r = demander("/api/wifi/info", "gzip");
  EXPECT_EQ(r.entetes.count("Content-Encoding"), 0u);
  EXPECT_EQ(r.entetes.count("Vary"), 0u);
  EXPECT_TRUE(r.json()["mode_principal"].get<bool>());
}

TEST(WifiConnexionTableReelle, PageDuProgrammeMarquee) {
  if (!chercher_fichier_compresse("/index.html")) GTEST_SKIP() << "programme construit sans front end embarqué";
  // The page for staff devices, which the build makes beside the window's.
  const auto page = servir_fichier_statique("/index-wifi.html");
  const auto fenetre = servir_fichier_statique("/index.html");
  ASSERT_TRUE(chercher_fichier_compresse("/index-wifi.html"));
  ASSERT_TRUE(page && fenetre);
  EXPECT_NE(page->octets, fenetre->octets);
  ServeurEssai serveur;
  serveur.runtime->configuration.fichiers = servir_fichier_statique;
  serveur.demarrer(Json::object());
  for (const std::string cible : {"/rejoindre-equipe?invite=123456", "/rejoindre-equipe/abc", "/"}) {
    const auto r = http(serveur.port, "GET", cible);
    EXPECT_EQ(r.statut, 200) << cible;
    EXPECT_EQ(r.corps, servir_index_marque_hote(page->octets)) << cible;
    EXPECT_NE(r.corps.find(MARQUE), std::string::npos) << cible;
  }
}

TEST_F(WifiConnexion, PageDEquipeSurChaqueCheminDePageEtPageDeLaFenetreAutrement) {
  const std::string fenetre = serveur.fichiers["/index.html"].octets;
  const std::string equipe = "<html><head><base href=\"/\" /></head><body></body></html>";
  serveur.fichiers["/index-wifi.html"] = {equipe, "text/html"};
  for (const std::string cible :
       {"/", "/rejoindre-equipe", "/rejoindre-equipe/abc", "/rejoindre-equipe/abc/def/x.js", "/module/residents"}) {
    const auto r = http(serveur.port, "GET", cible);
    EXPECT_EQ(r.statut, 200) << cible;
    EXPECT_EQ(r.corps, servir_index_marque_hote(equipe)) << cible;
  }
  // A file the table lacks is still the window's page, unmarked.
  EXPECT_EQ(http(serveur.port, "GET", "/manque.png").corps, fenetre);
}

TEST_F(WifiConnexion, RepliSurLeDossierDistQuandLaTableNeRepondRien) {
  serveur.fichiers.clear();
  const auto dist = serveur.dossier.chemin / "dist";
  std::filesystem::create_directories(dist / "assets");
  std::ofstream(dist / "index.html") << "<head></head>";
  std::ofstream(dist / "assets" / "App.JS") << "console.log(1)";
  std::ofstream(serveur.dossier.chemin / "secret.txt") << "secret";
  serveur.runtime->configuration.dossier_dist = dist.string();

  auto r = http(serveur.port, "GET", "/assets/App.JS");
  EXPECT_EQ(r.statut, 200);
  EXPECT_EQ(r.entetes["Content-Type"], "application/javascript; charset=utf-8");
  EXPECT_EQ(r.corps, "console.log(1)");
  r = http(serveur.port, "GET", "/rejoindre-equipe");
  EXPECT_EQ(r.corps, std::string("<head>") + std::string(MARQUE) + "</head>");
  std::filesystem::create_directories(dist / "dossier.d");
  for (const std::string cible :
       {"/..%2Fsecret.txt", "/%5C..%5Csecret.txt", "/C:%2Fsecret.txt", "/absent.css", "/dossier.d"}) {
    EXPECT_EQ(http(serveur.port, "GET", cible).statut, 404) << cible;
  }
  const std::pair<const char*, const char*> types[] = {
      {"a.html", "text/html; charset=utf-8"}, {"a.MJS", "application/javascript; charset=utf-8"},
      {"a.css", "text/css; charset=utf-8"},   {"a.svg", "image/svg+xml"},
      {"a.png", "image/png"},                 {"a.jpeg", "image/jpeg"},
      {"a.jpg", "image/jpeg"},                {"a.ico", "image/x-icon"},
      {"a.json", "application/json; charset=utf-8"}, {"a.woff2", "font/woff2"},
      {"a.bin", "application/octet-stream"},  {"js", "application/octet-stream"}};
  for (const auto& [nom, type] : types) EXPECT_EQ(type_contenu_fichier(nom), type) << nom;
}

TEST_F(WifiConnexion, RequetesMalFormeesSansReponse) {
  EXPECT_EQ(envoyer_brut(serveur.port, "GET\r\n\r\n").brut, "");
  EXPECT_EQ(envoyer_brut(serveur.port, "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a')).brut, "");
  // An authorization and a content length read with their rules.
  const auto r = envoyer_brut(serveur.port,
                              "POST /api/wifi/login HTTP/1.1\r\nContent-Length: 7\r\n\r\n{\"x\":1}IGNORED");
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.corps, R"({"erreur":"Identifiant introuvable sur l'appareil maître.","ok":false})");
  const auto pas_json = http(serveur.port, "POST", "/api/wifi/login", "pas du json");
  EXPECT_EQ(pas_json.statut, 401);
  // Deep nesting is refused as a body, like any unreadable JSON (here within the size a request
  // without a session may send).
  const std::string profond = std::string(8000, '[') + std::string(8000, ']');
  EXPECT_EQ(http(serveur.port, "POST", "/api/wifi/rejoindre", profond).statut, 404);
}

TEST_F(WifiConnexion, PanneDansUneRouteRepond500EtLaisseLEtatIntact) {
  const std::uint64_t revision = serveur.etat().revision;
  serveur.panne->store(true);
  const auto r = essais::post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "000000"}});
  serveur.panne->store(false);
  EXPECT_EQ(r.statut, 500);
  EXPECT_EQ(r.corps, R"({"erreur":"Erreur interne du serveur.","ok":false})");
  EXPECT_EQ(serveur.etat().revision, revision);
  // The state lock was released: the next request and the owner's command go through.
  EXPECT_EQ(http(serveur.port, "GET", "/api/wifi/info").statut, 200);
  EXPECT_TRUE(etat_serveur_wifi(*serveur.runtime).reussi());
}

TEST_F(WifiConnexion, UnClientQuiNeLitPasNeBloquePasLesAutres) {
  // A snapshot far larger than the socket buffers: its reply cannot be written while nobody reads.
  Json lignes = Json::array();
  for (int i = 0; i < 40000; ++i) lignes.push_back(Json{{"id", "r" + std::to_string(i)}, {"texte", std::string(200, 'x')}});
  serveur.etat().tables = Json{{"residents", lignes}};
  serveur.etat().comptes = Json::array({Json{{"id", "c"}, {"identifiant", "c"}, {"role", "operateur"}, {"actif", true}}});
  serveur.etat().sessions = Json::array({Json{{"token", "t"}, {"compte_id", "c"}, {"expire_le_ms", UINT64_C(1) << 62},
                                              {"derniere_activite_ms", serveur.maintenant()}}});
  const int lent = essais::connecter_boucle(serveur.port);
  ASSERT_GE(lent, 0);
  int petit = 4096;
  ::setsockopt(lent, SOL_SOCKET, SO_RCVBUF, &petit, sizeof petit);
  const std::string requete = "GET /api/wifi/snapshot HTTP/1.1\r\nAuthorization: Bearer t\r\n\r\n";
  ::send(lent, requete.data(), requete.size(), 0);
  // Its reply starts to arrive: built, the lock released, now being written (and stuck).
  pollfd debut{lent, POLLIN, 0};
  ASSERT_EQ(::poll(&debut, 1, 30000), 1);

  // Another client and the owner's commands are served while that reply waits, well before its
  // 5 s write time-out (what they would wait were the lock held while it is written).
  const int autre = essais::connecter_boucle(serveur.port);
  timeval delai{4, 0};
  ::setsockopt(autre, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  const std::string info = "GET /api/wifi/info HTTP/1.1\r\n\r\n";
  ::send(autre, info.data(), info.size(), 0);
  const auto r = essais::lire_reponse(autre);
  ::close(autre);
  EXPECT_EQ(r.statut, 200);
  EXPECT_TRUE(maj_snapshot_wifi(*serveur.runtime, "{}").reussi());
  ::close(lent);

  // A reply larger than the socket takes at once is finished apart, and comes whole to a reader
  // that starts late.
  const int tardif = essais::connecter_boucle(serveur.port);
  ::send(tardif, requete.data(), requete.size(), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto entiere = essais::lire_reponse(tardif);
  ::close(tardif);
  EXPECT_EQ(entiere.statut, 200);
  EXPECT_EQ(entiere.entetes["Content-Length"], std::to_string(entiere.corps.size()));
  EXPECT_EQ(entiere.json()["tables"]["residents"].size(), 40000u);
}

int nombre_de_fils() {
  return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), {}));
}

bool ferme_par_le_serveur(int fd, int attente_ms) {
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, attente_ms) != 1) return false;
  char octet;
  return ::recv(fd, &octet, 1, MSG_DONTWAIT) <= 0;
}

TEST(WifiConnexionsBornees, PlacesPrisesLaPlusAncienneRequeteInacheveeCedeSaPlace) {
  ServeurEssai serveur;
  serveur.runtime->configuration.connexions_max = 3;
  serveur.demarrer(Json::object());
  // Three silent clients, from three devices, hold every slot.
  const int muet1 = essais::connecter_boucle(serveur.port, "127.0.0.2");
  // Taken in before the others, so that it is the oldest.
  EXPECT_TRUE(essais::attendre_que([&] {
    std::lock_guard verrou(serveur.runtime->verrou_connexions);
    return serveur.runtime->connexions_actives == 1u;
  }));
  const int muet2 = essais::connecter_boucle(serveur.port, "127.0.0.3");
  const int muet3 = essais::connecter_boucle(serveur.port, "127.0.0.4");
  EXPECT_TRUE(essais::attendre_que([&] {
    std::lock_guard verrou(serveur.runtime->verrou_connexions);
    return serveur.runtime->connexions_actives == 3u;
  }));
  // A phone comes: the oldest of them is closed for it, and it is answered at once.
  const auto r = http(serveur.port, "GET", "/api/wifi/info");
  EXPECT_EQ(r.statut, 200);
  EXPECT_TRUE(ferme_par_le_serveur(muet1, 1000));
  EXPECT_FALSE(ferme_par_le_serveur(muet2, 0));
  EXPECT_FALSE(ferme_par_le_serveur(muet3, 0));
  {
    std::lock_guard verrou(serveur.runtime->verrou_connexions);
    EXPECT_EQ(serveur.runtime->connexions_par_adresse.count(0x7f000002), 0u);
    EXPECT_EQ(serveur.runtime->connexions_par_adresse.count(0x7f000001), 0u);
  }
  for (int fd : {muet1, muet2, muet3}) ::close(fd);
}

// ---- Slow, idle and many clients ----

TEST(WifiOuvriers, UnEnsembleFixeDeFilsSertLesConnexions) {
  const int avant = nombre_de_fils();
  {
    ServeurEssai serveur;
    serveur.runtime->configuration.ouvriers = 8;
    serveur.demarrer(Json::object());
    // The connection loop, the discovery responder and the 8 workers, started once.
    for (int i = 0; i < 100 && nombre_de_fils() < avant + 10; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(nombre_de_fils(), avant + 10);
    std::vector<std::thread> clients;
    std::atomic<int> servies{0};
    for (int c = 0; c < 4; ++c) {
      clients.emplace_back([&] {
        for (int i = 0; i < 25; ++i) servies += http(serveur.port, "GET", "/api/wifi/info").statut == 200;
      });
    }
    for (auto& c : clients) c.join();
    EXPECT_EQ(servies.load(), 100);
    EXPECT_EQ(nombre_de_fils(), avant + 10);
    serveur.arreter();
    // Stopped: every worker has ended (the test's own threads are gone too).
    EXPECT_EQ(nombre_de_fils(), avant);
  }
}

TEST(WifiConnexionsLentes, UnAppareilLentOuMuetNePrendPasLesPlacesDesAutres) {
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
  // One device (127.0.0.2): 100 connections that trickle one header byte per second, 200 idle ones.
  std::vector<int> lents, muets;
  for (int i = 0; i < 100; ++i) lents.push_back(essais::connecter_boucle(serveur.port, "127.0.0.2"));
  for (int i = 0; i < 200; ++i) muets.push_back(essais::connecter_boucle(serveur.port, "127.0.0.2"));
  std::atomic<bool> fin{false};
  std::thread goutte([&] {
    while (!fin) {
      for (int fd : lents) ::send(fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      for (int i = 0; i < 10 && !fin; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  });
  // Another phone (127.0.0.1) is answered all the while.
  const auto debut = std::chrono::steady_clock::now();
  int reponses = 0;
  double pire_ms = 0;
  while (std::chrono::steady_clock::now() - debut < std::chrono::seconds(3)) {
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(http(serveur.port, "GET", "/api/wifi/info").statut, 200);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    pire_ms = std::max(pire_ms, ms);
    ++reponses;
  }
  EXPECT_GT(reponses, 20);
  EXPECT_LT(pire_ms, 2000.0);
  {
    std::lock_guard verrou(serveur.runtime->verrou_connexions);
    EXPECT_LE(serveur.runtime->connexions_par_adresse[0x7f000002], 16u);
  }
  // All but 16 of the device's connections were closed at once.
  int fermees = 0;
  for (int fd : muets) fermees += ferme_par_le_serveur(fd, 0);
  for (int fd : lents) fermees += ferme_par_le_serveur(fd, 0);
  EXPECT_GE(fermees, 300 - 16);
  fin = true;
  goutte.join();
  for (int fd : lents) ::close(fd);
  for (int fd : muets) ::close(fd);
}

TEST(WifiConnexionsLentes, DesClientsLentsOuMuetsDeSoixanteQuatreAdressesNeFermentPasLaPorte) {
  // Over a thousand sockets on each side, in this one process.
  rlimit limite{};
  ::getrlimit(RLIMIT_NOFILE, &limite);
  limite.rlim_cur = limite.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limite);
  if (limite.rlim_cur < 4096) GTEST_SKIP() << "trop peu de descripteurs de fichiers permis : " << limite.rlim_cur;
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
  // 64 devices, each at its limit of 16 connections: half trickle a header byte every 200 ms,
  // half stay silent; those the server closes are opened again at once.
  constexpr int ADRESSES = 64, PAR_ADRESSE = 16;
  struct Attaquant {
    int fd = -1;
    std::string source;
    bool lent = false;
  };
  std::vector<Attaquant> attaquants;
  for (int a = 0; a < ADRESSES; ++a) {
    for (int i = 0; i < PAR_ADRESSE; ++i) {
      attaquants.push_back({-1, "127.0.1." + std::to_string(a + 1), i % 2 == 0});
    }
  }
  std::atomic<bool> fin{false};
  std::atomic<int> reouvertes{0};
  std::thread attaque([&] {
    while (!fin) {
      for (Attaquant& a : attaquants) {
        if (a.fd >= 0 && ferme_par_le_serveur(a.fd, 0)) {
          ::close(a.fd);
          a.fd = -1;
        }
        if (a.fd < 0) {
          a.fd = essais::connecter_boucle(serveur.port, a.source.c_str());
          reouvertes += a.fd >= 0;
        }
        if (a.fd >= 0 && a.lent) ::send(a.fd, "G", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  // A phone is answered every time, without waiting on the attackers.
  int reponses = 0, reussies = 0;
  double pire_ms = 0;
  const auto debut = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - debut < std::chrono::seconds(3)) {
    const auto t0 = std::chrono::steady_clock::now();
    reussies += http(serveur.port, "GET", "/api/wifi/info").statut == 200;
    pire_ms = std::max(pire_ms, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    ++reponses;
  }
  fin = true;
  attaque.join();
  for (const Attaquant& a : attaquants) {
    if (a.fd >= 0) ::close(a.fd);
  }
  EXPECT_EQ(reussies, reponses);
  EXPECT_GT(reponses, 20);
  EXPECT_LT(pire_ms, 2000.0);
  EXPECT_GE(reouvertes.load(), ADRESSES * PAR_ADRESSE);
}

TEST(WifiConnexionsLentes, UnAppareilQuiRevientAussitotNEstPasRefuse) {
  ServeurEssai serveur;
  serveur.runtime->configuration.connexions_par_adresse_max = 1;
  serveur.demarrer(Json::object());
  // A device that opens its next connection as soon as it holds the whole reply (by its length),
  // before the server has closed the previous one.
  int refusees = 0;
  for (int i = 0; i < 300; ++i) {
    const int fd = essais::connecter_boucle(serveur.port, "127.0.0.5");
    ASSERT_GE(fd, 0);
    const std::string requete = "GET /api/wifi/info HTTP/1.1\r\n\r\n";
    ::send(fd, requete.data(), requete.size(), MSG_NOSIGNAL);
    std::string recu;
    char tampon[4096];
    std::size_t attendu = std::string::npos;
    while (attendu == std::string::npos || recu.size() < attendu) {
      const ssize_t n = ::recv(fd, tampon, sizeof tampon, 0);
      if (n <= 0) break;
      recu.append(tampon, static_cast<std::size_t>(n));
      const std::size_t fin_tete = recu.find("\r\n\r\n");
      const std::size_t longueur = recu.find("Content-Length: ");
      if (fin_tete != std::string::npos && longueur != std::string::npos) {
        attendu = fin_tete + 4 + std::stoul(recu.substr(longueur + 16));
      }
    }
    refusees += recu.rfind("HTTP/1.1 200", 0) != 0;
    ::close(fd);
  }
  EXPECT_EQ(refusees, 0);
}

TEST(WifiConnexionsLentes, DelaiTotalDeLaRequete) {
  ServeurEssai serveur;
  serveur.runtime->configuration.delai_requete_ms = 800;
  serveur.demarrer(Json::object());
  // A header that trickles in, a byte every 100 ms, well inside the 5 s read time-out each time:
  // dropped without a reply once the request's time is up.
  const int lent = essais::connecter_boucle(serveur.port);
  const auto t0 = std::chrono::steady_clock::now();
  bool fermee = false;
  for (int i = 0; i < 50 && !fermee; ++i) {
    ::send(lent, "G", 1, MSG_NOSIGNAL);
    fermee = ferme_par_le_serveur(lent, 100);
  }
  const double ecoule_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_TRUE(fermee);
  EXPECT_GE(ecoule_ms, 700.0);
  EXPECT_LT(ecoule_ms, 4000.0);
  ::close(lent);
  // A body that stops short is answered as incomplete (never acted on), at the deadline rather
  // than after 5 s.
  const int court = essais::connecter_boucle(serveur.port);
  const std::string debut = "POST /api/wifi/rejoindre HTTP/1.1\r\nContent-Length: 40\r\n\r\n{\"c";
  ::send(court, debut.data(), debut.size(), 0);
  const auto t1 = std::chrono::steady_clock::now();
  const auto r = essais::lire_reponse(court);
  ::close(court);
  EXPECT_EQ(r.statut, 503);
  EXPECT_EQ(r.json().value("erreur", ""),
            "Demande reçue incomplète par l'appareil du propriétaire (envoi coupé ou trop lent) : rien n'a été fait, "
            "réessayez.");
  const double attente_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t1).count();
  EXPECT_LT(attente_ms, 4000.0);
}

}  // namespace
}  // namespace kestro
