// The owner's LAN commands: snapshot, pull, join decisions, revocation, start and stop.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include "lan/etat_fichier_wifi.h"
#include "lan/prise_wifi.h"
#include "lan/snapshot_wifi.h"
#include "lan_outils_test.h"
#include "main/aiguilleur.h"

namespace kestro {
namespace {

using essais::ServeurEssai;

// Fails the test, showing the reply text, when the command did not succeed. It still parses that
// text, so a failed reply gives a discarded value rather than stopping the test.
Json lire_json(const ResultatCommande& r) {
  EXPECT_TRUE(r.reussi()) << r.texte;
  return json_lire(r.texte);
}

// Builds a member account with the role "operateur". Passing false for actif gives a withdrawn
// member.
Json compte(const std::string& id, bool actif = true) {
  return Json{{"id", id}, {"identifiant", id}, {"nom_complet", "Nom " + id}, {"role", "operateur"}, {"actif", actif}};
}

// Builds a live, non-revoked session for compte_id, created and last active at now and expiring
// 1000 ms later.
Json session(const std::string& token, const std::string& compte_id, std::uint64_t now) {
  return Json{{"token", token},          {"compte_id", compte_id},          {"revoquee", false},
              {"expire_le_ms", now + 1000}, {"derniere_activite_ms", now}, {"cree_le_ms", now}};
}

// Each member is taken only when its JSON type fits. app_version given as the number 3 leaves the
// default "1.2.0", and comptes given as a text leaves the account list empty. A fresh state is at
// revision 1, so one snapshot brings it to 2.
TEST(WifiSnapshot, MembresPrisSelonLeurTypeEtRevisionQuiMonte) {
  EtatPartageWifi etat;
  appliquer_snapshot_wifi(etat, json_lire(R"({"app_nom":"K2","app_version":3,"identifiant_paquet":"com.x",
    "structure":{"nomOrganisme":"Les Palmiers"},"comptes":"non","tables":{"residents":[],"comptes":[]},"tombstones":[{"id":"t"}]})"));
  EXPECT_EQ(etat.app_nom, "K2");
  EXPECT_EQ(etat.app_version, "1.2.0");
  EXPECT_EQ(etat.identifiant_paquet, "com.x");
  EXPECT_EQ(etat.structure["nomOrganisme"], "Les Palmiers");
  EXPECT_TRUE(etat.comptes.empty());
  EXPECT_EQ(etat.tombstones.size(), 1u);
  EXPECT_EQ(etat.revision, 2u);
  // Only module tables may be written by collaborators.
  EXPECT_EQ(etat.tables_autorisees, (std::set<std::string>{"residents"}));
  // An empty snapshot still counts: the revision steps to 3, while members it lacks, such as
  // structure, keep their earlier value.
  appliquer_snapshot_wifi(etat, Json::object());
  EXPECT_EQ(etat.revision, 3u);
  EXPECT_EQ(etat.structure["nomOrganisme"], "Les Palmiers");
}

TEST(WifiSnapshot, ComptesAbsentsOuInactifsRevoquentLeursSessions) {
  EtatPartageWifi etat;
  // Three live sessions for c1, c2 and c3. The first snapshot sends no account list at all, and
  // that is not read as an empty list.
  etat.sessions = Json::array({session("a", "c1", 0), session("b", "c2", 0), session("c", "c3", 0)});
  appliquer_snapshot_wifi(etat, Json{{"tables", Json::object()}});  // no accounts: nothing revoked
  for (const Json& s : etat.sessions) EXPECT_FALSE(vrai_json(s, "revoquee"));
  // With c1 active, c2 withdrawn and c3 absent, the sessions of c2 and c3 are revoked and c1's
  // stays.
  appliquer_snapshot_wifi(etat, Json{{"comptes", Json::array({compte("c1"), compte("c2", false)})}});
  EXPECT_FALSE(vrai_json(etat.sessions[0], "revoquee"));
  EXPECT_TRUE(vrai_json(etat.sessions[1], "revoquee"));
  EXPECT_TRUE(vrai_json(etat.sessions[2], "revoquee"));
  // Accounts changed by the server and not yet pulled are kept, sessions untouched.
  etat.comptes_modifies = true;
  // With comptes_modifies set, even an empty list is set aside. The two accounts stay, and c1's
  // session, judged against them, stays live.
  appliquer_snapshot_wifi(etat, Json{{"comptes", Json::array()}});
  EXPECT_EQ(etat.comptes.size(), 2u);
  EXPECT_FALSE(vrai_json(etat.sessions[0], "revoquee"));
}

TEST(WifiSnapshot, MutationsEnAttenteReposeesSurLesTables) {
  EtatPartageWifi etat;
  // Six queued mutations: an upsert on a table the snapshot lacks, an upsert and a delete on
  // residents, a delete on another missing table, an unknown type, and an upsert with an empty
  // table name.
  etat.mutations = Json::array(
      {Json{{"type", "upsert"}, {"table", "activites"}, {"record", Json{{"id", "a1"}, {"v", 2}}}},
       Json{{"type", "upsert"}, {"table", "residents"}, {"record", Json{{"id", "r1"}, {"nom", "neuf"}}}},
       Json{{"type", "delete"}, {"table", "repas"}, {"id", "x"}},
       Json{{"type", "delete"}, {"table", "residents"}, {"id", "r2"}}, Json{{"type", "autre"}, {"table", "t"}},
       Json{{"type", "upsert"}, {"table", ""}, {"record", Json{{"id", "z"}}}}});
  appliquer_snapshot_wifi(etat, json_lire(R"({"tables":{"residents":[{"id":"r1","nom":"vieux"},{"id":"r2"}],"bizarre":5}})"));
  // Traced: activites is created holding a1, r1's row is replaced by the queued one, and r2 is
  // deleted. repas and t, named by mutations that add no row, appear empty. The empty table name
  // adds nothing, and bizarre, not an array, is kept as it came.
  EXPECT_EQ(json_compact(etat.tables),
            R"({"activites":[{"id":"a1","v":2}],"bizarre":5,"repas":[],"residents":[{"id":"r1","nom":"neuf"}],"t":[]})");
  EXPECT_EQ(etat.mutations.size(), 6u);  // still queued for the owner
}

TEST(WifiSnapshot, MutationsReposeesDansLeurOrdreCommeUneAUne) {
  // Each queue laid over the rows at once gives what laying its mutations one at a time gives:
  // a deleted id written again goes to the end, every row of an id held twice is deleted.
  const auto upsert = [](const std::string& id, int v) {
    // Each upsert record carries v, so a replaced row can be told apart from the snapshot's row.
    return Json{{"type", "upsert"}, {"table", "t"}, {"record", Json{{"id", id}, {"v", v}}}};
  };
  const auto del = [](const std::string& id) { return Json{{"type", "delete"}, {"table", "t"}, {"id", id}}; };
  // Each case holds the snapshot's rows of t, the queue laid over them, and the rows expected
  // afterwards.
  const struct {
    const char* lignes;
    Json file;
    const char* attendu;
  } cas[] = {
      {R"([{"id":"a"},{"id":"b"},{"id":"c"}])", Json::array({del("a"), upsert("a", 1), upsert("b", 2)}),
       R"([{"id":"b","v":2},{"id":"c"},{"id":"a","v":1}])"},
      {R"([{"id":"a"},{"id":"b"},{"id":"a","double":true}])", Json::array({upsert("a", 1), del("a"), upsert("a", 3)}),
       R"([{"id":"b"},{"id":"a","v":3}])"},
      {R"([{"id":"a"},{"id":"b"},{"id":"a","double":true}])", Json::array({upsert("a", 1)}),
       R"([{"id":"a","v":1},{"id":"b"},{"double":true,"id":"a"}])"},
      {R"([{"id":"a"},{"nom":"sans id"},{"id":7}])", Json::array({upsert("n", 1), del("n"), del("a"), upsert("n", 2)}),
       R"([{"nom":"sans id"},{"id":7},{"id":"n","v":2}])"},
  };
  // First case: a, deleted then written again, goes last, while b is replaced in place. Second:
  // both rows with id a are deleted, then a with v 3 is appended. Third: a lone upsert replaces
  // only the first row with id a and keeps the duplicate. Fourth: rows without a text id stay
  // where they are, and n, written, deleted, then written again, is appended once.
  for (const auto& c : cas) {
    EtatPartageWifi etat;
    etat.mutations = c.file;
    // Each case gets a fresh state, so one queue never carries into the next.
    appliquer_snapshot_wifi(etat, Json{{"tables", Json{{"t", json_lire(c.lignes)}}}});
    EXPECT_EQ(json_compact(etat.tables["t"]), c.attendu) << c.lignes << " " << c.file;
  }
}

TEST(WifiCommandes, MajSnapshotEtTirage) {
  auto runtime = creer_wifi_runtime();
  // Text that does not parse is refused with a message starting with the fixed prefix, checked by
  // rfind at position 0. The revision stays at its starting 1.
  const ResultatCommande invalide = maj_snapshot_wifi(*runtime, "{pas du json");
  ASSERT_FALSE(invalide.reussi());
  EXPECT_EQ(invalide.texte.rfind("Snapshot JSON invalide : ", 0), 0u) << invalide.texte;
  EXPECT_EQ(runtime->etat_partage.revision, 1u);
  // Nesting of 100000 levels under tables is refused with the depth message rather than the
  // parser's. It does not bump the revision either: the next reply says revision 2.
  const std::string profond = std::string(100000, '[') + std::string(100000, ']');
  EXPECT_EQ(maj_snapshot_wifi(*runtime, "{\"tables\":" + profond + "}").texte,
            "Snapshot JSON invalide : imbrication de plus de 64 niveaux");
  EXPECT_EQ(maj_snapshot_wifi(*runtime, "{}").texte, R"({"ok":true,"revision":2})");

  // One queued delete, plus accounts flagged as changed by the server, so the pull has both to
  // hand out.
  runtime->etat_partage.mutations.push_back(Json{{"op_uuid", "o1"}, {"type", "delete"}, {"table", "t"}, {"id", "x"}});
  runtime->etat_partage.comptes_modifies = true;
  runtime->etat_partage.comptes = Json::array({compte("c1")});
  // The first pull carries the queue, the changed accounts, null for the invitations the server
  // did not change, and the current revision. It has no actif member.
  const Json premier = lire_json(tirer_mutations_wifi(*runtime));
  EXPECT_EQ(premier["mutations"].size(), 1u);
  EXPECT_EQ(premier["comptes_maj"].size(), 1u);
  EXPECT_TRUE(premier["invitations_maj"].is_null());
  EXPECT_EQ(premier["revision"], 2);
  EXPECT_FALSE(premier.contains("actif"));
  // Handed out again until the owner's snapshot names it applied.
  const Json second = lire_json(tirer_mutations_wifi(*runtime));
  // The pull cleared the accounts flag, so comptes_maj is null the second time while the queue is
  // repeated unchanged.
  EXPECT_EQ(second["mutations"], premier["mutations"]);
  EXPECT_TRUE(second["comptes_maj"].is_null());
  // Naming o1 as applied drops it from the queue, so the next pull has none.
  EXPECT_TRUE(maj_snapshot_wifi(*runtime, R"({"mutations_tirees_appliquees":["o1"]})").reussi());
  EXPECT_TRUE(lire_json(tirer_mutations_wifi(*runtime))["mutations"].empty());
}

// The reply says whether the snapshot's accounts are now the server's: the owner's page carries a
// withdrawal until a snapshot is taken with them.
TEST(WifiCommandes, MajSnapshotDitSiLesComptesSontPris) {
  auto runtime = creer_wifi_runtime();
  runtime->etat_partage.sessions = Json::array({session("a", "c1", 0)});
  const std::string retrait = R"({"comptes":[{"id":"c1","actif":false}]})";
  // With the flag set, the withdrawal of c1 is set aside: the reply says comptes_pris false, and
  // c1's session stays live.
  runtime->etat_partage.comptes_modifies = true;
  EXPECT_EQ(maj_snapshot_wifi(*runtime, retrait).texte, R"({"comptes_pris":false,"ok":true,"revision":2})");
  EXPECT_FALSE(vrai_json(runtime->etat_partage.sessions[0], "revoquee"));
  ASSERT_TRUE(tirer_mutations_wifi(*runtime).reussi());  // the owner pulls the server's account changes
  // Once pulled, the flag is clear, so the same withdrawal is taken and the session of the now
  // inactive c1 is revoked.
  EXPECT_EQ(maj_snapshot_wifi(*runtime, retrait).texte, R"({"comptes_pris":true,"ok":true,"revision":3})");
  EXPECT_TRUE(vrai_json(runtime->etat_partage.sessions[0], "revoquee"));
  // An accounts member that is an object rather than an array is no account list, so the reply
  // carries no comptes_pris at all.
  EXPECT_EQ(maj_snapshot_wifi(*runtime, R"({"comptes":{}})").texte, R"({"ok":true,"revision":4})");
}

// The same for the invitations: while the server holds a status change of its own (a code just
// presented), a snapshot's invitations are set aside, and the reply says so; a new code is the
// server's only once a reply says them taken.
TEST(WifiCommandes, MajSnapshotDitSiLesInvitationsSontPrises) {
  auto runtime = creer_wifi_runtime();
  // The snapshot adds code 222222 and sets 111111 active. The server holds 111111 as reserved,
  // with its own change flagged.
  const std::string avec_nouveau_code = R"({"invitations":[{"code":"222222","statut":"active"},{"code":"111111","statut":"active"}]})";
  runtime->etat_partage.invitations = json_lire(R"([{"code":"111111","statut":"reservee"}])");
  runtime->etat_partage.invitations_modifiees = true;
  // Set aside: the reply says so, and the server keeps its single reserved invitation.
  EXPECT_EQ(maj_snapshot_wifi(*runtime, avec_nouveau_code).texte, R"({"invitations_prises":false,"ok":true,"revision":2})");
  EXPECT_EQ(runtime->etat_partage.invitations.size(), 1u);
  ASSERT_TRUE(tirer_mutations_wifi(*runtime).reussi());  // the owner pulls the server's status changes
  EXPECT_EQ(maj_snapshot_wifi(*runtime, avec_nouveau_code).texte, R"({"invitations_prises":true,"ok":true,"revision":3})");
  EXPECT_EQ(runtime->etat_partage.invitations.size(), 2u);
  // A text in place of the list is ignored, and the reply has no invitations_prises member. Two
  // empty lists, with no flag left set, give both members true.
  EXPECT_EQ(maj_snapshot_wifi(*runtime, R"({"invitations":"aucune"})").texte, R"({"ok":true,"revision":4})");
  EXPECT_EQ(maj_snapshot_wifi(*runtime, R"({"comptes":[],"invitations":[]})").texte,
            R"({"comptes_pris":true,"invitations_prises":true,"ok":true,"revision":5})");
}

// Builds an upsert on residents with an op_uuid, the id the owner's snapshots use to name applied
// mutations.
Json op(const std::string& op_uuid, const std::string& id, const std::string& nom) {
  return Json{{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", "residents"}, {"record", Json{{"id", id}, {"nom", nom}}}};
}

// Lists the queued op_uuids in queue order. Each member's op_uuid is read directly, so every
// queued mutation here must have one.
std::vector<std::string> ops_en_file(const EtatPartageWifi& etat) {
  std::vector<std::string> ops;
  for (const Json& m : etat.mutations) ops.push_back(m["op_uuid"]);
  return ops;
}

TEST(WifiSnapshot, ChangementTireResteSurLesSnapshotsJusquACeQuUnSnapshotLeDiseAppliquee) {
  auto runtime = creer_wifi_runtime();
  EtatPartageWifi& etat = runtime->etat_partage;
  // Before the mutation, the owner's table holds r1 named Avant.
  ASSERT_TRUE(maj_snapshot_wifi(*runtime, R"({"tables":{"residents":[{"id":"r1","nom":"Avant"}]}})").reussi());
  // A collaborator's change to r1 is queued, then handed to the owner by the pull.
  mettre_mutation_en_file(etat, op("op-m", "r1", "Awa"));
  ASSERT_EQ(lire_json(tirer_mutations_wifi(*runtime))["mutations"].size(), 1u);
  // A snapshot built before the owner applied it, taken in after the pull: phones still read it.
  ASSERT_TRUE(maj_snapshot_wifi(*runtime, R"({"tables":{"residents":[{"id":"r1","nom":"Avant"}]},"mutations_tirees_appliquees":[]})")
                  .reussi());
  // The pulled mutation is laid back over the stale rows, so phones read Awa. It stays queued,
  // since no snapshot has named it yet.
  EXPECT_EQ(json_compact(etat.tables["residents"]), R"([{"id":"r1","nom":"Awa"}])");
  EXPECT_EQ(ops_en_file(etat), std::vector<std::string>{"op-m"});
  // The owner's next snapshot has it, and a later edit of the owner: that edit is what phones read.
  ASSERT_TRUE(
      maj_snapshot_wifi(*runtime, R"({"tables":{"residents":[{"id":"r1","nom":"Patron"}]},"mutations_tirees_appliquees":["op-m"]})")
          .reussi());
  // Once named, the mutation leaves the queue and is no longer laid over the table, so the owner's
  // later value, Patron, remains.
  EXPECT_EQ(json_compact(etat.tables["residents"]), R"([{"id":"r1","nom":"Patron"}])");
  EXPECT_TRUE(etat.mutations.empty());
  EXPECT_TRUE(lire_json(tirer_mutations_wifi(*runtime))["mutations"].empty());
}

TEST(WifiSnapshot, SnapshotQuiNommeUnChangementLibereAussiCeuxDAvant) {
  // The owner applies them in queue order: naming one names those before it. A member of another
  // shape names nothing.
  const struct {
    const char* appliquees;
    std::vector<std::string> reste;
  } cas[] = {
      {R"(["op-2"])", {"op-3"}},
      {R"(["op-9","op-1"])", {"op-2", "op-3"}},
      {R"(["op-3", 4])", {}},
      {R"([])", {"op-1", "op-2", "op-3"}},
      {R"("op-3")", {"op-1", "op-2", "op-3"}},
      {R"([""])", {"op-1", "op-2", "op-3"}},
  };
  // op-2 releases op-1 and itself. op-9 is unknown, and op-1 releases only itself. op-3 releases
  // all three, with the 4 skipped. An empty list, a lone text or an empty id releases nothing.
  for (const auto& c : cas) {
    EtatPartageWifi etat;
    // Three queued upserts, op-1 to op-3, each on its own row.
    for (const char* o : {"op-1", "op-2", "op-3"}) mettre_mutation_en_file(etat, op(o, std::string("r-") + o, "x"));
    // The applied list is pasted raw into the snapshot text, so a case may give a text or a mixed
    // array instead of a list of ids.
    Json snapshot = json_lire(std::string(R"({"tables":{},"mutations_tirees_appliquees":)") + c.appliquees + "}");
    appliquer_snapshot_wifi(etat, snapshot);
    EXPECT_EQ(ops_en_file(etat), c.reste) << c.appliquees;
    // The queued texts are dropped in step with the mutations, one per queued entry.
    EXPECT_EQ(etat.textes_mutations.size(), etat.mutations.size()) << c.appliquees;
    // The snapshot has no tables, so residents holds exactly one row per mutation still queued and
    // laid back.
    EXPECT_EQ(etat.tables["residents"].size(), c.reste.size()) << c.appliquees;
  }
}

// Two members (c2 withdrawn) and three waiting requests: dem-1 and dem-2 from c1, dem-3 from c2.
void preparer_demandes(ServeurEssai& serveur) {
  // dem-3's code 333333 matches no invitation, and only dem-2 carries a device label. All three
  // requests are created at the server's current clock.
  EtatPartageWifi& etat = serveur.etat();
  etat.etat_fichier_recharge = true;
  etat.comptes = Json::array({compte("c1"), compte("c2", false)});
  etat.invitations = Json::array({Json{{"code", "111111"}, {"statut", "reservee"}},
                                  Json{{"code", "222222"}, {"statut", "reservee"}}});
  etat.demandes = Json::array({Json{{"id", "dem-1"}, {"code", "111111"}, {"collaborateur_id", "c1"},
                                    {"statut", "en_attente"}, {"cree_le_ms", serveur.maintenant()}},
                               Json{{"id", "dem-2"}, {"code", "222222"}, {"collaborateur_id", "c1"},
                                    {"device_label", "Tablette"}, {"statut", "en_attente"},
                                    {"cree_le_ms", serveur.maintenant()}},
                               Json{{"id", "dem-3"}, {"code", "333333"}, {"collaborateur_id", "c2"},
                                    {"statut", "en_attente"}, {"cree_le_ms", serveur.maintenant()}}});
}

// etat is declared after serveur, so it binds to the server's state only once serveur is built.
// Swapping the two members would bind it to an object not yet constructed.
struct WifiDecision : ::testing::Test {
  ServeurEssai serveur;
  EtatPartageWifi& etat = serveur.etat();
  void SetUp() override { preparer_demandes(serveur); }
};

TEST_F(WifiDecision, AcceptationCreeSecretSessionEtSauve) {
  // The id is given with spaces around it and still finds dem-2. actif is false because this
  // server was never started.
  const Json r = lire_json(decider_demande_wifi(*serveur.runtime, "  dem-2 ", true));
  EXPECT_FALSE(r["actif"].get<bool>());
  // c1 had no reconnect secret, so the acceptance makes one of 64 characters and flags the
  // accounts as changed, for the owner to pull.
  const std::string secret = texte_json(etat.comptes[0], "reconnect_secret");
  EXPECT_EQ(secret.size(), 64u);
  EXPECT_TRUE(etat.comptes_modifies);
  // Only dem-2's invitation, 222222, is consumed, while dem-1's stays reserved.
  EXPECT_EQ(etat.invitations[1]["statut"], "consommee");
  EXPECT_EQ(etat.invitations[0]["statut"], "reservee");
  EXPECT_TRUE(etat.invitations_modifiees);
  ASSERT_EQ(etat.sessions.size(), 1u);
  const Json& s = etat.sessions[0];
  EXPECT_EQ(s["device_label"], "Tablette");
  EXPECT_EQ(s["role"], "operateur");
  // The session lasts 86400000 ms, one day, counted from the server's clock.
  EXPECT_EQ(s["expire_le_ms"].get<std::uint64_t>(), serveur.maintenant() + 86400000);
  EXPECT_EQ(etat.demandes[1]["statut"], "acceptee");
  // The request keeps the token and the secret that were handed out.
  EXPECT_EQ(etat.demandes[1]["token"], s["token"]);
  EXPECT_EQ(etat.demandes[1]["reconnect_secret"], secret);
  // The decision was saved: the state file exists at the path built from the configuration and the
  // package identifier.
  EXPECT_TRUE(std::filesystem::exists(*chemin_etat_wifi(serveur.runtime->configuration, etat.identifiant_paquet)));
  // Another request of the same member: a second session, with its own token; the secret kept.
  etat.comptes_modifies = false;
  decider_demande_wifi(*serveur.runtime, "dem-1", true);
  ASSERT_EQ(etat.sessions.size(), 2u);
  EXPECT_NE(etat.sessions[0]["token"], etat.sessions[1]["token"]);
  // Sessions are appended, so dem-1's session is the second one.
  EXPECT_EQ(etat.demandes[0]["token"], etat.sessions[1]["token"]);
  EXPECT_EQ(texte_json(etat.comptes[0], "reconnect_secret"), secret);
  EXPECT_FALSE(etat.comptes_modifies);
  EXPECT_EQ(etat.sessions[0]["device_label"], "Tablette");
  // A request made without a device label gets the default one.
  EXPECT_EQ(etat.sessions[1]["device_label"], "Appareil collaborateur");
}

// A request is decided once: a later decision, either way, answers the first one and changes
// nothing (no second session, no session ended, accounts and invitations as they were, no write of
// the state file).
TEST(WifiDecisionRepetee, LaSecondeDecisionDitLaPremiereEtNeChangeRien) {
  struct Cas {
    const char* demande;
    bool premiere;
    bool seconde;
    const char* decision;
  };
  // Each case decides one request twice. dem-3 belongs to the withdrawn c2, so even an acceptance
  // gives refusee.
  for (const Cas& c : {Cas{"dem-2", true, true, "acceptee"}, Cas{"dem-2", true, false, "acceptee"},
                       Cas{"dem-2", false, true, "refusee"}, Cas{"dem-2", false, false, "refusee"},
                       Cas{"dem-3", true, true, "refusee"}}) {
    // Builds the case name used in failure messages.
    const std::string nom = std::string(c.demande) + (c.premiere ? " acceptée" : " refusée") +
                            (c.seconde ? " puis acceptée" : " puis refusée");
    // A fresh server per case, so a first decision never sees another case's state.
    ServeurEssai serveur;
    preparer_demandes(serveur);
    EtatPartageWifi& etat = serveur.etat();
    const auto fichier = *chemin_etat_wifi(serveur.runtime->configuration, etat.identifiant_paquet);
    const Json premiere = lire_json(decider_demande_wifi(*serveur.runtime, c.demande, c.premiere));
    EXPECT_EQ(premiere["decision"], c.decision) << nom;
    EXPECT_FALSE(premiere.contains("deja_decidee")) << nom;

    // What a decision may change.
    const auto ce_qui_change = [&] {
      // Gathers everything a decision may touch, both change flags included, to compare it whole
      // before and after the second decision.
      return Json{{"comptes", etat.comptes},   {"invitations", etat.invitations},
                  {"demandes", etat.demandes}, {"sessions", etat.sessions},
                  {"comptes_modifies", etat.comptes_modifies}, {"invitations_modifiees", etat.invitations_modifiees}};
    };
    const Json avant = ce_qui_change();
    struct stat fichier_avant {};
    // Records the file's inode and modification time, if the file exists, so that a second write
    // would show when they are compared afterwards.
    const bool existait = ::stat(fichier.c_str(), &fichier_avant) == 0;
    const Json seconde = lire_json(decider_demande_wifi(*serveur.runtime, c.demande, c.seconde));
    EXPECT_EQ(seconde["decision"], c.decision) << nom;
    EXPECT_EQ(seconde["deja_decidee"], true) << nom;
    EXPECT_FALSE(seconde.contains("compte_retire")) << nom;
    EXPECT_EQ(ce_qui_change(), avant) << nom;
    // The reply's sessions list holds the one session made by a first acceptance, and none after a
    // refusal.
    EXPECT_EQ(seconde["sessions"].size(), std::string(c.decision) == "acceptee" ? 1u : 0u) << nom;
    struct stat fichier_apres {};
    const bool existe = ::stat(fichier.c_str(), &fichier_apres) == 0;
    ASSERT_EQ(existe, existait) << nom;
    if (existe) {
      EXPECT_EQ(fichier_apres.st_ino, fichier_avant.st_ino) << nom << " : the state file was written again";
      EXPECT_EQ(fichier_apres.st_mtim.tv_nsec, fichier_avant.st_mtim.tv_nsec) << nom;
    }
  }
}

TEST_F(WifiDecision, SecretDuProprietaireRemisAuNouvelAppareilEtTenuQuandLeSnapshotArrive) {
  // The owner renewed the member's secret (a device withdrawn); this server has not taken it yet,
  // and the withdrawn device came back with the old one meanwhile.
  const std::string ancien(64, 'a');
  const std::string renouvele(64, 'b');
  // c1 holds the old secret, and a session is noted with it too, standing for a device that came
  // back with that secret.
  etat.comptes[0]["reconnect_secret"] = ancien;
  Json revenu = session("revenu", "c1", serveur.maintenant());
  noter_secret_session(revenu, ancien);
  etat.sessions.push_back(revenu);

  // Accepted with the owner's renewed secret, passed as the fourth argument.
  decider_demande_wifi(*serveur.runtime, "dem-2", true, renouvele);
  ASSERT_EQ(etat.sessions.size(), 2u);
  EXPECT_EQ(etat.demandes[1]["reconnect_secret"], renouvele);
  EXPECT_EQ(texte_json(etat.comptes[0], "reconnect_secret"), renouvele);
  EXPECT_FALSE(etat.comptes_modifies) << "the owner holds it already: nothing to pull";
  EXPECT_TRUE(secret_session_perime(etat.sessions[0], etat.comptes[0])) << "the withdrawn secret's session ends now";
  EXPECT_FALSE(secret_session_perime(etat.sessions[1], etat.comptes[0]));

  // The owner's snapshot, with the renewed secret, arrives: the accepted device stays, the other goes.
  Json snapshot{{"comptes", Json::array({compte("c1"), compte("c2", false)})}};
  snapshot["comptes"][0]["reconnect_secret"] = renouvele;
  // The snapshot's accounts now carry the renewed secret, so the session noted with the old one is
  // revoked and the new device's session stays.
  appliquer_snapshot_wifi(etat, snapshot);
  EXPECT_TRUE(vrai_json(etat.sessions[0], "revoquee"));
  EXPECT_FALSE(vrai_json(etat.sessions[1], "revoquee"));

  // Without the owner's secret (the command's earlier form), the server's own is handed out.
  decider_demande_wifi(*serveur.runtime, "dem-1", true);
  // The account's secret is now the renewed one, so that is what dem-1 receives, and the flag
  // stays clear.
  EXPECT_EQ(etat.demandes[0]["reconnect_secret"], renouvele);
  EXPECT_FALSE(etat.comptes_modifies);
}

TEST_F(WifiDecision, SecretDuProprietaireIgnorePourUnRefusOuUnCompteInactif) {
  // c1 holds secret a. The owner's secret b is offered both on a refusal of dem-1 and on an
  // acceptance of dem-3, whose member c2 is withdrawn.
  etat.comptes[0]["reconnect_secret"] = std::string(64, 'a');
  decider_demande_wifi(*serveur.runtime, "dem-1", false, std::string(64, 'b'));
  decider_demande_wifi(*serveur.runtime, "dem-3", true, std::string(64, 'b'));
  EXPECT_EQ(texte_json(etat.comptes[0], "reconnect_secret"), std::string(64, 'a'));
  EXPECT_FALSE(etat.comptes[1].contains("reconnect_secret"));
  EXPECT_EQ(etat.demandes[2]["statut"], "refusee");
  EXPECT_FALSE(etat.demandes[0].contains("reconnect_secret"));
  EXPECT_TRUE(etat.sessions.empty());
}

TEST_F(WifiDecision, LAiguilleurPasseLeSecretDuProprietaireEtGardeLaFormeAnterieure) {
  EtatHote hote;
  hote.wifi = serveur.runtime;
  // Sends the command through the dispatcher and collects every reply on the channel. Exactly one
  // reply is expected, and rien() is returned when none came, so recus[0] is read only when it
  // exists.
  const auto decider = [&](const nlohmann::json& args) {
    std::vector<ResultatCommande> recus;
    EXPECT_TRUE(aiguiller_commande(hote, "decider_demande_wifi", args,
                                   CanalReponse([&](const ResultatCommande& r) { recus.push_back(r); })));
    EXPECT_EQ(recus.size(), 1u);
    return recus.empty() ? ResultatCommande::rien() : recus[0];
  };
  // Without reconnectSecret, the server makes its own: c1 had none, so a new one is created and
  // handed to dem-1.
  EXPECT_TRUE(decider({{"demandeId", "dem-1"}, {"accepter", true}}).reussi());
  const std::string tire = texte_json(etat.comptes[0], "reconnect_secret");
  EXPECT_EQ(tire.size(), 64u);
  EXPECT_EQ(etat.demandes[0]["reconnect_secret"], tire);
  const std::string du_proprietaire(64, 'c');
  EXPECT_TRUE(decider({{"demandeId", "dem-2"}, {"accepter", true}, {"reconnectSecret", du_proprietaire}}).reussi());
  EXPECT_EQ(etat.demandes[1]["reconnect_secret"], du_proprietaire);
  // A number for reconnectSecret is refused by the dispatcher with a message naming the argument
  // and the expected type.
  const ResultatCommande refuse = decider({{"demandeId", "dem-2"}, {"accepter", true}, {"reconnectSecret", 7}});
  EXPECT_EQ(refuse.texte,
            "Argument « reconnectSecret » invalide pour la commande « decider_demande_wifi » : un texte est attendu.");
  EXPECT_EQ(etat.sessions.size(), 2u) << "a refused argument runs nothing";
}

TEST_F(WifiDecision, RefusCompteInactifEtDemandeInconnue) {
  // Refusing dem-1 cancels its invitation 111111 rather than leaving it reserved.
  decider_demande_wifi(*serveur.runtime, "dem-1", false);
  EXPECT_EQ(etat.demandes[0]["statut"], "refusee");
  EXPECT_EQ(etat.invitations[0]["statut"], "annulee");
  // Accepting dem-3, whose member c2 is withdrawn, turns into a refusal, and no session is made.
  decider_demande_wifi(*serveur.runtime, "dem-3", true);
  EXPECT_EQ(etat.demandes[2]["statut"], "refusee");
  EXPECT_TRUE(etat.sessions.empty());
  const Json avant = etat.demandes;
  // An unknown id changes no request. The reply lists only the requests still waiting: one of the
  // three stored.
  const Json r = lire_json(decider_demande_wifi(*serveur.runtime, "dem-inconnue", true));
  EXPECT_EQ(etat.demandes, avant);
  EXPECT_EQ(r["demandes"].size(), 1u);  // dem-2 is still offered
}

// The answer says what became of the request: the owner's page says and journals only that.
TEST_F(WifiDecision, LaReponseDitCeQuiAEteDecide) {
  // dem-4 names an account that the server does not hold.
  etat.demandes.push_back(Json{{"id", "dem-4"}, {"code", "444444"}, {"collaborateur_id", "absent"},
                               {"statut", "en_attente"}, {"cree_le_ms", serveur.maintenant()}});
  struct Cas {
    const char* demande;
    bool accepter;
    const char* decision;
    bool compte_retire;
  };
  // dem-2 is accepted. dem-3 (member withdrawn) and dem-4 (member absent) are refused with
  // compte_retire. dem-1 is refused by the owner, without it. An unknown id gives introuvable
  // either way.
  for (const Cas& c : {Cas{"dem-2", true, "acceptee", false}, Cas{"dem-3", true, "refusee", true},
                       Cas{"dem-4", true, "refusee", true}, Cas{"dem-1", false, "refusee", false},
                       Cas{"dem-inconnue", true, "introuvable", false}, Cas{"dem-inconnue", false, "introuvable", false}}) {
    const Json r = lire_json(decider_demande_wifi(*serveur.runtime, c.demande, c.accepter));
    EXPECT_EQ(r["decision"], c.decision) << c.demande;
    EXPECT_EQ(r.contains("compte_retire"), c.compte_retire) << c.demande;
    if (c.compte_retire) {
      EXPECT_EQ(r["compte_retire"], true) << c.demande;
    }
    // The state as before, beside it.
    EXPECT_TRUE(r["demandes"].is_array()) << c.demande;
    EXPECT_TRUE(r["sessions"].is_array()) << c.demande;
  }
  // Only dem-2's acceptance made a session.
  EXPECT_EQ(etat.sessions.size(), 1u);
}

TEST_F(WifiDecision, RevocationParJetonEnTempsConstant) {
  // Two sessions of c1: one with token abc, one with an empty token.
  etat.sessions = Json::array({session("abc", "c1", serveur.maintenant()), session("", "c1", serveur.maintenant())});
  // An empty token matches nothing, not even the session whose token is empty, and the command
  // answers Rien.
  EXPECT_EQ(revoquer_session_wifi(*serveur.runtime, "").genre, ResultatCommande::Genre::Rien);
  EXPECT_FALSE(vrai_json(etat.sessions[0], "revoquee"));
  EXPECT_FALSE(vrai_json(etat.sessions[1], "revoquee"));
  // abd differs from abc only in its last character, and revokes nothing.
  revoquer_session_wifi(*serveur.runtime, "abd");
  EXPECT_FALSE(vrai_json(etat.sessions[0], "revoquee"));
  revoquer_session_wifi(*serveur.runtime, "abc");
  EXPECT_TRUE(vrai_json(etat.sessions[0], "revoquee"));
  // Saved as revoked: a later reload leaves it out.
  EtatPartageWifi relu;
  // The reread state shares the server's clock, the one the sessions' times were set against.
  relu.horloge = etat.horloge;
  recharger_etat_wifi(*serveur.runtime, relu);
  // The revoked session is left out of the reload, while the empty-token one, never revoked,
  // remains.
  ASSERT_EQ(relu.sessions.size(), 1u);
  EXPECT_EQ(relu.sessions[0]["token"], "");
}

TEST(WifiDemarrage, PortChoisiArretEtRedemarrageRapide) {
  ServeurEssai serveur;
  // Started with a package identifier, with the test server keeping the chosen port.
  const Json etat = serveur.demarrer(Json{{"identifiant_paquet", "com.essai"}});
  EXPECT_TRUE(etat["actif"].get<bool>());
  const std::uint16_t port = serveur.port;
  ASSERT_NE(port, 0);
  // The base URL is built from the reported address and port.
  EXPECT_EQ(etat["url_base"], "http://" + etat["ip"].get<std::string>() + ":" + std::to_string(port));
  EXPECT_EQ(essais::http(port, "GET", "/api/wifi/info").statut, 200);

  // A start while running keeps the threads, the address and the port, but takes the snapshot in.
  const Json encore = json_lire(demarrer_serveur_wifi(serveur.runtime, 65535, "{}").texte);
  EXPECT_EQ(encore["port"], port);
  EXPECT_EQ(encore["revision"], etat["revision"].get<std::uint64_t>() + 1);

  // Once stopped, the status reports actif false and an empty base URL, but still the last port.
  arreter_serveur_wifi(*serveur.runtime);
  const Json arrete = json_lire(etat_serveur_wifi(*serveur.runtime).texte);
  EXPECT_FALSE(arrete["actif"].get<bool>());
  EXPECT_EQ(arrete["url_base"], "");
  EXPECT_EQ(arrete["port"], port);

  // Restarted at once: the first server's listener is gone, only the new one answers.
  serveur.demarrer(Json::object());
  // The restart binds a different port, and connecting to the old one fails.
  EXPECT_NE(serveur.port, port);
  EXPECT_LT(essais::connecter_boucle(port), 0);
  EXPECT_EQ(essais::http(serveur.port, "GET", "/api/wifi/info").statut, 200);
}

TEST(WifiDemarrage, PortOccupePasseAuSuivant) {
  // Hold a port of our own, then ask for it.
  const int occupe = ::socket(AF_INET, SOCK_STREAM, 0);
  // sin_port is left at zero by the value-initialisation, so bind lets the system pick a free
  // port, which getsockname reads back.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(occupe, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(::listen(occupe, 1), 0);
  socklen_t taille = sizeof a;
  ::getsockname(occupe, reinterpret_cast<sockaddr*>(&a), &taille);
  const std::uint16_t pris = ntohs(a.sin_port);

  ServeurEssai serveur;
  // Asked for the held port, the server starts on another one instead of failing.
  const ResultatCommande r = demarrer_serveur_wifi(serveur.runtime, pris, "{}");
  ASSERT_TRUE(r.reussi()) << r.texte;
  const Json etat = json_lire(r.texte);
  EXPECT_NE(etat["port"], pris);
  EXPECT_TRUE(etat["actif"].get<bool>());
  ::close(occupe);
}

// The state file's folder is named after the snapshot's package identifier: only the owner's own
// form is taken; any other is refused by both commands that carry a snapshot, and nothing changes.
TEST(WifiSnapshot, IdentifiantDePaquetDeLaFormeDuProprietaireSeulement) {
  // Exactly IDENTIFIANT_PAQUET_MAX characters, four for "com." and the rest the letter a; one more
  // character is refused.
  const std::string long_admis = "com." + std::string(IDENTIFIANT_PAQUET_MAX - 4, 'a');
  // The cases show the accepted form: dot-separated segments, at least two, none empty, each
  // starting with an ASCII letter and holding only ASCII letters, digits and underscores. No
  // spaces, slashes, hyphens, control bytes or accented letters are accepted.
  const std::pair<std::string, bool> cas[] = {
      {"com.kestro.ombreval", true}, {"com.kestro.app", true}, {"autre.paquet", true},
      {"Org.Exemple_2.app3", true},  {"a.b", true},            {long_admis, true},
      {long_admis + "a", false},     {"com." + std::string(296, 'a'), false},
      {std::string(300, 'a'), false}, {"", false},             {"autre", false},
      {"..", false},                 {".", false},             {"/", false},
      {"com/kestro", false},         {"com..kestro", false},   {".com.kestro", false},
      {"com.kestro.", false},        {"com.kestro.ombréval", false}, {"com.1kestro", false},
      {"com._kestro", false},        {"com.kes-tro", false},   {"com.kes tro", false},
      {" com.kestro", false},        {"com.kestro\n", false}, {"../../etc", false},
      {std::string("com.kes\0tro", 11), false}};
  for (const auto& [identifiant, admis] : cas) {
    // The failure label shows at most 40 characters of the identifier plus its full length, since
    // some identifiers run to hundreds of characters or hold control bytes.
    const std::string nom = identifiant.substr(0, 40) + " (" + std::to_string(identifiant.size()) + ")";
    EXPECT_EQ(identifiant_paquet_admis(identifiant), admis) << nom;
    const std::string snapshot = json_compact(Json{{"identifiant_paquet", identifiant}, {"app_nom", "Autre"},
                                                   {"comptes", Json::array({compte("c1")})}});

    // Each identifier is tried on two fresh servers, one through a snapshot push and one through a
    // start, so the two paths are checked separately.
    ServeurEssai pousse;
    const std::string etat_avant = etat_serveur_json(pousse.etat(), false);
    const ResultatCommande maj = maj_snapshot_wifi(*pousse.runtime, snapshot);
    ServeurEssai demarre;
    const ResultatCommande demarrage = demarrer_serveur_wifi(demarre.runtime, 65535, snapshot);
    if (admis) {
      EXPECT_TRUE(maj.reussi()) << nom << " : " << maj.texte;
      EXPECT_EQ(pousse.etat().identifiant_paquet, identifiant) << nom;
      EXPECT_TRUE(demarrage.reussi()) << nom << " : " << demarrage.texte;
      EXPECT_EQ(demarre.etat().identifiant_paquet, identifiant) << nom;
      continue;
    }
    EXPECT_FALSE(maj.reussi()) << nom;
    EXPECT_NE(maj.texte.find("Identifiant de paquet refusé"), std::string::npos) << nom << " : " << maj.texte;
    EXPECT_FALSE(demarrage.reussi()) << nom;
    // Both commands refuse with the same message.
    EXPECT_EQ(demarrage.texte, maj.texte) << nom;
    EXPECT_FALSE(demarre.runtime->en_marche.load()) << nom << " : refused, the server does not start";
    // On refusal, both servers keep their defaults: package com.kestro.app, name KESTRO, no
    // accounts, state file not reloaded, the same status as before, and no KESTRO folder under the
    // test directory.
    for (ServeurEssai* serveur : {&pousse, &demarre}) {
      const EtatPartageWifi& etat = serveur->etat();
      EXPECT_EQ(etat.identifiant_paquet, "com.kestro.app") << nom;
      EXPECT_EQ(etat.app_nom, "KESTRO") << nom;
      EXPECT_TRUE(etat.comptes.empty()) << nom;
      EXPECT_FALSE(etat.etat_fichier_recharge) << nom;
      EXPECT_EQ(etat_serveur_json(etat, false), etat_avant) << nom;
      EXPECT_FALSE(std::filesystem::exists(serveur->dossier.chemin / "KESTRO")) << nom;
    }
  }
  // A member that is no text is still ignored, as before: the rest of the snapshot is taken.
  ServeurEssai serveur;
  // identifiant_paquet given as a number is skipped rather than refused, so app_nom K2 is still
  // taken.
  ASSERT_TRUE(maj_snapshot_wifi(*serveur.runtime, R"({"identifiant_paquet":7,"app_nom":"K2"})").reussi());
  EXPECT_EQ(serveur.etat().identifiant_paquet, "com.kestro.app");
  EXPECT_EQ(serveur.etat().app_nom, "K2");
}

// A state file that cannot be written does not stop the routes (sessions live in memory), but the
// owner's page is told, in the status it reads, until a write goes through.
TEST(WifiDemarrage, FichierDEtatImpossibleAEcrireSignaleJusquAUneEcritureReussie) {
  ServeurEssai serveur;
  // local is a plain file, so no folder under it, the data folder included, can be created. The
  // failure reported is ENOTDIR.
  const auto bloquant = serveur.dossier.chemin / "local";
  std::ofstream(bloquant) << "un fichier, pas un dossier";
  serveur.runtime->configuration.dossier_donnees = (bloquant / "donnees").string();
  const std::string secret(64, 'e');
  Json awa = compte("c-awa");
  awa["identifiant"] = "awa";
  awa["reconnect_secret"] = secret;
  // Started with member awa, who holds a known reconnect secret, so a reconnection can be made
  // without a request.
  serveur.demarrer(Json{{"identifiant_paquet", "com.kestro.ombreval"}, {"comptes", Json::array({awa})}});
  EXPECT_FALSE(lire_json(etat_serveur_wifi(*serveur.runtime)).contains("erreur_fichier_etat")) << "nothing written yet";

  // The reconnection creates a session and tries to save it.
  const auto reconnexion =
      essais::post_json(serveur.port, "/api/wifi/reconnexion", Json{{"identifiant", "awa"}, {"reconnect_secret", secret}});
  EXPECT_EQ(reconnexion.statut, 200) << reconnexion.corps;
  // The state file's path: the data folder, then KESTRO, then the package identifier.
  const std::string fichier =
      (bloquant / "donnees" / "KESTRO" / "com.kestro.ombreval" / "wifi_state.json").string();
  const Json etat = lire_json(etat_serveur_wifi(*serveur.runtime));
  EXPECT_EQ(etat["sessions"].size(), 1u) << "the session is served from memory";
  const std::string erreur = etat.value("erreur_fichier_etat", "");
  // The message names the file between « » and gives the system's text for ENOTDIR.
  EXPECT_NE(erreur.find("« " + fichier + " »"), std::string::npos) << erreur;
  EXPECT_NE(erreur.find("ne peut pas être écrit (" + texte_erreur_systeme(ENOTDIR) + ")"), std::string::npos) << erreur;
  // Every status the owner's page reads carries it: the pull's and a decision's too.
  EXPECT_EQ(lire_json(tirer_mutations_wifi(*serveur.runtime)).value("erreur_fichier_etat", ""), erreur);
  EXPECT_EQ(lire_json(decider_demande_wifi(*serveur.runtime, "dem-inconnue", false)).value("erreur_fichier_etat", ""), erreur);

  // The way cleared, the next write goes through and the message goes.
  std::filesystem::remove(bloquant);
  // Revoking with an empty token revokes nothing, but a save still follows it, and that save now
  // succeeds.
  revoquer_session_wifi(*serveur.runtime, "");
  EXPECT_FALSE(lire_json(etat_serveur_wifi(*serveur.runtime)).contains("erreur_fichier_etat"));
  std::ifstream ecrit(fichier);
  const Json contenu = json_lire(std::string(std::istreambuf_iterator<char>(ecrit), {}));
  ASSERT_TRUE(contenu.is_object());
  // The written file holds awa's reconnection session.
  EXPECT_EQ(contenu["sessions"].size(), 1u);
}

TEST(WifiDemarrage, FichierReluUneSeuleFoisParProcessus) {
  ServeurEssai serveur;
  // The state file is placed before the first start, holding revision 40 and one applied op_uuid.
  const auto chemin = *chemin_etat_wifi(serveur.runtime->configuration, "com.essai");
  std::filesystem::create_directories(chemin.parent_path());
  std::ofstream(chemin) << R"({"revision":40,"applied_op_uuids":["op-ancienne"]})";
  serveur.demarrer(Json{{"identifiant_paquet", "com.essai"}});
  // The first start reads the file: the revision is the file's 40.
  EXPECT_EQ(serveur.etat().revision, 40u);
  EXPECT_EQ(serveur.etat().applied_op_uuids, std::vector<std::string>{"op-ancienne"});

  serveur.arreter();
  // The file is rewritten while the server is stopped, and the second start does not read it
  // again.
  std::ofstream(chemin, std::ios::trunc) << R"({"revision":100,"applied_op_uuids":[]})";
  serveur.demarrer(Json{{"identifiant_paquet", "com.essai"}});
  EXPECT_EQ(serveur.etat().revision, 41u);  // the snapshot's step only, not the file's 100
  EXPECT_EQ(serveur.etat().applied_op_uuids, std::vector<std::string>{"op-ancienne"});
}

TEST(WifiDemarrage, SnapshotIllisibleNEmpechePasLeDemarrage) {
  ServeurEssai serveur;
  const auto chemin = *chemin_etat_wifi(serveur.runtime->configuration, "com.essai");
  std::filesystem::create_directories(chemin.parent_path());
  std::ofstream(chemin) << R"({"revision":40,"applied_op_uuids":["op-ancienne"]})";
  // The snapshot does not parse, yet the server starts, at revision 1; the file under com.essai
  // has not been read yet.
  const ResultatCommande r = demarrer_serveur_wifi(serveur.runtime, 65535, "pas du json");
  ASSERT_TRUE(r.reussi()) << r.texte;
  EXPECT_EQ(json_lire(r.texte)["revision"], 1);
  // The first snapshot that parses, pushed later, reads the file back; saves then write it.
  ASSERT_TRUE(maj_snapshot_wifi(*serveur.runtime, R"({"identifiant_paquet":"com.essai"})").reussi());
  EXPECT_EQ(serveur.etat().revision, 40u);
  EXPECT_EQ(serveur.etat().applied_op_uuids, std::vector<std::string>{"op-ancienne"});
  // Reads the revision stored in the file, or 0 when that member is absent.
  const auto revision_du_fichier = [&] {
    std::ifstream f(chemin);
    return json_lire(std::string(std::istreambuf_iterator<char>(f), {})).value("revision", 0);
  };
  // A revoke with an empty token triggers a save, and the file keeps revision 40, the state's own.
  revoquer_session_wifi(*serveur.runtime, "");
  EXPECT_EQ(revision_du_fichier(), 40);
  // Another snapshot steps the revision to 41, which the next save writes.
  ASSERT_TRUE(maj_snapshot_wifi(*serveur.runtime, R"({"identifiant_paquet":"com.essai"})").reussi());
  revoquer_session_wifi(*serveur.runtime, "");
  EXPECT_EQ(revision_du_fichier(), 41);
}

}  // namespace
}  // namespace kestro
