#include "commun/json_texte.h"

#include <gtest/gtest.h>

namespace {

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
  EXPECT_EQ(kestro::json_compact(v), "\"a\xef\xbf\xbd" "b\"");
}

TEST(JsonTexte, LectureInvalideSansException) {
  EXPECT_TRUE(kestro::json_lire("{pas du json").is_discarded());
  EXPECT_EQ(kestro::json_lire("{\"a\":2}")["a"], 2);
}

}  // namespace
