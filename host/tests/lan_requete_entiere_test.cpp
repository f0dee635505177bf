// The LAN server acts only on whole requests framed by their length: a body that stops short (the
// sender closed, or its time ran out) is answered 503 and never handed to a route; a head whose body
// it cannot frame (a transfer coding, a length that is not one number, a header line read two ways)
// is refused in plain text, and one announcing a body past 4 MiB is refused 413, nothing of either
// acted on; the time a head waits for the server itself never counts against the sender.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>

#include "lan/prise_wifi.h"
#include "lan/requete_http.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::ReponseBrute;
using essais::ServeurEssai;
using namespace std::chrono_literals;

constexpr std::uint64_t T0 = 1780000000000ULL;
constexpr std::uint64_t LOIN = T0 + 86400000;
// The request's time in these tests: short, so that a body that stops short is answered soon.
constexpr unsigned DELAI_REQUETE_MS = 700;

std::string erreur(const std::string& message) { return R"({"erreur":")" + message + R"(","ok":false})"; }

const std::string MUTATION_INCOMPLETE = erreur(
    "Modification reçue incomplète par l'appareil du propriétaire (envoi coupé ou trop lent) : rien n'a été "
    "enregistré, la modification reste sur ce téléphone.");
const std::string DEMANDE_INCOMPLETE = erreur(
    "Demande reçue incomplète par l'appareil du propriétaire (envoi coupé ou trop lent) : rien n'a été fait, "
    "réessayez.");
const std::string MUTATION_TROP_VOLUMINEUSE = erreur(
    "Modification trop volumineuse : l'appareil du propriétaire n'accepte pas plus de 4 Mio par envoi ; rien n'a été "
    "enregistré.");
const std::string DEMANDE_TROP_VOLUMINEUSE =
    "Demande trop volumineuse : l'appareil du propriétaire n'accepte pas plus de 4 Mio par envoi ; rien n'a été fait.";

std::string mutation_valide(const std::string& op, std::size_t remplissage = 0) {
  return json_compact(Json{{"op_uuid", op},
                           {"type", "upsert"},
                           {"table", "residents"},
                           {"record", Json{{"id", "r-" + op}, {"nom", "Fall"}, {"note", std::string(remplissage, 'n')}}}});
}

// A valid change of exactly `taille` bytes.
std::string mutation_de_taille(const std::string& op, std::size_t taille) {
  return mutation_valide(op, taille - mutation_valide(op).size());
}

// What the state holds that a request acted on would change.
struct Trace {
  std::uint64_t revision = 0;
  std::size_t sessions = 0, mutations = 0;
  bool session_revoquee = false;
  bool operator==(const Trace&) const = default;
  friend std::ostream& operator<<(std::ostream& flux, const Trace& t) {
    return flux << "révision " << t.revision << ", " << t.sessions << " sessions, " << t.mutations
                << " modifications, session révoquée " << t.session_revoquee;
  }
};

struct WifiRequeteEntiere : ::testing::Test {
  ServeurEssai serveur{T0};
  unsigned delai_requete_ms = DELAI_REQUETE_MS;

  void SetUp() override {
    serveur.runtime->configuration.delai_requete_ms = delai_requete_ms;
    serveur.demarrer(Json{{"tables", Json{{"residents", Json::array()}}}});
    std::lock_guard verrou(serveur.runtime->verrou);
    serveur.etat().comptes = Json::array(
        {Json{{"id", "c-awa"}, {"identifiant", "awa"}, {"role", "gestionnaire"}, {"actif", true}, {"pin_hash_hex", "pin"}}});
    serveur.etat().sessions = Json::array({Json{{"token", "s-awa"}, {"compte_id", "c-awa"}, {"derniere_activite_ms", T0},
                                                {"expire_le_ms", LOIN}, {"revoquee", false}}});
  }

  Trace trace() {
    std::lock_guard verrou(serveur.runtime->verrou);
    const EtatPartageWifi& e = serveur.etat();
    return {e.revision, e.sessions.size(), e.mutations.size(), e.sessions[0].value("revoquee", false)};
  }
};

