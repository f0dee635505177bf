// What the host writes is the user's alone, whatever the umask it was started with: folders 0700,
// files 0600.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "lan/etat_fichier_wifi.h"
#include "lan_outils_test.h"
#include "main/services_locaux.h"
#include "platform/dossiers.h"

namespace kestro {
namespace {

namespace fs = std::filesystem;

unsigned mode(const fs::path& chemin) {
  struct stat s {};
  if (::stat(chemin.c_str(), &s) != 0) return 01000;  // missing: matches no mode
  return s.st_mode & 07777;
}

// Runs the test body under umask 000, the most permissive, and puts the previous one back.
struct UmaskOuvert {
  mode_t avant = ::umask(0);
  ~UmaskOuvert() { ::umask(avant); }
};

TEST(DossiersPrives, ChaqueDossierCreeEstALUtilisateurSeul) {
  UmaskOuvert umask;
  essais::DossierTemporaire racine;
  ::chmod(racine.chemin.c_str(), 0755);
  const fs::path profond = racine.chemin / "a" / "b" / "c";
  ASSERT_TRUE(plateforme::creer_dossiers_prives(profond));
  for (const fs::path& d : {racine.chemin / "a", racine.chemin / "a" / "b", profond}) EXPECT_EQ(mode(d), 0700u) << d;
  // A folder that was there is not the host's to change.
  EXPECT_EQ(mode(racine.chemin), 0755u);
  EXPECT_TRUE(plateforme::creer_dossiers_prives(profond));
  // A file where a folder should be: no folder.
  std::ofstream(racine.chemin / "fichier") << "x";
  EXPECT_FALSE(plateforme::creer_dossiers_prives(racine.chemin / "fichier" / "d"));
}

TEST(DossiersPrives, EtatDuServeurDEquipe) {
  UmaskOuvert umask;
  essais::ServeurEssai serveur;
  // An older build made the program's folder under umask 000.
  const fs::path kestro = serveur.dossier.chemin / "KESTRO";
  ASSERT_EQ(::mkdir(kestro.c_str(), 0777), 0);
  ASSERT_EQ(mode(kestro), 0777u);
  serveur.demarrer(Json{{"identifiant_paquet", "com.kestro.ombreval"}});
  // A session's logout, which saves the state file.
  {
    std::lock_guard verrou(serveur.runtime->verrou);
    serveur.etat().sessions.push_back(Json{{"token", "s"}, {"revoquee", false}});
  }
  ASSERT_EQ(essais::http(serveur.port, "POST", "/api/wifi/logout", "", "s").statut, 200);
  const fs::path fichier = *chemin_etat_wifi(serveur.runtime->configuration, "com.kestro.ombreval");
  EXPECT_EQ(mode(kestro), 0700u);
  EXPECT_EQ(mode(fichier.parent_path()), 0700u);
  EXPECT_EQ(mode(fichier), 0600u);
}

TEST(DossiersPrives, DocumentEnregistre) {
  UmaskOuvert umask;
  essais::DossierTemporaire racine;
  const char* avant = std::getenv("USERPROFILE");
  const std::optional<std::string> profil = avant ? std::optional<std::string>(avant) : std::nullopt;
  ::setenv("USERPROFILE", racine.chemin.c_str(), 1);
  const ResultatCommande r = enregistrer_fichier_local("KESTRO", "releve.csv", "YSxiCg==", false);
  if (profil) ::setenv("USERPROFILE", profil->c_str(), 1);
  else ::unsetenv("USERPROFILE");
  ASSERT_TRUE(r.reussi()) << r.texte;
  EXPECT_EQ(mode(racine.chemin / "Documents"), 0700u);
  EXPECT_EQ(mode(racine.chemin / "Documents" / "KESTRO"), 0700u);
  EXPECT_EQ(mode(racine.chemin / "Documents" / "KESTRO" / "releve.csv"), 0600u);
}

}  // namespace
}  // namespace kestro
