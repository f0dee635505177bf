// The LAN server's state: typed readers, tokens, liveness rules, status report, list helpers.
#include <gtest/gtest.h>

#include <optional>
#include <set>

#include "commun/jeton_aleatoire.h"
#include "commun/json_texte.h"
#include "commun/texte_utf8.h"
#include "lan/texte_wifi.h"
#include "lan/wifi_runtime.h"

namespace kestro {
namespace {

// Each reader returns a value only when the member exists with the expected JSON type. "n" is a
// number, so texte_json falls back to the default. entier_json accepts only non-negative integers
// that fit 64 bits, so -3, 1.5, 2.0 and one past the 64-bit maximum all fail. vrai_json is true
// only for the boolean true, not for the string "true" or for 1.
TEST(WifiLecteursTypes, UnTexteUnEntierUnDrapeauSeulementDuBonType) {
  const Json o = json_lire(
      R"({"t":"a","n":5,"z":0,"neg":-3,"f":1.5,"f2":2.0,"grand":18446744073709551615,"trop":18446744073709551616,)"
      R"("vrai":true,"faux":false,"chaine_true":"true","un":1})");
  EXPECT_EQ(texte_json(o, "t"), "a");
  EXPECT_EQ(texte_json(o, "n", "defaut"), "defaut");
  EXPECT_EQ(texte_json(o, "absent", "defaut"), "defaut");
  EXPECT_EQ(texte_json(Json::array(), "t", "d"), "d");
  EXPECT_EQ(entier_json(o, "n"), 5u);
  EXPECT_EQ(entier_json(o, "z"), 0u);
  EXPECT_EQ(entier_json(o, "grand"), 18446744073709551615ULL);
  for (const char* cle : {"neg", "f", "f2", "trop", "t", "absent"}) EXPECT_FALSE(entier_json(o, cle)) << cle;
  EXPECT_TRUE(vrai_json(o, "vrai"));
  for (const char* cle : {"faux", "chaine_true", "un", "absent"}) EXPECT_FALSE(vrai_json(o, cle)) << cle;
}

// Draws 2000 tokens and requires each to be 64 lowercase hex characters with no repeat; a draw
// that returns no token stops the test at once.
TEST(WifiJetons, SoixanteQuatreChiffresHexaMinusculesTousDifferents) {
  std::set<std::string> vus;
  for (int i = 0; i < 2000; ++i) {
    const std::optional<std::string> tire = jeton_aleatoire_hex();
    ASSERT_TRUE(tire);
    const std::string j = *tire;
    ASSERT_EQ(j.size(), 64u);
    ASSERT_EQ(j.find_first_not_of("0123456789abcdef"), std::string::npos) << j;
    vus.insert(j);
  }
  EXPECT_EQ(vus.size(), 2000u);
}

// Only a loose window is checked, which pins the unit to milliseconds since 1970 without depending
// on the exact time.
TEST(WifiHorloge, MillisecondesDepuis1970) {
  const std::uint64_t t = maintenant_ms();
  EXPECT_GT(t, 1700000000000ULL);
  EXPECT_LT(t, 4102444800000ULL);
}

// The builder starts from a live session (not revoked, expiring one millisecond after now, active
// now) and overrides single members. An idle time of exactly 300000 ms still counts as alive,
// while 300001 does not. Expiry equal to now, or expiry that is not a number, ends the session, as
// do revocation and a missing activity time.
TEST(WifiSessionVivante, SeuilsDInactiviteEtDExpiration) {
  const std::uint64_t now = 10'000'000;
  const auto session = [&](Json extra) {
    Json s{{"revoquee", false}, {"expire_le_ms", now + 1}, {"derniere_activite_ms", now}};
    for (auto& [k, v] : extra.items()) s[k] = v;
    return s;
  };
  EXPECT_TRUE(session_vivante(session({}), now));
  EXPECT_TRUE(session_vivante(session({{"derniere_activite_ms", now - 300000}}), now));
  EXPECT_FALSE(session_vivante(session({{"derniere_activite_ms", now - 300001}}), now));
  EXPECT_TRUE(session_vivante(session({{"derniere_activite_ms", now + 5000}}), now));  // later than now
  EXPECT_FALSE(session_vivante(session({{"expire_le_ms", now}}), now));
  EXPECT_FALSE(session_vivante(session({{"expire_le_ms", "demain"}}), now));
  EXPECT_FALSE(session_vivante(session({{"revoquee", true}}), now));
  Json sans_activite = session({});
  sans_activite.erase("derniere_activite_ms");
  EXPECT_FALSE(session_vivante(sans_activite, now));
}

// A pending request stays recent up to an age of exactly 900000 ms, and only the "en_attente"
// status counts. With no creation time it is refused at now 5000000 but accepted at now 900000,
// which is how a missing time read as zero behaves.
TEST(WifiDemandeEnAttente, QuinzeMinutesEtStatut) {
  const std::uint64_t now = 5'000'000;
  EXPECT_TRUE(demande_en_attente_recente({{"statut", "en_attente"}, {"cree_le_ms", now - 900000}}, now));
  EXPECT_FALSE(demande_en_attente_recente({{"statut", "en_attente"}, {"cree_le_ms", now - 900001}}, now));
  EXPECT_FALSE(demande_en_attente_recente({{"statut", "acceptee"}, {"cree_le_ms", now}}, now));
  EXPECT_FALSE(demande_en_attente_recente({{"statut", "en_attente"}}, now));
  EXPECT_TRUE(demande_en_attente_recente({{"statut", "en_attente"}}, 900000));
}

// A fresh state reports compact JSON with sorted members: inactive, default ip and port, revision
// 1, empty lists and an empty base URL.
TEST(WifiEtatServeur, EtatNeufEtListesFiltrees) {
  EtatPartageWifi etat;
  EXPECT_EQ(etat_serveur_json(etat, false),
            R"({"actif":false,"demandes":[],"ip":"127.0.0.1","port":47820,"revision":1,"sessions":[],"url_base":""})");
  // A fixed clock keeps the liveness checks stable. At 1000000, session "a" is alive and "b" is
  // revoked, and request "d1" is pending while "d2" is refused, so each list keeps one entry.
  etat.horloge = [] { return std::uint64_t{1'000'000}; };
  etat.ip = "192.168.1.20";
  etat.port = 47822;
  etat.sessions = Json::array({Json{{"token", "a"}, {"expire_le_ms", 2'000'000}, {"derniere_activite_ms", 999'000}},
                               Json{{"token", "b"}, {"expire_le_ms", 2'000'000}, {"revoquee", true},
                                    {"derniere_activite_ms", 999'000}}});
  etat.demandes = Json::array({Json{{"id", "d1"}, {"statut", "en_attente"}, {"cree_le_ms", 999'000}},
                               Json{{"id", "d2"}, {"statut", "refusee"}, {"cree_le_ms", 999'000}}});
  const Json actif = json_lire(etat_serveur_json(etat, true));
  EXPECT_EQ(actif["url_base"], "http://192.168.1.20:47822");
  ASSERT_EQ(actif["sessions"].size(), 1u);
  EXPECT_EQ(actif["sessions"][0]["token"], "a");
  ASSERT_EQ(actif["demandes"].size(), 1u);
  EXPECT_EQ(actif["demandes"][0]["id"], "d1");
  // When stopped, the base URL is emptied, but the ip and port are still reported.
  const Json arrete = json_lire(etat_serveur_json(etat, false));
  EXPECT_EQ(arrete["url_base"], "");
  EXPECT_EQ(arrete["ip"], "192.168.1.20");
  EXPECT_EQ(arrete["port"], 47822);
}

// retirer_par_id removes both "a" entries, while elements with no id or a numeric id stay.
// retirer_tombstone removes only the element that matches both table and id.
TEST(WifiListesJson, RetirerParIdEtMarques) {
  Json liste = json_lire(R"([{"id":"a"},{"id":"b"},{"x":1},{"id":"a"},{"id":5}])");
  retirer_par_id(liste, "a");
  EXPECT_EQ(json_compact(liste), R"([{"id":"b"},{"x":1},{"id":5}])");
  Json marques = json_lire(R"([{"table":"t","id":"1"},{"table":"u","id":"1"},{"table":"t","id":"2"}])");
  retirer_tombstone(marques, "t", "1");
  EXPECT_EQ(json_compact(marques), R"([{"id":"1","table":"u"},{"id":"2","table":"t"}])");

  // The first element whose member is that very text; other types never match.
  const Json comptes = json_lire(R"([{"id":5},"x",{"id":"c1","n":1},{"id":"c1","n":2}])");
  EXPECT_EQ(premier_par_texte(comptes, "id", "c1")->at("n"), 1);
  EXPECT_EQ(premier_par_texte(comptes, "id", "5"), nullptr);
  EXPECT_EQ(premier_par_texte(Json::object(), "id", "c1"), nullptr);
  // Every element whose code is that string gets the status, and an existing statut is
  // overwritten; a numeric code is skipped. The return value tells whether anything matched.
  Json invitations = json_lire(R"([{"code":"1"},{"code":1},{"code":"1","statut":"active"},{"code":"2"}])");
  EXPECT_TRUE(marquer_invitations(invitations, "1", "consommee"));
  EXPECT_EQ(json_compact(invitations),
            R"([{"code":"1","statut":"consommee"},{"code":1},{"code":"1","statut":"consommee"},{"code":"2"}])");
  EXPECT_FALSE(marquer_invitations(invitations, "3", "annulee"));
}

// Serialising sorts object members at every depth, inside arrays too, and turns an invalid byte
// into the three-byte replacement sequence.
TEST(WifiJsonEcrit, MembresTriesEtUtf8Repare) {
  const Json fiche = json_lire(R"({"z":1,"a":{"y":2,"b":3},"m":[{"d":1,"c":2}]})");
  EXPECT_EQ(json_compact(fiche), R"({"a":{"b":3,"y":2},"m":[{"c":2,"d":1}],"z":1})");
  EXPECT_EQ(json_compact(Json{{"t", std::string("a\xFF")}}), "{\"t\":\"a\xEF\xBF\xBD\"}");
}

// Texts of different lengths are unequal, and two empty texts compare equal.
TEST(WifiComparaisonTempsConstant, LongueursEtOctets) {
  EXPECT_TRUE(egal_temps_constant("abc", "abc"));
  EXPECT_FALSE(egal_temps_constant("abc", "abd"));
  EXPECT_FALSE(egal_temps_constant("abc", "abcd"));
  EXPECT_TRUE(egal_temps_constant("", ""));
}

// rogner_blancs trims multibyte Unicode blanks as well as ASCII ones, and an all-blank text
// becomes empty. minuscules_ascii leaves non-ASCII letters unchanged. premiers_caracteres counts
// characters, not bytes.
TEST(WifiTextes, RognerMinusculesEtCoupe) {
  EXPECT_EQ(rogner_blancs("\xC2\xA0 \t Awa \xE2\x80\xAF\n"), "Awa");
  EXPECT_EQ(rogner_blancs(" \t "), "");
  EXPECT_EQ(minuscules_unicode("ÉLODIE.Ñ"), "élodie.ñ");
  EXPECT_EQ(minuscules_unicode("ΟΔΟΣ"), "οδος");  // final sigma, as JavaScript lowers it
  EXPECT_EQ(minuscules_ascii("ÉA"), "Éa");
  EXPECT_EQ(premiers_caracteres("éèà", 2), "éè");
  EXPECT_EQ(premiers_caracteres("a\xFF" "bc", 2), "a\xFF") << "a stray byte counts as one character";
}

// mots splits on runs of ASCII and multibyte spaces and drops empty pieces; an invalid byte stays
// inside its word.
TEST(WifiTextes, MotsSepares) {
  EXPECT_EQ(mots("GET  /api\t HTTP/1.1"), (std::vector<std::string>{"GET", "/api", "HTTP/1.1"}));
  EXPECT_EQ(mots("\xC2\xA0un\xE2\x80\xAF" "deux\xE3\x80\x80"), (std::vector<std::string>{"un", "deux"}));
  EXPECT_EQ(mots("a\xFF b"), (std::vector<std::string>{"a\xFF", "b"}));
  EXPECT_TRUE(mots(" \r\n").empty());
}

}  // namespace
}  // namespace kestro
