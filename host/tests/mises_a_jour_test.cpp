/*
 * Tests helpers that turn a curl run into a JSON reply of body, error and status, normalise an
 * expected SHA-256 digest, compute SHA-256 digests, accept manifest and download addresses only
 * under the publisher host, and trim, repair and validate UTF-8. Each test feeds fixed inputs and
 * compares exact outputs.
 */
#include "main/mises_a_jour.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commun/empreinte_sha256.h"
#include "commun/texte_utf8.h"

namespace {

using kestro::plateforme::ResultatProcessus;

TEST(ReponseHttpNative, SortiesDeCurl) {
  struct Cas {
    ResultatProcessus execution;
    nlohmann::json attendu;
  };
  // Builds a result for a process that started and exited with the given code and output streams.
  auto fini = [](int code, std::string sortie, std::string erreurs = "") {
    ResultatProcessus r;
    r.demarre = true;
    r.code_sortie = code;
    r.sortie = std::move(sortie);
    r.erreurs = std::move(erreurs);
    return r;
  };
  // This process never started and carries only a system error, which the reply reports after the
  // executable's name.
  ResultatProcessus absent;
  absent.erreur_systeme = "No such file or directory";
  // Text after the last newline is the status: decimal, with surrounding spaces and a leading plus
  // allowed, up to 65535, and 0 otherwise. Text before it is the body, trimmed and with invalid
  // bytes replaced. With no newline, the whole output is the body. A non-zero exit empties the
  // body and returns the trimmed error output.
  const Cas cas[] = {
      {fini(0, "{\"a\":1}\n200"), {{"body", "{\"a\":1}"}, {"error", ""}, {"status", 200}}},
      {fini(0, "<p>\n404</p>\n404"), {{"body", "<p>\n404</p>"}, {"error", ""}, {"status", 404}}},
      {fini(0, "corps"), {{"body", "corps"}, {"error", ""}, {"status", 0}}},
      {fini(0, "corps\n2x0"), {{"body", "corps"}, {"error", ""}, {"status", 0}}},
      {fini(0, "corps\n+200"), {{"body", "corps"}, {"error", ""}, {"status", 200}}},
      {fini(0, "corps\n 201 "), {{"body", "corps"}, {"error", ""}, {"status", 201}}},
      {fini(0, "corps\n65536"), {{"body", "corps"}, {"error", ""}, {"status", 0}}},
      {fini(0, "corps\n65535"), {{"body", "corps"}, {"error", ""}, {"status", 65535}}},
      {fini(0, "corps\n-1"), {{"body", "corps"}, {"error", ""}, {"status", 0}}},
      {fini(0, "corps\n"), {{"body", "corps"}, {"error", ""}, {"status", 0}}},
      {fini(0, "\n200"), {{"body", ""}, {"error", ""}, {"status", 200}}},
      {fini(0, "\xc2\xa0 x\xff \n200"), {{"body", "x\xef\xbf\xbd"}, {"error", ""}, {"status", 200}}},
      {fini(28, "partiel\n000", " curl: (28) Operation timed out \n"),
       {{"body", ""}, {"error", "curl: (28) Operation timed out"}, {"status", 0}}},
      {absent, {{"body", ""}, {"error", "curl.exe: No such file or directory"}, {"status", 0}}},
  };
  // The comparison is against the expected object's dump, so key order and exact number formatting
  // are part of what is checked.
  for (const Cas& c : cas) {
    EXPECT_EQ(kestro::reponse_http_native(c.execution), c.attendu.dump()) << c.execution.sortie;
  }
}

// hex64 is the digest of the empty input, as the next test shows. Normalising trims blanks and
// lowercases, then requires exactly 64 characters, so one missing or extra character, or the empty
// text, gives no value.
TEST(EmpreinteAttendue, Normalisation) {
  const std::string hex64 = "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
  std::string majuscules = hex64;
  for (char& c : majuscules) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(kestro::normaliser_empreinte("  " + majuscules + "\n\t"), hex64);
  EXPECT_EQ(kestro::normaliser_empreinte(hex64.substr(1)), std::nullopt);
  EXPECT_EQ(kestro::normaliser_empreinte(hex64 + "0"), std::nullopt);
  EXPECT_EQ(kestro::normaliser_empreinte(std::string(64, 'z')), std::string(64, 'z'));  // checked by comparison later
  EXPECT_EQ(kestro::normaliser_empreinte(""), std::nullopt);
}

// The empty, "abc" and million-'a' inputs cover zero-length, single-block and many-block hashing.
TEST(EmpreinteSha256, VecteursConnus) {
  EXPECT_EQ(kestro::empreinte_sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(kestro::empreinte_sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(kestro::empreinte_sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

// A manifest address needs https, the bare host or its www form, and one of two full manifest
// paths; a query may follow, but a shorter path may not. Text before an "@" makes the real host
// something else, so it is refused. A download address needs https and a slash straight after the
// host, which rejects a missing path and a host extended by another label.
TEST(AdressesMaj, PrefixesExacts) {
  const std::string h = KESTRO_HOTE_EDITEUR;
  EXPECT_TRUE(kestro::url_manifeste_autorisee("https://www." + h + "/wp-json/kestro/v2/update/manifest"));
  EXPECT_TRUE(kestro::url_manifeste_autorisee("https://" + h + "/wp-json/kestro/v2/update/manifest?c=stable"));
  EXPECT_TRUE(kestro::url_manifeste_autorisee("https://" + h + "/index.php?rest_route=/kestro/v2/update/manifest"));
  EXPECT_FALSE(kestro::url_manifeste_autorisee("https://" + h + "/wp-json/kestro/v2/update/"));
  EXPECT_FALSE(kestro::url_manifeste_autorisee("https://" + h + "@evil.example/wp-json/kestro/v2/update/manifest"));
  EXPECT_TRUE(kestro::url_telechargement_autorisee("https://" + h + "/"));
  EXPECT_TRUE(kestro::url_telechargement_autorisee("https://www." + h + "/f/setup.exe"));
  EXPECT_FALSE(kestro::url_telechargement_autorisee("https://" + h));
  EXPECT_FALSE(kestro::url_telechargement_autorisee("https://" + h + ".evil.example/setup.exe"));
  EXPECT_FALSE(kestro::url_telechargement_autorisee("http://" + h + "/setup.exe"));
}

// Trimming removes ASCII and multibyte blanks but keeps accented letters and a stray byte. Repair
// turns each invalid byte, and a lead byte cut off at the end, into one replacement sequence.
TEST(TexteUtf8, RognageEtRemplacement) {
  EXPECT_EQ(kestro::rogner_blancs(" \t\r\n x y \xe2\x80\xaf\xe3\x80\x80"), "x y");
  EXPECT_EQ(kestro::rogner_blancs("\xc2\xa0"), "");
  EXPECT_EQ(kestro::rogner_blancs("\xc3\xa9t\xc3\xa9"), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(kestro::rogner_blancs("x\xff"), "x\xff");  // not white space: kept
  EXPECT_EQ(kestro::utf8_avec_remplacement("a\xff" "b\xc3"), "a\xef\xbf\xbd" "b\xef\xbf\xbd");
}

// longueur_caractere_utf8 gives the length of a valid character at the offset, or 0 otherwise.
// Each case holds at most one character, so the text is valid exactly when that length equals its
// size, and the empty text counts as valid with length 0.
TEST(TexteUtf8, CaracteresValides) {
  struct Cas {
    std::string octets;
    std::size_t longueur;  // of the character at the start
  };
  const Cas cas[] = {
      {"a", 1},
      {"\xc3\xa9", 2},
      {"\xe2\x80\xaf", 3},
      {"\xf0\x9f\x98\x80", 4},
      {"\xf4\x8f\xbf\xbf", 4},   // U+10FFFF
      {"\xf4\x90\x80\x80", 0},   // above U+10FFFF
      {"\xc0\x80", 0},             // overlong
      {"\xe0\x80\xaf", 0},        // overlong
      {"\xed\xa0\x80", 0},        // surrogate
      {"\xc3", 0},                 // cut short
      {"\xc3(", 0},
      {"\x80", 0},
      {"\xff", 0},
      {"", 0},
  };
  for (const Cas& c : cas) {
    EXPECT_EQ(kestro::longueur_caractere_utf8(c.octets, 0), c.longueur) << c.octets;
    EXPECT_EQ(kestro::utf8_valide(c.octets), c.longueur == c.octets.size()) << c.octets;
  }
}

}  // namespace
