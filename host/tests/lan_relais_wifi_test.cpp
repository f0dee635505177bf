// The host's relay of a collaborator copy's requests to the owner's LAN API: what it refuses
// before anything leaves the machine, and a real exchange with an owner's server reached at
// 127.0.0.2 (an address the page's own policy does not let through).
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "lan/prise_wifi.h"
#include "lan/relais_wifi.h"
#include "lan_outils_test.h"

namespace {

using kestro::RequeteRelaisWifi;
using kestro::essais::ServeurEssai;

RequeteRelaisWifi requete(std::string methode, std::string url) {
  RequeteRelaisWifi r;
  r.methode = std::move(methode);
  r.url = std::move(url);
  r.delai_ms = 5000;
  return r;
}

std::string refus(const RequeteRelaisWifi& r) {
  kestro::CibleRelaisWifi cible;
  return kestro::refus_relais_wifi(r, cible);
}

TEST(RelaisWifi, SeulementLInterfaceDEquipeDUnPosteDuReseauLocal) {
  const char* permis[] = {
      "http://127.0.0.2:47820/api/wifi/info",
      "http://192.168.1.20:47820/api/wifi/statut-demande?demande_id=dem-1",
      "http://10.0.0.7:47820/api/wifi/snapshot",
      "http://172.31.255.1:47820/api/wifi/salt?identifiant=awa",
      "http://169.254.9.9:47820/api/wifi/mutate",
      // An owner whose 47820 was taken listens on the next free port of the range.
      "http://10.0.0.7:47821/api/wifi/info",
      "http://192.168.1.20:47829/api/wifi/snapshot",
  };
  for (const char* url : permis) EXPECT_EQ(refus(requete("GET", url)), "") << url;

  const std::string autre_port = "Seul le serveur d'équipe du poste patron (ports 47820 à 47829, ou celui que la découverte a trouvé) peut être joint.";
  const std::pair<const char*, std::string> refuses[] = {
      {"http://203.0.113.9:47820/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"http://172.32.0.1:47820/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"http://poste.local:47820/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"http://exemple.com/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"https://192.168.1.20/api/wifi/info", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20:0/api/wifi/info", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20:99999/api/wifi/info", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20/api/wifi/info\r\nX: y", "Adresse du poste patron non relayée."},
      // Any other port of a local device: a database, a printer, another program's API.
      {"http://127.0.0.3:6379/api/wifi/x", autre_port},
      {"http://192.168.1.20/api/wifi/info", autre_port},
      {"http://10.0.0.7:47819/api/wifi/info", autre_port},
      {"http://10.0.0.7:47830/api/wifi/info", autre_port},
      {"http://172.31.255.1:1/api/wifi/salt?identifiant=awa", autre_port},
      {"http://192.168.1.20:47820/index.html", "Seule l'interface d'équipe du poste patron peut être jointe."},
      {"http://192.168.1.20:47820/api/wifi/../../etc", "Seule l'interface d'équipe du poste patron peut être jointe."},
      {"http://192.168.1.20:47820/api/wifi/%2e%2e/x", "Seule l'interface d'équipe du poste patron peut être jointe."},
  };
  for (const auto& [url, message] : refuses) EXPECT_EQ(refus(requete("GET", url)), message) << url;

  EXPECT_EQ(refus(requete("PUT", "http://127.0.0.2:47820/api/wifi/info")), "Méthode non relayée : PUT.");
  RequeteRelaisWifi entete = requete("GET", "http://127.0.0.2:47820/api/wifi/info");
  entete.entetes = {{"Cookie", "x"}};
  EXPECT_EQ(refus(entete), "En-tête non relayé : Cookie.");
  entete.entetes = {{"Authorization", "Bearer a\r\nHost: ailleurs"}};
  EXPECT_EQ(refus(entete), "En-tête non relayé : Authorization.");
  RequeteRelaisWifi lecture = requete("GET", "http://127.0.0.2:47820/api/wifi/info");
  lecture.corps = "{}";
  EXPECT_EQ(refus(lecture), "Une lecture ne porte pas de contenu.");
  RequeteRelaisWifi gros = requete("POST", "http://127.0.0.2:47820/api/wifi/mutate");
  gros.corps.assign((4u << 20) + 1, 'x');
  EXPECT_EQ(refus(gros), "Contenu trop volumineux pour le poste patron.");
  // Refused before any connection: the failure says why.
  EXPECT_EQ(kestro::relayer_requete_wifi(requete("GET", "http://8.8.8.8:47820/api/wifi/info")).texte,
            "Seul un poste patron du réseau local peut être joint.");
}

TEST(RelaisWifi, EchangeAvecUnPosteJointEn127002) {
  ServeurEssai serveur;
  serveur.runtime->configuration.adresse_ecoute = "127.0.0.2";
  serveur.demarrer({{"structure", {{"nomOrganisme", "Les Palmiers"}}}});
  const std::string base = "http://127.0.0.2:" + std::to_string(serveur.port);
  // The host's own configuration names the port of this test's server; the page never can.
  kestro::RelaisWifi relais({.port_serveur = serveur.port});

  RequeteRelaisWifi info = requete("GET", base + "/api/wifi/info");
  info.entetes = {{"Accept", "application/json"}};
  const auto r = relais.relayer(info);
  ASSERT_TRUE(r.reussi()) << r.texte;
  const kestro::Json reponse = kestro::json_lire(r.texte);
  EXPECT_EQ(reponse["status"], 200);
  EXPECT_EQ(reponse["type"], "application/json; charset=utf-8");
  const kestro::Json corps = kestro::json_lire(reponse["corps"].get<std::string>());
  EXPECT_EQ(corps["mode_principal"], true);
  EXPECT_EQ(corps["structure_nom"], "Les Palmiers");

  // A POST carries its body and headers; the server's refusal comes back with its status.
  RequeteRelaisWifi mutation = requete("POST", base + "/api/wifi/mutate");
  mutation.entetes = {{"Content-Type", "application/json"}, {"Authorization", "Bearer inconnu"}};
  mutation.corps = R"({"op_uuid":"o","type":"upsert","table":"t","record":{"id":"r"}})";
  const kestro::Json refusee = kestro::json_lire(relais.relayer(mutation).texte);
  EXPECT_EQ(refusee["status"], 401);
  EXPECT_EQ(kestro::json_lire(refusee["corps"].get<std::string>())["erreur"], "Session inconnue ou expirée.");

  serveur.arreter();
  const auto absent = relais.relayer(info);
  EXPECT_FALSE(absent.reussi());
  EXPECT_EQ(absent.texte, "Poste patron injoignable.");
}


// A listening socket on loopback. `reponse` empty: an owner that accepts and never answers.
struct FauxPoste {
  int ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  std::uint16_t port = 0;
  std::thread fil;
  explicit FauxPoste(std::string reponse = {}, const char* adresse = "127.0.0.2") {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, adresse, &a.sin_addr);
    ::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(ecoute, 16);
    socklen_t t = sizeof a;
    ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t);
    port = ntohs(a.sin_port);
    if (reponse.empty()) return;
    fil = std::thread([this, reponse = std::move(reponse)] {
      const int c = ::accept(ecoute, nullptr, nullptr);
      char tampon[4096];
      ::recv(c, tampon, sizeof tampon, 0);
      kestro::envoyer_tout(c, reponse);
      ::close(c);
    });
  }
  ~FauxPoste() {
    if (fil.joinable()) fil.join();
    ::close(ecoute);
  }
};

