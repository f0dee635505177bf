// The real window on the embedded front end: the page's injected invoker reaches the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "contexte_application.h"
#include "fichiers_embarques.h"
#include "outils_processus_test.h"

namespace {

using namespace essais;

// The window in its test probe mode, on a fresh profile in `racine`, with `env` added.
Execution lancer_sonde(const DossierTemporaire& racine, std::map<std::string, std::string> env) {
  env.insert({
      {"PATH", std::string(KESTRO_DOSSIER_TESTS) + "/faux:/usr/bin:/bin"},
      {"HOME", racine.chemin.string()},
      {"XDG_DATA_HOME", (racine.chemin / "donnees").string()},
      {"XDG_CACHE_HOME", (racine.chemin / "cache").string()},
      {"XDG_CONFIG_HOME", (racine.chemin / "config").string()},
  });
  std::vector<std::string> commande = {"/usr/bin/timeout", "90"};
  if (const char* affichage = std::getenv("DISPLAY"); affichage && *affichage) {
    env["DISPLAY"] = affichage;
    if (const char* x = std::getenv("XAUTHORITY")) env["XAUTHORITY"] = x;
  } else {
    commande.insert(commande.end(), {"/usr/bin/xvfb-run", "-a"});
  }
  commande.insert(commande.end(), {KESTRO_BINAIRE, "--test-sonde"});
  return executer(commande, env);
}

TEST(Fenetre, LaPageObtientUneReponseDeLHote) {
  if (!kestro::chercher_fichier_compresse("/index.html")) GTEST_SKIP() << "programme construit sans le front (dist/)";
  DossierTemporaire racine;
  const Execution ex = lancer_sonde(
      racine, {
                  {"FAUX_CURL_MODE", "manifeste-200"},
                  {"FAUX_JOURNAL", (racine.chemin / "journal").string()},
                  {"KESTRO_SONDE_MANIFESTE",
                   "https://" + std::string(KESTRO_HOTE_EDITEUR) + "/wp-json/kestro/v2/update/manifest"},
              });
  ASSERT_EQ(ex.statut, 0) << ex.sortie << ex.erreurs;
  const auto debut = ex.sortie.find("SONDE ");
  ASSERT_NE(debut, std::string::npos) << ex.sortie << ex.erreurs;
  const auto fin = ex.sortie.find('\n', debut);
  const nlohmann::json sonde = nlohmann::json::parse(ex.sortie.substr(debut + 6, fin - debut - 6));

  ASSERT_TRUE(sonde.contains("source")) << sonde;
  EXPECT_FALSE(sonde["source"].get<std::string>().empty());
  // A name outside the table is rejected with the French message as a plain string.
  EXPECT_EQ(sonde["inconnue"], "Commande « LIRE_SOURCE_APPAREIL » introuvable.");
  // A message that does not come from the injected invoker is refused.
  EXPECT_EQ(sonde["sans_jeton"], R"({"erreur":"Message refusé : il ne vient pas de l'application.","ok":false})");
  // The policy header forbids evaluated script.
  EXPECT_EQ(sonde["eval"], "bloqué");
  // The page's storage works on the application's scheme and lives in the identifier's folder.
  EXPECT_EQ(sonde["indexeddb"], "ok");
  EXPECT_EQ(sonde["stockage"], "1");
  EXPECT_TRUE(fs::is_directory(racine.chemin / "donnees" / "com.kestro.ombreval"));
  EXPECT_EQ(sonde["taille"], "1200x800") << "the window opens at its default size";
  EXPECT_NE(ex.sortie.find("SONDE_TAILLE_REDUITE 360x560\n"), std::string::npos)
      << "asked for 100x100, the window keeps its minimum size: " << ex.sortie;
  // The module script (fetched in CORS mode) runs on the secure, CORS-enabled scheme under the
  // policy, and every style sheet the page names is taken (a wrong content type gets it refused).
  EXPECT_EQ(sonde["securise"], true) << sonde;
  EXPECT_EQ(sonde["monte"], true) << sonde;
  EXPECT_EQ(sonde["feuilles_refusees"], nlohmann::json::array()) << sonde;
  EXPECT_GE(sonde.value("feuilles", 0), 1) << sonde;
  // An address outside connect-src is blocked by the window's own policy header.
  EXPECT_EQ(sonde["lan"], "refusé") << sonde;
  EXPECT_NE(std::find(sonde["lan_politiques"].begin(), sonde["lan_politiques"].end(),
                      kestro::politique_securite_contenu()),
            sonde["lan_politiques"].end())
      << sonde;
  // Only the application's top frame is given the invoker.
  EXPECT_EQ(sonde["cadre"], "undefined") << sonde;
  // A long command finishes on the pool and its reply still reaches the page.
  EXPECT_EQ(sonde["manifeste"], R"({"body":"{\"version\":\"2.3.0\"}","error":"","status":200})") << sonde;
}

// Read in the page before each step's own script: waiting, and the focus as a person hears it.
constexpr const char* kOutilsPage = R"JS(
const pause = (ms) => new Promise((ok) => setTimeout(ok, ms));
const $ = (selecteur) => document.querySelector(selecteur);
const attendre = async (condition, ms = 10000) => {
  for (const fin = Date.now() + ms; ; await pause(25)) {
    const valeur = condition();
    if (valeur) return valeur;
    if (Date.now() > fin) throw new Error('délai dépassé : ' + condition);
  }
};
const decrire = (e = document.activeElement) => {
  if (!e || e === document.body || e === document.documentElement) return 'la page';
  if (e.hasAttribute('data-kestro-repos-focus')) return 'le repos de la page';
  return e.tagName.toLowerCase() + ' « ' + (e.getAttribute('aria-label') ?? e.textContent ?? '').replace(/\s+/g, ' ').trim() + ' »';
};
// What holds the focus, once a key has moved it (or after a second), and whether the page still has the keyboard.
const focusApres = async (avant) => {
  await attendre(() => decrire() !== avant || !document.hasFocus(), 1000).catch(() => {});
  return { focus: decrire(), clavier: document.hasFocus() };
};
const entreeDuTiroir = (debut) =>
  [...document.querySelectorAll('[data-testid=drawer-modules] button')].find((b) => b.textContent.trim().startsWith(debut));
const saisir = async (champ, valeur) => {
  Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value').set.call(champ, valeur);
  champ.dispatchEvent(new Event('input', { bubbles: true }));
  await pause(50);
};
)JS";

// A step that runs `script` in the page; it gives back an object with the step's `nom`.
nlohmann::json script(const std::string& nom, const std::string& corps) {
  return {{"script", std::string(kOutilsPage) + "const NOM = '" + nom + "';\n" + corps}};
}

// The phone's "Modules" drawer closed by choosing a screen whose code comes late, in the window's
// own engine: the focus waits where Tab and Shift+Tab walk from (not on the page's body, from which
// WebKit sends a Shift+Tab out of the page), then moves once, to the screen's heading, when it comes.
TEST(Fenetre, LeFocusLaisseParLeTiroirSeParcourtAuClavierPuisVaAuTitre) {
  if (!kestro::chercher_fichier_compresse("/index.html")) GTEST_SKIP() << "programme construit sans le front (dist/)";
  DossierTemporaire racine;
  const nlohmann::json etapes = {
      {{"taille", {360, 640}}},
      script("assistant", R"JS(
        await attendre(() => innerWidth === 360 && $('[data-testid=champ-identifiant]'), 30000);
        await saisir($('[data-testid=champ-identifiant]'), 'dir');
        await saisir($('[data-testid=champ-pin]'), '246810');
        $('[data-testid=bouton-creer-proprietaire]').click();
        await attendre(() => $('.kestro-dashboard'), 30000);
        return { nom: NOM, taille: innerWidth + 'x' + innerHeight };)JS"),
      script("menu", R"JS($('[data-testid=bouton-menu-mobile]').focus(); return { nom: NOM, focus: decrire() };)JS"),
      {{"touche", "Return"}},
      script("equipe", R"JS(
        await attendre(() => entreeDuTiroir('Équipe & Wi-Fi')).then((e) => e.focus());
        return { nom: NOM, focus: decrire() };)JS"),
      {{"touche", "Return"}},
      script("attente", R"JS(
        await attendre(() => $('[data-testid=chargement-ecran]') && !$('[data-testid=drawer-modules]'));
        return { nom: NOM, ...(await focusApres(decrire())) };)JS"),
      {{"touche", "Shift+Tab"}},
      script("maj-tab", R"JS(return { nom: NOM, ...(await focusApres('le repos de la page')) };)JS"),
      {{"touche", "Shift+Tab"}},
      script("maj-tab-2", R"JS(return { nom: NOM, ...(await focusApres('button « Verrouiller la session »')) };)JS"),
      // The drawer again, for a second late screen, which comes this time.
      {{"touche", "Return"}},
      script("journal", R"JS(
        await attendre(() => entreeDuTiroir('Journal SHA-256')).then((e) => e.focus());
        window.__mouvements = [];
        document.addEventListener('focusin', (e) => window.__mouvements.push(decrire(e.target)), true);
        return { nom: NOM, focus: decrire() };)JS"),
      {{"touche", "Return"}},
      script("attente-journal", R"JS(
        await attendre(() => $('[data-testid=chargement-ecran]') && !$('[data-testid=drawer-modules]'));
        return { nom: NOM, ...(await focusApres(decrire())) };)JS"),
      {{"liberer", true}},
      script("arrivee", R"JS(
        const titre = await attendre(() => $('[data-testid=ecran-journal] h2'));
        await pause(300);
        return { nom: NOM, focus: decrire(), titre: decrire(titre), mouvements: window.__mouvements };)JS"),
  };
  const fs::path fichier = racine.chemin / "etapes.json";
  std::ofstream(fichier) << etapes.dump();
  const Execution ex = lancer_sonde(racine, {{"KESTRO_SONDE_ETAPES", fichier.string()},
                                             {"KESTRO_SONDE_RETENIR", "/assets/EcranEquipe-,/assets/EcranJournal-"}});
  EXPECT_EQ(ex.statut, 0) << ex.sortie << ex.erreurs;
  // Each step's outcome by its name; a step the probe did not reach reads as null below.
  std::map<std::string, nlohmann::json> vu;
  std::istringstream lignes(ex.sortie);
  for (std::string ligne; std::getline(lignes, ligne);) {
    if (ligne.rfind("SONDE_ETAPE ", 0) != 0) continue;
    const nlohmann::json resultat = nlohmann::json::parse(ligne.substr(ligne.find(' ', 12) + 1), nullptr, false);
    if (resultat.is_object() && resultat.contains("nom")) vu[resultat["nom"].get<std::string>()] = resultat;
  }
  EXPECT_EQ(vu["assistant"]["taille"], "360x640");
  EXPECT_EQ(vu["equipe"]["focus"], "button « Équipe & Wi-Fi »");
  const nlohmann::json au_repos = {{"nom", "attente"}, {"focus", "le repos de la page"}, {"clavier", true}};
  EXPECT_EQ(vu["attente"], au_repos) << "the drawer gone, the focus waits at the start of the main area";
  const nlohmann::json en_tete = {{"nom", "maj-tab"}, {"focus", "button « Verrouiller la session »"}, {"clavier", true}};
  EXPECT_EQ(vu["maj-tab"], en_tete) << "Shift+Tab reaches the header's last button, staying in the page";
  EXPECT_EQ(vu["maj-tab-2"]["focus"], "button « Menu principal »");
  EXPECT_EQ(vu["journal"]["focus"], "button « Journal SHA-256 »") << "the drawer opened again from its button";
  EXPECT_EQ(vu["attente-journal"]["focus"], "le repos de la page");
  // The screen come: one move, to its heading (the resting place says nothing, as the body would).
  const std::string titre = "h2 « Journal d'audit SHA-256 »";
  EXPECT_EQ(vu["arrivee"]["titre"], titre) << vu["arrivee"];
  EXPECT_EQ(vu["arrivee"]["focus"], titre) << vu["arrivee"];
  EXPECT_EQ(vu["arrivee"]["mouvements"], nlohmann::json({"le repos de la page", titre})) << vu["arrivee"];
}

TEST(Fenetre, SansAffichageEchecAuDemarrage) {
  DossierTemporaire racine;
  const Execution ex = executer({KESTRO_BINAIRE}, {{"PATH", "/usr/bin:/bin"}, {"HOME", racine.chemin.string()}});
  EXPECT_EQ(ex.statut, 101);
  EXPECT_EQ(ex.erreurs.rfind("Erreur au démarrage de l'application KESTRO: ", 0), 0u) << ex.erreurs;
}

}  // namespace
