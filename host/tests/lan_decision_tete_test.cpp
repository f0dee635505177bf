// What the LAN server decides from a request's head, before it keeps any of the body: a protected
// route refuses a failed session with the session check's own reply; a route that reads a body
// without a session refuses, when no session is open, a body larger than such a request needs; a
// request whose reply reads no body is answered from its head. Each is answered at once, the rest
// of the body read and dropped. A session that passes at its head is checked again once the body
// has come.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

#include "lan/commandes_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::attendre_que;
using essais::ReponseBrute;
using essais::ServeurEssai;
using namespace std::chrono_literals;

constexpr std::uint64_t T0 = 1780000000000ULL;
constexpr std::uint64_t LOIN = T0 + 86400000;

std::string tete_requete(const std::string& methode, const std::string& chemin, std::size_t annonce,
                         const std::string& jeton) {
  std::string tete = methode + " " + chemin + " HTTP/1.1\r\nHost: t\r\n";
  if (!jeton.empty()) tete += "Authorization: Bearer " + jeton + "\r\n";
  return tete + "Content-Type: application/json\r\nContent-Length: " + std::to_string(annonce) + "\r\n\r\n";
}

// Sends a head and the first 4 KiB of the body it announces, nothing more, and reads the reply
// until the server ends it (2 s at most): a reply that waits for the body comes too late.
struct ReponseMesuree {
  ReponseBrute reponse;
  std::chrono::milliseconds attente{};
};
ReponseMesuree lire_sans_finir_le_corps(int fd, const std::string& tete) {
  timeval delai{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  const std::string debut = tete + std::string(4096, ' ');
  const auto t0 = std::chrono::steady_clock::now();
  ::send(fd, debut.data(), debut.size(), MSG_NOSIGNAL);
  ReponseMesuree r{essais::lire_reponse(fd), {}};
  r.attente = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  return r;
}
ReponseMesuree sans_finir_le_corps(std::uint16_t port, const std::string& tete) {
  const int fd = essais::connecter_boucle(port);
  ReponseMesuree r = lire_sans_finir_le_corps(fd, tete);
  ::close(fd);
  return r;
}

std::string erreur(const std::string& message) { return R"({"erreur":")" + message + R"(","ok":false})"; }
std::string refus_compte_retire(const std::string& message) {
  return R"({"compte_retire":true,"erreur":")" + message + R"(","ok":false})";
}

struct WifiDecisionTete : ::testing::Test {
  ServeurEssai serveur{T0};

  void SetUp() override {
    serveur.demarrer(Json{{"tables", Json{{"residents", Json::array()}}}});
    std::lock_guard verrou(serveur.runtime->verrou);
    serveur.etat().comptes = Json::array({
        Json{{"id", "c-actif"}, {"identifiant", "awa"}, {"role", "operateur"}, {"actif", true}},
        Json{{"id", "c-retire"}, {"identifiant", "ben"}, {"role", "operateur"}, {"actif", false}},
    });
  }

  void ajouter_session(const std::string& jeton, const std::string& compte, std::uint64_t activite,
                       std::uint64_t expire = LOIN, bool revoquee = false) {
    std::lock_guard verrou(serveur.runtime->verrou);
    serveur.etat().sessions.push_back(Json{{"token", jeton}, {"compte_id", compte}, {"derniere_activite_ms", activite},
                                           {"expire_le_ms", expire}, {"revoquee", revoquee}});
  }

  Json session(const std::string& jeton) {
    std::lock_guard verrou(serveur.runtime->verrou);
    for (const Json& s : serveur.etat().sessions) {
      if (s.value("token", "") == jeton) return s;
    }
    return nullptr;
  }
};

TEST_F(WifiDecisionTete, UneRouteProtegeeRefuseUneSessionDesLaTete) {
  ajouter_session("s-revoquee", "c-actif", T0, LOIN, true);
  ajouter_session("s-24h", "c-actif", T0, T0 - 1);
  ajouter_session("s-inactive", "c-actif", T0 - 300001);
  ajouter_session("s-inactive-head", "c-actif", T0 - 300001);
  ajouter_session("s-sans-compte", "c-absent", T0);
  ajouter_session("s-compte-retire", "c-retire", T0);
  struct Cas {
    std::string methode, chemin, jeton, message;
    std::optional<bool> revoquee_apres;  // the mark the refusal leaves on the session
    bool meme_reponse_que_corps_entier;  // a refusal that changes nothing, compared byte for byte
    bool compte_retire = false;          // the refusal says the owner withdrew the account
  };
  const Cas cas[] = {
      {"POST", "/api/wifi/mutate", "", "Jeton de session manquant.", std::nullopt, true},
      {"POST", "/api/wifi/mutate", std::string(64, 'f'), "Session inconnue ou expirée.", std::nullopt, true},
      {"POST", "/api/wifi/mutate", "s-revoquee", "Session révoquée par le Propriétaire.", true, true},
      {"POST", "/api/wifi/mutate", "s-24h", "Session expirée (durée maximale de 24 heures atteinte).", true, false},
      {"POST", "/api/wifi/mutate", "s-inactive", "Session expirée après 5 minutes d'inactivité.", true, false},
      {"POST", "/api/wifi/mutate", "s-sans-compte", "Compte collaborateur introuvable.", false, true},
      {"POST", "/api/wifi/mutate", "s-compte-retire", "Ce compte a été révoqué par le Propriétaire.", true, false, true},
      {"GET", "/api/wifi/snapshot", "", "Jeton de session manquant.", std::nullopt, true},
      // A HEAD records nothing, as without a body.
      {"HEAD", "/api/wifi/snapshot", "s-inactive-head", "Session expirée après 5 minutes d'inactivité.", false, true},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.methode + " " + c.chemin + " " + c.jeton);
    const Json avant = session(c.jeton);
    auto r = sans_finir_le_corps(serveur.port, tete_requete(c.methode, c.chemin, 950000, c.jeton));
    EXPECT_LT(r.attente, 1000ms);
    ASSERT_FALSE(r.reponse.lignes_tete.empty());
    EXPECT_EQ(r.reponse.lignes_tete[0], "HTTP/1.1 401 Unauthorized");
    const std::string corps = c.compte_retire ? refus_compte_retire(c.message) : erreur(c.message);
    EXPECT_EQ(r.reponse.entetes["Content-Length"], std::to_string(corps.size()));
    EXPECT_EQ(r.reponse.corps, c.methode == "HEAD" ? "" : corps);
    if (c.revoquee_apres) EXPECT_EQ(session(c.jeton)["revoquee"], *c.revoquee_apres);
    if (!avant.is_null()) EXPECT_EQ(session(c.jeton)["derniere_activite_ms"], avant["derniere_activite_ms"]);
    if (c.meme_reponse_que_corps_entier) {
      // The very bytes the route answers once the body has come.
      const std::string entiere = tete_requete(c.methode, c.chemin, 2, c.jeton) + "{}";
      EXPECT_EQ(r.reponse.brut, essais::envoyer_brut(serveur.port, entiere).brut);
    }
  }
}

