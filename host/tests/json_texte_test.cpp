/*
 * Checks the project's JSON text helpers. The writer gives compact output with object keys ordered
 * by raw bytes and invalid UTF-8 replaced, and must match nlohmann's own dump. The reader never
 * throws, refuses nesting deeper than PROFONDEUR_JSON_MAX, and can describe why a text was
 * refused.
 */
#include "commun/json_texte.h"

#include <gtest/gtest.h>

namespace {

// Byte order puts "Alpha" (0x41) before "alpha" (0x61), and both before "zeta".
TEST(JsonTexte, EcritCompactAvecClesTrieesParOctet) {
  nlohmann::json v = nlohmann::json::object();
  v["zeta"] = 1;
  v["Alpha"] = true;
  v["\xc3\xa9t\xc3\xa9"] = "x";  // "été": first byte above ASCII, so it sorts last
  v["alpha"] = nlohmann::json::array({1, "deux"});
  EXPECT_EQ(kestro::json_compact(v), "{\"Alpha\":true,\"alpha\":[1,\"deux\"],\"zeta\":1,\"\xc3\xa9t\xc3\xa9\":\"x\"}");
}

TEST(JsonTexte, RemplaceLUtf8Invalide) {
  nlohmann::json v = std::string("a\xff" "b");
  // The lone 0xff byte becomes U+FFFD, written as the three bytes EF BF BD.
  EXPECT_EQ(kestro::json_compact(v), "\"a\xef\xbf\xbd" "b\"");
}

TEST(JsonTexte, LectureInvalideSansException) {
  EXPECT_TRUE(kestro::json_lire("{pas du json").is_discarded());
  EXPECT_EQ(kestro::json_lire("{\"a\":2}")["a"], 2);
}

TEST(JsonTexte, ImbricationBornee) {
  const auto imbrique = [](std::size_t n) { return std::string(n, '[') + std::string(n, ']'); };
  // Exactly PROFONDEUR_JSON_MAX levels parse, and one more is refused. A deep array held inside an
  // object is refused too.
  EXPECT_FALSE(kestro::json_lire(imbrique(kestro::PROFONDEUR_JSON_MAX)).is_discarded());
  EXPECT_TRUE(kestro::json_lire(imbrique(kestro::PROFONDEUR_JSON_MAX + 1)).is_discarded());
  EXPECT_TRUE(kestro::json_lire("{\"id\":" + imbrique(100000) + "}").is_discarded());
  // Brackets inside texts, escaped quotes included, are no nesting.
  const std::string crochets = "[\"" + std::string(200, '[') + "\\\"" + std::string(200, '{') + "\"]";
  // 200 brackets, then the escaped quote read as one character, then 200 braces, give 401
  // characters.
  EXPECT_EQ(kestro::json_lire(crochets)[0].get<std::string>().size(), 401u);
  EXPECT_EQ(kestro::description_json_illisible(imbrique(100000)), "imbrication de plus de 64 niveaux");
  EXPECT_NE(kestro::description_json_illisible("{pas du json").find("parse error"), std::string::npos);
}

TEST(JsonTexte, AjoutDansUnTamponReutilise) {
  std::string tampon = "[";
  // Appends after the existing "[" without clearing it, with keys sorted and the invalid byte
  // replaced.
  kestro::json_compact_ajouter(nlohmann::json{{"b", 1}, {"a", "\xff"}}, tampon);
  EXPECT_EQ(tampon, "[{\"a\":\"\xef\xbf\xbd\",\"b\":1}");
}

TEST(JsonTexte, EcritCommeLaBibliotheque) {
  // Texts as they are, to escape, to repair; whole numbers at their limits, decimals; nesting.
  const nlohmann::json cas = nlohmann::json::array({
      "simple", "", "Résident « n° 3 » — 1\u00a0500 FCFA", "ligne\nsuivante\t\"guillemets\" \\ fin",
      std::string("nul\0et\x01\x1f\x7f", 9), std::string("coupé\xc3"), std::string("\xf0\x9f\x98\x80 ok \xed\xa0\x80"),
      0, -1, INT64_MIN, INT64_MAX, UINT64_MAX, 1.5, -0.0, 1e300, 3.0, true, false, nullptr,
      nlohmann::json::object(), nlohmann::json::array(),
      nlohmann::json{{"z", 1}, {"a\"b", {{"\xc3\xa9", nlohmann::json::array({1, "x", nullptr})}}}, {std::string("k\xff"), 2}},
  });
  for (const auto& valeur : cas) {
    // Must equal nlohmann's compact dump, which has no ASCII escaping and replaces bad bytes. The
    // failure message repeats the value ASCII-escaped, so control bytes show.
    EXPECT_EQ(kestro::json_compact(valeur), valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))
        << valeur.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  }
  EXPECT_EQ(kestro::json_compact(cas), cas.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace
