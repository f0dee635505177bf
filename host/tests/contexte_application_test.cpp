/*
 * Checks three things. First, the context built by creer_contexte_application: the fixed product
 * identity, the main window's size and minimum size, and that no development URL is set. Second,
 * its content security policy, with the publisher host from KESTRO_HOTE_EDITEUR spliced in. Third,
 * which development addresses url_developpement_acceptable accepts, and that identifiant_machine
 * derives a 36-character identifier from a machine-id file without exposing its text, ignoring
 * letter case and refusing malformed or missing files.
 */
#include "contexte_application.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/identifiant_machine.h"

namespace {

TEST(ContexteApplication, IdentiteFenetreEtPolitique) {
  const auto c = kestro::creer_contexte_application();
  EXPECT_EQ(c.identite.nom_produit, "KESTRO Ombreval Pro");
  EXPECT_EQ(c.identite.version, "2.2.0");
  EXPECT_EQ(c.identite.identifiant, "com.kestro.ombreval");
  EXPECT_EQ(c.identite.editeur, "KESTRO");
  EXPECT_EQ(c.identite.nom_paquet, "kestro-ombreval");
  EXPECT_EQ(c.fenetre.label, "main");
  EXPECT_EQ(c.fenetre.page, "index.html");
  EXPECT_EQ(c.fenetre.titre, "KESTRO Ombreval Pro");
  // Width and height are compared as pairs, so a failure prints both values together.
  EXPECT_EQ(std::make_pair(c.fenetre.largeur, c.fenetre.hauteur), std::make_pair(1200, 800));
  EXPECT_EQ(std::make_pair(c.fenetre.largeur_min, c.fenetre.hauteur_min), std::make_pair(360, 560));
  EXPECT_FALSE(c.url_developpement.has_value());
  const std::string h = KESTRO_HOTE_EDITEUR;
  EXPECT_EQ(c.politique_securite,
            "default-src 'self' 'unsafe-inline' 'unsafe-eval' data: blob:; img-src 'self' data: blob:; font-src 'self' "
            "data:; connect-src 'self' https://www." + h + " https://" + h +
                " kestro://app http://127.0.0.1:* http://localhost:*; script-src 'self'; object-src 'none'; "
                "base-uri 'self'");
}

TEST(ContexteApplication, AdresseDeDeveloppementLocaleSeulement) {
  for (const char* ok : {"http://localhost:5173", "http://127.0.0.1:5173/", "http://localhost:5173/index.html"}) {
    EXPECT_TRUE(kestro::url_developpement_acceptable(ok)) << ok;
  }
  // Refused: https, a host that only begins with "localhost", a LAN address, a userinfo part that
  // puts another host after '@', the file scheme, and the empty string.
  for (const char* refuse : {"https://localhost:5173", "http://localhost.evil.example:5173", "http://192.168.1.2:5173",
                             "http://localhost@evil.example/", "file:///tmp/index.html", ""}) {
    EXPECT_FALSE(kestro::url_developpement_acceptable(refuse)) << refuse;
  }
}

TEST(IdentifiantMachine, DeriveStableEtRepli) {
  namespace fs = std::filesystem;
  // The process id in the name keeps parallel test runs from sharing one file.
  const fs::path f = fs::temp_directory_path() / ("kestro-machine-id-" + std::to_string(::getpid()));
  // std::ios::trunc makes each call replace the whole content, so every case below starts from
  // just its own text.
  auto ecrire = [&](const std::string& texte) { std::ofstream(f, std::ios::trunc) << texte; };
  ecrire("0123456789abcdef0123456789abcdef\n");
  auto a = kestro::plateforme::identifiant_machine(f);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->size(), 36u);
  EXPECT_EQ(a->find("0123456789"), std::string::npos) << "the raw machine id is never handed out";
  // The same hex in upper case and without the newline must give the same result, so case and the
  // trailing newline are ignored.
  ecrire("0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(kestro::plateforme::identifiant_machine(f), a) << "same machine, same identifier";
  ecrire("fedcba9876543210fedcba9876543210\n");
  EXPECT_NE(kestro::plateforme::identifiant_machine(f), a);
  // Refused: empty, a word, too short, and 32 characters ending in the non-hex 'g'.
  for (const char* invalide : {"", "uninitialized\n", "0123", "0123456789abcdef0123456789abcdeg"}) {
    ecrire(invalide);
    EXPECT_FALSE(kestro::plateforme::identifiant_machine(f)) << invalide;
  }
  // Once the file is removed, there is no identifier at all.
  fs::remove(f);
  EXPECT_FALSE(kestro::plateforme::identifiant_machine(f));
}

}  // namespace
