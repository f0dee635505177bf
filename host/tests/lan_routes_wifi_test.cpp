// The JSON API over loopback against a fixture snapshot: sign-in, session check, join routes,
// snapshot and mutations, with their check orders, messages and guessing limits.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <thread>

#include "commun/empreinte_sha256.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/decouverte_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/tentatives_wifi.h"
#include "lan_outils_test.h"

namespace kestro {
namespace {

using essais::http;
using essais::post_json;
using essais::ReponseBrute;
using essais::ServeurEssai;

constexpr std::uint64_t T0 = 1780000000000ULL;
const std::string SECRET_GEST(64, 's');

Json snapshot_essai() {
  return Json{
      {"app_nom", "KESTRO"},
      {"identifiant_paquet", "com.kestro.ombreval"},
      {"structure", Json{{"nomOrganisme", "Résidence Les Palmiers"}}},
      {"comptes",
       Json::array({
           Json{{"id", "c-op"}, {"identifiant", "Awa.Diallo"}, {"nom_complet", "Awa Diallo"}, {"role", "operateur"},
                {"actif", true}, {"sel_hex", "aa11"}, {"pin_hash_hex", "pin-op"}, {"premier_acces", false}},
           Json{{"id", "c-lec"}, {"identifiant", "lecteur"}, {"role", "lecteur"}, {"actif", true},
                {"pin_hash_hex", "pin-lec"}, {"mot_de_passe_hash_hex", "mdp-lec"}},
           Json{{"id", "c-rev"}, {"identifiant", "ancien"}, {"role", "operateur"}, {"actif", false},
                {"pin_hash_hex", "pin-rev"}, {"reconnect_secret", std::string(64, 'r')}},
           Json{{"id", "c-ges"}, {"identifiant", "gest"}, {"role", "gestionnaire"}, {"actif", true},
                {"pin_hash_hex", "pin-ges"}, {"reconnect_secret", SECRET_GEST}},
           Json{{"id", "c-new"}, {"identifiant", "nouveau"}, {"role", "operateur"}, {"actif", true},
                {"pin_hash_hex", "pin-new"}, {"sel_hex", "vieux"}, {"premier_acces", true}},
           Json{{"id", "c-sans"}, {"identifiant", "sansrole"}, {"actif", true}, {"pin_hash_hex", "pin-sans"}},
       })},
      {"invitations",
       Json::array({
           Json{{"code", "123456"}, {"collaborateur_id", "c-op"}, {"identifiant", "awa.diallo"}, {"express", true},
                {"statut", "active"}, {"expire_le_ms", T0 + 900000}},
           Json{{"code", "654321"}, {"collaborateur_id", "c-new"}, {"express", false}, {"statut", "active"},
                {"expire_le_ms", T0 + 900000}},
           Json{{"code", "111111"}, {"collaborateur_id", "c-op"}, {"statut", "consommee"}},
           Json{{"code", "222222"}, {"collaborateur_id", "c-op"}, {"statut", "annulee"}},
           Json{{"code", "333333"}, {"collaborateur_id", "c-op"}, {"statut", "active"}, {"expire_le_ms", T0 - 1}},
           Json{{"code", "444444"}, {"collaborateur_id", "inconnu"}, {"identifiant", "personne"}, {"statut", "active"}},
           Json{{"code", "555555"}, {"collaborateur_id", "c-rev"}, {"statut", "active"}},
           Json{{"code", "777777"}, {"identifiant", "GEST"}, {"statut", "active"}},
       })},
      {"tables", Json{{"residents", Json::array({Json{{"id", "r1"}, {"nom", "Fall"}, {"version_enregistrement", 5},
                                                      {"cree_le", "2026-01-01T00:00:00.000Z"}}})},
                      {"activites", Json::array()},
                      {"comptes", Json::array()}}},
      {"tombstones", Json::array({Json{{"table", "activites"}, {"id", "a-morte"}, {"deleted_at", "x"}}})},
  };
}

struct WifiRoutes : ::testing::Test {
  ServeurEssai serveur{T0};
  void SetUp() override { serveur.demarrer(snapshot_essai()); }
  EtatPartageWifi& etat() { return serveur.etat(); }

