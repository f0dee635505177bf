/*
 * Table-driven tests check three helpers against expected outputs: assainir_nom_fichier with a
 * chosen default, nom_fichier_installeur, and decoder_base64. Each case pairs an input with its
 * expected result. Each loop streams the input into the failure message, so a failing case names
 * itself.
 */
#include "commun/nom_fichier.h"

#include <gtest/gtest.h>

#include "commun/base64.h"
#include "main/mises_a_jour.h"

namespace {

TEST(AssainirNomFichier, Exemples) {
  struct Cas {
    const char* nom;
    const char* attendu;
  };
  // Trailing spaces go before trailing dots: "  fichier.  " loses its outer spaces, then its final
  // dot, leaving "fichier"; a name emptied this way, like "...", gets the default.
  const Cas cas[] = {
      {"Rapport \xc3\xa9t\xc3\xa9 2024.pdf", "Rapport _t_ 2024.pdf"},
      {"a/b:c", "a_b_c"},
      {"  fichier.  ", "fichier"},
      {"...", "DEFAUT"},
      {"a..b", "DEFAUT"},
      {"../x", "_x"},
      {"../../x.exe", "DEFAUT"},
      {"doc.", "doc"},
      {"\tdoc", "_doc"},
      {". x", " x"},
      {"", "DEFAUT"},
      {". .", " "},                                          // trimmed once each: spaces first, then dots
      {"a\\b", "a_b"},
      {"\xf0\x9f\x98\x80.txt", "_.txt"},                     // an emoji: one "_"
      {"e\xcc\x81", "e_"},                                    // a combining accent is its own character
      {"\xff\xfe" "a", "__a"},                                // invalid bytes: one "_" each
      {"Liste_r\xc3\xa9sidents-2024 (1).csv", "Liste_r_sidents-2024 _1_.csv"},
      {"..", "DEFAUT"},
      {". .", " "},                                          // trimmed once each: spaces first, then dots
      {"a.b.c", "a.b.c"},
  };
  for (const Cas& c : cas) EXPECT_EQ(kestro::assainir_nom_fichier(c.nom, "DEFAUT"), c.attendu) << c.nom;
}

TEST(NomFichierInstalleur, Exemples) {
  struct Cas {
    const char* nom;
    const char* attendu;
  };
  // Any other extension keeps its place and gains ".exe", as "notes.txt" shows; an upper-case
  // ".EXE" is kept as is.
  const Cas cas[] = {
      {"Setup.EXE", "Setup.EXE"},
      {"setup", "setup.exe"},
      {"notes.txt", "notes.txt.exe"},
      {"", "kestro-update-setup.exe"},
      {"..\\evil", "_evil.exe"},
      {"a..b", "kestro-update-setup.exe"},
      {"kestro-2.3.0.exe", "kestro-2.3.0.exe"},
      {"x.exe.", "x.exe"},
  };
  for (const Cas& c : cas) EXPECT_EQ(kestro::nom_fichier_installeur(c.nom), c.attendu) << c.nom;
}

TEST(DecoderBase64, Exemples) {
  struct Cas {
    std::string texte;
    std::optional<std::string> attendu;
  };
  // Padding is optional and ends the decoding, so "QQ==!!" still gives "A" and "=QUJD" gives
  // nothing; a single leftover character like "Q" gives no byte.
  const Cas cas[] = {
      {"QQ==", "A"},
      {"QUI=", "AB"},
      {"QUJD", "ABC"},
      {"Q", ""},
      {"QQ==!!", "A"},
      {"QQ=", "A"},
      {"QQ", "A"},
      {"Q!Q=", std::nullopt},
      {"QQ\vQQ", std::nullopt},            // vertical tab is not white space here
      {"Q Q\t=\r\n=", "A"},
      {"QU\nJD\x0c", "ABC"},
      {"", ""},
      {"=QUJD", ""},
      {"-_", std::nullopt},                // URL-safe alphabet is not accepted
      {"//8=", "\xff\xff"},
      {"AAEC", std::string("\x00\x01\x02", 3)},
  };
  // Rejected input is expected as std::nullopt, which differs from a successful empty result.
  for (const Cas& c : cas) EXPECT_EQ(kestro::decoder_base64(c.texte), c.attendu) << c.texte;
}

}  // namespace
