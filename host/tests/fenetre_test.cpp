// The real window on the embedded front end: the page's injected invoker reaches the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "contexte_application.h"
#include "fichiers_embarques.h"
#include "outils_processus_test.h"

namespace {

using namespace essais;

TEST(Fenetre, LaPageObtientUneReponseDeLHote) {
  if (!kestro::chercher_fichier_compresse("/index.html")) GTEST_SKIP() << "programme construit sans le front (dist/)";
  DossierTemporaire racine;
  std::map<std::string, std::string> env = {
      {"PATH", std::string(KESTRO_DOSSIER_TESTS) + "/faux:/usr/bin:/bin"},
      {"FAUX_CURL_MODE", "manifeste-200"},
      {"FAUX_JOURNAL", (racine.chemin / "journal").string()},
      {"KESTRO_SONDE_MANIFESTE", "https://" + std::string(KESTRO_HOTE_EDITEUR) + "/wp-json/kestro/v2/update/manifest"},
      {"HOME", racine.chemin.string()},
      {"XDG_DATA_HOME", (racine.chemin / "donnees").string()},
      {"XDG_CACHE_HOME", (racine.chemin / "cache").string()},
      {"XDG_CONFIG_HOME", (racine.chemin / "config").string()},
  };
  std::vector<std::string> commande = {"/usr/bin/timeout", "90"};
  if (const char* affichage = std::getenv("DISPLAY"); affichage && *affichage) {
    env["DISPLAY"] = affichage;
    if (const char* x = std::getenv("XAUTHORITY")) env["XAUTHORITY"] = x;
  } else {
    commande.insert(commande.end(), {"/usr/bin/xvfb-run", "-a"});
  }
  commande.insert(commande.end(), {KESTRO_BINAIRE, "--test-sonde"});
  const Execution ex = executer(commande, env);
  ASSERT_EQ(ex.statut, 0) << ex.sortie << ex.erreurs;
  const auto debut = ex.sortie.find("SONDE ");
  ASSERT_NE(debut, std::string::npos) << ex.sortie << ex.erreurs;
  const auto fin = ex.sortie.find('\n', debut);
  const nlohmann::json sonde = nlohmann::json::parse(ex.sortie.substr(debut + 6, fin - debut - 6));

  ASSERT_TRUE(sonde.contains("source")) << sonde;
  EXPECT_FALSE(sonde["source"].get<std::string>().empty());
  // A name outside the table is rejected with the French message as a plain string.
  EXPECT_EQ(sonde["inconnue"], "Commande « LIRE_SOURCE_APPAREIL » introuvable.");
  // A message that does not come from the injected invoker is refused.
  EXPECT_EQ(sonde["sans_jeton"], R"({"erreur":"Message refusé : il ne vient pas de l'application.","ok":false})");
  // The policy header forbids evaluated script.
  EXPECT_EQ(sonde["eval"], "bloqué");
  // The page's storage works on the application's scheme and lives in the identifier's folder.
  EXPECT_EQ(sonde["indexeddb"], "ok");
  EXPECT_EQ(sonde["stockage"], "1");
  EXPECT_TRUE(fs::is_directory(racine.chemin / "donnees" / "com.kestro.ombreval"));
  EXPECT_EQ(sonde["taille"], "1200x800") << "the window opens at its default size";
  EXPECT_NE(ex.sortie.find("SONDE_TAILLE_REDUITE 360x560\n"), std::string::npos)
      << "asked for 100x100, the window keeps its minimum size: " << ex.sortie;
  // The module script (fetched in CORS mode) runs on the secure, CORS-enabled scheme under the
  // policy, and every style sheet the page names is taken (a wrong content type gets it refused).
  EXPECT_EQ(sonde["securise"], true) << sonde;
  EXPECT_EQ(sonde["monte"], true) << sonde;
  EXPECT_EQ(sonde["feuilles_refusees"], nlohmann::json::array()) << sonde;
  EXPECT_GE(sonde.value("feuilles", 0), 1) << sonde;
  // An address outside connect-src is blocked by the window's own policy header.
  EXPECT_EQ(sonde["lan"], "refusé") << sonde;
  EXPECT_NE(std::find(sonde["lan_politiques"].begin(), sonde["lan_politiques"].end(),
                      kestro::politique_securite_contenu()),
            sonde["lan_politiques"].end())
      << sonde;
  // Only the application's top frame is given the invoker.
  EXPECT_EQ(sonde["cadre"], "undefined") << sonde;
  // A long command finishes on the pool and its reply still reaches the page.
  EXPECT_EQ(sonde["manifeste"], R"({"body":"{\"version\":\"2.3.0\"}","error":"","status":200})") << sonde;
}

TEST(Fenetre, SansAffichageEchecAuDemarrage) {
  DossierTemporaire racine;
  const Execution ex = executer({KESTRO_BINAIRE}, {{"PATH", "/usr/bin:/bin"}, {"HOME", racine.chemin.string()}});
  EXPECT_EQ(ex.statut, 101);
  EXPECT_EQ(ex.erreurs.rfind("Erreur au démarrage de l'application KESTRO: ", 0), 0u) << ex.erreurs;
}

}  // namespace
