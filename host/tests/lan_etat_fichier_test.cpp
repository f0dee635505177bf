// `wifi_state.json`: place, exact content, atomic private write, and the reload rules.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "lan/etat_fichier_wifi.h"
#include "lan/snapshot_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::DossierTemporaire;

std::string lire(const std::filesystem::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

void ecrire(const std::filesystem::path& p, const std::string& texte) {
  std::filesystem::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << texte;
}

struct WifiFichier : ::testing::Test {
  DossierTemporaire dossier;
  std::shared_ptr<WifiRuntime> runtime = creer_wifi_runtime();
  void SetUp() override {
    runtime->configuration.dossier_donnees = dossier.chemin.string();
    runtime->etat_partage.horloge = [] { return std::uint64_t{1'000'000}; };
  }
  std::filesystem::path chemin(const std::string& paquet = "com.kestro.app") {
    return dossier.chemin / "KESTRO" / paquet / "wifi_state.json";
  }
};

TEST_F(WifiFichier, EtatVideEcritCompactDansLOrdreEtEnPrive) {
  EtatPartageWifi& etat = runtime->etat_partage;
  recharger_etat_wifi(*runtime, etat);  // nothing there yet
  sauver_etat_wifi(*runtime, etat);
  EXPECT_EQ(lire(chemin()), R"({"applied_op_uuids":[],"mutations":[],"revision":1,"sessions":[]})");
  struct stat s {};
  ASSERT_EQ(::stat(chemin().c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0600u);
  ASSERT_EQ(::stat(chemin().parent_path().c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0700u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(chemin().parent_path()), {}), 1);
}

TEST_F(WifiFichier, RienNEstEcritAvantLaRelecture) {
  ecrire(chemin(), R"({"revision":40,"sessions":[],"applied_op_uuids":["x"]})");
  sauver_etat_wifi(*runtime, runtime->etat_partage);
  EXPECT_EQ(lire(chemin()), R"({"revision":40,"sessions":[],"applied_op_uuids":["x"]})");
}

TEST_F(WifiFichier, AllerRetourEtReglesDeRelecture) {
  const std::uint64_t now = 1'000'000;
  ecrire(chemin(), json_compact(Json{
                       {"revision", 40},
                       {"applied_op_uuids", Json::array({"op-1", 7, "op-2"})},
                       {"sessions", Json::array({
                                        Json{{"token", "vivante"}, {"expire_le_ms", now + 1}, {"derniere_activite_ms", 1}},
                                        Json{{"token", "revoquee"}, {"expire_le_ms", now + 1}, {"revoquee", true}},
                                        Json{{"token", "expiree"}, {"expire_le_ms", now}},
                                        Json{{"token", "sans_expiration"}},
                                        Json{{"token", "texte"}, {"expire_le_ms", "x"}},
                                    })},
                       {"mutations", Json::array({Json{{"op_uuid", "op-2"},
                                                       {"type", "upsert"},
                                                       {"table", "residents"},
                                                       {"record", Json{{"id", "r9"}}},
                                                       {"utilisateur", "awa"}}})}}));
  EtatPartageWifi& etat = runtime->etat_partage;
  etat.revision = 12;
  etat.tables = Json{{"residents", Json::array()}};
  recharger_etat_wifi(*runtime, etat);
  EXPECT_EQ(etat.revision, 40u);
  EXPECT_EQ(etat.applied_op_uuids, (std::vector<std::string>{"op-1", "op-2"}));
  ASSERT_EQ(etat.sessions.size(), 1u);
  EXPECT_EQ(etat.sessions[0]["token"], "vivante");  // idle for long, yet not expired: kept
  // The change not yet pulled is queued again and laid over the tables.
  ASSERT_EQ(etat.mutations.size(), 1u);
  EXPECT_EQ(etat.tables["residents"][0]["id"], "r9");

  sauver_etat_wifi(*runtime, etat);
  EtatPartageWifi relu;
  relu.horloge = etat.horloge;
  relu.revision = 41;
  recharger_etat_wifi(*runtime, relu);
  EXPECT_EQ(relu.revision, 41u);  // the greater of the two
  EXPECT_EQ(relu.sessions, etat.sessions);
  EXPECT_EQ(relu.applied_op_uuids, etat.applied_op_uuids);
  EXPECT_EQ(relu.mutations, etat.mutations);
}

TEST_F(WifiFichier, FichiersAbimesIgnoresMembreParMembre) {
  EtatPartageWifi& etat = runtime->etat_partage;
  etat.sessions = Json::array({Json{{"token", "memoire"}}});
  for (const std::string contenu : {std::string("{\"revision\":"), std::string("\xFF\xFE"), std::string("[1,2]")}) {
    ecrire(chemin(), contenu);
    recharger_etat_wifi(*runtime, etat);
    EXPECT_EQ(etat.revision, 1u);
    EXPECT_EQ(etat.sessions.size(), 1u);
  }
  ecrire(chemin(), R"({"revision":7,"sessions":"cassé"})");
  etat.revision = 3;
  recharger_etat_wifi(*runtime, etat);
  EXPECT_EQ(etat.revision, 7u);
  EXPECT_EQ(etat.sessions.size(), 1u);
  // A revision past what JavaScript holds exactly is brought back to that limit.
  ecrire(chemin(), R"({"revision":18446744073709551615})");
  recharger_etat_wifi(*runtime, etat);
  EXPECT_EQ(etat.revision, ENTIER_SUR_JS_MAX);
}

// Device, inode and change time: a new file (a rename over the old one) changes them.
std::string empreinte(const std::filesystem::path& p) {
  struct stat s {};
  if (::stat(p.c_str(), &s) != 0) return "absent";
  return std::to_string(s.st_ino) + "/" + std::to_string(s.st_ctim.tv_sec) + "." + std::to_string(s.st_ctim.tv_nsec);
}

TEST_F(WifiFichier, TextesGardesDesMutationsMemesOctetsQueLEtatEntier) {
  // The queue's texts are kept from one save to the next: the file stays byte for byte the whole
  // state serialised, through appends, pulls and changes made behind the kept texts.
  EtatPartageWifi& etat = runtime->etat_partage;
  recharger_etat_wifi(*runtime, etat);
  const auto entier = [&] {
    return json_compact(Json{{"applied_op_uuids", etat.applied_op_uuids},
                             {"mutations", etat.mutations},
                             {"revision", etat.revision},
                             {"sessions", etat.sessions}});
  };
  std::string texte;
  for (int i = 0; i < 5; ++i) {
    mettre_mutation_en_file(etat, Json{{"op_uuid", "o" + std::to_string(i)}, {"type", "upsert"}, {"table", "t"},
                                       {"record", Json{{"id", "r"}, {"nom", "Ndèye \"N\""}, {"i", i}}}});
    etat.applied_op_uuids.push_back("o" + std::to_string(i));
    ecrire_contenu_etat_wifi(etat, texte);
    EXPECT_EQ(texte, entier());
  }
  etat.mutations.erase(0);  // handed out
  etat.textes_mutations.pop_front();
  ecrire_contenu_etat_wifi(etat, texte);
  EXPECT_EQ(texte, entier());
  etat.mutations = Json::array({Json{{"op_uuid", "x"}}});  // replaced behind the kept texts
  ecrire_contenu_etat_wifi(etat, texte);
  EXPECT_EQ(texte, entier());
  EXPECT_TRUE(sauver_etat_wifi(*runtime, etat));
  EXPECT_EQ(lire(chemin()), entier());
}

TEST_F(WifiFichier, SauvegardeIdentiqueNEcritRien) {
  EtatPartageWifi& etat = runtime->etat_partage;
  recharger_etat_wifi(*runtime, etat);
  sauver_etat_wifi(*runtime, etat);
  const std::string premiere = empreinte(chemin());
  sauver_etat_wifi(*runtime, etat);
  EXPECT_EQ(empreinte(chemin()), premiere);  // same bytes: no temporary file, no rename
  etat.revision = 2;
  sauver_etat_wifi(*runtime, etat);
  EXPECT_NE(empreinte(chemin()), premiere);
  EXPECT_EQ(lire(chemin()), R"({"applied_op_uuids":[],"mutations":[],"revision":2,"sessions":[]})");
  // A file removed or changed by someone else since is written again, even with the same state.
  std::filesystem::remove(chemin());
  sauver_etat_wifi(*runtime, etat);
  EXPECT_EQ(lire(chemin()), R"({"applied_op_uuids":[],"mutations":[],"revision":2,"sessions":[]})");
  ecrire(chemin(), "abîmé");
  sauver_etat_wifi(*runtime, etat);
  EXPECT_EQ(lire(chemin()), R"({"applied_op_uuids":[],"mutations":[],"revision":2,"sessions":[]})");

  // A file read back as the state would write it is not written again either.
  auto autre = creer_wifi_runtime();
  autre->configuration.dossier_donnees = dossier.chemin.string();
  autre->etat_partage.revision = 2;
  recharger_etat_wifi(*autre, autre->etat_partage);
  const std::string relue = empreinte(chemin());
  sauver_etat_wifi(*autre, autre->etat_partage);
  EXPECT_EQ(empreinte(chemin()), relue);
}

TEST_F(WifiFichier, TemporairesAbandonnesRetiresALaRelecture) {
  // What a save cut short by a crash leaves: a temporary file beside the state file.
  const auto dossier_paquet = chemin().parent_path();
  ecrire(dossier_paquet / ".wifi_state.json.a1B2c3", R"({"revision":)");
  ecrire(dossier_paquet / ".wifi_state.json.d4E5f6", R"({"revision":)");
  ecrire(dossier_paquet / "autre.json", "{}");
  const auto vieux = std::filesystem::file_time_type::clock::now() - std::chrono::minutes(5);
  std::filesystem::last_write_time(dossier_paquet / ".wifi_state.json.a1B2c3", vieux);
  std::filesystem::last_write_time(dossier_paquet / "autre.json", vieux);
  recharger_etat_wifi(*runtime, runtime->etat_partage);
  EXPECT_FALSE(std::filesystem::exists(dossier_paquet / ".wifi_state.json.a1B2c3"));
  // A fresh one may be a second copy of the program saving right now; other files are not ours.
  EXPECT_TRUE(std::filesystem::exists(dossier_paquet / ".wifi_state.json.d4E5f6"));
  EXPECT_TRUE(std::filesystem::exists(dossier_paquet / "autre.json"));
}

TEST_F(WifiFichier, DossierDeDonneesRelatifQuiNExistePasEncore) {
  // A relative data folder (a relative LOCALAPPDATA) is created from the current folder.
  const std::string relatif = "kestro-essai-relatif-" + std::to_string(::getpid());
  runtime->configuration.dossier_donnees = relatif + "/local";
  EtatPartageWifi& etat = runtime->etat_partage;
  recharger_etat_wifi(*runtime, etat);
  sauver_etat_wifi(*runtime, etat);
  const auto fichier = std::filesystem::path(relatif) / "local" / "KESTRO" / "com.kestro.app" / "wifi_state.json";
  EXPECT_EQ(lire(fichier), R"({"applied_op_uuids":[],"mutations":[],"revision":1,"sessions":[]})");
  std::error_code e;
  std::filesystem::remove_all(relatif, e);
}

TEST_F(WifiFichier, DossierDuPaquetNettoye) {
  const std::pair<const char*, const char*> cas[] = {
      {"com.kestro.ombreval", "com.kestro.ombreval"}, {"...", "com.kestro.app"}, {"a..b", "com.kestro.app"},
      {"../../etc", "com.kestro.app"}, {"a/b\\c:é", "a_b_c__"}, {" .x. ", "x"}, {"", "com.kestro.app"}};
  for (const auto& [paquet, dossier_attendu] : cas) {
    const auto p = chemin_etat_wifi(runtime->configuration, paquet);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->parent_path().filename().string(), dossier_attendu) << paquet;
  }
}

}  // namespace
}  // namespace kestro