  ReponseBrute get(const std::string& cible, const std::string& jeton = "") {
    return http(serveur.port, "GET", cible, "", jeton);
  }
  ReponseBrute post(const std::string& cible, const Json& corps, const std::string& jeton = "") {
    return post_json(serveur.port, cible, corps, jeton);
  }
  // Signs in and answers the token.
  std::string connecter(const std::string& identifiant, const std::string& pin, const std::string& mdp = "") {
    const auto r = post("/api/wifi/login", Json{{"identifiant", identifiant}, {"pin_hash_hex", pin},
                                                {"mot_de_passe_hash_hex", mdp}});
    EXPECT_EQ(r.statut, 200) << r.corps;
    return r.json().value("token", "");
  }
  Json mutation(const std::string& op, Json extra) {
    Json m{{"op_uuid", op}, {"type", "upsert"}, {"table", "residents"}};
    for (auto& [k, v] : extra.items()) m[k] = v;
    return m;
  }
  void attendu(const ReponseBrute& r, int statut, const std::string& message) {
    EXPECT_EQ(r.statut, statut) << r.corps;
    EXPECT_EQ(r.json().value("erreur", ""), message) << r.corps;
  }
};

// ---- Information, salt, sign-in, sign-out ----

TEST_F(WifiRoutes, SelParIdentifiantSansCasseNiEspaces) {
  auto r = get("/api/wifi/salt?identifiant=%20AWA.diallo+");
  EXPECT_EQ(r.statut, 200);
  EXPECT_EQ(r.corps, R"({"a_mot_de_passe":false,"ok":true,"premier_acces":false,"sel_hex":"aa11"})");
  EXPECT_EQ(get("/api/wifi/salt?identifiant=lecteur").json()["a_mot_de_passe"], true);
  attendu(get("/api/wifi/salt?identifiant=ancien"), 403, "Ce compte a été révoqué par le Propriétaire.");
}

TEST_F(WifiRoutes, IdentifiantInconnuAnnonceCommeTel) {
  // A typo gets its own clear message, at the salt route as at the sign-in, however often asked.
  for (const char* identifiant : {"personne", "%20PERSONNE", ""}) {
    attendu(get(std::string("/api/wifi/salt?identifiant=") + identifiant), 404,
            "Identifiant collaborateur introuvable sur l'appareil maître.");
  }
  attendu(get("/api/wifi/salt"), 404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  for (int i = 0; i < 8; ++i) {
    attendu(post("/api/wifi/login", Json{{"identifiant", "personne"}, {"pin_hash_hex", "x"}}), 401,
            "Identifiant introuvable sur l'appareil maître.");
  }
  // Those refusals are no wrong PINs: the address still signs in.
  connecter("awa.diallo", "pin-op");
  // No secret is drawn or kept for unknown identifiers; one an older build left is not read.
  const auto dossier = chemin_etat_wifi(serveur.runtime->configuration, "com.kestro.ombreval")->parent_path();
  EXPECT_FALSE(std::filesystem::exists(dossier / "wifi_sel_secret"));
  std::ofstream(dossier / "wifi_sel_secret") << std::string(64, 'a') << "\n";
  ServeurEssai apres{T0};
  apres.runtime->configuration.dossier_donnees = serveur.dossier.chemin.string();
  apres.demarrer(snapshot_essai());
  EXPECT_EQ(http(apres.port, "GET", "/api/wifi/salt?identifiant=personne").statut, 404);
}

TEST_F(WifiRoutes, ConnexionVerificationsDansLOrdre) {
  attendu(post("/api/wifi/login", Json{{"identifiant", "personne"}, {"pin_hash_hex", "x"}}), 401,
          "Identifiant introuvable sur l'appareil maître.");
  attendu(post("/api/wifi/login", Json{{"identifiant", "ancien"}, {"pin_hash_hex", "pin-rev"}}), 403,
          "Ce compte collaborateur a été révoqué par le Propriétaire.");
  attendu(post("/api/wifi/login", Json{{"identifiant", "awa.diallo"}, {"pin_hash_hex", ""}}), 401, "Code PIN incorrect.");
  attendu(post("/api/wifi/login", Json{{"identifiant", "awa.diallo"}, {"pin_hash_hex", "pin-oq"}}), 401,
          "Code PIN incorrect.");
  attendu(post("/api/wifi/login", Json{{"identifiant", "lecteur"}, {"pin_hash_hex", "pin-lec"}}), 401,
          "Mot de passe incorrect.");
  attendu(post("/api/wifi/login", Json{{"identifiant", "lecteur"}, {"pin_hash_hex", "pin-lec"},
                                       {"mot_de_passe_hash_hex", "mdp-leX"}}),
          401, "Mot de passe incorrect.");
  EXPECT_TRUE(etat().sessions.empty());

  // An account without a password hash takes any password; the identifier is trimmed and lowered.
  const auto r = post("/api/wifi/login", Json{{"identifiant", "  AWA.Diallo "}, {"pin_hash_hex", "pin-op"},
                                              {"mot_de_passe_hash_hex", "nimporte"}, {"device_label", 42}});
  ASSERT_EQ(r.statut, 200) << r.corps;
  const Json j = r.json();
  EXPECT_EQ(j["token"].get<std::string>().size(), 64u);
  EXPECT_EQ(j["structure"]["nomOrganisme"], "Résidence Les Palmiers");
  EXPECT_EQ(j["revision"], etat().revision);
  for (const char* secret : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex", "reconnect_secret"}) {
    EXPECT_FALSE(j["compte"].contains(secret)) << secret;
  }
  ASSERT_EQ(etat().sessions.size(), 1u);
  const Json& s = etat().sessions[0];
  EXPECT_EQ(s["identifiant"], "Awa.Diallo");
  EXPECT_EQ(s["device_label"], "Appareil collaborateur");
  EXPECT_EQ(s["cree_le_ms"], T0);
  EXPECT_EQ(s["expire_le_ms"], T0 + 86400000);
  // Saved at once.
  const auto chemin = *chemin_etat_wifi(serveur.runtime->configuration, "com.kestro.ombreval");
  EXPECT_TRUE(std::filesystem::exists(chemin));
}

TEST_F(WifiRoutes, PremierAccesEtInvitationConsommee) {
  Json demande{{"identifiant", "nouveau"}, {"pin_hash_hex", "pin-new"}, {"code_invite", " 654321 "},
               {"nouveau_sel_hex", "sel2"}, {"nouveau_pin_hash_hex", "pin2"}};
  attendu(post("/api/wifi/login", demande), 400,
          "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau PIN "
          "à 6 chiffres.");
  EXPECT_EQ(etat().invitations[1]["statut"], "active");
  EXPECT_TRUE(etat().sessions.empty());

  demande["nouveau_mdp_hash_hex"] = "mdp2";
  demande["device_label"] = std::string(100, 'e');
  const auto r = post("/api/wifi/login", demande);
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(r.json()["compte"]["premier_acces"], false);
  const Json& compte = etat().comptes[4];
  EXPECT_EQ(compte["sel_hex"], "sel2");
  EXPECT_EQ(compte["pin_hash_hex"], "pin2");
  EXPECT_EQ(compte["mot_de_passe_hash_hex"], "mdp2");
  EXPECT_TRUE(etat().comptes_modifies);
  EXPECT_EQ(etat().invitations[1]["statut"], "consommee");
  EXPECT_TRUE(etat().invitations_modifiees);
  EXPECT_EQ(etat().sessions[0]["device_label"], std::string(80, 'e'));
  // The old PIN no longer opens it; the new credentials do.
  attendu(post("/api/wifi/login", Json{{"identifiant", "nouveau"}, {"pin_hash_hex", "pin-new"}}), 401,
          "Code PIN incorrect.");
  connecter("nouveau", "pin2", "mdp2");
}

TEST_F(WifiRoutes, DeconnexionSansJetonEtAvecJeton) {
  const std::string jeton = connecter("awa.diallo", "pin-op");
  const auto chemin = *chemin_etat_wifi(serveur.runtime->configuration, "com.kestro.ombreval");
  std::filesystem::remove(chemin);
  // A logout that ends no session (no token, an unknown one) answers as always and writes nothing.
  for (const std::string& autre : {std::string(), std::string(64, 'f')}) {
    const auto r = post("/api/wifi/logout", Json::object(), autre);
    EXPECT_EQ(r.statut, 200);
    EXPECT_EQ(r.corps, R"({"ok":true})");
  }
  EXPECT_FALSE(std::filesystem::exists(chemin));
  EXPECT_FALSE(vrai_json(etat().sessions[0], "revoquee"));
  // The session's own logout ends it, and the file says so.
  EXPECT_EQ(post("/api/wifi/logout", Json::object(), jeton).corps, R"({"ok":true})");
  EXPECT_TRUE(vrai_json(etat().sessions[0], "revoquee"));
  ASSERT_TRUE(std::filesystem::exists(chemin));
  attendu(get("/api/wifi/snapshot", jeton), 401, "Session révoquée par le Propriétaire.");
  // Once ended, logging it out again ends nothing: the file is not written again.
  std::filesystem::remove(chemin);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(post("/api/wifi/logout", Json::object(), jeton).statut, 200);
  EXPECT_FALSE(std::filesystem::exists(chemin));
}

TEST_F(WifiRoutes, IdentifiantsEgauxAuxCassesPresLePremierCompteGagne) {
  Json double_compte{{"id", "c-double"}, {"identifiant", "AWA.DIALLO"}, {"role", "gestionnaire"}, {"actif", true},
                     {"sel_hex", "bb22"}, {"pin_hash_hex", "pin-double"}, {"reconnect_secret", std::string(64, 'd')}};
  etat().comptes.push_back(double_compte);
  EXPECT_EQ(get("/api/wifi/salt?identifiant=awa.diallo").json()["sel_hex"], "aa11");
  attendu(post("/api/wifi/login", Json{{"identifiant", "AWA.DIALLO"}, {"pin_hash_hex", "pin-double"}}), 401,
          "Code PIN incorrect.");
  attendu(post("/api/wifi/reconnexion", Json{{"identifiant", "awa.diallo"}, {"reconnect_secret", std::string(64, 'd')}}),
          401, "Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.");
}

// ---- Session check ----

TEST_F(WifiRoutes, ControleDeSessionDansLOrdre) {
  attendu(get("/api/wifi/snapshot"), 401, "Jeton de session manquant.");
  attendu(get("/api/wifi/snapshot", std::string(64, '0')), 401, "Session inconnue ou expirée.");

  const std::string jeton = connecter("awa.diallo", "pin-op");
  serveur.avancer(300000);
  EXPECT_EQ(get("/api/wifi/snapshot", jeton).statut, 200);  // exactly 5 minutes idle passes
  serveur.avancer(300001);
  attendu(get("/api/wifi/snapshot", jeton), 401, "Session expirée après 5 minutes d'inactivité.");
  EXPECT_TRUE(vrai_json(etat().sessions[0], "revoquee"));
  attendu(get("/api/wifi/snapshot", jeton), 401, "Session révoquée par le Propriétaire.");

  // Kept active every 4 minutes, the session still ends after 24 hours.
  const std::string jour = connecter("awa.diallo", "pin-op");
  const std::uint64_t fin = serveur.maintenant() + 86400000;
  while (serveur.maintenant() + 240000 <= fin) {
    serveur.avancer(240000);
    ASSERT_EQ(get("/api/wifi/snapshot", jour).statut, 200);
  }
  serveur.horloge->store(fin);
  EXPECT_EQ(get("/api/wifi/snapshot", jour).statut, 200);  // its expiry instant still passes
  serveur.horloge->store(fin + 1);
  attendu(get("/api/wifi/snapshot", jour), 401, "Session expirée (durée maximale de 24 heures atteinte).");

  // Account gone, then account deactivated by the owner.
  const std::string op = connecter("awa.diallo", "pin-op");
  Json comptes = etat().comptes;
  comptes[0]["id"] = "c-op-renomme";
  etat().comptes = comptes;
  attendu(get("/api/wifi/snapshot", op), 401, "Compte collaborateur introuvable.");
  EXPECT_FALSE(vrai_json(etat().sessions.back(), "revoquee"));
  comptes[0]["id"] = "c-op";
  comptes[0]["actif"] = false;
  etat().comptes = comptes;
  attendu(get("/api/wifi/snapshot", op), 401, "Ce compte a été révoqué par le Propriétaire.");
  EXPECT_TRUE(vrai_json(etat().sessions.back(), "revoquee"));

  // Only a refusal whose account the owner withdrew says so: a phone keeping that member's changes
  // then tells them the changes go only if the account is reactivated. The session ended by the
  // withdrawal still says it, on every protected route, its body read or not.
  EXPECT_EQ(get("/api/wifi/snapshot", op).json().value("compte_retire", false), true);
  const auto mutation_retiree = post("/api/wifi/mutate", mutation("op-retire", Json{{"record", Json{{"id", "r-x"}}}}), op);
  attendu(mutation_retiree, 401, "Session révoquée par le Propriétaire.");
  EXPECT_EQ(mutation_retiree.json().value("compte_retire", false), true);
  comptes[0]["actif"] = true;
  etat().comptes = comptes;
  for (const auto& refus : {get("/api/wifi/snapshot"), get("/api/wifi/snapshot", std::string(64, '0')),
                            get("/api/wifi/snapshot", jeton), get("/api/wifi/snapshot", jour),
                            get("/api/wifi/snapshot", op)}) {
    EXPECT_EQ(refus.statut, 401);
    EXPECT_FALSE(refus.json().contains("compte_retire")) << refus.corps;
  }
}

// ---- Join routes ----

TEST_F(WifiRoutes, RejoindreRefusDansLOrdre) {
  attendu(post("/api/wifi/rejoindre", Json{{"code", "999999"}}), 404,
          "Code d'invitation introuvable sur l'appareil maître.");
  attendu(post("/api/wifi/rejoindre", Json{{"code", "111111"}}), 400, "Cette invitation a déjà été utilisée.");
  attendu(post("/api/wifi/rejoindre", Json{{"code", "222222"}}), 400, "Cette invitation a été annulée.");
  for (int fois = 0; fois < 2; ++fois) {
    attendu(post("/api/wifi/rejoindre", Json{{"code", "333333"}}), 400,
            "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
    EXPECT_EQ(etat().invitations[4]["statut"], "expiree");
  }
  attendu(post("/api/wifi/rejoindre", Json{{"code", "444444"}}), 404, "Compte collaborateur associé introuvable.");
  attendu(post("/api/wifi/rejoindre", Json{{"code", "555555"}}), 403, "Ce compte collaborateur a été révoqué.");
  // Found by identifier when the id does not match; no expiry time means no expiry.
  serveur.avancer(86400000);
  const auto par_identifiant = post("/api/wifi/rejoindre", Json{{"code", "777777"}});
  EXPECT_EQ(par_identifiant.statut, 200);
  EXPECT_EQ(par_identifiant.json()["identifiant"], "gest");
}

TEST_F(WifiRoutes, RejoindreFormulaireIdentifiants) {
  const auto r = post("/api/wifi/rejoindre", Json{{"code", " 654321\t"}});
  ASSERT_EQ(r.statut, 200);
  EXPECT_EQ(r.corps, R"({"a_mot_de_passe":false,"identifiant":"nouveau","nom_complet":"","ok":true,)"
                     R"("premier_acces":true,"role":"operateur","sel_hex":"vieux"})");
  EXPECT_EQ(etat().invitations[1]["statut"], "reservee");
  EXPECT_TRUE(etat().invitations_modifiees);
  EXPECT_EQ(post("/api/wifi/rejoindre", Json{{"code", "654321"}}).statut, 200);  // "reservee" passes again
  EXPECT_TRUE(etat().demandes.empty());
}

TEST_F(WifiRoutes, InvitationRapideDemandeAccepteeParLeProprietaire) {
  auto r = post("/api/wifi/rejoindre", Json{{"code", "123456"}, {"device_label", "Téléphone 1"}});
  ASSERT_EQ(r.statut, 200) << r.corps;
  Json j = r.json();
  EXPECT_TRUE(j["attente_approbation"].get<bool>());
  EXPECT_EQ(j["structure_nom"], "Résidence Les Palmiers");
  const std::string id = j["demande_id"];
  EXPECT_EQ(id.size(), 20u);
  EXPECT_EQ(id.rfind("dem-", 0), 0u);
  // Presented again by the same device while waiting: the same request.
  serveur.avancer(1000);
  r = post("/api/wifi/rejoindre", Json{{"code", "123456"}, {"device_label", "Téléphone 1"}});
  EXPECT_EQ(r.json()["demande_id"], id);
  ASSERT_EQ(etat().demandes.size(), 1u);
  EXPECT_EQ(etat().demandes[0]["device_label"], "Téléphone 1");
  EXPECT_EQ(etat().demandes[0]["cree_le_ms"], T0);

  EXPECT_EQ(get("/api/wifi/statut-demande?demande_id=" + id).corps, R"({"ok":true,"statut":"en_attente"})");
  const Json etat_proprietaire = json_lire(etat_serveur_wifi(*serveur.runtime).texte);
  ASSERT_EQ(etat_proprietaire["demandes"].size(), 1u);

  decider_demande_wifi(*serveur.runtime, id, true);
  for (int fois = 0; fois < 2; ++fois) {  // the same answer can be asked for again
    r = get("/api/wifi/statut-demande?demande_id=%20" + id);
    ASSERT_EQ(r.statut, 200);
    j = r.json();
    EXPECT_EQ(j["statut"], "acceptee");
    EXPECT_EQ(j["token"], etat().sessions[0]["token"]);
    EXPECT_EQ(j["reconnect_secret"].get<std::string>().size(), 64u);
    EXPECT_FALSE(j["compte"].contains("reconnect_secret"));
    EXPECT_EQ(j["compte"]["id"], "c-op");
  }
  EXPECT_EQ(get("/api/wifi/snapshot", j["token"]).statut, 200);
  EXPECT_EQ(etat().invitations[0]["statut"], "consommee");

  // The account removed since: the answer is refused.
  etat().comptes[0]["actif"] = false;
  attendu(get("/api/wifi/statut-demande?demande_id=" + id), 403, "Ce compte a été retiré par le patron.");
  attendu(get("/api/wifi/statut-demande?demande_id=dem-0000"), 404,
          "Demande expirée : saisissez à nouveau un code à 6 chiffres.");
  attendu(get("/api/wifi/statut-demande"), 404, "Demande expirée : saisissez à nouveau un code à 6 chiffres.");
}

TEST_F(WifiRoutes, DemandeRefuseeSuivieSurLeStatutPuisNouvelleDemande) {
  etat().comptes[3]["express_wifi"] = true;  // quick path for this account whatever the invitation
  const std::string id = post("/api/wifi/rejoindre", Json{{"code", "777777"}}).json()["demande_id"];
  decider_demande_wifi(*serveur.runtime, id, false);
  const auto r = get("/api/wifi/statut-demande?demande_id=" + id);
  EXPECT_EQ(r.statut, 200);
  EXPECT_EQ(r.corps, R"({"erreur":"Le patron a refusé cette demande : rapprochez-vous de lui si besoin.",)"
                     R"("ok":false,"statut":"refusee"})");
  EXPECT_EQ(etat().invitations[7]["statut"], "annulee");
  etat().invitations[7]["statut"] = "active";
  const std::string autre = post("/api/wifi/rejoindre", Json{{"code", "777777"}}).json()["demande_id"];
  EXPECT_NE(autre, id);
}

TEST_F(WifiRoutes, DeuxAppareilsSurUnMemeCodeOntChacunLeurDemande) {
  const auto presenter = [&](const char* libelle, const char* source) {
    return post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "123456"}, {"device_label", libelle}}, "",
                     source);
  };
  const std::string membre = presenter("Téléphone Android", "127.0.5.1").json()["demande_id"];
  // A stranger with the same code: another label, or the same label from another device.
  const std::string autre_libelle = presenter("Ordinateur Windows", "127.0.5.2").json()["demande_id"];
  const std::string meme_libelle = presenter("Téléphone Android", "127.0.5.3").json()["demande_id"];
  EXPECT_NE(autre_libelle, membre);
  EXPECT_NE(meme_libelle, membre);
  EXPECT_NE(meme_libelle, autre_libelle);
  // The member presenting again keeps its own request, its label untouched by the others.
  EXPECT_EQ(presenter("Téléphone Android", "127.0.5.1").json()["demande_id"], membre);
  ASSERT_EQ(etat().demandes.size(), 3u);
  EXPECT_EQ(etat().demandes[0]["device_label"], "Téléphone Android");
  EXPECT_EQ(etat().demandes[1]["device_label"], "Ordinateur Windows");

