// Discovery on loopback only: the responder's matching rules, its UDP answer, and the probe's
// UDP phase and HTTP fallback with injected targets.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "lan/decouverte_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::ServeurEssai;

// A UDP socket on loopback; answers `reponse` to the first datagram it gets, from its own thread.
struct FauxRepondeur {
  int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  std::uint16_t port = 0;
  std::thread fil;
  // Binds to loopback with port 0 so the kernel picks a free port, which getsockname then reads
  // back into port; the thread answers only the first datagram and then ends.
  explicit FauxRepondeur(std::string reponse) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t t = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &t);
    port = ntohs(a.sin_port);
    // The 3 s receive timeout lets recvfrom return even when no datagram ever comes, so the join
    // in the destructor waits at most about that long.
    timeval delai{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
    // reponse is captured by value, and the answer goes to the sender's address taken from
    // recvfrom, so the probe's own ephemeral port gets it.
    fil = std::thread([this, reponse] {
      char tampon[1024];
      sockaddr_in de{};
      socklen_t t = sizeof de;
      if (::recvfrom(fd, tampon, sizeof tampon, 0, reinterpret_cast<sockaddr*>(&de), &t) > 0) {
        ::sendto(fd, reponse.data(), reponse.size(), 0, reinterpret_cast<sockaddr*>(&de), t);
      }
    });
  }
  // Joins before closing, so the thread's recvfrom is never left on a closed descriptor.
  ~FauxRepondeur() {
    fil.join();
    ::close(fd);
  }
};

CiblesSonde cibles_boucle(std::uint16_t port_udp, std::uint16_t port_http) {
  CiblesSonde c;
  c.cibles_udp = {"127.0.0.1"};
  c.diffusion_sous_reseau = false;
  c.port_udp = port_udp;
  c.hotes_http = {"127.0.0.1"};
  c.port_http = port_http;
  c.attente_udp_ms = 300;
  return c;
}

// The cases show the matching rules. The prefix must match exactly and in capitals. Surrounding
// spaces are trimmed. The package is compared without regard to ASCII case, and an empty package
// matches. Pieces after the code are ignored. A code is answered only if it is one the state
// holds, here 123456 even though its invitation is consumed and long expired.
TEST(WifiDecouverte, ReglesDuRepondeur) {
  auto runtime = creer_wifi_runtime();
  EtatPartageWifi& etat = runtime->etat_partage;
  etat.identifiant_paquet = "com.kestro.Ombreval";
  etat.port = 47823;
  etat.structure = Json{{"nomOrganisme", "Les Palmiers"}};
  etat.invitations = Json::array({Json{{"code", "123456"}, {"statut", "consommee"}, {"expire_le_ms", 1}}});
  const struct {
    const char* datagramme;
    bool repond;
  } cas[] = {
      {"KESTRO_DISCOVER|", true},
      {"  KESTRO_DISCOVER|com.kestro.ombreval|123456  ", true},
      {"KESTRO_DISCOVER|COM.KESTRO.OMBREVAL", true},
      {"KESTRO_DISCOVER||123456|extra|pieces", true},
      {"KESTRO_DISCOVER| com.kestro.ombreval |", true},
      {"kestro_discover|", false},
      {"KESTRO_DISCOVER", false},
      {"KESTRO_DISCOVER|autre.paquet", false},
      {"KESTRO_DISCOVER|com.kestro.ombreval|999999", false},
      {"KESTRO_DISCOVER|com.kestro.ombrevaL|999999", false},
      {"xKESTRO_DISCOVER|", false},
  };
  for (const auto& c : cas) {
    const std::string reponse = reponse_sonde_wifi(*runtime, c.datagramme);
    EXPECT_EQ(!reponse.empty(), c.repond) << c.datagramme;
    if (c.repond) {
      const Json j = json_lire(reponse);
      EXPECT_EQ(j["ok"], true);
      EXPECT_EQ(j["pkg"], "com.kestro.Ombreval");
      EXPECT_EQ(j["structure_nom"], "Les Palmiers");
      // url_base is built from the state's ip and its configured port, 47823, not from any socket
      // actually bound.
      EXPECT_EQ(j["url_base"], "http://" + etat.ip + ":47823");
    }
  }
  // ASCII letters only: an accented capital is another package.
  etat.identifiant_paquet = "com.élan";
  // Lower-case é matches itself, but É is not folded to é, since only ASCII letters are compared
  // without case.
  EXPECT_TRUE(reponse_sonde_wifi(*runtime, "KESTRO_DISCOVER|com.élan").size());
  EXPECT_TRUE(reponse_sonde_wifi(*runtime, "KESTRO_DISCOVER|com.Élan").empty());
  // A server without a package identifier answers every package.
  etat.identifiant_paquet = "";
  // With no package and an empty structure, any package is answered and the name falls back to
  // "Mon Entreprise".
  etat.structure = Json::object();
  EXPECT_EQ(json_lire(reponse_sonde_wifi(*runtime, "KESTRO_DISCOVER|x"))["structure_nom"], "Mon Entreprise");
}

