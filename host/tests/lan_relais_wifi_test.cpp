// The host's relay of a collaborator copy's requests to the owner's LAN API: what it refuses
// before anything leaves the machine, and a real exchange with an owner's server reached at
// 127.0.0.2 (an address the page's own policy does not let through).
#include <gtest/gtest.h>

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
      "http://10.0.0.7/api/wifi/snapshot",
      "http://172.31.255.1:1/api/wifi/salt?identifiant=awa",
      "http://169.254.9.9:47820/api/wifi/mutate",
  };
  for (const char* url : permis) EXPECT_EQ(refus(requete("GET", url)), "") << url;

  const std::pair<const char*, const char*> refuses[] = {
      {"http://203.0.113.9:47820/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"http://172.32.0.1:47820/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"http://poste.local:47820/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"http://exemple.com/api/wifi/info", "Seul un poste patron du réseau local peut être joint."},
      {"https://192.168.1.20/api/wifi/info", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20:0/api/wifi/info", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20:99999/api/wifi/info", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20/api/wifi/info\r\nX: y", "Adresse du poste patron non relayée."},
      {"http://192.168.1.20/index.html", "Seule l'interface d'équipe du poste patron peut être jointe."},
      {"http://192.168.1.20/api/wifi/../../etc", "Seule l'interface d'équipe du poste patron peut être jointe."},
      {"http://192.168.1.20/api/wifi/%2e%2e/x", "Seule l'interface d'équipe du poste patron peut être jointe."},
  };
  for (const auto& [url, message] : refuses) EXPECT_EQ(refus(requete("GET", url)), message) << url;

  EXPECT_EQ(refus(requete("PUT", "http://127.0.0.2/api/wifi/info")), "Méthode non relayée : PUT.");
  RequeteRelaisWifi entete = requete("GET", "http://127.0.0.2/api/wifi/info");
  entete.entetes = {{"Cookie", "x"}};
  EXPECT_EQ(refus(entete), "En-tête non relayé : Cookie.");
  entete.entetes = {{"Authorization", "Bearer a\r\nHost: ailleurs"}};
  EXPECT_EQ(refus(entete), "En-tête non relayé : Authorization.");
  RequeteRelaisWifi lecture = requete("GET", "http://127.0.0.2/api/wifi/info");
  lecture.corps = "{}";
  EXPECT_EQ(refus(lecture), "Une lecture ne porte pas de contenu.");
  RequeteRelaisWifi gros = requete("POST", "http://127.0.0.2/api/wifi/mutate");
  gros.corps.assign((4u << 20) + 1, 'x');
  EXPECT_EQ(refus(gros), "Contenu trop volumineux pour le poste patron.");
  // Refused before any connection: the failure says why.
  EXPECT_EQ(kestro::relayer_requete_wifi(requete("GET", "http://8.8.8.8/api/wifi/info")).texte,
            "Seul un poste patron du réseau local peut être joint.");
}

TEST(RelaisWifi, EchangeAvecUnPosteJointEn127002) {
  ServeurEssai serveur;
  serveur.runtime->configuration.adresse_ecoute = "127.0.0.2";
  serveur.demarrer({{"structure", {{"nomOrganisme", "Les Palmiers"}}}});
  const std::string base = "http://127.0.0.2:" + std::to_string(serveur.port);

  RequeteRelaisWifi info = requete("GET", base + "/api/wifi/info");
  info.entetes = {{"Accept", "application/json"}};
  const auto r = kestro::relayer_requete_wifi(info);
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
  const kestro::Json refusee = kestro::json_lire(kestro::relayer_requete_wifi(mutation).texte);
  EXPECT_EQ(refusee["status"], 401);
  EXPECT_EQ(kestro::json_lire(refusee["corps"].get<std::string>())["erreur"], "Session inconnue ou expirée.");

  serveur.arreter();
  const auto absent = kestro::relayer_requete_wifi(info);
  EXPECT_FALSE(absent.reussi());
  EXPECT_EQ(absent.texte, "Poste patron injoignable.");
}

}  // namespace