  // The owner sees three requests, refuses the strangers and accepts the member's.
  const Json vu = json_lire(etat_serveur_wifi(*serveur.runtime).texte);
  ASSERT_EQ(vu["demandes"].size(), 3u);
  decider_demande_wifi(*serveur.runtime, autre_libelle, false);
  decider_demande_wifi(*serveur.runtime, meme_libelle, false);
  decider_demande_wifi(*serveur.runtime, membre, true);
  const Json accepte = get("/api/wifi/statut-demande?demande_id=" + membre).json();
  EXPECT_EQ(accepte["statut"], "acceptee");
  EXPECT_EQ(accepte["token"].get<std::string>().size(), 64u);
  for (const std::string& id : {autre_libelle, meme_libelle}) {
    const Json refuse = get("/api/wifi/statut-demande?demande_id=" + id).json();
    EXPECT_EQ(refuse["statut"], "refusee");
    EXPECT_FALSE(refuse.contains("token"));
    EXPECT_FALSE(refuse.contains("reconnect_secret"));
  }
  ASSERT_EQ(etat().sessions.size(), 1u);
}

TEST_F(WifiRoutes, DemandesEnAttenteBorneesParCode) {
  for (int i = 1; i <= 4; ++i) {
    const std::string source = "127.0.6." + std::to_string(i);
    EXPECT_EQ(post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "123456"}}, "", source.c_str()).statut, 200);
  }
  attendu(post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "123456"}}, "", "127.0.6.5"), 429,
          "Trop de demandes en attente pour cette invitation : le propriétaire doit d'abord y répondre.");
  EXPECT_EQ(etat().demandes.size(), 4u);
  // A device already waiting is still answered with its request; a decision makes room.
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "123456"}}, "", "127.0.6.2").statut, 200);
  decider_demande_wifi(*serveur.runtime, etat().demandes[3]["id"].get<std::string>(), false);
  etat().invitations[0]["statut"] = "active";
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "123456"}}, "", "127.0.6.5").statut, 200);
}

