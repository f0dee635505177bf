// The LAN server inside the built host, killed (as by a crash or a power cut) and started again:
// every change it acknowledged is still there for the owner to pull.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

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

// The owner's device whose disk stops taking the state file, then is killed and started again:
// every change answered 200 is there to be pulled, and none answered otherwise.
struct Serie {
  std::set<std::string> acquittees, refusees;
  std::vector<std::string> autres;  // any other answer: a fault
};

class ProprietaireInterrompu {
 public:
  // `avant` is put before the host's command (to run it inside a mount namespace, say).
  ProprietaireInterrompu(std::vector<std::string> avant, std::filesystem::path local) : avant_(std::move(avant)) {
    env_ = {{"PATH", "/usr/bin:/bin"}, {"LOCALAPPDATA", local.string()}, {"HOME", (local / "maison").string()}};
  }

  void demarrer() {
    std::vector<std::string> commande = avant_;
    commande.push_back(KESTRO_BINAIRE);
    commande.push_back("--sans-fenetre");
    hote_ = std::make_unique<essais::ProcessusInteractif>(commande, env_);
    const json etat = appel(*hote_, "demarrer_serveur_wifi", {{"port", 65535}, {"snapshotJson", kSnapshot.dump()}});
    port_ = etat.value("port", 0);
    const auto connexion =
        kestro::essais::post_json(port_, "/api/wifi/login", json{{"identifiant", "awa"}, {"pin_hash_hex", "pin-awa"}});
    ASSERT_EQ(connexion.statut, 200) << connexion.corps;
    jeton_ = connexion.json()["token"];
  }

  // `nombre` new records of about 2 kB each, one request each.
  void envoyer(const std::string& prefixe, int nombre, Serie& serie) {
    for (int i = 0; i < nombre; ++i) {
      const std::string op = prefixe + std::to_string(i);
      const auto r = kestro::essais::post_json(
          port_, "/api/wifi/mutate",
          json{{"op_uuid", op}, {"type", "upsert"}, {"table", "residents"},
               {"record", json{{"id", "r-" + op}, {"observations", std::string(2000, 'o')}}}},
          jeton_);
      if (r.statut == 200) serie.acquittees.insert(op);
      else if (r.statut == 503) serie.refusees.insert(op);
      else serie.autres.push_back(op + " : " + std::to_string(r.statut) + " " + r.corps);
    }
  }

  void tuer() { hote_->tuer(); }

  std::set<std::string> tirer() {
    std::set<std::string> tirees;
    const json tirage = appel(*hote_, "tirer_mutations_wifi", json::object());
    for (const json& m : tirage["mutations"]) tirees.insert(m["op_uuid"]);
    return tirees;
  }

 private:
  std::vector<std::string> avant_;
  std::map<std::string, std::string> env_;
  std::unique_ptr<essais::ProcessusInteractif> hote_;
  std::uint16_t port_ = 0;
  std::string jeton_;
};

TEST(WifiHoteInterrompu, DossierQuiRefuseLEcritureRienDAcquitteNEstPerdu) {
  essais::DossierTemporaire racine;
  ProprietaireInterrompu proprietaire({}, racine.chemin / "local");
  proprietaire.demarrer();
  Serie serie;
  proprietaire.envoyer("avant-", 3, serie);
  // The package's folder can no longer be written: a file stands in its place.
  const auto dossier = racine.chemin / "local" / "KESTRO" / "com.essai.reprise";
  std::filesystem::rename(dossier, racine.chemin / "mis-de-cote");
  std::ofstream(dossier) << "pas un dossier";
  proprietaire.envoyer("pendant-", 3, serie);
  proprietaire.tuer();
  std::filesystem::remove(dossier);
  std::filesystem::rename(racine.chemin / "mis-de-cote", dossier);

  EXPECT_EQ(serie.autres, std::vector<std::string>{});
  EXPECT_EQ(serie.acquittees, (std::set<std::string>{"avant-0", "avant-1", "avant-2"}));
  EXPECT_EQ(serie.refusees, (std::set<std::string>{"pendant-0", "pendant-1", "pendant-2"}));
  proprietaire.demarrer();
  EXPECT_EQ(proprietaire.tirer(), serie.acquittees);
}

TEST(WifiHoteInterrompu, DisqueQuiSeRemplitRienDAcquitteNEstPerdu) {
  // A small file system of its own, in a mount namespace that outlives the host's restarts.
  essais::DossierTemporaire racine;
  const auto point = racine.chemin / "petit-disque";
  std::filesystem::create_directories(point);
  essais::ProcessusInteractif porteur({"/usr/bin/unshare", "-m", "--propagation", "private", "/bin/sh", "-c",
                                       "mount -t tmpfs -o size=96k tmpfs \"$0\" && exec cat", point.string()},
                                      {{"PATH", "/usr/bin:/bin"}});
  if (porteur.appeler(json{{"pret", true}}) != json{{"pret", true}}) {
    GTEST_SKIP() << "pas d'espace de montage à soi ici (il faut les droits d'administrateur pour monter un tmpfs)";
  }
  const std::vector<std::string> dans_l_espace = {"/usr/bin/nsenter", "-t", std::to_string(porteur.pid()), "-m", "--"};
  ProprietaireInterrompu proprietaire(dans_l_espace, point);
  proprietaire.demarrer();
  Serie serie;
  proprietaire.envoyer("op-", 60, serie);
  proprietaire.tuer();

  EXPECT_EQ(serie.autres, std::vector<std::string>{});
  EXPECT_GE(serie.acquittees.size(), 5u);  // the disk took some ...
  EXPECT_GE(serie.refusees.size(), 5u);    // ... and then no more
  proprietaire.demarrer();
  EXPECT_EQ(proprietaire.tirer(), serie.acquittees);
}

}  // namespace