TEST(WifiDecouverte, SondeTrouveLeRepondeurSurLaBoucleLocale) {
  ServeurEssai serveur;
  serveur.demarrer(Json{{"identifiant_paquet", "com.kestro.ombreval"}, {"structure", Json{{"nomOrganisme", "Palmiers"}}}});
  std::uint16_t port_udp = 0;
  // Polls up to 100 times at 10 ms, about 1 s, for the discovery thread to publish the UDP port it
  // bound; 0 means not bound yet.
  for (int i = 0; i < 100 && port_udp == 0; ++i) {
    port_udp = serveur.runtime->port_decouverte_lie.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(port_udp, 0);
  // The package is passed with spaces around it and found anyway; the HTTP port 1 only gives the
  // fallback a target, since the UDP answer is expected to suffice.
  const Json j = json_lire(sonder_maitre_wifi(" com.kestro.ombreval ", "", cibles_boucle(port_udp, 1)));
  EXPECT_EQ(j["ok"], true);
  EXPECT_EQ(j["pkg"], "com.kestro.ombreval");
  EXPECT_EQ(j["structure_nom"], "Palmiers");
  EXPECT_EQ(j["url_base"], "http://" + serveur.etat().ip + ":" + std::to_string(serveur.port));
}

// A UDP socket bound to one of the loopback addresses, as one more device on the network.
int prise_udp_depuis(const std::string& source) {
  // Non-blocking, so reponses_recues can drain every queued answer with recv and return at once
  // when none is left.
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, source.c_str(), &a.sin_addr);
  // A failed bind closes the socket and returns -1, which callers check with ASSERT_GE.
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

void envoyer_sonde(int fd, std::uint16_t port, const std::string& texte) {
  sockaddr_in cible{};
  cible.sin_family = AF_INET;
  cible.sin_port = htons(port);
  cible.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::sendto(fd, texte.data(), texte.size(), 0, reinterpret_cast<sockaddr*>(&cible), sizeof cible);
}

// Answers that reach these sockets within `attente_ms`.
int reponses_recues(const std::vector<int>& prises, int attente_ms) {
  int recues = 0;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(attente_ms);
  // The whole wait is always spent, polling every socket each 5 ms, so late answers are counted
  // too.
  while (std::chrono::steady_clock::now() < fin) {
    for (const int fd : prises) {
      char tampon[1024];
      while (::recv(fd, tampon, sizeof tampon, 0) > 0) ++recues;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return recues;
}

TEST(WifiDecouverte, BalayageDeCodesDepuisDesDizainesDAdressesNeTrouveAucunCode) {
  ServeurEssai serveur;  // the clock stands still unless the test moves it
  serveur.demarrer(Json{
      {"identifiant_paquet", "com.kestro.ombreval"},
      {"comptes", Json::array({Json{{"id", "c1"}, {"identifiant", "awa"}, {"actif", true}}})},
      {"invitations", Json::array({Json{{"code", "271828"}, {"collaborateur_id", "c1"}, {"statut", "active"}},
                                   Json{{"code", "314159"}, {"collaborateur_id", "c1"}, {"statut", "active"}}})}});
  std::uint16_t port_udp = 0;
  for (int i = 0; i < 100 && port_udp == 0; ++i) {
    port_udp = serveur.runtime->port_decouverte_lie.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(port_udp, 0);

  // Before the sweep a live code is answered: the sweep below would see it if it could.
  const int temoin = prise_udp_depuis("127.0.4.1");
  ASSERT_GE(temoin, 0);
  envoyer_sonde(temoin, port_udp, "KESTRO_DISCOVER|com.kestro.ombreval|271828");
  EXPECT_EQ(reponses_recues({temoin}, 300), 1);

  // 4,000 codes around both live ones, each address sending its share, in order.
  std::vector<int> balayeurs;
  for (int i = 1; i <= 40; ++i) {
    const int fd = prise_udp_depuis("127.0.3." + std::to_string(i));
    ASSERT_GE(fd, 0);
    balayeurs.push_back(fd);
  }
  int envoyes = 0;
  // Two ranges of 2000 codes, 271000–272999 and 314000–315999, hold both live codes; the send for
  // the k-th code goes to balayeurs[k % 40], so each address sends 100, with a 2 ms pause after
  // every 100 sends.
  for (const int debut : {271000, 314000}) {
    for (int code = debut; code < debut + 2000; ++code) {
      envoyer_sonde(balayeurs[envoyes % balayeurs.size()], port_udp,
                    "KESTRO_DISCOVER|com.kestro.ombreval|" + std::to_string(code));
      if (++envoyes % 100 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  EXPECT_EQ(reponses_recues(balayeurs, 500), 0) << "a live code was found by the sweep";

  // The budget the sweep spent is discovery's alone: the join route still takes the right code.
  EXPECT_EQ(essais::post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "271828"}}, "", "127.0.4.2").statut, 200);
  // A probe without a code is still answered, and the live code again once the spacing has passed.
  envoyer_sonde(temoin, port_udp, "KESTRO_DISCOVER|com.kestro.ombreval|");
  EXPECT_EQ(reponses_recues({temoin}, 300), 1);
  // Advancing the test clock by the probe code spacing is what lets the second live code be
  // answered after the first.
  serveur.avancer(RYTHME_CODES_SONDE.espacement_ms);
  envoyer_sonde(temoin, port_udp, "KESTRO_DISCOVER|com.kestro.ombreval|314159");
  EXPECT_EQ(reponses_recues({temoin}, 300), 1);
  ::close(temoin);
  for (const int fd : balayeurs) ::close(fd);
}

TEST(WifiDecouverte, RepliHttpQuandLaPremiereReponseNEstPasDuJson) {
  ServeurEssai serveur;
  serveur.demarrer(Json::object());
  // The answer starts with "bonjour", so it is not JSON; the expected result carries only ok and
  // the HTTP url_base, meaning the probe fell back to the server's HTTP info route.
  FauxRepondeur bavard("bonjour {\"ok\":true}");
  const std::string r = sonder_maitre_wifi("com.x", "123456", cibles_boucle(bavard.port, serveur.port));
  EXPECT_EQ(r, "{\"ok\":true,\"url_base\":\"http://127.0.0.1:" + std::to_string(serveur.port) + "\"}");
}

TEST(WifiDecouverte, RienNeRepondOkFaux) {
  // Its thread sends a zero-length datagram back, which the probe must not take as an answer.
  FauxRepondeur muet("");  // receives, answers an empty datagram
  // A TCP port that answers something other than the owner's information.
  const int ecoute = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ecoute, 4);
  socklen_t t = sizeof a;
  ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t);
  std::thread faux_http([ecoute] {
    const int c = ::accept(ecoute, nullptr, nullptr);
    // A 200 reply whose body lacks the owner's information fields, so the HTTP phase also finds
    // nothing and the probe gives ok false.
    const std::string r = "HTTP/1.1 200 OK\r\n\r\n{\"mode_principal\": true}";
    ::send(c, r.data(), r.size(), MSG_NOSIGNAL);
    ::close(c);
  });
  EXPECT_EQ(sonder_maitre_wifi("", "", cibles_boucle(muet.port, ntohs(a.sin_port))), "{\"ok\":false}");
  faux_http.join();
  ::close(ecoute);
}

TEST(WifiDecouverte, PortDeDecouverteOccupeLeServeurDemarreQuandMeme) {
  // occupe holds the discovery port first, so the server's bind on it fails; the test expects
  // port_decouverte_lie to stay 0 while the HTTP route still serves.
  FauxRepondeur occupe("");
  ServeurEssai serveur;
  serveur.runtime->configuration.port_decouverte = occupe.port;
  serveur.demarrer(Json::object());
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(serveur.runtime->port_decouverte_lie.load(), 0);
  EXPECT_EQ(essais::http(serveur.port, "GET", "/api/wifi/info").statut, 200);
  // Wake the fake responder so that it ends.
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  const sockaddr_in cible = [&] {
    sockaddr_in c{};
    c.sin_family = AF_INET;
    c.sin_port = htons(occupe.port);
    c.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return c;
  }();
  ::sendto(s, "x", 1, 0, reinterpret_cast<const sockaddr*>(&cible), sizeof cible);
  ::close(s);
}

TEST(WifiDecouverte, AdresseLocaleJamaisBoucleNiLienLocal) {
  const std::string a = adresse_locale_lan();
  EXPECT_FALSE(a.empty());
  EXPECT_TRUE(a == "127.0.0.1" || (a.rfind("127.", 0) != 0 && a.rfind("169.254.", 0) != 0 && a != "0.0.0.0")) << a;
}

}  // namespace
}  // namespace kestro