TEST_F(WifiRoutes, ReconnexionParSecret) {
  const auto refus_patron = "Votre session a été révoquée par le patron : demandez-lui une nouvelle invitation si besoin.";
  const auto refus_secret = "Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.";
  struct Cas {
    Json corps;
    std::string message;
  };
  const Cas refus[] = {
      {Json{{"identifiant", "personne"}, {"reconnect_secret", SECRET_GEST}}, refus_patron},
      {Json{{"identifiant", "ancien"}, {"reconnect_secret", std::string(64, 'r')}}, refus_patron},
      {Json{{"identifiant", "gest"}, {"reconnect_secret", std::string(64, 't')}}, refus_secret},
      {Json{{"identifiant", "gest"}}, refus_secret},
      {Json{{"identifiant", "awa.diallo"}, {"reconnect_secret", ""}}, refus_secret},
  };
  for (const Cas& c : refus) {
    const auto r = post("/api/wifi/reconnexion", c.corps);
    EXPECT_EQ(r.statut, 401);
    EXPECT_EQ(r.json()["revoque"], true);
    EXPECT_EQ(r.json()["erreur"], c.message);
    // Only the withdrawn account ("ancien") is said to be withdrawn.
    EXPECT_EQ(r.json().value("compte_retire", false), c.corps["identifiant"] == "ancien") << r.corps;
  }
  EXPECT_TRUE(etat().sessions.empty());
  const auto r = post("/api/wifi/reconnexion", Json{{"identifiant", " GEST "}, {"reconnect_secret", " " + SECRET_GEST}});
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(r.json()["compte"]["role"], "gestionnaire");
  EXPECT_EQ(etat().sessions.size(), 1u);
  EXPECT_EQ(etat().comptes[3]["reconnect_secret"], SECRET_GEST);
  EXPECT_EQ(get("/api/wifi/snapshot", r.json()["token"]).statut, 200);
}

// The owner renews a member's secret (one device withdrawn): every session opened with the old
// secret ends when the server takes the new one, the old secret opens none, a PIN session and the
// new secret go on; a snapshot that does not carry the secret yet ends nothing.
TEST_F(WifiRoutes, SecretRenouveleFermeLesSessionsOuvertesAvecLAncien) {
  const auto reconnecter = [&](const std::string& secret) {
    return post("/api/wifi/reconnexion", Json{{"identifiant", "gest"}, {"reconnect_secret", secret}, {"device_label", "Tél."}});
  };
  const std::string ancienne = reconnecter(SECRET_GEST).json().value("token", "");
  const std::string par_pin = connecter("gest", "pin-ges");
  ASSERT_EQ(get("/api/wifi/snapshot", ancienne).statut, 200);
  // Accepting a join request hands the device the same secret with its session.
  etat().comptes[3]["express_wifi"] = true;
  const std::string demande = post("/api/wifi/rejoindre", Json{{"code", "777777"}, {"device_label", "Tablette"}}).json()["demande_id"];
  decider_demande_wifi(*serveur.runtime, demande, true);
  const std::string acceptee = get("/api/wifi/statut-demande?demande_id=" + demande).json().value("token", "");
  ASSERT_EQ(get("/api/wifi/snapshot", acceptee).statut, 200);

  // The owner's reports and pulls never show what a session was opened with.
  for (const Json& s : json_lire(etat_serveur_wifi(*serveur.runtime).texte)["sessions"]) {
    EXPECT_FALSE(s.contains(std::string(CLE_EMPREINTE_SECRET))) << s;
  }

  // A snapshot built before the owner had a secret for the account ends nothing.
  Json sans_secret = snapshot_essai();
  sans_secret["comptes"][3].erase("reconnect_secret");
  ASSERT_TRUE(maj_snapshot_wifi(*serveur.runtime, json_compact(sans_secret)).reussi());
  EXPECT_EQ(get("/api/wifi/snapshot", ancienne).statut, 200);

  const std::string nouveau(64, 'n');
  Json renouvele = snapshot_essai();
  renouvele["comptes"][3]["reconnect_secret"] = nouveau;
  ASSERT_TRUE(maj_snapshot_wifi(*serveur.runtime, json_compact(renouvele)).reussi());
  const Json liste = json_lire(etat_serveur_wifi(*serveur.runtime).texte)["sessions"];
  ASSERT_EQ(liste.size(), 1u);
  EXPECT_EQ(liste[0]["token"], par_pin);
  attendu(get("/api/wifi/snapshot", ancienne), 401, "Session révoquée par le Propriétaire.");
  attendu(get("/api/wifi/snapshot", acceptee), 401, "Session révoquée par le Propriétaire.");
  EXPECT_EQ(get("/api/wifi/snapshot", par_pin).statut, 200);
  attendu(reconnecter(SECRET_GEST), 401, "Votre session a été révoquée : saisissez un nouveau code à 6 chiffres.");
  const std::string suivante = reconnecter(nouveau).json().value("token", "");
  EXPECT_EQ(get("/api/wifi/snapshot", suivante).statut, 200);

  // A session the take did not end (one reloaded from the state file) is refused at its next request.
  etat().sessions.push_back(etat().sessions.back());
  etat().sessions.back()["token"] = std::string(64, 'f');
  etat().sessions.back()[std::string(CLE_EMPREINTE_SECRET)] = empreinte_sha256_hex(SECRET_GEST);
  attendu(get("/api/wifi/snapshot", std::string(64, 'f')), 401, "Session révoquée par le Propriétaire.");
}

// ---- Snapshot and mutations ----

TEST_F(WifiRoutes, SnapshotPourToutRole) {
  const std::string jeton = connecter("lecteur", "pin-lec", "mdp-lec");
  const auto r = get("/api/wifi/snapshot", jeton);
  ASSERT_EQ(r.statut, 200);
  const Json j = r.json();
  EXPECT_EQ(j["compte"]["id"], "c-lec");
  EXPECT_FALSE(j["compte"].contains("pin_hash_hex"));
  EXPECT_EQ(j["tables"]["residents"][0]["version_enregistrement"], 5);
  EXPECT_EQ(j["tombstones"].size(), 1u);
  EXPECT_EQ(j["revision"], etat().revision);
  EXPECT_EQ(r.corps, json_compact(j));  // members in key order

  // Only module tables go out, whatever the owner's snapshot held.
  ASSERT_TRUE(maj_snapshot_wifi(*serveur.runtime,
                                R"({"tables":{"residents":[],"comptes":[{"pin_hash_hex":"x"}],"parametres":[],)"
                                R"("meta":[],"journal":[],"formation":[],"activites":[]}})")
                  .reussi());
  const Json tables = get("/api/wifi/snapshot", jeton).json()["tables"];
  EXPECT_EQ(json_compact(tables), R"({"activites":[],"residents":[]})");
}

