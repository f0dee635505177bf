// The commands as the page reaches them, through the built host's windowless channel, with fake
// curl and xdg-open first on PATH and the user's folders in a temporary folder.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "commun/json_texte.h"
#include "outils_processus_test.h"
#include "shell/canal_sans_fenetre.h"

namespace {

using nlohmann::json;
using namespace essais;

// Folder of fake programs placed first on PATH, so the host's calls to curl and xdg-open reach
// them and are logged.
const std::string kFaux = std::string(KESTRO_DOSSIER_TESTS) + "/faux";
const std::string kEditeur = KESTRO_HOTE_EDITEUR;
const std::string kManifeste = "https://" + kEditeur + "/wp-json/kestro/v2/update/manifest";
const std::string kInstalleur = "https://www." + kEditeur + "/telechargements/kestro-setup.exe";

// Lowercase hex of the SHA-256 of `octets`, computed through OpenSSL's `EVP_Digest`. Each byte
// gives two characters, high nibble first (0xAB gives "ab"), so the 32-byte digest gives 64
// characters.
std::string sha256_hex(const std::string& octets) {
  unsigned char e[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(octets.data(), octets.size(), e, &n, EVP_sha256(), nullptr);
  std::string t;
  const char* h = "0123456789abcdef";
  for (unsigned i = 0; i < n; ++i) t += {h[e[i] >> 4], h[e[i] & 15]};
  return t;
}

// 2000 bytes beginning with "MZ": the tests expect the file downloaded in "installeur-mz" mode to
// equal exactly this.
const std::string kInstalleurValide = "MZ" + std::string(1998, '\0');

// Each test gets a fresh temporary root. `env` is the environment handed to every host run, and
// tests edit it before calling `envoyer` to steer which folders and fake behaviours apply.
class CanalSansFenetre : public ::testing::Test {
 protected:
  DossierTemporaire racine;
  fs::path profil = racine.chemin / "profil";
  fs::path local = racine.chemin / "local";
  fs::path journal = racine.chemin / "journal";
  // USERPROFILE, LOCALAPPDATA and HOME point inside the root, so saved files land where the tests
  // can read them; FAUX_JOURNAL tells the fakes where to log each call they receive.
  std::map<std::string, std::string> env = {
      {"PATH", kFaux + ":/usr/bin:/bin"},
      {"USERPROFILE", profil.string()},
      {"LOCALAPPDATA", local.string()},
      {"HOME", (racine.chemin / "maison").string()},
      {"FAUX_JOURNAL", journal.string()},
  };
  // Kept so failure messages can show the last run's standard error.
  Execution derniere;

  // Sends the lines; answers the replies in the order they came out.
  std::vector<json> envoyer(const std::vector<json>& lignes) {
    std::string entree;
    // String elements are sent as they stand, so tests can pass unreadable lines; JSON values are
    // dumped. Each line ends with "\n" because the host reads one command per line.
    for (const auto& l : lignes) entree += l.is_string() ? l.get<std::string>() + "\n" : l.dump() + "\n";
    // One host process per call reads all the lines from standard input. `timeout 60` bounds a
    // hung host, and any nonzero status, the timeout's included, fails the test.
    derniere = executer({"/usr/bin/timeout", "60", KESTRO_BINAIRE, "--sans-fenetre"}, env, entree);
    EXPECT_EQ(derniere.statut, 0) << derniere.erreurs;
    std::vector<json> reponses;
    std::istringstream flux(derniere.sortie);
    std::string ligne;
    while (std::getline(flux, ligne)) reponses.push_back(json::parse(ligne));
    return reponses;
  }

  // Sends a single command with id 1 and expects exactly one reply. It returns a null JSON when
  // none came, so the caller's comparison fails instead of indexing an empty vector.
  json une(const std::string& commande, const json& args) {
    auto r = envoyer({json{{"id", 1}, {"commande", commande}, {"args", args}}});
    EXPECT_EQ(r.size(), 1u);
    return r.empty() ? json() : r[0];
  }

  // Expected reply shapes for id 1: a failure carries `erreur`, a success carries `valeur`.
  static json echec(const std::string& message) { return {{"id", 1}, {"ok", false}, {"erreur", message}}; }
  static json valeur(const json& v) { return {{"id", 1}, {"ok", true}, {"valeur", v}}; }
};

TEST_F(CanalSansFenetre, ArgumentsManquantsOuMalTypesRefusesAvantLeCorps) {
  struct Cas {
    std::string commande;
    json args;
    std::string message;
  };
  const Cas cas[] = {
      {"enregistrer_fichier_local", {{"dossierApp", "K"}, {"nomFichier", "a.pdf"}, {"contenuBase64", "QQ=="}},
       "Argument « ouvrirApres » manquant pour la commande « enregistrer_fichier_local »."},
      {"enregistrer_fichier_local",
       {{"dossierApp", "K"}, {"nomFichier", 3}, {"contenuBase64", "QQ=="}, {"ouvrirApres", false}},
       "Argument « nomFichier » invalide pour la commande « enregistrer_fichier_local » : un texte est attendu."},
      {"enregistrer_fichier_local",
       {{"dossierApp", "K"}, {"nomFichier", "a.pdf"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", "false"}},
       "Argument « ouvrirApres » invalide pour la commande « enregistrer_fichier_local » : un booléen (true ou false) "
       "est attendu."},
      {"ouvrir_url_externe", json::object(), "Argument « url » manquant pour la commande « ouvrir_url_externe »."},
      {"ouvrir_url_externe", {{"url", nullptr}},
       "Argument « url » invalide pour la commande « ouvrir_url_externe » : un texte est attendu."},
      {"demarrer_serveur_wifi", {{"port", 65536}, {"snapshotJson", "{}"}},
       "Argument « port » invalide pour la commande « demarrer_serveur_wifi » : un entier de 0 à 65535 est attendu."},
      {"demarrer_serveur_wifi", {{"port", -1}, {"snapshotJson", "{}"}},
       "Argument « port » invalide pour la commande « demarrer_serveur_wifi » : un entier de 0 à 65535 est attendu."},
      {"demarrer_serveur_wifi", {{"port", 1.5}, {"snapshotJson", "{}"}},
       "Argument « port » invalide pour la commande « demarrer_serveur_wifi » : un entier de 0 à 65535 est attendu."},
      {"demarrer_serveur_wifi", {{"port", 0}},
       "Argument « snapshotJson » manquant pour la commande « demarrer_serveur_wifi »."},
      {"decider_demande_wifi", {{"demandeId", "dem-1"}, {"accepter", "true"}},
       "Argument « accepter » invalide pour la commande « decider_demande_wifi » : un booléen (true ou false) est "
       "attendu."},
      {"verifier_manifeste_maj_http", {{"url", 12}},
       "Argument « url » invalide pour la commande « verifier_manifeste_maj_http » : un texte est attendu."},
      {"telecharger_et_lancer_maj_exe", {{"url", kInstalleur}, {"nomFichier", "s.exe"}},
       "Argument « sha256Attendu » manquant pour la commande « telecharger_et_lancer_maj_exe »."},
      {"decouvrir_maitre_wifi", {{"pkg", "com.kestro.app"}},
       "Argument « code » manquant pour la commande « decouvrir_maitre_wifi »."},
      {"lire_source_appareil_", json::object(), "Commande « lire_source_appareil_ » introuvable."},
      {"LIRE_SOURCE_APPAREIL", json::object(), "Commande « LIRE_SOURCE_APPAREIL » introuvable."},
  };
  std::vector<json> lignes;
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    // Ids are the case indices, so reply i is checked against case i in the order the lines were
    // sent.
    lignes.push_back({{"id", i}, {"commande", cas[i].commande}, {"args", cas[i].args}});
  }
  auto reponses = envoyer(lignes);
  ASSERT_EQ(reponses.size(), std::size(cas));
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    EXPECT_EQ(reponses[i], (json{{"id", i}, {"ok", false}, {"erreur", cas[i].message}})) << cas[i].commande;
  }
  // The profile folder and the fake journal are created only by a save or a started program, so
  // their absence proves no body ran.
  EXPECT_FALSE(fs::exists(profil)) << "no body ran, so nothing was written";
  EXPECT_FALSE(fs::exists(journal)) << "no body ran, so nothing was started";
}

TEST_F(CanalSansFenetre, MembresEnTropPassentAuCorps) {
  // Line "c" has no `args` member at all, and lines "a", "b" and "d" carry members their commands
  // do not take; all four still run.
  auto reponses = envoyer({
      {{"id", "a"}, {"commande", "maj_snapshot_wifi"}, {"args", {{"snapshotJson", "{}"}, {"app", 1}}}},
      {{"id", "b"}, {"commande", "arreter_serveur_wifi"}, {"args", {{"app", "x"}}}},
      {{"id", "c"}, {"commande", "etat_serveur_wifi"}},
      {{"id", "d"}, {"commande", "lire_source_appareil"}, {"args", {{"inutile", true}}}},
  });
  ASSERT_EQ(reponses.size(), 4u);
  // The extra member is ignored: the body runs (port 0 is checked in-process, on loopback).
  EXPECT_TRUE(reponses[0].value("ok", false)) << reponses[0];
  EXPECT_EQ(reponses[1], (json{{"id", "b"}, {"ok", true}, {"valeur", nullptr}}));
  ASSERT_TRUE(reponses[2]["ok"].get<bool>()) << reponses[2];
  // The state comes back as a JSON text inside `valeur`, so it is parsed again before `actif` is
  // looked for.
  EXPECT_TRUE(json::parse(reponses[2]["valeur"].get<std::string>()).contains("actif"));
  ASSERT_TRUE(reponses[3]["ok"].get<bool>());
  EXPECT_FALSE(reponses[3]["valeur"].get<std::string>().empty());
}

TEST_F(CanalSansFenetre, LignesIllisiblesRepondues) {
  // Not JSON, an array, an object without `commande`, and a non-text `commande` all get the same
  // message. The id is echoed when the line is a readable object that has one, and is null
  // otherwise.
  auto reponses = envoyer({json("pas du json"), json("[1,2]"), json(R"({"id":7})"), json(R"({"id":8,"commande":3})")});
  ASSERT_EQ(reponses.size(), 4u);
  const std::string message = "Ligne illisible : un objet JSON avec « commande » est attendu.";
  EXPECT_EQ(reponses[0], (json{{"id", nullptr}, {"ok", false}, {"erreur", message}}));
  EXPECT_EQ(reponses[1], (json{{"id", nullptr}, {"ok", false}, {"erreur", message}}));
  EXPECT_EQ(reponses[2], (json{{"id", 7}, {"ok", false}, {"erreur", message}}));
  EXPECT_EQ(reponses[3], (json{{"id", 8}, {"ok", false}, {"erreur", message}}));
}

TEST_F(CanalSansFenetre, IdentifiantTropImbriqueRefuseEtLHoteRepondEncore) {
  // Echoing an id nested 100,000 deep would overflow the stack: the line is unreadable instead.
  const std::string profond = std::string(100000, '[') + std::string(100000, ']');
  // The second, ordinary line shows the host stayed up after refusing the deeply nested id and
  // still answers with id 2.
  auto reponses = envoyer({json("{\"id\":" + profond + ",\"commande\":\"etat_serveur_wifi\",\"args\":{}}"),
                           json{{"id", 2}, {"commande", "etat_serveur_wifi"}, {"args", json::object()}}});
  ASSERT_EQ(reponses.size(), 2u) << derniere.erreurs;
  EXPECT_EQ(reponses[0], (json{{"id", nullptr},
                               {"ok", false},
                               {"erreur", "Ligne illisible : un objet JSON avec « commande » est attendu."}}));
  EXPECT_EQ(reponses[1]["id"], 2);
  EXPECT_TRUE(reponses[1]["ok"].get<bool>());
}

TEST_F(CanalSansFenetre, EnregistrementDecodeEtRemplace) {
  const std::string texte_long(3000, 'x');
  std::string b64_enveloppe;  // base64 of 3000 "x", wrapped at 76 with CR LF
  {
    std::string brut;
    const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // Three "x" bytes (0x78 each) always encode to the same four characters, so 1000 groups give
    // 4000 characters. Wrapped at 76, that is 52 full lines plus one of 48, each ending in CR LF,
    // which the decoder must skip.
    for (std::size_t i = 0; i < texte_long.size(); i += 3) {
      std::uint32_t v = (0x78u << 16) | (0x78u << 8) | 0x78u;
      brut += {alphabet[(v >> 18) & 63], alphabet[(v >> 12) & 63], alphabet[(v >> 6) & 63], alphabet[v & 63]};
    }
    for (std::size_t i = 0; i < brut.size(); i += 76) b64_enveloppe += brut.substr(i, 76) + "\r\n";
  }
  struct Cas {
    std::string dossier, nom, contenu;
    fs::path attendu;
    std::string octets;
  };
  // Empty folder and name fall back to KESTRO and document-kestro.pdf, and each two-byte é becomes
  // a single "_". A lone "Q" decodes to an empty file, and "!!" after the padding is ignored.
  // Unpadded "QQ" gives "A", and the "../" names are neutralised.
  const Cas cas[] = {
      {"", "", "QQ==", profil / "Documents" / "KESTRO" / "document-kestro.pdf", "A"},
      {"Mes Dossiers", "r\xc3\xa9sum\xc3\xa9.csv", "QUI=", profil / "Documents" / "Mes Dossiers" / "r_sum_.csv", "AB"},
      {"KESTRO", "seul.bin", "Q", profil / "Documents" / "KESTRO" / "seul.bin", ""},
      {"KESTRO", "suite.bin", "QQ==!!", profil / "Documents" / "KESTRO" / "suite.bin", "A"},
      {"../../x", "../x", "QQ", profil / "Documents" / "KESTRO" / "_x", "A"},
      {"KESTRO", "long.txt", b64_enveloppe, profil / "Documents" / "KESTRO" / "long.txt", texte_long},
  };
  std::vector<json> lignes;
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    lignes.push_back({{"id", i},
                      {"commande", "enregistrer_fichier_local"},
                      {"args",
                       {{"dossierApp", cas[i].dossier},
                        {"nomFichier", cas[i].nom},
                        {"contenuBase64", cas[i].contenu},
                        {"ouvrirApres", false}}}});
  }
  auto reponses = envoyer(lignes);
  ASSERT_EQ(reponses.size(), std::size(cas));
  for (std::size_t i = 0; i < std::size(cas); ++i) {
    EXPECT_EQ(reponses[i], (json{{"id", i}, {"ok", true}, {"valeur", cas[i].attendu.string()}}));
    EXPECT_EQ(lire_fichier(cas[i].attendu), cas[i].octets) << cas[i].attendu;
  }
  // "../../x" became the default folder (its cleaned form still holds ".."); "../x" became "_x".
  // Saving again under the same name replaces the content, and leaves no temporary file behind.
  EXPECT_EQ(une("enregistrer_fichier_local",
                {{"dossierApp", ""}, {"nomFichier", ""}, {"contenuBase64", "QUJD"}, {"ouvrirApres", false}}),
            valeur((profil / "Documents" / "KESTRO" / "document-kestro.pdf").string()));
  EXPECT_EQ(lire_fichier(profil / "Documents" / "KESTRO" / "document-kestro.pdf"), "ABC");
  std::size_t nombre = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(profil / "Documents" / "KESTRO")) ++nombre;
  // Five names remain in KESTRO: document-kestro.pdf, seul.bin, suite.bin, _x and long.txt; the
  // résumé file is in "Mes Dossiers". A leftover temporary file would raise the count.
  EXPECT_EQ(nombre, 5u);
}

