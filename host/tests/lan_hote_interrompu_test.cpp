// The LAN server inside the built host, killed (as by a crash or a power cut) and started again:
// every change it acknowledged is still there for the owner to pull.
#include <gtest/gtest.h>

#include "lan_outils_test.h"
#include "outils_processus_test.h"

namespace {

using nlohmann::json;

const json kSnapshot = {
    {"identifiant_paquet", "com.essai.reprise"},
    {"comptes", json::array({json{{"id", "c1"}, {"identifiant", "awa"}, {"role", "gestionnaire"}, {"actif", true},
                                  {"pin_hash_hex", "pin-awa"}}})},
    {"tables", json{{"residents", json::array()}}},
};

json appel(essais::ProcessusInteractif& hote, const std::string& commande, const json& args) {
  static int numero = 0;
  const json reponse = hote.appeler(json{{"id", ++numero}, {"commande", commande}, {"args", args}});
  EXPECT_TRUE(reponse.is_object() && reponse.value("ok", false)) << commande << " : " << reponse;
  return reponse.is_object() ? json::parse(reponse.value("valeur", "null"), nullptr, false) : json();
}

TEST(WifiHoteInterrompu, MutationAcquitteeApresUnPremierSnapshotIllisibleSurvitAuRedemarrage) {
  essais::DossierTemporaire racine;
  const std::map<std::string, std::string> env = {{"PATH", "/usr/bin:/bin"},
                                                  {"LOCALAPPDATA", (racine.chemin / "local").string()},
                                                  {"HOME", (racine.chemin / "maison").string()}};
  const std::vector<std::string> commande = {KESTRO_BINAIRE, "--sans-fenetre"};
  {
    essais::ProcessusInteractif hote(commande, env);
    // The start brings a snapshot that does not parse; the owner's next push is a good one.
    const json etat = appel(hote, "demarrer_serveur_wifi", {{"port", 65535}, {"snapshotJson", "{pas du json"}});
    const std::uint16_t port = etat.value("port", 0);
    ASSERT_NE(port, 0);
    appel(hote, "maj_snapshot_wifi", {{"snapshotJson", kSnapshot.dump()}});
    const auto connexion =
        kestro::essais::post_json(port, "/api/wifi/login", json{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}});
    ASSERT_EQ(connexion.statut, 200) << connexion.corps;
    const std::string jeton = connexion.json()["token"];
    const auto mutation = kestro::essais::post_json(
        port, "/api/wifi/mutate",
        json{{"op_uuid", "op-reprise"}, {"type", "upsert"}, {"table", "residents"},
             {"record", json{{"id", "r1"}, {"nom", "Ndiaye"}}}},
        jeton);
    ASSERT_EQ(mutation.statut, 200) << mutation.corps;
    hote.tuer();
  }
  essais::ProcessusInteractif hote(commande, env);
  appel(hote, "demarrer_serveur_wifi", {{"port", 65535}, {"snapshotJson", kSnapshot.dump()}});
  const json tirage = appel(hote, "tirer_mutations_wifi", json::object());
  ASSERT_EQ(tirage["mutations"].size(), 1u) << tirage;
  EXPECT_EQ(tirage["mutations"][0]["op_uuid"], "op-reprise");
  EXPECT_EQ(tirage["mutations"][0]["record"]["nom"], "Ndiaye");
}

}  // namespace