TEST_F(WifiRoutes, SuiteDeVersionsConflitForceEtRejeu) {
  const std::string jeton = connecter("awa.diallo", "pin-op");
  const std::uint64_t revision = etat().revision;
  const auto fiche = [](const std::string& nom) {
    return Json{{"id", "r1"}, {"nom", nom}, {"cree_le", "1999"}, {"version_enregistrement", 99}, {"est_formation", true}};
  };
  auto r = post("/api/wifi/mutate", mutation("op-1", {{"record", fiche("A")}, {"base_version", 3}}), jeton);
  EXPECT_EQ(r.statut, 409);
  Json j = r.json();
  EXPECT_EQ(j["conflit"], true);
  EXPECT_EQ(j["erreur"], "Conflit de version : cette fiche a été modifiée ailleurs.");
  EXPECT_EQ(j["current"]["nom"], "Fall");
  EXPECT_EQ(j["revision"], revision);
  EXPECT_TRUE(etat().mutations.empty());

  r = post("/api/wifi/mutate", mutation("op-2", {{"record", fiche("B")}, {"base_version", 3}, {"force", true}}), jeton);
  ASSERT_EQ(r.statut, 200) << r.corps;
  j = r.json();
  EXPECT_EQ(j["record"]["version_enregistrement"], 6);
  EXPECT_EQ(j["record"]["cree_le"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(j["record"]["modifie_le"], "2026-05-28T20:26:40.000Z");
  EXPECT_EQ(j["record"]["est_formation"], false);
  EXPECT_EQ(j["record"]["op_uuid"], "op-2");
  EXPECT_EQ(j["revision"], revision + 1);

  r = post("/api/wifi/mutate", mutation("op-3", {{"record", fiche("C")}, {"base_version", 7}}), jeton);
  EXPECT_EQ(r.json()["record"]["version_enregistrement"], 8);
  for (const Json base : {Json("7"), Json(-0.5), Json(5.5)}) {  // none of these is a base version
    r = post("/api/wifi/mutate", mutation("op-4-" + base.dump(), {{"record", fiche("D")}, {"base_version", base}}), jeton);
    ASSERT_EQ(r.statut, 200);
  }
  EXPECT_EQ(r.json()["record"]["version_enregistrement"], 11);
  r = post("/api/wifi/mutate", mutation("op-5", {{"record", fiche("E")}}), jeton);
  EXPECT_EQ(r.json()["record"]["version_enregistrement"], 12);
  EXPECT_EQ(etat().tables["residents"].size(), 1u);

  // The same operation again: acknowledged, nothing changes.
  const std::uint64_t avant = etat().revision;
  r = post("/api/wifi/mutate", mutation("op-5", {{"record", fiche("F")}}), jeton);
  EXPECT_EQ(r.corps, R"({"idempotent":true,"ok":true,"revision":)" + std::to_string(avant) + "}");
  EXPECT_EQ(etat().tables["residents"][0]["nom"], "E");

  // A new record starts at version 1 whatever its base; a marked one loses its marker.
  r = post("/api/wifi/mutate",
           Json{{"op_uuid", "op-6"}, {"type", "upsert"}, {"table", "activites"},
                {"record", Json{{"id", "a-morte"}}}, {"base_version", 10}},
           jeton);
  EXPECT_EQ(r.json()["record"]["version_enregistrement"], 1);
  EXPECT_TRUE(etat().tombstones.empty());

  const Json tirage = json_lire(tirer_mutations_wifi(*serveur.runtime).texte);
  ASSERT_EQ(tirage["mutations"].size(), 7u);
  EXPECT_EQ(tirage["mutations"][0]["utilisateur"], "Awa.Diallo");
  EXPECT_EQ(tirage["mutations"][0]["record"]["nom"], "B");
}

TEST_F(WifiRoutes, RolesEtParametres) {
  const std::string lecteur = connecter("lecteur", "pin-lec", "mdp-lec");
  const std::string op = connecter("awa.diallo", "pin-op");
  const std::string sans_role = connecter("sansrole", "pin-sans");
  const std::string gest = connecter("gest", "pin-ges");
  const Json upsert = mutation("op-a", {{"record", Json{{"id", "r2"}}}});
  const Json suppression{{"op_uuid", "op-d"}, {"type", "delete"}, {"table", "residents"}, {"id", "r1"}};
  const std::string lecture_seule = "Rôle Lecteur : accès strictement en lecture seule.";

  ASSERT_EQ(post("/api/wifi/mutate", upsert, op).statut, 200);
  attendu(post("/api/wifi/mutate", upsert, lecteur), 403, lecture_seule);  // even a replay
  attendu(post("/api/wifi/mutate", suppression, lecteur), 403, lecture_seule);
  attendu(post("/api/wifi/mutate", upsert, sans_role), 403, lecture_seule);
  etat().comptes[1]["role"] = "admin";  // a role the server does not know reads as read-only
  attendu(post("/api/wifi/mutate", mutation("op-x", {{"record", Json{{"id", "r3"}}}}), lecteur), 403, lecture_seule);
  attendu(post("/api/wifi/mutate", suppression, op), 403,
          "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  // The role is read from the account at each request.
  etat().comptes[0]["role"] = "lecteur";
  attendu(post("/api/wifi/mutate", mutation("op-b", {{"record", Json{{"id", "r4"}}}}), op), 403, lecture_seule);

  const std::string incomplets = "Paramètres de mutation incomplets (table/op_uuid).";
  attendu(post("/api/wifi/mutate", Json{{"op_uuid", ""}, {"type", "upsert"}, {"table", "residents"}}, gest), 400, incomplets);
  attendu(post("/api/wifi/mutate", Json{{"op_uuid", "op-a"}, {"type", "upsert"}, {"table", ""}}, gest), 400, incomplets);
  attendu(http(serveur.port, "POST", "/api/wifi/mutate", "n'importe quoi", gest), 400, incomplets);
  attendu(post("/api/wifi/mutate", mutation("op-c", {{"type", "Upsert"}}), gest), 400, "Type de mutation inconnu.");
  attendu(post("/api/wifi/mutate", mutation("op-c", {{"record", "texte"}}), gest), 400, "Enregistrement manquant.");
  attendu(post("/api/wifi/mutate", mutation("op-c", {{"record", Json{{"id", ""}}}}), gest), 400,
          "Identifiant d'enregistrement manquant.");
  attendu(post("/api/wifi/mutate", Json{{"op_uuid", "op-c"}, {"type", "delete"}, {"table", "residents"}}, gest), 400,
          "Identifiant à supprimer manquant.");
  // Only the snapshot's module tables may be written.
  for (const char* table : {"comptes", "parametres", "meta", "journal", "formation", "inconnue"}) {
    attendu(post("/api/wifi/mutate",
                 Json{{"op_uuid", std::string("op-t-") + table}, {"type", "upsert"}, {"table", table},
                      {"record", Json{{"id", "x"}, {"role", "proprietaire"}}}},
                 gest),
            400, "Table non autorisée.");
  }
  EXPECT_TRUE(etat().tables["comptes"].empty());

  const std::uint64_t avant = etat().revision;
  const auto r = post("/api/wifi/mutate", suppression, gest);
  ASSERT_EQ(r.statut, 200) << r.corps;
  EXPECT_EQ(r.corps, R"({"ok":true,"revision":)" + std::to_string(avant + 1) + "}");
  EXPECT_TRUE(etat().tables["residents"].size() == 1u && etat().tables["residents"][0]["id"] == "r2");
  const Json& marque = etat().tombstones.back();
  EXPECT_EQ(marque["deleted_by"], "gest");
  EXPECT_EQ(marque["table"], "residents");
  // Deleting an id that nothing holds still marks, queues and raises the revision.
  EXPECT_EQ(post("/api/wifi/mutate", Json{{"op_uuid", "op-e"}, {"type", "delete"}, {"table", "activites"}, {"id", "zz"}},
                 gest).json()["revision"],
            avant + 2);
  EXPECT_EQ(etat().mutations.size(), 3u);
}

TEST_F(WifiRoutes, VersionsBorneesAuxEntiersExactsDeJavaScript) {
  const std::string jeton = connecter("awa.diallo", "pin-op");
  // Whole numbers no version can be are refused, as written by a phone or not; a text or a
  // fraction is no base version at all.
  for (const char* base : {"9007199254740992", "-1", "18446744073709551616", "18446744073709551615",
                           "-9007199254740993", "1e300", "-2.0"}) {
    const std::string corps = R"({"op_uuid":"op-1","type":"upsert","table":"residents","record":{"id":"r1"},"base_version":)" +
                              std::string(base) + "}";
    attendu(http(serveur.port, "POST", "/api/wifi/mutate", corps, jeton), 400, "Version d'enregistrement hors limites.");
  }
  EXPECT_EQ(etat().tables["residents"][0]["version_enregistrement"], 5);
  // A record stored at the largest exact version (from a package, say) takes no further write:
  // every form of the change is answered, none is stored.
  etat().tables["residents"][0]["version_enregistrement"] = ENTIER_SUR_JS_MAX;
  const std::uint64_t revision = etat().revision;
  const struct {
    const char* op;
    Json extra;
    int statut;
  } cas[] = {
      {"op-2", Json::object(), 400},
      {"op-3", Json{{"base_version", ENTIER_SUR_JS_MAX}}, 400},
      {"op-4", Json{{"base_version", ENTIER_SUR_JS_MAX - 1}, {"force", true}}, 400},
      {"op-5", Json{{"base_version", ENTIER_SUR_JS_MAX - 1}}, 409},
  };
  for (const auto& c : cas) {
    Json extra = c.extra;
    extra["record"] = Json{{"id", "r1"}};
    const auto r = post("/api/wifi/mutate", mutation(c.op, extra), jeton);
    EXPECT_EQ(r.statut, c.statut) << c.op << " " << r.corps;
    if (c.statut == 400) EXPECT_EQ(r.json().value("erreur", ""), "Version d'enregistrement hors limites.") << c.op;
  }
  EXPECT_EQ(etat().tables["residents"][0]["version_enregistrement"], ENTIER_SUR_JS_MAX);
  EXPECT_EQ(etat().revision, revision);
  EXPECT_TRUE(etat().mutations.empty());
}

// A record `niveaux` levels deep, itself counting as one: its `notes` hold lists inside lists.
Json fiche_imbriquee(const std::string& id, std::size_t niveaux) {
  Json notes = Json::array();
  for (std::size_t n = 2; n < niveaux; ++n) notes = Json::array({notes});
  return Json{{"id", id}, {"notes", notes}};
}

TEST_F(WifiRoutes, FicheTropImbriqueeRefuseeEtEtatToujoursRelisible) {
  const std::string jeton = connecter("gest", "pin-ges");
  ASSERT_EQ(profondeur_json(fiche_imbriquee("x", 7)), 7u);
  attendu(post("/api/wifi/mutate", mutation("op-trop", {{"record", fiche_imbriquee("r-trop", PROFONDEUR_FICHE_MAX + 1)}}), jeton),
          400, "Fiche imbriquée sur plus de 60 niveaux.");
  ASSERT_EQ(post("/api/wifi/mutate", mutation("op-juste", {{"record", fiche_imbriquee("r-juste", PROFONDEUR_FICHE_MAX)}}), jeton)
                .statut,
            200);
  serveur.arreter();

  // The next process reads the state file back: the queued change and the session are there, and
  // the owner's snapshot that carries the record still goes in.
  ServeurEssai apres{T0 + 60000};
  apres.runtime->configuration.dossier_donnees = serveur.dossier.chemin.string();
  apres.demarrer(snapshot_essai());
  EXPECT_EQ(essais::http(apres.port, "GET", "/api/wifi/snapshot", "", jeton).statut, 200);
  const Json tirage = json_lire(tirer_mutations_wifi(*apres.runtime).texte);
  ASSERT_EQ(tirage["mutations"].size(), 1u);
  const Json fiche = tirage["mutations"][0]["record"];
  EXPECT_EQ(profondeur_json(fiche), PROFONDEUR_FICHE_MAX);
  Json snapshot = snapshot_essai();
  snapshot["tables"]["residents"].push_back(fiche);
  EXPECT_TRUE(maj_snapshot_wifi(*apres.runtime, json_compact(snapshot)).reussi());
}

// The data folder stops taking writes: a file stands where the package's folder was.
struct DossierBloque {
  std::filesystem::path dossier, cache;
  explicit DossierBloque(const std::filesystem::path& d) : dossier(d), cache(d.string() + ".cache") {
    std::filesystem::rename(dossier, cache);
    std::ofstream(dossier) << "pas un dossier";
  }
  ~DossierBloque() {
    std::filesystem::remove(dossier);
    std::filesystem::rename(cache, dossier);
  }
};

TEST_F(WifiRoutes, ModificationNonEnregistreeRefuseeEtLaisseeHorsDeLEtat) {
  const std::string jeton = connecter("gest", "pin-ges");
  const auto envoyer = [&](const std::string& op, const Json& extra) {
    return post("/api/wifi/mutate", mutation(op, extra), jeton);
  };
  ASSERT_EQ(envoyer("op-1", {{"record", Json{{"id", "r1"}, {"nom", "Sauvée"}}}}).statut, 200);
  ASSERT_EQ(envoyer("op-2", {{"type", "delete"}, {"table", "activites"}, {"id", "a-morte"}}).statut, 200);
  const Json tables = etat().tables, tombstones = etat().tombstones, file = etat().mutations;
  const std::vector<std::string> operations = etat().applied_op_uuids;
  const std::uint64_t revision = etat().revision;
  const auto dossier_paquet = serveur.dossier.chemin / "KESTRO" / "com.kestro.ombreval";
  {
    DossierBloque bloque(dossier_paquet);
    const std::string message =
        "Enregistrement impossible sur l'appareil du propriétaire : la modification reste sur ce téléphone.";
    // Each kind of change: an update, a new record, a deletion; and the repeat of a refused one.
    attendu(envoyer("op-3", {{"record", Json{{"id", "r1"}, {"nom", "Perdue"}}}}), 503, message);
    attendu(envoyer("op-5", {{"record", Json{{"id", "r-neuve"}}}}), 503, message);
    attendu(envoyer("op-6", {{"type", "delete"}, {"id", "r1"}}), 503, message);
    attendu(envoyer("op-3", {{"record", Json{{"id", "r1"}, {"nom", "Perdue"}}}}), 503, message);
    EXPECT_EQ(etat().tables, tables);
    EXPECT_EQ(etat().tombstones, tombstones);
    EXPECT_EQ(etat().mutations, file);
    EXPECT_EQ(etat().applied_op_uuids, operations);
    // A refusal leaves the revision as it was: phones see no change that is not there.
    EXPECT_EQ(etat().revision, revision);
    EXPECT_EQ(get("/api/wifi/snapshot", jeton).json()["revision"], revision);
    EXPECT_EQ(get("/api/wifi/snapshot", jeton).json()["tables"]["residents"][0]["nom"], "Sauvée");
  }
  // Writable again: the phone sends its queue again and everything is there once, in order.
  ASSERT_EQ(envoyer("op-3", {{"record", Json{{"id", "r1"}, {"nom", "Enfin"}}}}).statut, 200);
  ASSERT_EQ(envoyer("op-5", {{"record", Json{{"id", "r-neuve"}}}}).statut, 200);
  const Json tirage = json_lire(tirer_mutations_wifi(*serveur.runtime).texte);
  std::vector<std::string> tirees;
  for (const Json& m : tirage["mutations"]) tirees.push_back(m["op_uuid"]);
  EXPECT_EQ(tirees, (std::vector<std::string>{"op-1", "op-2", "op-3", "op-5"}));
  EXPECT_EQ(etat().tables["residents"][0]["nom"], "Enfin");
  EXPECT_EQ(etat().tables["residents"][0]["version_enregistrement"], 7);
}

TEST_F(WifiRoutes, MilleDernieresOperationsGardees) {
  const std::string jeton = connecter("awa.diallo", "pin-op");
  for (int i = 0; i < 1000; ++i) etat().applied_op_uuids.push_back("ancienne-" + std::to_string(i));
  ASSERT_EQ(post("/api/wifi/mutate", mutation("op-neuve", {{"record", Json{{"id", "r9"}}}}), jeton).statut, 200);
  EXPECT_EQ(etat().applied_op_uuids.size(), 1000u);
  EXPECT_EQ(etat().applied_op_uuids.front(), "ancienne-1");
  EXPECT_EQ(etat().applied_op_uuids.back(), "op-neuve");
  // The oldest id is forgotten: it is applied again.
  EXPECT_FALSE(post("/api/wifi/mutate", mutation("ancienne-0", {{"record", Json{{"id", "r9"}}}}), jeton)
                   .json()
                   .contains("idempotent"));
}

TEST_F(WifiRoutes, MutationsDeCollaborateursSimultaneesToutesAppliquees) {
  std::vector<std::string> jetons;
  for (int i = 0; i < 8; ++i) jetons.push_back(connecter("gest", "pin-ges"));
  const std::uint64_t avant = etat().revision;
  std::vector<std::thread> fils;
  for (int f = 0; f < 8; ++f) {
    fils.emplace_back([&, f] {
      for (int i = 0; i < 25; ++i) {
        const std::string id = "f" + std::to_string(f) + "-" + std::to_string(i);
        post_json(serveur.port, "/api/wifi/mutate", mutation("op-" + id, {{"record", Json{{"id", id}}}}), jetons[f]);
        // Everyone also writes the same record: its version counts every write.
        post_json(serveur.port, "/api/wifi/mutate", mutation("op-r1-" + id, {{"record", Json{{"id", "r1"}}}}), jetons[f]);
      }
    });
  }
  for (auto& f : fils) f.join();
  EXPECT_EQ(etat().revision, avant + 400);
  EXPECT_EQ(etat().tables["residents"].size(), 201u);
  EXPECT_EQ(etat().tables["residents"][0]["version_enregistrement"], 205);
  EXPECT_EQ(etat().mutations.size(), 400u);
}

TEST_F(WifiRoutes, MutationsNonTireesSurviventAuRedemarrageDuProgramme) {
  const std::string jeton = connecter("awa.diallo", "pin-op");
  ASSERT_EQ(post("/api/wifi/mutate", mutation("op-1", {{"record", Json{{"id", "r7"}, {"nom", "Ndiaye"}}}}), jeton).statut,
            200);
  serveur.arreter();

  // A new process: same data folder, the owner's snapshot does not know the record yet.
  ServeurEssai apres{T0 + 60000};
  apres.runtime->configuration.dossier_donnees = serveur.dossier.chemin.string();
  apres.demarrer(snapshot_essai());
  EXPECT_EQ(apres.etat().tables["residents"].size(), 2u);
  EXPECT_EQ(essais::http(apres.port, "GET", "/api/wifi/snapshot", "", jeton).statut, 200);  // session kept
  const Json tirage = json_lire(tirer_mutations_wifi(*apres.runtime).texte);
  ASSERT_EQ(tirage["mutations"].size(), 1u);
  EXPECT_EQ(tirage["mutations"][0]["record"]["nom"], "Ndiaye");
  // Replaying it is recognised after the restart.
  EXPECT_TRUE(post_json(apres.port, "/api/wifi/mutate", mutation("op-1", {{"record", Json{{"id", "r7"}}}}), jeton)
                  .json()
                  .value("idempotent", false));
  apres.arreter();

  // Pulled, but the owner's snapshot does not name it applied yet: a restart hands it out again.
  ServeurEssai encore{T0 + 120000};
  encore.runtime->configuration.dossier_donnees = serveur.dossier.chemin.string();
  encore.demarrer(snapshot_essai());
  EXPECT_EQ(json_lire(tirer_mutations_wifi(*encore.runtime).texte)["mutations"].size(), 1u);
  encore.arreter();

  // The owner's snapshot that names it applied (and holds the owner's later edit) starts the next
  // process: the file's copy is neither handed out nor laid over that edit.
  Json applique = snapshot_essai();
  applique["tables"]["residents"].push_back(Json{{"id", "r7"}, {"nom", "Ndiaye-Mbaye"}});
  applique["mutations_tirees_appliquees"] = Json::array({"op-1"});
  ServeurEssai enfin{T0 + 180000};
  enfin.runtime->configuration.dossier_donnees = serveur.dossier.chemin.string();
  enfin.demarrer(applique);
  EXPECT_TRUE(json_lire(tirer_mutations_wifi(*enfin.runtime).texte)["mutations"].empty());
  EXPECT_EQ(enfin.etat().tables["residents"].back()["nom"], "Ndiaye-Mbaye");
}

// ---- Guessing limits ----

TEST_F(WifiRoutes, LimiteDesEssaisDeCodePin) {
  const Json faux{{"identifiant", "awa.diallo"}, {"pin_hash_hex", "faux"}};
  const Json juste{{"identifiant", "awa.diallo"}, {"pin_hash_hex", "pin-op"}};
  for (int i = 0; i < 5; ++i) attendu(post("/api/wifi/login", faux), 401, "Code PIN incorrect.");
  attendu(post("/api/wifi/login", juste), 401, "Trop de tentatives : réessayez dans 1 minute(s).");
  // The wait is this address's: the same account from another device is not affected.
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/login", juste, "", "127.0.5.1").statut, 200);
  serveur.avancer(30000);
  // Each further failure doubles the wait, up to 15 minutes.
  const std::pair<std::uint64_t, const char*> paliers[] = {
      {60000, "1"}, {120000, "2"}, {240000, "4"}, {480000, "8"}, {900000, "15"}, {900000, "15"}};
  for (const auto& [duree, minutes] : paliers) {
    attendu(post("/api/wifi/login", faux), 401, "Code PIN incorrect.");
    attendu(post("/api/wifi/login", juste), 401, std::string("Trop de tentatives : réessayez dans ") + minutes + " minute(s).");
    serveur.avancer(duree - 1);
    EXPECT_EQ(post("/api/wifi/login", juste).statut, 401);
    serveur.avancer(1);
  }
  connecter("awa.diallo", "pin-op");
  // A success starts the count again.
  for (int i = 0; i < 4; ++i) attendu(post("/api/wifi/login", faux), 401, "Code PIN incorrect.");
  connecter("awa.diallo", "pin-op");
}

TEST_F(WifiRoutes, PinsFauxDepuisToutUnReseauNeBloquentPasLeMembre) {
  // Guessers on 60 addresses spend the account's budget of wrong PINs.
  const Json faux{{"identifiant", "awa.diallo"}, {"pin_hash_hex", "faux"}};
  const Json juste{{"identifiant", "awa.diallo"}, {"pin_hash_hex", "pin-op"}};
  int compares = 0, refuses = 0;
  for (int tour = 0; tour < 4; ++tour) {
    for (int i = 1; i <= 60; ++i) {
      const std::string source = "127.0.1." + std::to_string(i);
      const auto r = post_json(serveur.port, "/api/wifi/login", faux, "", source.c_str());
      ASSERT_EQ(r.statut, 401);
      const std::string erreur = r.json().value("erreur", "");
      if (erreur == "Code PIN incorrect.") ++compares;
      else if (erreur.starts_with("Trop de tentatives : réessayez dans ")) ++refuses;
    }
  }
  // Each address's first three are compared; by then they have spent the account's budget (100),
  // so no fourth one is.
  EXPECT_EQ(compares, 60 * static_cast<int>(PINS_FAUX_HORS_BUDGET_COMPTE));
  EXPECT_EQ(refuses, 60);
  // A guesser past its own few is not compared, the right PIN neither: nothing can be learnt.
  attendu(post_json(serveur.port, "/api/wifi/login", juste, "", "127.0.1.7"), 401,
          "Trop de tentatives : réessayez dans 30 minute(s).");
  // The member's own phone signs in at once, also after mistyping twice.
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/login", juste, "", "127.0.2.1").statut, 200);
  for (int i = 0; i < 2; ++i) {
    attendu(post_json(serveur.port, "/api/wifi/login", faux, "", "127.0.2.2"), 401, "Code PIN incorrect.");
  }
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/login", juste, "", "127.0.2.2").statut, 200);
  // A guesser keeps getting one comparison each time the budget gives one back (every 30 min).
  serveur.avancer(RYTHME_PIN_COMPTE.espacement_ms);
  attendu(post_json(serveur.port, "/api/wifi/login", faux, "", "127.0.1.8"), 401, "Code PIN incorrect.");
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/login", faux, "", "127.0.1.9").json().value("erreur", ""),
            "Trop de tentatives : réessayez dans 30 minute(s).");
}

TEST_F(WifiRoutes, PinsFauxSurTousLesComptesDepuisUnReseauNeBloquentPasLeMembre) {
  // Every address of a /24 but one tries one wrong PIN on every account (thousands of requests):
  // then a member who never mistyped signs in from her own phone at once.
  for (const int nombre : {24, 60}) {
    SCOPED_TRACE(std::to_string(nombre) + " comptes");
    ServeurEssai local{T0};
    Json snapshot = snapshot_essai();
    for (int c = 0; c < nombre; ++c) {
      snapshot["comptes"].push_back(Json{{"id", "c-" + std::to_string(c)}, {"identifiant", "membre" + std::to_string(c)},
                                         {"role", "operateur"}, {"actif", true}, {"pin_hash_hex", "pin-" + std::to_string(c)}});
    }
    local.demarrer(snapshot);
    // A few devices at once, as a guesser would.
    std::atomic<int> autres{0};
    std::vector<std::thread> fils;
    for (int f = 0; f < 4; ++f) {
      fils.emplace_back([&, f] {
        for (int a = 1 + f; a <= 253; a += 4) {
          const std::string source = "127.0.1." + std::to_string(a);
          for (int c = 0; c < nombre; ++c) {
            const auto r = post_json(local.port, "/api/wifi/login",
                                     Json{{"identifiant", "membre" + std::to_string(c)}, {"pin_hash_hex", "faux"}}, "",
                                     source.c_str());
            const std::string erreur = r.json().value("erreur", "");
            if (r.statut != 401 || (erreur != "Code PIN incorrect." && !erreur.starts_with("Trop de tentatives"))) {
              ++autres;
            }
          }
        }
      });
    }
    for (auto& f : fils) f.join();
    EXPECT_EQ(autres.load(), 0);
    // Her own address has made no mistake: her PIN is compared, whatever the others did.
    const auto r = post_json(local.port, "/api/wifi/login", Json{{"identifiant", "membre7"}, {"pin_hash_hex", "pin-7"}},
                             "", "127.0.2.1");
    EXPECT_EQ(r.statut, 200) << r.corps;
    // The guessers stay behind the account's spent budget.
    attendu(post_json(local.port, "/api/wifi/login", Json{{"identifiant", "membre7"}, {"pin_hash_hex", "pin-7"}}, "",
                      "127.0.1.9"),
            401, "Trop de tentatives : réessayez dans 30 minute(s).");
  }
}

TEST(EssaisDePin, UnBalayageDepuisUnReseauEntierNeTrouvePasLePin) {
  // Every address of a /24 tries a PIN of one account as often as it may, for a week.
  EtatPartageWifi etat;
  const std::string compte = "c-op\nawa.diallo";
  std::vector<std::string> adresses;
  for (int i = 1; i <= 254; ++i) adresses.push_back("192.168.1." + std::to_string(i));
  std::uint64_t compares = 0;
  const std::uint64_t semaine = 7 * 86400000ULL;
  for (std::uint64_t t = T0; t < T0 + semaine; t += 30000) {
    for (const std::string& adresse : adresses) {
      if (refus_essai_pin(etat, adresse, compte, t)) continue;
      noter_pin_faux(etat, adresse, compte, t);
      ++compares;
    }
  }
  // The account's burst and one every 30 minutes, and each address's own three once.
  const std::uint64_t borne = RYTHME_PIN_COMPTE.rafale + semaine / RYTHME_PIN_COMPTE.espacement_ms +
                              254 * PINS_FAUX_HORS_BUDGET_COMPTE;
  EXPECT_LE(compares, borne);
  EXPECT_LT(compares, 2000u);  // of the 1,000,000 PINs: under 0.2 % a week
  // Meanwhile the member's phone, which has not guessed, is compared at once.
  EXPECT_FALSE(refus_essai_pin(etat, "192.168.2.10", compte, T0 + semaine));
}

TEST(EssaisDePin, UnReseauQuiDevineSurCentComptesNeTientQueSesAdresses) {
  // Every address of a /24 tries one wrong PIN on each of 100 accounts, as often as it may.
  EtatPartageWifi etat;
  std::uint64_t compares = 0;
  for (int i = 1; i <= 254; ++i) {
    const std::string adresse = "192.168.1." + std::to_string(i);
    for (int c = 0; c < 100; ++c) {
      const std::string compte = "c-" + std::to_string(c) + "\nmembre" + std::to_string(c);
      if (refus_essai_pin(etat, adresse, compte, T0)) continue;
      noter_pin_faux(etat, adresse, compte, T0);
      ++compares;
    }
  }
  // One place per address, each holding a bounded number of accounts.
  EXPECT_EQ(etat.pins_par_adresse.size(), 254u);
  for (const auto& [adresse, suivie] : etat.pins_par_adresse) EXPECT_LE(suivie.comptes.size(), COMPTES_SUIVIS_PAR_ADRESSE);
  // Each address's few free wrong PINs, all accounts together (on the first accounts it tried),
  // and the budget of each other account.
  EXPECT_EQ(compares, 254 * PINS_FAUX_HORS_BUDGET_COMPTE + (100 - PINS_FAUX_HORS_BUDGET_COMPTE) * RYTHME_PIN_COMPTE.rafale);
  // A member's phone that never mistyped, and one that mistyped twice, are compared at once.
  const std::string sien = "c-42\nmembre42";
  EXPECT_FALSE(refus_essai_pin(etat, "192.168.2.10", sien, T0));
  noter_pin_faux(etat, "192.168.2.11", sien, T0);
  noter_pin_faux(etat, "192.168.2.11", sien, T0);
  EXPECT_FALSE(refus_essai_pin(etat, "192.168.2.11", sien, T0));
  // A guesser is not, the right PIN neither.
  EXPECT_TRUE(refus_essai_pin(etat, "192.168.1.200", sien, T0));

  // Beyond ADRESSES_SUIVIES_MAX addresses, as before: a new address has no free PINs of its own.
  for (std::size_t i = etat.pins_par_adresse.size(); i < ADRESSES_SUIVIES_MAX; ++i) {
    noter_pin_faux(etat, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), "c-0\nmembre0", T0);
  }
  ASSERT_EQ(etat.pins_par_adresse.size(), ADRESSES_SUIVIES_MAX);
  EXPECT_TRUE(refus_essai_pin(etat, "172.16.0.1", sien, T0));
  noter_pin_faux(etat, "172.16.0.1", sien, T0);
  EXPECT_EQ(etat.pins_par_adresse.count("172.16.0.1"), 0u);
  // Once the others are forgotten, a place is there again.
  EXPECT_FALSE(refus_essai_pin(etat, "172.16.0.1", sien, T0 + OUBLI_PINS_ADRESSE_MS));
}

TEST(EssaisDePin, UneConnexionASonPropreCompteNeRendPasLesEssaisSurUnAutre) {
  // From one phone: two wrong PINs on the manager's account, then a sign-in to one's own, again
  // and again. The manager's account is guessed at only as any address may.
  EtatPartageWifi etat;
  const std::string adresse = "192.168.1.20", gerant = "c-ger\nmoussa", sien = "c-op\nawa";
  int compares = 0;
  for (int tour = 0; tour < 500; ++tour) {
    for (int faux = 0; faux < 2; ++faux) {
      if (refus_essai_pin(etat, adresse, gerant, T0)) continue;
      noter_pin_faux(etat, adresse, gerant, T0);
      ++compares;
    }
    ASSERT_FALSE(refus_essai_pin(etat, adresse, sien, T0));
    noter_pin_juste(etat, adresse, sien);
  }
  EXPECT_LE(compares, 5);  // then the address waits on that account
  EXPECT_TRUE(refus_essai_pin(etat, adresse, gerant, T0));
  // Its own account stays open to it.
  EXPECT_FALSE(refus_essai_pin(etat, adresse, sien, T0));
}

TEST(EspacementDesCodes, PlacesToutesPrisesUneNouvelleAdresseNAPasDEssaisAElle) {
  // Thousands of addresses have each guessed one code: every place is taken.
  EtatPartageWifi etat;
  for (std::size_t i = 0; i < ADRESSES_SUIVIES_MAX; ++i) {
    noter_code_faux(etat, "10.0." + std::to_string(i / 256) + "." + std::to_string(i % 256), T0);
  }
  for (std::uint64_t i = 0; i < RYTHME_CODES_REJOINDRE.rafale; ++i) {
    noter_essai_rythme(etat.codes_rejoindre, RYTHME_CODES_REJOINDRE, T0);
  }
  // One more address gets no guesses of its own: it waits for the shared budget ...
  EXPECT_TRUE(refus_essai_code(etat, "10.99.0.1", T0));
  // ... and its wrong code pushes nobody out to make room (which would give that one its own again).
  noter_code_faux(etat, "10.99.0.1", T0);
  EXPECT_EQ(etat.codes_par_adresse.size(), ADRESSES_SUIVIES_MAX);
  EXPECT_EQ(etat.codes_par_adresse.count("10.99.0.1"), 0u);
  EXPECT_EQ(etat.codes_par_adresse.count("10.0.0.0"), 1u);
  // Once the others are forgotten, their places are its to take.
  noter_code_faux(etat, "10.99.0.1", T0 + OUBLI_CODES_ADRESSE_MS);
  EXPECT_EQ(etat.codes_par_adresse.size(), 1u);
  EXPECT_EQ(etat.codes_par_adresse.count("10.99.0.1"), 1u);
}

TEST_F(WifiRoutes, CodesFauxParAdresseDAbordPuisAuDelaEspaces) {
  // One device sweeping codes from 212 addresses: each address has its own two wrong codes, then
  // they all share one budget; a short burst, then one every few seconds.
  const auto essayer = [&](int adresse, const std::string& code) {
    const std::string source = "127.0.1." + std::to_string(adresse);
    return post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", code}}, "", source.c_str());
  };
  const std::string attente = "Trop de tentatives : réessayez dans 5 seconde(s).";
  int inconnus = 0, espaces = 0;
  for (int tour = 0; tour < 3; ++tour) {
    for (int i = 1; i <= 212; ++i) {
      const auto r = essayer(i, std::to_string(100000 + tour * 1000 + i));
      if (r.statut == 404 && r.json().value("erreur", "") == "Code d'invitation introuvable sur l'appareil maître.") {
        ++inconnus;
      } else if (r.statut == 400 && r.json().value("erreur", "") == attente) {
        ++espaces;
      }
    }
  }
  EXPECT_EQ(inconnus, 212 * static_cast<int>(CODES_FAUX_PAR_ADRESSE) + static_cast<int>(RYTHME_CODES_REJOINDRE.rafale));
  EXPECT_EQ(espaces, 212 * 3 - inconnus);
  // An address past its own two waits, the right code too ...
  attendu(essayer(200, "654321"), 400, attente);
  // ... but a staff member's phone with the right code is answered at once.
  EXPECT_EQ(post_json(serveur.port, "/api/wifi/rejoindre", Json{{"code", "654321"}}, "", "127.0.2.1").statut, 200);
  // Then one wrong code every five seconds beyond the addresses' own.
  serveur.avancer(RYTHME_CODES_REJOINDRE.espacement_ms - 1000);
  attendu(essayer(200, "654321"), 400, "Trop de tentatives : réessayez dans 1 seconde(s).");
  serveur.avancer(1000);
  EXPECT_EQ(essayer(200, "654321").statut, 200);
  attendu(essayer(201, "000001"), 404, "Code d'invitation introuvable sur l'appareil maître.");
  attendu(essayer(202, "000002"), 400, attente);
  // An address's own wrong codes come back half an hour after its last one.
  serveur.avancer(OUBLI_CODES_ADRESSE_MS);
  attendu(essayer(202, "000003"), 404, "Code d'invitation introuvable sur l'appareil maître.");
}

TEST_F(WifiRoutes, SondesForgeesNeFermentPasLaPorteDeLInvitation) {
  // Wrong-code datagrams, as fast as anyone sends them (their source can be forged).
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(reponse_sonde_wifi(*serveur.runtime, "KESTRO_DISCOVER|com.kestro.ombreval|" + std::to_string(200000 + i)), "");
  }
  // Discovery is slowed, the right code included ...
  EXPECT_EQ(reponse_sonde_wifi(*serveur.runtime, "KESTRO_DISCOVER|com.kestro.ombreval|654321"), "");
  // ... but the join route is not: the staff member with the code gets in.
  EXPECT_EQ(post("/api/wifi/rejoindre", Json{{"code", "654321"}}).statut, 200);
  serveur.avancer(RYTHME_CODES_SONDE.espacement_ms);
  EXPECT_NE(reponse_sonde_wifi(*serveur.runtime, "KESTRO_DISCOVER|com.kestro.ombreval|654321"), "");
}