TEST_F(CanalSansFenetre, Base64InvalideNeCreeRien) {
  // Each content holds one character outside the standard alphabet: "!", a vertical tab, a UTF-8
  // é, or the URL-safe "-" and "_". All are refused with the same message, and nothing is opened
  // even with `ouvrirApres` true.
  for (const std::string contenu : {"Q!Q=", "QQ\vQQ", "\xc3\xa9QQ", "QQ-_"}) {
    EXPECT_EQ(une("enregistrer_fichier_local",
                  {{"dossierApp", "K"}, {"nomFichier", "a.pdf"}, {"contenuBase64", contenu}, {"ouvrirApres", true}}),
              echec("Caractère base64 invalide"))
        << contenu;
  }
  EXPECT_FALSE(fs::exists(profil)) << "no folder is created for a bad content";
  EXPECT_FALSE(fs::exists(journal));
}

TEST_F(CanalSansFenetre, DossiersSelonLEnvironnement) {
  // Traced through the cases below, the save folder is USERPROFILE/Documents, then LOCALAPPDATA,
  // then HOME/Documents, then the temporary folder. A value that is not valid text or is empty
  // counts as unset.
  env["USERPROFILE"] = (racine.chemin / "p\xff").string();  // not valid text: as if unset
  EXPECT_EQ(une("enregistrer_fichier_local",
                {{"dossierApp", "K"}, {"nomFichier", "a.csv"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", false}}),
            valeur((local / "K" / "a.csv").string()));
  env["USERPROFILE"] = "";  // set but empty counts as unset
  env.erase("LOCALAPPDATA");
  EXPECT_EQ(une("enregistrer_fichier_local",
                {{"dossierApp", "K"}, {"nomFichier", "b.csv"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", false}}),
            valeur((racine.chemin / "maison" / "Documents" / "K" / "b.csv").string()));
  // Nothing set at all: the temporary folder.
  env.erase("USERPROFILE");
  env.erase("HOME");
  env["TMPDIR"] = (racine.chemin / "tmp").string();
  fs::create_directories(racine.chemin / "tmp");
  EXPECT_EQ(une("enregistrer_fichier_local",
                {{"dossierApp", "K"}, {"nomFichier", "t.csv"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", false}}),
            valeur((racine.chemin / "tmp" / "K" / "t.csv").string()));
  // Installers without LOCALAPPDATA: the XDG data folder.
  env["XDG_DATA_HOME"] = (racine.chemin / "xdg").string();
  // With LOCALAPPDATA unset, the updates folder is created under XDG_DATA_HOME. The wrong expected
  // hash makes the download fail its check, so nothing is launched, yet the folder is left behind.
  env["FAUX_CURL_MODE"] = "installeur-mz";
  auto installe = une("telecharger_et_lancer_maj_exe",
                      {{"url", kInstalleur}, {"nomFichier", "s.exe"}, {"sha256Attendu", std::string(64, '0')}});
  EXPECT_EQ(installe["erreur"], "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes.");
  EXPECT_TRUE(fs::is_directory(racine.chemin / "xdg" / "KESTRO" / "updates"));
  // A folder that cannot be created (a file stands in the way).
  env["USERPROFILE"] = profil.string();
  fs::create_directories(profil / "Documents");
  // A regular file named "Bloque" sits where the folder must go, so creating it fails. `rfind(...,
  // 0) == 0` checks only the message prefix, since the system's text follows.
  std::ofstream(profil / "Documents" / "Bloque") << "fichier";
  auto r = une("enregistrer_fichier_local",
               {{"dossierApp", "Bloque"}, {"nomFichier", "c.csv"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", false}});
  EXPECT_EQ(r["erreur"].get<std::string>().rfind("Création dossier impossible : ", 0), 0u) << r;
}

TEST_F(CanalSansFenetre, OuvrirApresSeulementPourLesDocuments) {
  // All three saves succeed, but only "Liste.PDF" is opened: the extension is matched whatever its
  // case, and the script and executable are saved without being opened.
  auto reponses = envoyer({
      {{"id", 1}, {"commande", "enregistrer_fichier_local"},
       {"args", {{"dossierApp", "K"}, {"nomFichier", "run.sh"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", true}}}},
      {{"id", 2}, {"commande", "enregistrer_fichier_local"},
       {"args", {{"dossierApp", "K"}, {"nomFichier", "setup.exe"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", true}}}},
      {{"id", 3}, {"commande", "enregistrer_fichier_local"},
       {"args", {{"dossierApp", "K"}, {"nomFichier", "Liste.PDF"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", true}}}},
  });
  ASSERT_EQ(reponses.size(), 3u);
  for (const auto& r : reponses) EXPECT_TRUE(r["ok"].get<bool>()) << r;
  auto appels = attendre_journal(journal, 1);
  // After the first logged call, a short pause and a second read give a late extra call time to
  // appear before the count is checked.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  appels = lire_journal(journal);
  ASSERT_EQ(appels.size(), 1u);
  EXPECT_EQ(appels[0], (std::vector<std::string>{"xdg-open", (profil / "Documents" / "K" / "Liste.PDF").string()}));
}

TEST_F(CanalSansFenetre, LiensExternes) {
  // Contains "&", "|" and "^" and spaces; the journal check below shows it reaches xdg-open as one
  // unchanged argument.
  const std::string lien_whatsapp = "https://wa.me/22501020304?text=Bonjour%20&calc|^x & echo pirate";
  const std::string lien_editeur = "https://www." + kEditeur + "/aide";
  const std::string refuses[] = {
      "HTTPS://wa.me/1",      " https://wa.me/1",      "https://" + kEditeur + "/aide", "http://wa.me/1",
      "https://wa.me",        "https://wa.me.evil/1",  "javascript:alert(1)",          "",
      "file:///etc/passwd",
  };
  std::vector<json> lignes;
  int id = 0;
  for (const auto& url : refuses) lignes.push_back({{"id", id++}, {"commande", "ouvrir_url_externe"}, {"args", {{"url", url}}}});
  lignes.push_back({{"id", 100}, {"commande", "ouvrir_url_externe"}, {"args", {{"url", lien_whatsapp}}}});
  lignes.push_back({{"id", 101}, {"commande", "ouvrir_url_externe"}, {"args", {{"url", lien_editeur}}}});
  lignes.push_back({{"id", 102}, {"commande", "ouvrir_url_externe"}, {"args", {{"url", "https://wa.me/"}}}});
  auto reponses = envoyer(lignes);
  ASSERT_EQ(reponses.size(), lignes.size());
  for (std::size_t i = 0; i < std::size(refuses); ++i) {
    EXPECT_EQ(reponses[i]["erreur"], "Seule l'ouverture volontaire de WhatsApp est autorisée.") << refuses[i];
  }
  for (std::size_t i = std::size(refuses); i < reponses.size(); ++i) {
    EXPECT_EQ(reponses[i]["ok"], true) << reponses[i];
    EXPECT_EQ(reponses[i]["valeur"], nullptr);
  }
  auto appels = attendre_journal(journal, 3);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  appels = lire_journal(journal);
  ASSERT_EQ(appels.size(), 3u) << "refused links start nothing";
  // The openers may log in any order, so the calls are counted in a multiset rather than compared
  // by position.
  std::multiset<std::vector<std::string>> vus(appels.begin(), appels.end());
  // Each link reaches the opener as one argument, with its "&", "|" and "^" untouched.
  EXPECT_EQ(vus.count({"xdg-open", lien_whatsapp}), 1u);
  EXPECT_EQ(vus.count({"xdg-open", lien_editeur}), 1u);
  EXPECT_EQ(vus.count({"xdg-open", "https://wa.me/"}), 1u);
}

TEST_F(CanalSansFenetre, OuvreurAbsent) {
  // PATH holds only an empty folder, so xdg-open cannot be found and the error carries the
  // system's message.
  env["PATH"] = (racine.chemin / "vide").string();
  fs::create_directories(racine.chemin / "vide");
  EXPECT_EQ(une("ouvrir_url_externe", {{"url", "https://wa.me/1"}}),
            echec("Ouverture externe impossible : No such file or directory"));
  // Saving still succeeds when the file cannot be opened afterwards.
  auto r = une("enregistrer_fichier_local",
               {{"dossierApp", "K"}, {"nomFichier", "a.pdf"}, {"contenuBase64", "QQ=="}, {"ouvrirApres", true}});
  // The save's reply is unaffected by the failed opening: it still returns the saved path.
  EXPECT_EQ(r, valeur((profil / "Documents" / "K" / "a.pdf").string()));
}

TEST_F(CanalSansFenetre, ManifesteParCurl) {
  struct Cas {
    std::string mode;
    json attendu;
  };
  // `valeur` is a JSON text with body, error and status. Status stays 0 whenever the fake output
  // gives no usable code, and in "statut-plus" the "+201" line stays in the body. A failed fetch
  // still answers ok, with curl's message in `error`.
  const Cas cas[] = {
      {"manifeste-200", {{"body", "{\"version\":\"2.3.0\"}"}, {"error", ""}, {"status", 200}}},
      {"manifeste-404", {{"body", "<html>absente</html>"}, {"error", ""}, {"status", 404}}},
      {"sans-saut", {{"body", "corps seul"}, {"error", ""}, {"status", 0}}},
      {"statut-texte", {{"body", "corps"}, {"error", ""}, {"status", 0}}},
      {"statut-plus", {{"body", "corps\n+201"}, {"error", ""}, {"status", 0}}},
      {"echec", {{"body", ""}, {"error", "curl: (6) Could not resolve host: maj.kestro.example"}, {"status", 0}}},
  };
  for (const auto& c : cas) {
    env["FAUX_CURL_MODE"] = c.mode;
    auto r = une("verifier_manifeste_maj_http", {{"url", kManifeste + "?canal=stable&v=2.2.0"}});
    ASSERT_EQ(r["ok"], true) << c.mode << r;
    EXPECT_EQ(r["valeur"].get<std::string>(), c.attendu.dump()) << c.mode;
  }
  auto appels = lire_journal(journal);
  ASSERT_EQ(appels.size(), std::size(cas));
  // Curl is limited to 12 seconds and to https, also for redirects, and `--globoff` stops it from
  // expanding brackets and braces in the address. The "-w" value shows as two journal entries
  // because it contains a line feed.
  EXPECT_EQ(appels[0], (std::vector<std::string>{"curl", "--silent", "--show-error", "--location", "--max-time", "12",
                                                 "--user-agent", "KESTRO-App/2.1", "-H", "Accept: application/json",
                                                 "-w", "", "%{http_code}", "--proto", "=https", "--proto-redir",
                                                 "=https", "--globoff", kManifeste + "?canal=stable&v=2.2.0"}))
      << "the -w argument is a line feed then %{http_code} (two journal lines)";
}

TEST_F(CanalSansFenetre, ManifesteHorsDuSiteRefuseSansCurl) {
  env["FAUX_CURL_MODE"] = "manifeste-200";
  // Each is refused before curl starts: plain http, upper-case host, another host, another path,
  // and the publisher name used as the start of another host. The journal then holds only the two
  // accepted calls.
  const std::string refuses[] = {
      "http://" + kEditeur + "/wp-json/kestro/v2/update/manifest",
      "https://" + std::string("MAJ.KESTRO.EXAMPLE") + "/wp-json/kestro/v2/update/manifest",
      "https://autre.example/wp-json/kestro/v2/update/manifest",
      "https://" + kEditeur + "/wp-json/kestro/v2/update/autre",
      "https://" + kEditeur + ".evil.example/wp-json/kestro/v2/update/manifest",
  };
  for (const auto& url : refuses) {
    EXPECT_EQ(une("verifier_manifeste_maj_http", {{"url", url}}), echec("Destination manifeste non autorisée (UNI-33)."))
        << url;
  }
  for (const auto& url : {"https://www." + kEditeur + "/index.php?rest_route=/kestro/v2/update/manifest&x=1",
                          "https://" + kEditeur + "/index.php?rest_route=/kestro/v2/update/manifest"}) {
    EXPECT_EQ(une("verifier_manifeste_maj_http", {{"url", url}})["ok"], true) << url;
  }
  EXPECT_EQ(lire_journal(journal).size(), 2u);
}

TEST_F(CanalSansFenetre, CurlAbsent) {
  env["PATH"] = (racine.chemin / "vide").string();
  fs::create_directories(racine.chemin / "vide");
  auto r = une("verifier_manifeste_maj_http", {{"url", kManifeste}});
  // Without curl the manifest check still answers ok, reporting the missing program in `error`,
  // while the installer download answers with a failure.
  EXPECT_EQ(r["valeur"], json({{"body", ""}, {"error", "curl.exe: No such file or directory"}, {"status", 0}}).dump());
  EXPECT_EQ(une("telecharger_et_lancer_maj_exe",
                {{"url", kInstalleur}, {"nomFichier", "setup.exe"}, {"sha256Attendu", std::string(64, 'a')}}),
            echec("Téléchargement impossible : No such file or directory"));
}

TEST_F(CanalSansFenetre, InstalleurVerifieEtLance) {
  env["FAUX_CURL_MODE"] = "installeur-mz";
  const std::string empreinte = sha256_hex(kInstalleurValide);
  // The expected hash is given in upper case with surrounding spaces and a line feed, and still
  // matches. The reply's `sha256` is the lowercase form.
  std::string attendu_majuscules = "  ";
  for (char c : empreinte) attendu_majuscules += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  attendu_majuscules += " \n";
  auto r = une("telecharger_et_lancer_maj_exe",
               {{"url", kInstalleur}, {"nomFichier", "KESTRO Setup 2.3"}, {"sha256Attendu", attendu_majuscules}});
  // "KESTRO Setup 2.3" has no extension, so ".exe" is added; spaces in the name are kept.
  const fs::path chemin = local / "KESTRO" / "updates" / "KESTRO Setup 2.3.exe";
  ASSERT_EQ(r["ok"], true) << r;
  EXPECT_EQ(r["valeur"].get<std::string>(),
            json({{"message", "Installeur Windows vérifié (SHA-256 conforme) et lancé. Vos données sont intégralement "
                              "conservées."},
                  {"ok", true},
                  {"path", chemin.string()},
                  {"sha256", empreinte}})
                .dump());
  EXPECT_EQ(lire_fichier(chemin), kInstalleurValide);
  auto appels = attendre_journal(journal, 2);
  ASSERT_EQ(appels.size(), 2u);
  // The installer is downloaded straight to its final path with `--fail` and a 180-second limit,
  // then handed to xdg-open as the second logged call.
  EXPECT_EQ(appels[0], (std::vector<std::string>{"curl", "--fail", "--silent", "--show-error", "--location",
                                                 "--max-time", "180", "--user-agent", "KESTRO-App/2.1", "-o",
                                                 chemin.string(), "--proto", "=https", "--proto-redir", "=https",
                                                 "--globoff", kInstalleur}));
  EXPECT_EQ(appels[1], (std::vector<std::string>{"xdg-open", chemin.string()}));
}

TEST_F(CanalSansFenetre, InstalleurDansUnDossierAuNomNonUtf8) {
  // Only the temporary folder is left, and its name is not valid UTF-8: curl must write to the
  // folder that exists (the reply shows the path with U+FFFD, the opener gets the real one).
  const fs::path temporaire = racine.chemin / "t\xff";
  fs::create_directories(temporaire);
  env.erase("LOCALAPPDATA");
  env.erase("HOME");
  env["TMPDIR"] = temporaire.string();
  env["FAUX_CURL_MODE"] = "installeur-mz";
  auto r = une("telecharger_et_lancer_maj_exe",
               {{"url", kInstalleur}, {"nomFichier", "setup"}, {"sha256Attendu", sha256_hex(kInstalleurValide)}});
  ASSERT_EQ(r["ok"], true) << r;
  const fs::path chemin = temporaire / "KESTRO" / "updates" / "setup.exe";
  EXPECT_EQ(lire_fichier(chemin), kInstalleurValide);
  EXPECT_EQ(json::parse(r["valeur"].get<std::string>())["path"],
            (racine.chemin / "t\xef\xbf\xbd" / "KESTRO" / "updates" / "setup.exe").string());
  auto appels = attendre_journal(journal, 2);
  ASSERT_EQ(appels.size(), 2u);
  EXPECT_EQ(appels[1], (std::vector<std::string>{"xdg-open", chemin.string()}));
}

TEST_F(CanalSansFenetre, InstalleurRefuseNeLaisseRien) {
  const fs::path dossier = local / "KESTRO" / "updates";
  struct Cas {
    std::string mode, attendu, message;
  };
  const std::string bonne = sha256_hex(kInstalleurValide);
  const Cas cas[] = {
      {"installeur-mz", std::string(64, '0'),
       "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
      {"installeur-mz", std::string(63, 'a') + "Z",  // 64 bytes, not hexadecimal: can never match
       "Contrôle SHA-256 refusé : fichier supprimé automatiquement. Vos données sont intactes."},
      {"installeur-petit", bonne, "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"installeur-pk", bonne, "Installeur invalide supprimé automatiquement. Vos données sont intactes."},
      {"http-404", bonne, "Téléchargement interrompu. Appuyez sur Réessayer."},
  };
  for (const auto& c : cas) {
    // A previous installer of the same name goes before the download, even when it then fails.
    fs::create_directories(dossier);
    std::ofstream(dossier / "setup.exe") << "ancien";
    env["FAUX_CURL_MODE"] = c.mode;
    EXPECT_EQ(une("telecharger_et_lancer_maj_exe",
                  {{"url", kInstalleur}, {"nomFichier", "setup"}, {"sha256Attendu", c.attendu}}),
              echec(c.message))
        << c.mode;
    EXPECT_FALSE(fs::exists(dossier / "setup.exe")) << c.mode;
  }
  // Only curl appears in the journal: no refused installer reached xdg-open.
  for (const auto& appel : lire_journal(journal)) EXPECT_EQ(appel[0], "curl") << "nothing was launched";
}

TEST_F(CanalSansFenetre, InstalleurRefuseAvantToutTelechargement) {
  env["FAUX_CURL_MODE"] = "installeur-mz";
  struct Cas {
    std::string url, attendu, message;
  };
  // The address is checked before the hash: the third case has both a bad host and a bad hash but
  // gets the destination message. The hash must have exactly 64 characters, so 63 and 65 are
  // refused.
  const Cas cas[] = {
      {"http://www." + kEditeur + "/s.exe", std::string(64, 'a'), "Destination de téléchargement non autorisée (UNI-33)."},
      {"https://" + kEditeur, std::string(64, 'a'), "Destination de téléchargement non autorisée (UNI-33)."},
      {"https://autre.example/s.exe", "court", "Destination de téléchargement non autorisée (UNI-33)."},
      {kInstalleur, std::string(63, 'a'), "Empreinte SHA-256 attendue invalide."},
      {kInstalleur, std::string(65, 'a'), "Empreinte SHA-256 attendue invalide."},
  };
  for (const auto& c : cas) {
    EXPECT_EQ(une("telecharger_et_lancer_maj_exe", {{"url", c.url}, {"nomFichier", "s.exe"}, {"sha256Attendu", c.attendu}}),
              echec(c.message))
        << c.url;
  }
  // No journal and no KESTRO folder: refusal happens before any download starts or any folder is
  // made.
  EXPECT_FALSE(fs::exists(journal));
  EXPECT_FALSE(fs::exists(local / "KESTRO"));
}

TEST_F(CanalSansFenetre, CommandesLonguesEnParalleleSansRetarderLesAutres) {
  // In "lent" mode each fetch takes a second, so the immediate command must answer first. The two
  // fetches finish in either order, which is why their ids are compared as a set.
  env["FAUX_CURL_MODE"] = "lent";
  auto reponses = envoyer({
      {{"id", "m1"}, {"commande", "verifier_manifeste_maj_http"}, {"args", {{"url", kManifeste}}}},
      {{"id", "m2"}, {"commande", "verifier_manifeste_maj_http"}, {"args", {{"url", kManifeste}}}},
      {{"id", "s"}, {"commande", "lire_source_appareil"}},
  });
  ASSERT_EQ(reponses.size(), 3u);
  EXPECT_EQ(reponses[0]["id"], "s") << "the synchronous command is not held up by the one-second fetches";
  std::set<std::string> longs = {reponses[1]["id"].get<std::string>(), reponses[2]["id"].get<std::string>()};
  EXPECT_EQ(longs, (std::set<std::string>{"m1", "m2"}));
  for (int i = 1; i < 3; ++i) {
    EXPECT_EQ(reponses[i]["valeur"], json({{"body", "lent"}, {"error", ""}, {"status", 200}}).dump());
  }
}

// Lines with long texts (a snapshot carried as an argument) read as the general parser reads them:
// the same tree, or the same refusal, whatever the escapes inside the text.
TEST(LectureLigneCommande, TextesLongsLusCommeParLAnalyseurGeneral) {
  const std::string long_ascii(6000, 'a');
  // The snapshot holds French quotes, a line feed, a tab, a backslash and a 6000-character id, so
  // its escaped form is long and full of escapes.
  const std::string snapshot = kestro::json_compact(json{{"structure", {{"nomOrganisme", "Résidence « Les Palmiers »\n\t\\"}}},
                                                 {"tables", {{"residents", json::array({json{{"id", long_ascii}}})}}}});
  const auto ligne = [](const std::string& texte_brut, const std::string& avant = "", const std::string& apres = "") {
    return R"({"id":7,"commande":"maj_snapshot_wifi","args":{)" + avant + R"("snapshotJson":")" + texte_brut + "\"" +
           apres + "}}";
  };
  // The snapshot as JSON text inside a JSON text: every quote and backslash escaped.
  const std::string echappe = json(snapshot).dump().substr(1, json(snapshot).dump().size() - 2);
  const std::string bourrage(5000, 'x');
  const std::vector<std::string> lignes = {
      ligne(echappe),
      ligne(echappe, R"("autre":")" + bourrage + R"(",)", R"(,"liste":[")" + bourrage + R"(",1,"court"])"),
      json{{"id", 1}, {"commande", "maj_snapshot_wifi"}, {"args", {{"snapshotJson", snapshot}}}}.dump(-1, ' ', true),
      ligne(bourrage + R"(\u00e9\u20ac\ud83d\ude00\/\b\f\r\u0000)" + "é€😀"),
      ligne(bourrage + R"(\u0000kestro-texte-long-0)"),
      // Escaped quotes and backslashes inside a long text and right before its end.
      ligne(bourrage + R"(a\"b\\c\")" + bourrage + R"(\\)"),
      // Many long texts on one line, each read apart.
      [&] {
        std::string liste = R"({"id":2,"commande":"x","args":{"l":[)";
        // 200 texts of about 5000 characters each, numbered so each differs from the others.
        for (int k = 0; k < 200; ++k) liste += (k ? ",\"" : "\"") + std::to_string(k) + bourrage + "\"";
        return liste + "]}}";
      }(),
      // A stand-in written by the line itself, short, beside a long text.
      ligne(bourrage, R"("x":"\u0000kestro-texte-long-0",)"),
      // Refused by the grammar: a lone surrogate, an unknown escape, a raw control character,
      // invalid UTF-8, a text never closed, a long key.
      ligne(bourrage + R"(\udc00)"),
      ligne(bourrage + R"(\ud83d)"),
      ligne(bourrage + R"(\x)"),
      ligne(bourrage + "\x01"),
      ligne(bourrage + "\xC3\x28"),
      ligne(bourrage + "\xED\xA0\x80"),
      R"({"commande":"maj_snapshot_wifi","args":{"snapshotJson":")" + bourrage,
      R"({"commande":"x","args":{")" + bourrage + R"(":1}})",
      ligne(bourrage) + " trailing",
      std::string(70, '[') + "\"" + bourrage + "\"" + std::string(70, ']'),
  };
  // The line reader must agree with `json_lire` on every line: both refuse it, or both give an
  // equal tree.
  for (const std::string& l : lignes) {
    // The first 80 characters name the failing line in the test output.
    SCOPED_TRACE(l.substr(0, 80));
    const json attendu = kestro::json_lire(l);
    const json lu = kestro::lire_ligne_commande(l);
    ASSERT_EQ(lu.is_discarded(), attendu.is_discarded());
    if (!attendu.is_discarded()) EXPECT_EQ(lu, attendu);
  }
  // Reading the first line's `snapshotJson` text back as JSON gives the same tree as the snapshot
  // it was made from.
  EXPECT_EQ(kestro::json_lire(kestro::lire_ligne_commande(lignes[0])["args"]["snapshotJson"].get<std::string>()),
            kestro::json_lire(snapshot));
}

}  // namespace
