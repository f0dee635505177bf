// What the LAN server decides from a request's head, before it keeps any of the body: a protected
// route refuses a failed session with the session check's own reply, any other request refuses a
// body larger than a request without a session needs; each answered at once, the rest of the body
// read and dropped. A session that passes at its head is checked again once the body has come.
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
ReponseMesuree sans_finir_le_corps(std::uint16_t port, const std::string& tete) {
  const int fd = essais::connecter_boucle(port);
  timeval delai{2, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
  const std::string debut = tete + std::string(4096, ' ');
  const auto t0 = std::chrono::steady_clock::now();
  ::send(fd, debut.data(), debut.size(), MSG_NOSIGNAL);
  ReponseMesuree r{essais::lire_reponse(fd), {}};
  r.attente = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
  ::close(fd);
  return r;
}

std::string erreur(const std::string& message) { return R"({"erreur":")" + message + R"(","ok":false})"; }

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
  };
  const Cas cas[] = {
      {"POST", "/api/wifi/mutate", "", "Jeton de session manquant.", std::nullopt, true},
      {"POST", "/api/wifi/mutate", std::string(64, 'f'), "Session inconnue ou expirée.", std::nullopt, true},
      {"POST", "/api/wifi/mutate", "s-revoquee", "Session révoquée par le Propriétaire.", true, true},
      {"POST", "/api/wifi/mutate", "s-24h", "Session expirée (durée maximale de 24 heures atteinte).", true, false},
      {"POST", "/api/wifi/mutate", "s-inactive", "Session expirée après 5 minutes d'inactivité.", true, false},
      {"POST", "/api/wifi/mutate", "s-sans-compte", "Compte collaborateur introuvable.", false, true},
      {"POST", "/api/wifi/mutate", "s-compte-retire", "Ce compte a été révoqué par le Propriétaire.", true, false},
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
    EXPECT_EQ(r.reponse.entetes["Content-Length"], std::to_string(erreur(c.message).size()));
    EXPECT_EQ(r.reponse.corps, c.methode == "HEAD" ? "" : erreur(c.message));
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
  ajouter_session("s-valide", "c-actif", T0);
  const std::string trop_gros =
      erreur("Requête trop volumineuse : sans session ouverte, l'appareil maître n'accepte pas plus de 16 Kio.");
  struct Cas {
    std::string methode, chemin;
    std::size_t annonce;
    std::string jeton;
  };
  const Cas cas[] = {
      {"POST", "/api/wifi/login", 900000, ""},
      {"POST", "/api/wifi/login", 16385, ""},
      {"POST", "/api/wifi/logout", 950000, "s-valide"},
      {"POST", "/api/wifi/rejoindre", 950000, ""},
      {"POST", "/api/wifi/reconnexion", 4194304, ""},
      // Requests that read no body, whatever they carry: a session does not open them to one.
      {"POST", "/api/wifi/info", 950000, ""},
      {"OPTIONS", "/api/wifi/mutate", 950000, ""},
      {"GET", "/api/wifi/info", 950000, "s-valide"},
      {"GET", "/", 950000, ""},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.methode + " " + c.chemin + " " + std::to_string(c.annonce));
    auto r = sans_finir_le_corps(serveur.port, tete_requete(c.methode, c.chemin, c.annonce, c.jeton));
    EXPECT_LT(r.attente, 1000ms);
    EXPECT_EQ(r.reponse.statut, 400);
    EXPECT_EQ(r.reponse.entetes["Content-Type"], "application/json; charset=utf-8");
    EXPECT_EQ(r.reponse.corps, trop_gros);
  }
  // Nothing was done: the logout refused did not end the session.
  EXPECT_FALSE(session("s-valide")["revoquee"].get<bool>());
  // A body of the largest size taken is read and answered as before.
  const std::string corps = R"({"identifiant":"personne")" + std::string(16384 - 26, ' ') + "}";
  ASSERT_EQ(corps.size(), 16384u);
  const auto r = essais::http(serveur.port, "POST", "/api/wifi/login", corps);
  EXPECT_EQ(r.statut, 401);
  EXPECT_EQ(r.corps, erreur("Identifiant introuvable sur l'appareil maître."));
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
