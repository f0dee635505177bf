// HEAD over a real loopback socket: on every path, the head a GET of that path gets (status,
// headers, Content-Length) and no body; and nothing in the server's state changes.
#include <gtest/gtest.h>

#include <mutex>

#include "lan/commandes_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::envoyer_brut;
using essais::post_json;
using essais::ReponseBrute;
using essais::ServeurEssai;

// Start of the test clock in milliseconds; the invitation below expires 900000 ms (15 minutes)
// after it.
constexpr std::uint64_t T0 = 1780000000000ULL;

// One active operator who can log in as awa with pin-op, one express invitation with code 123456,
// and one resident r1 that the third test counts.
Json snapshot_essai() {
  return Json{
      {"structure", Json{{"nomOrganisme", "Résidence Les Palmiers"}}},
      {"comptes", Json::array({Json{{"id", "c-op"}, {"identifiant", "awa"}, {"nom_complet", "Awa Diallo"},
                                    {"role", "operateur"}, {"actif", true}, {"sel_hex", "aa11"},
                                    {"pin_hash_hex", "pin-op"}}})},
      {"invitations", Json::array({Json{{"code", "123456"}, {"collaborateur_id", "c-op"}, {"express", true},
                                        {"statut", "active"}, {"expire_le_ms", T0 + 900000}}})},
      {"tables", Json{{"residents", Json::array({Json{{"id", "r1"}, {"nom", "Fall"}, {"version_enregistrement", 5}}})}}},
  };
}

struct WifiHead : ::testing::Test {
  ServeurEssai serveur{T0};
  void SetUp() override {
    // Served by the fake file table with a known 3000-byte body; it is added before the server
    // starts, so every request can find it.
    serveur.fichiers["/assets/app.js"] = {std::string(3000, 'k'), "text/javascript", ""};
    serveur.demarrer(snapshot_essai());
  }

  ReponseBrute demander(const std::string& methode, const std::string& cible, const std::string& jeton = "",
                        bool gzip = false, const std::string& corps = "") {
    // Unlike the shared http() helper, this can ask for gzip and send a body without a
    // Content-Type, which the third test uses to give HEAD a POST's body.
    std::string requete = methode + " " + cible + " HTTP/1.1\r\nHost: t\r\n";
    if (!jeton.empty()) requete += "Authorization: Bearer " + jeton + "\r\n";
    if (gzip) requete += "Accept-Encoding: gzip\r\n";
    if (!corps.empty()) requete += "Content-Length: " + std::to_string(corps.size()) + "\r\n";
    // envoyer_brut reads until the server closes, so any stray byte after a HEAD's head ends up in
    // the raw reply.
    return envoyer_brut(serveur.port, requete + "\r\n" + corps);
  }

  std::string connecter() {
    const auto r = post_json(serveur.port, "/api/wifi/login", Json{{"identifiant", "awa"}, {"pin_hash_hex", "pin-op"}});
    EXPECT_EQ(r.statut, 200) << r.corps;
    // If login fails, the EXPECT reports it and the token is empty, so later authenticated cases
    // fail visibly instead of crashing.
    return r.json().value("token", "");
  }

  Json session() {
    // The server thread writes this state, so it is read under the runtime's lock; at(0) is the
    // session that connecter opened.
    std::lock_guard verrou(serveur.runtime->verrou);
    return serveur.etat().sessions.at(0);
  }
};