TEST(RelaisWifi, UnAutrePortQueCeluiDuServeurDEquipeNeRecoitRien) {
  // A listener on another port of a local address: the relay must not deliver it a byte.
  FauxPoste ecouteur;
  RequeteRelaisWifi r = requete("POST", "http://127.0.0.2:" + std::to_string(ecouteur.port) + "/api/wifi/x");
  r.corps = "SET cle valeur\r\n";
  const auto refuse = kestro::relayer_requete_wifi(r);
  EXPECT_FALSE(refuse.reussi());
  EXPECT_EQ(refuse.texte, "Seul le serveur d'équipe du poste patron (ports 47820 à 47829, ou celui que la découverte a trouvé) peut être joint.");
  pollfd attente{ecouteur.ecoute, POLLIN, 0};
  EXPECT_EQ(::poll(&attente, 1, 100), 0) << "a connection reached the listener";
}

TEST(RelaisWifi, LePortQueLaDecouverteATrouveEstJoint) {
  // An owner past the usual ports (all taken): on a port the system chose, which discovery told.
  ServeurEssai serveur;
  serveur.runtime->configuration.adresse_ecoute = "127.0.0.2";
  serveur.demarrer({{"structure", {{"nomOrganisme", "Les Palmiers"}}}});
  ASSERT_TRUE(serveur.port < kestro::PORT_SERVEUR_EQUIPE || serveur.port > kestro::DERNIER_PORT_SERVEUR_EQUIPE);
  const std::string base = "http://127.0.0.2:" + std::to_string(serveur.port);
  kestro::RelaisWifi relais;
  const RequeteRelaisWifi info = requete("GET", base + "/api/wifi/info");
  EXPECT_FALSE(relais.relayer(info).reussi());
  // Answers that found nothing, or are not discovery's, change nothing.
  for (const char* rien : {R"({"ok":false})", "pas du json", R"({"ok":true,"url_base":"http://127.0.0.2"})",
                           R"({"ok":"true","url_base":"http://127.0.0.2:1"})"}) {
    relais.noter_decouverte(rien);
  }
  EXPECT_FALSE(relais.relayer(info).reussi());
  relais.noter_decouverte(R"({"ok":true,"pkg":"com.kestro.app","structure_nom":"Les Palmiers","url_base":")" + base + "\"}");
  const auto r = relais.relayer(info);
  ASSERT_TRUE(r.reussi()) << r.texte;
  EXPECT_EQ(kestro::json_lire(r.texte)["status"], 200);
  // The other rules still hold there: only the team API.
  EXPECT_FALSE(relais.relayer(requete("GET", base + "/index.html")).reussi());
  // That port is the found server's own: on another local address it stays closed.
  const auto ailleurs = relais.relayer(requete("GET", "http://127.0.0.3:" + std::to_string(serveur.port) + "/api/wifi/info"));
  EXPECT_FALSE(ailleurs.reussi());
  EXPECT_EQ(ailleurs.texte, "Seul le serveur d'équipe du poste patron (ports 47820 à 47829, ou celui que la découverte a trouvé) peut être joint.");
}