TEST_F(WifiDecisionTete, UnCorpsTropGrosSansSessionEstRefuseDesLaTete) {
  // The routes that read a body without a session, asked without one that is open.
  ajouter_session("s-revoquee", "c-actif", T0, LOIN, true);
  ajouter_session("s-inactive", "c-actif", T0 - 300001);
  const std::string trop_gros =
      erreur("Requête trop volumineuse : sans session ouverte, l'appareil maître n'accepte pas plus de 16 Kio.");
  struct Cas {
    std::string chemin;
    std::size_t annonce;
    std::string jeton;
  };
  const Cas cas[] = {
      {"/api/wifi/login", 900000, ""},
      {"/api/wifi/login", 16385, ""},
      {"/api/wifi/rejoindre", 950000, ""},
      {"/api/wifi/reconnexion", 4194304, ""},
      {"/api/wifi/login", 950000, std::string(64, 'f')},
      {"/api/wifi/rejoindre", 950000, "s-revoquee"},
      {"/api/wifi/reconnexion", 950000, "s-inactive"},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.chemin + " " + std::to_string(c.annonce) + " " + c.jeton);
    auto r = sans_finir_le_corps(serveur.port, tete_requete("POST", c.chemin, c.annonce, c.jeton));
    EXPECT_LT(r.attente, 1000ms);
    EXPECT_EQ(r.reponse.statut, 400);
    EXPECT_EQ(r.reponse.entetes["Content-Type"], "application/json; charset=utf-8");
    EXPECT_EQ(r.reponse.corps, trop_gros);
  }
  // The sessions asked with were neither used nor marked.
  EXPECT_EQ(session("s-inactive")["revoquee"], false);
  EXPECT_EQ(session("s-inactive")["derniere_activite_ms"], T0 - 300001);
  // A body of the largest size taken is read and answered as before.
  const std::string corps = R"({"identifiant":"personne")" + std::string(16384 - 26, ' ') + "}";
  ASSERT_EQ(corps.size(), 16384u);
  const auto r = essais::http(serveur.port, "POST", "/api/wifi/login", corps);
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.corps, erreur("Identifiant introuvable sur l'appareil maître."));
}