TEST_F(WifiHead, LaTeteDuGetSurChaqueCheminSansCorps) {
  const std::string jeton = connecter();
  // A real join request, so that statut-demande has a known id to answer 200 for.
  const auto demande = post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "123456"}});
  const std::string demande_id = demande.json().value("demande_id", "");
  ASSERT_FALSE(demande_id.empty()) << demande.corps;

  struct Cas {
    std::string cible;
    std::string jeton;
    bool gzip;
    int statut;  // what the GET answers
    std::string type;
  };
  const std::string json = "application/json; charset=utf-8";
  const std::string html = "text/html; charset=utf-8";
  // /%61pi decodes to /api. /manque.png falls back to index.html through the fake table. A path
  // with .. is refused with 404 in plain text.
  const Cas cas[] = {
      {"/api/wifi/info", "", false, 200, json},
      {"/api/wifi/info", "", true, 200, json},
      {"/api/wifi/salt?identifiant=awa", "", false, 200, json},
      {"/api/wifi/salt?identifiant=personne", "", false, 404, json},
      {"/api/wifi/statut-demande?demande_id=" + demande_id, "", false, 200, json},
      {"/api/wifi/statut-demande?demande_id=dem-0000", "", false, 404, json},
      {"/api/wifi/snapshot", "", false, 401, json},
      {"/api/wifi/snapshot", std::string(64, '0'), false, 401, json},
      {"/api/wifi/snapshot", jeton, false, 200, json},
      {"/%61pi/wifi/info", "", false, 200, json},
      // The routes a POST takes: a GET of their path gets the page, which changes nothing.
      {"/api/wifi/login", "", false, 200, html},
      {"/api/wifi/logout", jeton, false, 200, html},
      {"/api/wifi/mutate", jeton, false, 200, html},
      {"/api/wifi/rejoindre", "", true, 200, html},
      {"/api/wifi/reconnexion", "", false, 200, html},
      {"/", "", false, 200, html},
      {"/rejoindre-equipe/abc", "", true, 200, html},
      {"/assets/app.js", "", false, 200, "text/javascript"},
      {"/manque.png", "", false, 200, "text/html"},
      {"/icones/../index.html", "", false, 404, "text/plain"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.cible + (c.jeton.empty() ? "" : " (jeton)") + (c.gzip ? " (gzip)" : ""));
    // GET comes first so its answer is the reference; HEAD repeats the same target, token and gzip
    // flag.
    ReponseBrute get = demander("GET", c.cible, c.jeton, c.gzip);
    const ReponseBrute head = demander("HEAD", c.cible, c.jeton, c.gzip);
    EXPECT_EQ(get.statut, c.statut) << get.corps;
    EXPECT_EQ(get.entetes["Content-Type"], c.type);
    EXPECT_EQ(get.entetes["Content-Length"], std::to_string(get.corps.size()));
    EXPECT_FALSE(get.corps.empty());
    // Identical head lines mean HEAD announces the GET's Content-Length even though it sends no
    // body.
    EXPECT_EQ(head.lignes_tete, get.lignes_tete);
    // If no blank line arrives, find gives npos, npos + 4 wraps to 3, and the check fails for any
    // reply longer than 3 bytes.
    EXPECT_EQ(head.brut, head.brut.substr(0, head.brut.find("\r\n\r\n") + 4)) << "no byte after the head";
  }
}

TEST_F(WifiHead, UneSessionNEstNiTenueEnVieNiCloseParUnHead) {
  const std::string jeton = connecter();
  // Four minutes idle: a HEAD does not count as the collaborator's activity...
  serveur.avancer(240000);
  // 240000 ms is four minutes, still inside the five-minute limit, so the HEAD is accepted.
  EXPECT_EQ(demander("HEAD", "/api/wifi/snapshot", jeton).statut, 200);
  // Activity stays at T0 because login was the last activity recorded.
  EXPECT_EQ(session()["derniere_activite_ms"], T0);
  // ...so two minutes later the session has been idle for more than five.
  serveur.avancer(120000);
  // 240000 + 120000 = 360000 ms, six minutes idle, so even a HEAD is refused.
  EXPECT_EQ(demander("HEAD", "/api/wifi/snapshot", jeton).statut, 401);
  // The refusal under HEAD left the session unmarked.
  EXPECT_FALSE(session()["revoquee"].get<bool>());
  // The GET that finds it so says why, and records the end (a HEAD before it recorded nothing).
  const auto r = demander("GET", "/api/wifi/snapshot", jeton);
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.json().value("erreur", ""), "Session expirée après 5 minutes d'inactivité.");
  EXPECT_TRUE(session()["revoquee"].get<bool>());
}

TEST_F(WifiHead, LesRoutesQuiChangentLEtatNeChangentRienSousHead) {
  const std::string jeton = connecter();
  // The revision is read under the lock before any HEAD, to compare with afterwards.
  const std::uint64_t revision = [&] {
    std::lock_guard verrou(serveur.runtime->verrou);
    return serveur.etat().revision;
  }();
  const Json mutation{{"op_uuid", "op-head"}, {"type", "upsert"}, {"table", "residents"},
                      {"record", Json{{"id", "r2"}, {"nom", "Sow"}}}};
  // Each HEAD below carries what its POST would act on: an upsert of r2, a logout, a join with the
  // valid code, and a login with a wrong pin.
  demander("HEAD", "/api/wifi/mutate", jeton, false, json_compact(mutation));
  demander("HEAD", "/api/wifi/logout", jeton);
  demander("HEAD", "/api/wifi/rejoindre", "", false, json_compact(Json{{"code", "123456"}}));
  demander("HEAD", "/api/wifi/login", "", false, json_compact(Json{{"identifiant", "awa"}, {"pin_hash_hex", "faux"}}));

  const auto snapshot = demander("GET", "/api/wifi/snapshot", jeton);
  ASSERT_EQ(snapshot.statut, 200) << snapshot.corps;  // not signed out
  // The same revision and only r1 show that the upsert was not applied.
  EXPECT_EQ(snapshot.json()["revision"], revision);
  EXPECT_EQ(snapshot.json()["tables"]["residents"].size(), 1u);
  std::lock_guard verrou(serveur.runtime->verrou);
  // No join request exists, because this test only sent rejoindre as a HEAD.
  EXPECT_TRUE(serveur.etat().demandes.empty());
  // Still exactly one session: the logout HEAD ended nothing and the login HEAD opened nothing.
  EXPECT_EQ(serveur.etat().sessions.size(), 1u);
}

}  // namespace
}  // namespace kestro