TEST(RelaisWifi, GrandeReponseRelayeeEntiere) {
  // A body of 8 MiB full of quotes, backslashes and line breaks, as a large snapshot is.
  std::string corps;
  corps.reserve(8u << 20);
  while (corps.size() < (8u << 20)) corps += "{\"nom\":\"Fall \\\"Awa\\\"\",\"note\":\"ligne\\n\"},\n";
  FauxPoste poste("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                  std::to_string(corps.size()) + "\r\nConnection: close\r\n\r\n" + corps);
  kestro::RelaisWifi relais({.port_serveur = poste.port});
  const auto r = relais.relayer(requete("GET", "http://127.0.0.2:" + std::to_string(poste.port) + "/api/wifi/snapshot"));
  ASSERT_TRUE(r.reussi()) << r.texte.substr(0, 200);
  const kestro::Json j = kestro::json_lire(r.texte);
  EXPECT_EQ(j["status"], 200);
  EXPECT_EQ(j["type"], "application/json");
  EXPECT_TRUE(j["corps"].get_ref<const std::string&>() == corps);
}

TEST(RelaisWifi, ReponseSansLongueurEtOctetsInvalides) {
  FauxPoste poste(std::string("HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\n\r\nabsent \xff fin"));
  kestro::RelaisWifi relais({.port_serveur = poste.port});
  const auto r = relais.relayer(requete("GET", "http://127.0.0.2:" + std::to_string(poste.port) + "/api/wifi/x"));
  ASSERT_TRUE(r.reussi()) << r.texte;
  const kestro::Json j = kestro::json_lire(r.texte);
  EXPECT_EQ(j["status"], 404);
  EXPECT_EQ(j["corps"], "absent \xef\xbf\xbd fin");
}

TEST(RelaisWifi, PlacesBorneesPourDesPostesMuets) {
  FauxPoste muet;
  kestro::RelaisWifi relais({.port_serveur = muet.port, .fils = 1, .requetes_max = 2});
  std::atomic<int> finies{0};
  const RequeteRelaisWifi r = requete("GET", "http://127.0.0.2:" + std::to_string(muet.port) + "/api/wifi/info");
  std::vector<std::string> messages(2);
  for (int i = 0; i < 2; ++i) {
    RequeteRelaisWifi courte = r;
    courte.delai_ms = 300;
    EXPECT_TRUE(relais.soumettre([&, i, courte] {
      messages[i] = relais.relayer(courte).texte;
      ++finies;
    }));
  }
  // Every place taken: a third is refused at once instead of queuing behind silent owners.
  EXPECT_FALSE(relais.soumettre([&] { ++finies; }));
  relais.attendre_inactivite();
  EXPECT_EQ(finies.load(), 2);
  for (const std::string& m : messages) EXPECT_EQ(m, "Le poste patron n'a pas répondu à temps.");
  // Places come back once the requests end.
  EXPECT_TRUE(relais.soumettre([&] { ++finies; }));
  relais.attendre_inactivite();
  EXPECT_EQ(finies.load(), 3);
}

}  // namespace