std::string tete_post(const std::string& chemin, std::size_t annonce, const std::string& jeton = "") {
  std::string tete = "POST " + chemin + " HTTP/1.1\r\nHost: t\r\n";
  if (!jeton.empty()) tete += "Authorization: Bearer " + jeton + "\r\n";
  return tete + "Content-Type: application/json\r\nContent-Length: " + std::to_string(annonce) + "\r\n\r\n";
}

TEST_F(WifiRequeteEntiere, UnCorpsArriveIncompletNEstJamaisDonneAUneRoute) {
  // Each body is one a route would act on (a valid change, the right credentials, a logout's), but
  // announced 10 bytes longer than sent: the sender then half-closes, or sends nothing more until
  // its time is up. Nothing is acted on, and the reply says so with a status the phone keeps its
  // change on.
  struct Cas {
    std::string nom, methode, chemin, corps, jeton;
    std::string type, reponse;
  };
  const std::string page_503 = "Service Unavailable";
  const Cas cas[] = {
      {"modification", "POST", "/api/wifi/mutate", mutation_valide("op-coupee"), "s-awa",
       "application/json; charset=utf-8", MUTATION_INCOMPLETE},
      {"connexion", "POST", "/api/wifi/login", R"({"identifiant":"awa","pin_hash_hex":"pin"})", "",
       "application/json; charset=utf-8", DEMANDE_INCOMPLETE},
      {"déconnexion", "POST", "/api/wifi/logout", "{}", "s-awa", "application/json; charset=utf-8", DEMANDE_INCOMPLETE},
      {"page", "GET", "/", "{}", "", "text/plain", page_503},
  };
  for (const bool demi_fermeture : {true, false}) {
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom + (demi_fermeture ? " / demi-fermeture" : " / délai écoulé"));
      const Trace avant = trace();
      std::string tete = c.methode + " " + c.chemin + " HTTP/1.1\r\nHost: t\r\n";
      if (!c.jeton.empty()) tete += "Authorization: Bearer " + c.jeton + "\r\n";
      tete += "Content-Length: " + std::to_string(c.corps.size() + 10) + "\r\n\r\n";
      const int fd = essais::connecter_boucle(serveur.port);
      ASSERT_GE(fd, 0);
      const std::string envoi = tete + c.corps;
      ASSERT_EQ(::send(fd, envoi.data(), envoi.size(), MSG_NOSIGNAL), static_cast<ssize_t>(envoi.size()));
      if (demi_fermeture) ::shutdown(fd, SHUT_WR);
      ReponseBrute r = essais::lire_reponse(fd);
      ::close(fd);
      ASSERT_FALSE(r.lignes_tete.empty());
      EXPECT_EQ(r.lignes_tete[0], "HTTP/1.1 503 Service Unavailable");
      EXPECT_EQ(r.entetes["Content-Type"], c.type);
      EXPECT_EQ(r.entetes["Access-Control-Allow-Origin"], "*");
      EXPECT_EQ(r.corps, c.reponse);
      EXPECT_EQ(trace(), avant);
    }
  }
  // The same requests whole are acted on.
  const auto r = essais::post_json(serveur.port, "/api/wifi/mutate", json_lire(mutation_valide("op-entiere")), "s-awa");
  EXPECT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(essais::http(serveur.port, "POST", "/api/wifi/logout", "{}", "s-awa").statut, 200);
  EXPECT_TRUE(trace().session_revoquee);
}