TEST_F(WifiDecisionTete, UneSessionOuverteLaisseVenirLeCorpsDUneRouteSansSession) {
  // A device whose session is open is not refused for want of one: its sign-in is read whole and
  // answered as always, and the session is neither used nor marked by it.
  ajouter_session("s-valide", "c-actif", T0 - 1000);
  const std::string corps = R"({"identifiant":"personne")" + std::string(20000, ' ') + "}";
  const auto r = essais::http(serveur.port, "POST", "/api/wifi/login", corps, "s-valide");
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.corps, erreur("Identifiant introuvable sur l'appareil maître."));
  EXPECT_EQ(session("s-valide")["derniere_activite_ms"], T0 - 1000);
  EXPECT_EQ(session("s-valide")["revoquee"], false);
}

TEST_F(WifiDecisionTete, UneReponseSansCorpsPartDesLaTeteEtLeCorpsEstLuPuisEcarte) {
  // Requests whose reply reads no body, announcing one past what a request without a session may
  // send: answered at once as without a body, the body then read to its end and dropped, and the
  // connection closed without a reset.
  ajouter_session("s-valide", "c-actif", T0);
  const std::string page = R"(<html><head><title>K</title><meta name="kestro-wifi-host" content="1" /></head><body></body></html>)";
  // The information route's reply, as it answers without a body.
  const std::string info = essais::http(serveur.port, "GET", "/api/wifi/info").corps;
  ASSERT_EQ(json_lire(info).value("mode_principal", false), true);
  struct Cas {
    std::string methode, chemin;
    std::size_t annonce;
    std::string jeton;
    std::string statut, type, corps;
    std::size_t longueur;  // Content-Length
  };
  const Cas cas[] = {
      {"OPTIONS", "/api/wifi/mutate", 950000, "", "204 No Content", "text/plain", "", 0},
      {"OPTIONS", "/n/importe/ou", 16385, "s-valide", "204 No Content", "text/plain", "", 0},
      {"GET", "/", 950000, "", "200 OK", "text/html; charset=utf-8", page, page.size()},
      {"HEAD", "/rejoindre-equipe", 16385, "", "200 OK", "text/html; charset=utf-8", "", page.size()},
      {"GET", "/icones/accueil.svg", 950000, "", "200 OK", "image/svg+xml", "<svg/>", 6},
      {"GET", "/api/wifi/info", 950000, "s-valide", "200 OK", "application/json; charset=utf-8", info, info.size()},
      {"PUT", "/api/wifi/login", 950000, "", "405 Method Not Allowed", "text/plain", "Method Not Allowed", 18},
      {"POST", "/api/wifi/info", 16385, "", "405 Method Not Allowed", "text/plain", "Method Not Allowed", 18},
      {"POST", "/api/wifi/logout", 950000, "", "200 OK", "application/json; charset=utf-8", R"({"ok":true})", 11},
      // Last: it ends the session.
      {"POST", "/api/wifi/logout", 950000, "s-valide", "200 OK", "application/json; charset=utf-8", R"({"ok":true})", 11},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.methode + " " + c.chemin + " " + std::to_string(c.annonce) + " " + c.jeton);
    const int fd = essais::connecter_boucle(serveur.port);
    auto r = lire_sans_finir_le_corps(fd, tete_requete(c.methode, c.chemin, c.annonce, c.jeton));
    EXPECT_LT(r.attente, 1000ms);
    ASSERT_FALSE(r.reponse.lignes_tete.empty());
    EXPECT_EQ(r.reponse.lignes_tete[0], "HTTP/1.1 " + c.statut);
    EXPECT_EQ(r.reponse.entetes["Content-Type"], c.type);
    EXPECT_EQ(r.reponse.entetes["Content-Length"], std::to_string(c.longueur));
    EXPECT_EQ(r.reponse.entetes["Access-Control-Allow-Origin"], "*");
    EXPECT_EQ(r.reponse.corps, c.corps);
    // The rest of the body goes through; once it is read, the server closes cleanly.
    timeval delai{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
    const std::string reste(c.annonce - 4096, ' ');
    EXPECT_EQ(::send(fd, reste.data(), reste.size(), MSG_NOSIGNAL), static_cast<ssize_t>(reste.size()));
    EXPECT_TRUE(essais::fermee_sans_reinitialisation(*serveur.runtime, fd));
    ::close(fd);
  }
  // The logout ended the session: its next request is refused.
  EXPECT_TRUE(session("s-valide")["revoquee"].get<bool>());
  const auto apres = essais::http(serveur.port, "GET", "/api/wifi/snapshot", "", "s-valide");
  EXPECT_EQ(apres.statut, 401);
  EXPECT_EQ(apres.corps, erreur("Session révoquée par le Propriétaire."));
}

