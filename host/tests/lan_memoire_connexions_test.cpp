// What the LAN server holds for its connections: one count under one cap (requests still
// arriving, counted at their announced length, and unsent replies), given back as connections
// end; files sent from shared bytes; HEAD answered with the head alone.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <functional>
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

std::string debut_mutation(std::size_t annonce) {
  return "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: " + std::to_string(annonce) + "\r\n\r\n{";
}

int ouvrir_et_envoyer(std::uint16_t port, const std::string& octets, const char* source = nullptr) {
  const int fd = essais::connecter_boucle(port, source);
  if (fd >= 0) ::send(fd, octets.data(), octets.size(), MSG_NOSIGNAL);
  return fd;
}

TEST(WifiMemoire, UnCorpsAnnonceSansPlaceSousLePlafondEstRefuseLesPlusAnciensFontPlace) {
  ServeurEssai serveur;
  serveur.runtime->configuration.octets_retenus_max = 64 * 1024;
  serveur.demarrer(Json::object());

  // Alone, a body announced past the cap finds no room: closed at once, without a reply.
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
  const auto r = essais::envoyer_brut(
      serveur.port, "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: " + std::to_string(corps.size()) + "\r\n\r\n" + corps,
      "127.0.0.3");
  EXPECT_EQ(r.statut, 401);
  EXPECT_TRUE(fermee_par_le_serveur(premier, 2000));
  ::close(premier);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() == 0; }));
}

TEST(WifiMemoire, LesOctetsRetenusSontRendusQuandLesConnexionsSeFerment) {
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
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
  {
    std::lock_guard verrou(serveur.runtime->verrou);
    serveur.etat().tables = Json{{"residents", lignes}};
    serveur.etat().comptes = Json::array({Json{{"id", "c"}, {"identifiant", "c"}, {"role", "operateur"}, {"actif", true}}});
    serveur.etat().sessions = Json::array({Json{{"token", "t"}, {"compte_id", "c"}, {"expire_le_ms", UINT64_C(1) << 62},
                                                {"derniere_activite_ms", serveur.maintenant()}}});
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