TEST_F(WifiRequeteEntiere, LAttenteDUneTeteSurLeServeurNeComptePasContreLEnvoi) {
  // A phone starts a save while the state lock is held (a long save of the state, the owner's
  // snapshot being taken in) for twice the request's time: its head waits for the session check
  // all that while. Once the lock is free, the phone sends the rest of its body as a phone does
  // (32 KiB every 16 ms): the save is read whole and applied once.
  const std::string corps = mutation_valide("op-patiente", 300000);
  const Trace avant = trace();
  int fd = -1;
  {
    std::lock_guard verrou(serveur.runtime->verrou);
    fd = essais::connecter_boucle(serveur.port);
    ASSERT_GE(fd, 0);
    const std::string debut = tete_post("/api/wifi/mutate", corps.size(), "s-awa") + corps.substr(0, 1000);
    ASSERT_EQ(::send(fd, debut.data(), debut.size(), MSG_NOSIGNAL), static_cast<ssize_t>(debut.size()));
    std::this_thread::sleep_for(std::chrono::milliseconds(2 * DELAI_REQUETE_MS));
  }
  for (std::size_t debut = 1000; debut < corps.size(); debut += 32768) {
    const std::size_t n = std::min<std::size_t>(32768, corps.size() - debut);
    if (::send(fd, corps.data() + debut, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) break;  // answered already
    std::this_thread::sleep_for(16ms);
  }
  const ReponseBrute r = essais::lire_reponse(fd);
  ::close(fd);
  EXPECT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(r.json().value("record", Json::object()).value("version_enregistrement", 0), 1);
  const Trace apres = trace();
  EXPECT_EQ(apres.revision, avant.revision + 1);
  EXPECT_EQ(apres.mutations, avant.mutations + 1);
}

TEST_F(WifiRequeteEntiere, UnCadrageQueLesPartiesNeNommentPasEstRefuse) {
  // Each request would be acted on if its body, or a header line, were read one way or another (a
  // valid change, the right credentials, a logout): refused in plain text from its head, the
  // connection closed, and nothing acted on.
  const std::string change = mutation_valide("op-cadrage");
  const std::string n = std::to_string(change.size());
  const std::string identifiants = R"({"identifiant":"awa","pin_hash_hex":"pin"})";
  const auto en_morceaux = [](const std::string& corps) {
    char taille[16];
    std::snprintf(taille, sizeof taille, "%zx", corps.size());
    return std::string(taille) + "\r\n" + corps + "\r\n0\r\n\r\n";
  };
  const std::string mutate = "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer s-awa\r\n";
  const std::string logout = "POST /api/wifi/logout HTTP/1.1\r\nAuthorization: Bearer s-awa\r\n";
  struct Cas {
    std::string nom, octets;
    int statut;
  };
  const Cas cas[] = {
      {"connexion en morceaux", "POST /api/wifi/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + en_morceaux(identifiants),
       411},
      {"modification en morceaux", mutate + "Transfer-Encoding: chunked\r\n\r\n" + en_morceaux(change), 411},
      {"page en morceaux", "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"HEAD en morceaux", "HEAD / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 411},
      {"longueur et morceaux", mutate + "Content-Length: " + n + "\r\nTransfer-Encoding: chunked\r\n\r\n" + change, 400},
      {"morceaux et longueur", mutate + "Transfer-Encoding: chunked\r\nContent-Length: " + n + "\r\n\r\n" + change, 400},
      {"autre codage", logout + "Transfer-Encoding: gzip\r\n\r\n", 400},
      {"longueur -1", logout + "Content-Length: -1\r\n\r\n", 400},
      {"longueur 2^64", logout + "Content-Length: 18446744073709551616\r\n\r\n", 400},
      {"longueur vide", logout + "Content-Length: \r\n\r\n", 400},
      {"longueur non numérique", logout + "Content-Length: 1 2\r\n\r\n", 400},
      {"deux longueurs différentes", mutate + "Content-Length: 5\r\nContent-Length: " + n + "\r\n\r\n" + change, 400},
      {"deux longueurs listées", mutate + "Content-Length: " + n + ", 5\r\n\r\n" + change, 400},
      {"longueur signée +", mutate + "Content-Length: +" + n + "\r\n\r\n" + change, 400},
      {"longueur -0", logout + "Content-Length: -0\r\n\r\n", 400},
      {"espace avant les deux-points", mutate + "Content-Length : " + n + "\r\n\r\n" + change, 400},
      {"tabulation avant les deux-points",
       "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization\t: Bearer s-awa\r\nContent-Length: " + n + "\r\n\r\n" + change,
       400},
      {"ligne repliée portant la longueur", mutate + "X-Note: a\r\n Content-Length: " + n + "\r\n\r\n" + change, 400},
      {"ligne repliée", logout + "X-Note: a\r\n\tb\r\n\r\n", 400},
  };
  const Trace avant = trace();
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    ReponseBrute r = essais::envoyer_brut(serveur.port, c.octets);
    ASSERT_FALSE(r.lignes_tete.empty());
    const std::string raison = c.statut == 411 ? "Length Required" : "Bad Request";
    EXPECT_EQ(r.lignes_tete[0], "HTTP/1.1 " + std::to_string(c.statut) + " " + raison);
    EXPECT_EQ(r.entetes["Content-Type"], "text/plain");
    EXPECT_EQ(r.entetes["Connection"], "close");
    EXPECT_EQ(r.entetes["Content-Length"], std::to_string(raison.size()));
    // A HEAD gets the head alone, as always.
    EXPECT_EQ(r.corps, c.octets.rfind("HEAD", 0) == 0 ? "" : raison);
    EXPECT_EQ(trace(), avant);
  }
  // The right credentials, refused in pieces above, sign in with a length.
  const auto connexion = essais::http(serveur.port, "POST", "/api/wifi/login", identifiants);
  EXPECT_EQ(connexion.statut, 200) << connexion.corps;
}