TEST_F(WifiDecisionTete, UneSessionAdmiseALaTeteEstVerifieeDeNouveauAvecLeCorps) {
  // Just under five minutes idle: the head passes, and notes no activity (the request is not served yet).
  ajouter_session("s-lente", "c-actif", T0);
  serveur.avancer(299000);
  const std::string corps = json_compact(Json{{"op_uuid", "op-1"}, {"type", "upsert"}, {"table", "residents"},
                                              {"record", Json{{"id", "r1"}, {"photo", std::string(300000, 'p')}}}});
  const int fd = essais::connecter_boucle(serveur.port);
  std::string debut = tete_requete("POST", "/api/wifi/mutate", corps.size(), "s-lente") + corps.substr(0, 1000);
  ::send(fd, debut.data(), debut.size(), MSG_NOSIGNAL);
  // Its body is taken in (held at its whole length) once the head has passed.
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() >= corps.size(); }));
  EXPECT_EQ(session("s-lente")["derniere_activite_ms"], T0);
  // The body ends after the 5 minutes: the request, served now, is refused as it always was.
  serveur.avancer(2000);
  ::send(fd, corps.data() + 1000, corps.size() - 1000, MSG_NOSIGNAL);
  auto r = essais::lire_reponse(fd);
  ::close(fd);
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.corps, erreur("Session expirée après 5 minutes d'inactivité."));
  EXPECT_TRUE(session("s-lente")["revoquee"].get<bool>());

  // Revoked by the owner while its body arrives: refused once it has come.
  ajouter_session("s-retiree", "c-actif", serveur.maintenant());
  const int fd2 = essais::connecter_boucle(serveur.port);
  debut = tete_requete("POST", "/api/wifi/mutate", corps.size(), "s-retiree") + corps.substr(0, 1000);
  ::send(fd2, debut.data(), debut.size(), MSG_NOSIGNAL);
  EXPECT_TRUE(attendre_que([&] { return serveur.runtime->octets_retenus.load() >= corps.size(); }));
  EXPECT_TRUE(revoquer_session_wifi(*serveur.runtime, "s-retiree").reussi());
  ::send(fd2, corps.data() + 1000, corps.size() - 1000, MSG_NOSIGNAL);
  r = essais::lire_reponse(fd2);
  ::close(fd2);
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.corps, erreur("Session révoquée par le Propriétaire."));
  // Its next request is refused from its head.
  const auto suivante = sans_finir_le_corps(serveur.port, tete_requete("POST", "/api/wifi/mutate", corps.size(), "s-retiree"));
  EXPECT_LT(suivante.attente, 1000ms);
  EXPECT_EQ(suivante.reponse.corps, erreur("Session révoquée par le Propriétaire."));

  // A session that holds is served, and its use recorded when the request is.
  ajouter_session("s-active", "c-actif", serveur.maintenant());
  serveur.avancer(1000);
  r = essais::http(serveur.port, "POST", "/api/wifi/mutate", corps, "s-active");
  EXPECT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(session("s-active")["derniere_activite_ms"], serveur.maintenant());
}

}  // namespace
}  // namespace kestro