TEST_F(WifiRoutes, SondesDUneAutreApplicationNeComptentPas) {
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(reponse_sonde_wifi(*serveur.runtime, "KESTRO_DISCOVER|com.autre.app|" + std::to_string(200000 + i)), "");
  }
  const Json reponse = json_lire(reponse_sonde_wifi(*serveur.runtime, "KESTRO_DISCOVER|com.kestro.ombreval|654321"));
  ASSERT_TRUE(reponse.is_object());
  EXPECT_EQ(reponse.value("ok", false), true);
  EXPECT_EQ(reponse.value("pkg", ""), "com.kestro.ombreval");
}

TEST(EspacementDesCodes, UnBalayageParLesDeuxPortesEssaieMoinsDeUnPourMilleDesCodes) {
  // For the 15 minutes an invitation lives: datagrams every 10 ms, and every address of a /24 on
  // the join route every 100 ms, each code tried once.
  EtatPartageWifi etat;
  std::vector<std::string> adresses;
  for (int i = 1; i <= 254; ++i) adresses.push_back("192.168.1." + std::to_string(i));
  int compares = 0;
  for (std::uint64_t t = T0; t < T0 + 900000; t += 10) {
    if (essai_code_sonde_permis(etat, t)) {
      noter_code_faux_sonde(etat, t);
      ++compares;
    }
    if ((t - T0) % 100 != 0) continue;
    for (const std::string& adresse : adresses) {
      if (refus_essai_code(etat, adresse, t)) continue;
      noter_code_faux(etat, adresse, t);
      ++compares;
    }
  }
  const auto par_budget = [](const RythmeEssais& r) {
    return static_cast<int>(r.rafale + 900000 / r.espacement_ms - 1);
  };
  EXPECT_EQ(compares, par_budget(RYTHME_CODES_SONDE) + par_budget(RYTHME_CODES_REJOINDRE) +
                          254 * static_cast<int>(CODES_FAUX_PAR_ADRESSE));
  EXPECT_LT(compares, 1000);  // of the 1,000,000 codes
  // Meanwhile a phone that has not guessed is answered at once on the join route.
  EXPECT_FALSE(refus_essai_code(etat, "192.168.2.10", T0 + 900000));
}

TEST(EspacementDesCodes, UneHorlogeReculeeNAllongePasLAttente) {
  EspacementCodes espacement;
  for (std::uint64_t t = T0; t < T0 + 60000; t += 10) {
    if (!attente_rythme(espacement, RYTHME_CODES_SONDE, t)) noter_essai_rythme(espacement, RYTHME_CODES_SONDE, t);
  }
  // A clock set back by a minute never makes anyone wait more than one spacing.
  const auto attente = attente_rythme(espacement, RYTHME_CODES_SONDE, T0);
  ASSERT_TRUE(attente.has_value());
  EXPECT_EQ(*attente, RYTHME_CODES_SONDE.espacement_ms);
  EXPECT_FALSE(attente_rythme(espacement, RYTHME_CODES_SONDE, T0 + RYTHME_CODES_SONDE.espacement_ms));
}

}  // namespace
}  // namespace kestro