TEST_F(WifiRequeteEntiere, UneMemeLongueurDiteDeuxFoisEstLue) {
  // As HTTP/1.1 allows: one number said in two headers, or listed twice in one, is that number.
  const std::string mutate = "POST /api/wifi/mutate HTTP/1.1\r\nAuthorization: Bearer s-awa\r\n";
  const std::string une = mutation_valide("op-une-fois", 20000);
  const std::string n1 = std::to_string(une.size());
  auto r = essais::envoyer_brut(serveur.port, mutate + "Content-Length: " + n1 + ", " + n1 + "\r\n\r\n" + une);
  EXPECT_EQ(r.statut, 200) << r.corps;
  const std::string deux = mutation_valide("op-deux-fois");
  const std::string n2 = std::to_string(deux.size());
  r = essais::envoyer_brut(serveur.port,
                           mutate + "Content-Length: " + n2 + "\r\ncontent-length: " + n2 + "\r\n\r\n" + deux);
  EXPECT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(trace().mutations, 2u);
}

// The request's time left as a server has it: a body of several mebibytes may take a while to
// send on a busy machine, and the server must not close on it meanwhile.
struct WifiCorpsTropGros : WifiRequeteEntiere {
  WifiCorpsTropGros() { delai_requete_ms = 10000; }
};

TEST_F(WifiCorpsTropGros, UnCorpsAnnonceAuDelaDe4MioEstRefuseDesSaTeteSansRienEnLire) {
  // A valid change padded to 4 MiB whose head announces 7 bytes more (once lowered to 4 MiB and
  // stored), an honest change of 5 MB, and other requests past the limit: each is answered 413 from
  // its head, whether its sender reads the reply before sending the body or only once it has sent
  // it all (all but the 7 bytes, then half-closing). The server reads and drops the body it
  // announced (or up to the sender's end) and closes without a reset; nothing is acted on.
  struct Cas {
    std::string nom, methode, chemin, jeton;
    std::string corps;
    std::uint64_t annonce;
    std::string type, reponse;
  };
  const std::string identifiants = R"({"identifiant":"awa","pin_hash_hex":"pin"})";
  const std::string json = "application/json; charset=utf-8";
  const Cas cas[] = {
      {"modification de 4 Mio annoncée 7 octets plus longue", "POST", "/api/wifi/mutate", "s-awa",
       mutation_de_taille("op-4mio-plus-7", CORPS_MAX_HTTP), CORPS_MAX_HTTP + 7, json, MUTATION_TROP_VOLUMINEUSE},
      {"modification de 5 Mo", "POST", "/api/wifi/mutate", "s-awa", mutation_de_taille("op-5mo", 5000000), 5000000, json,
       MUTATION_TROP_VOLUMINEUSE},
      {"modification sans jeton", "POST", "/api/wifi/mutate", "", mutation_de_taille("op-sans-jeton", 5000000), 5000000,
       json, MUTATION_TROP_VOLUMINEUSE},
      {"connexion", "POST", "/api/wifi/login", "", identifiants + std::string(CORPS_MAX_HTTP + 1 - identifiants.size(), ' '),
       CORPS_MAX_HTTP + 1, json, erreur(DEMANDE_TROP_VOLUMINEUSE)},
      {"déconnexion", "POST", "/api/wifi/logout", "s-awa", std::string(CORPS_MAX_HTTP + 1, ' '), CORPS_MAX_HTTP + 1, json,
       erreur(DEMANDE_TROP_VOLUMINEUSE)},
      {"page", "GET", "/", "", std::string(CORPS_MAX_HTTP + 1, ' '), CORPS_MAX_HTTP + 1, "text/plain",
       DEMANDE_TROP_VOLUMINEUSE},
      {"HEAD", "HEAD", "/", "", std::string(CORPS_MAX_HTTP + 1, ' '), CORPS_MAX_HTTP + 1, "text/plain", ""},
  };
  const Trace avant = trace();
  for (const bool lue_des_la_tete : {false, true}) {
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom + (lue_des_la_tete ? " / réponse lue dès la tête" : " / réponse lue après le corps"));
      std::string tete = c.methode + " " + c.chemin + " HTTP/1.1\r\nHost: t\r\n";
      if (!c.jeton.empty()) tete += "Authorization: Bearer " + c.jeton + "\r\n";
      tete += "Content-Type: application/json\r\nContent-Length: " + std::to_string(c.annonce) + "\r\n\r\n";
      const int fd = essais::connecter_boucle(serveur.port);
      ASSERT_GE(fd, 0);
      timeval delai{5, 0};
      ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &delai, sizeof delai);
      ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &delai, sizeof delai);
      // Read first: the whole reply, and its end, come while all but 4 KiB of the body is unsent.
      const std::size_t premier = lue_des_la_tete ? 4096 : c.corps.size();
      EXPECT_TRUE(envoyer_tout(fd, tete + c.corps.substr(0, premier)));
      ReponseBrute r;
      if (lue_des_la_tete) r = essais::lire_reponse(fd);
      // The rest goes through: the server reads and drops it. A sender that owes bytes half-closes.
      EXPECT_TRUE(envoyer_tout(fd, std::string_view(c.corps).substr(premier)));
      if (c.corps.size() < c.annonce) ::shutdown(fd, SHUT_WR);
      if (!lue_des_la_tete) r = essais::lire_reponse(fd);
      ASSERT_FALSE(r.lignes_tete.empty());
      EXPECT_EQ(r.lignes_tete[0], "HTTP/1.1 413 Content Too Large");
      EXPECT_EQ(r.entetes["Content-Type"], c.type);
      const std::size_t longueur = c.methode == "HEAD" ? DEMANDE_TROP_VOLUMINEUSE.size() : c.reponse.size();
      EXPECT_EQ(r.entetes["Content-Length"], std::to_string(longueur));
      EXPECT_EQ(r.entetes["Access-Control-Allow-Origin"], "*");
      EXPECT_EQ(r.entetes["Cache-Control"], "no-store");
      EXPECT_EQ(r.entetes["Connection"], "close");
      EXPECT_EQ(r.corps, c.reponse);
      // Closed once the body has been dropped, without a reset.
      EXPECT_TRUE(essais::fermee_sans_reinitialisation(*serveur.runtime, fd));
      ::close(fd);
      // Nothing stored, queued, revised or logged out.
      EXPECT_EQ(trace(), avant);
    }
  }
  std::lock_guard verrou(serveur.runtime->verrou);
  EXPECT_EQ(serveur.etat().tables["residents"], Json::array());
}

TEST_F(WifiCorpsTropGros, UnCorpsDeTout4MioEstLuEtApplique) {
  // The largest body taken, a valid change of exactly 4 MiB, is read whole and stored once.
  const std::string corps = mutation_de_taille("op-4mio", CORPS_MAX_HTTP);
  ASSERT_EQ(corps.size(), CORPS_MAX_HTTP);
  const Trace avant = trace();
  const ReponseBrute r = essais::envoyer_brut(serveur.port, tete_post("/api/wifi/mutate", corps.size(), "s-awa") + corps);
  EXPECT_EQ(r.statut, 200) << r.corps.substr(0, 200);
  EXPECT_EQ(r.json().value("record", Json::object()).value("version_enregistrement", 0), 1);
  const Trace apres = trace();
  EXPECT_EQ(apres.revision, avant.revision + 1);
  EXPECT_EQ(apres.mutations, avant.mutations + 1);
}

}  // namespace
}  // namespace kestro
