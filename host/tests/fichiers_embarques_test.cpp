/*
 * Tests the embedded static files. IndexFichiers, built over FichierEmbarque entries (path, Brotli
 * copy, decompressed size), answers a request by resolving the path through fallbacks,
 * decompressing the copy and choosing a content type. The program's own generated table is reached
 * through chercher_fichier_compresse and servir_fichier_statique. The generator program is run on
 * temporary dist folders to check the C++ table source it writes. Tests that depend on the front
 * end skip when /index.html is absent from the table.
 */
#include "fichiers_embarques.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "gzip_outils_test.h"
#include "table_embarquee.h"

namespace fs = std::filesystem;

namespace {

// Brotli-compresses a string the way the table stores its copies, so the tests can build their own
// table.
std::string compresser(const std::string& octets) {
  // The buffer gets the encoder's maximum output size plus a margin, and BrotliEncoderCompress
  // writes the real length back into taille for the resize below.
  std::size_t taille = BrotliEncoderMaxCompressedSize(octets.size()) + 64;
  std::string sortie(taille, '\0');
  BrotliEncoderCompress(5, 22, BROTLI_MODE_GENERIC, octets.size(), reinterpret_cast<const uint8_t*>(octets.data()),
                        &taille, reinterpret_cast<uint8_t*>(sortie.data()));
  sortie.resize(taille);
  return sortie;
}

// These leading bytes are what the index recognises as a PNG, so a file with no extension is still
// typed image/png.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "reste";

// Owns the strings behind a hand-made table, because each FichierEmbarque only refers to them.
struct TableDeTest {
  std::vector<std::string> chemins, copies;  // the table only views these
  std::vector<kestro::FichierEmbarque> fichiers;
  TableDeTest() {
    const std::vector<std::pair<std::string, std::string>> contenu = {
        {"/index.html", "<!doctype html><p>page</p>"},
        {"/aide.html", "<p>aide</p>"},
        {"/docs/index.html", "<p>docs</p>"},
        {"/icones/accueil.svg", "<svg/>"},
        {"/app.js", "export {}"},
        {"/style.css", "p{}"},
        {"/m.json", "{}"},
        {"/favicon.ico", "ICO"},
        {"/sans-extension", kPng},
        {"/inconnu.bin", "x"},
    };
    // Reserving first means the push_backs never reallocate, so the strings stay where the views
    // in fichiers point.
    chemins.reserve(contenu.size());
    copies.reserve(contenu.size());
    for (const auto& [chemin, octets] : contenu) {
      chemins.push_back(chemin);
      copies.push_back(compresser(octets));
      fichiers.push_back({chemins.back(), copies.back(), octets.size()});
    }
  }
};

TEST(FichiersEmbarques, ReplisEtTypesDeContenu) {
  TableDeTest t;
  kestro::IndexFichiers index(t.fichiers);
  struct Cas {
    const char* demande;
    const char* octets;
    const char* type;
  };
  // Case by case: "" and "/" give the page; a missing leading slash or a doubled one is tolerated;
  // "/aide" is found as "/aide.html" and "/docs" as "/docs/index.html"; a query string is dropped;
  // an unknown path, or one that differs only in case, gets the page; an unknown extension gets
  // application/octet-stream.
  const Cas cas[] = {
      {"/", "<!doctype html><p>page</p>", "text/html"},
      {"", "<!doctype html><p>page</p>", "text/html"},
      {"index.html", "<!doctype html><p>page</p>", "text/html"},  // without the leading "/"
      {"//app.js", "export {}", "text/javascript"},
      {"/aide", "<p>aide</p>", "text/html"},                 // path + ".html"
      {"/docs", "<p>docs</p>", "text/html"},                 // path + "/index.html"
      {"/docs/", "<p>docs</p>", "text/html"},
      {"/icones/accueil.svg", "<svg/>", "image/svg+xml"},
      {"/icones/accueil.svg?v=2", "<svg/>", "image/svg+xml"},
      {"/app.js", "export {}", "text/javascript"},
      {"/style.css", "p{}", "text/css"},
      {"/m.json", "{}", "application/json"},
      {"/favicon.ico", "ICO", "image/vnd.microsoft.icon"},
      {"/absent.png", "<!doctype html><p>page</p>", "text/html"},  // unknown path: the page
      {"/ICONES/accueil.svg", "<!doctype html><p>page</p>", "text/html"},  // exact comparison
      {"/inconnu.bin", "x", "application/octet-stream"},
  };
  for (const Cas& c : cas) {
    auto servi = index.servir(c.demande);
    ASSERT_TRUE(servi.has_value()) << c.demande;
    EXPECT_EQ(servi->octets, c.octets) << c.demande;
    EXPECT_EQ(servi->type_contenu, c.type) << c.demande;
  }
  // With no extension, the type comes from the content's first bytes.
  auto png = index.servir("/sans-extension");
  ASSERT_TRUE(png);
  EXPECT_EQ(png->type_contenu, "image/png");
  EXPECT_EQ(png->octets, kPng);
}

TEST(FichiersEmbarques, RienSansPageIndexEtFluxCorrompuRefuse) {
  TableDeTest t;
  // The same table without its first entry, /index.html: an unknown path then has nothing to fall
  // back on, while the ".html" fallback still works.
  std::vector<kestro::FichierEmbarque> sans_index(t.fichiers.begin() + 1, t.fichiers.end());
  kestro::IndexFichiers index(sans_index);
  EXPECT_FALSE(index.servir("/absent").has_value());
  EXPECT_TRUE(index.servir("/aide").has_value());

  // Half a Brotli stream must fail whole, with no partial bytes served.
  std::string tronque = t.copies[0].substr(0, t.copies[0].size() / 2);
  // 26 is the true length of the index page's text, so only the stream is broken, not the declared
  // size.
  std::vector<kestro::FichierEmbarque> abime = {{"/index.html", tronque, 26}};
  EXPECT_FALSE(kestro::IndexFichiers(abime).servir("/").has_value());
}

TEST(FichiersEmbarques, TableDuProgrammeServieDepuisLaConstruction) {
  auto table = kestro::table_fichiers_embarques();
  for (const auto& f : table) {
    auto compresse = kestro::chercher_fichier_compresse(f.chemin);
    ASSERT_TRUE(compresse) << f.chemin;
    // Comparing data pointers shows the lookup returns a view over the table's own bytes, not a
    // copy.
    EXPECT_EQ(compresse->data(), f.compresse.data());
  }
  EXPECT_FALSE(kestro::chercher_fichier_compresse("/pas/dans/la/table.js"));
  // Built with the front end, "/" and an unknown path serve the same page; built without it, even
  // "/" gives nothing.
  if (kestro::chercher_fichier_compresse("/index.html")) {
    auto page = kestro::servir_fichier_statique("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->type_contenu, "text/html");
    EXPECT_EQ(kestro::servir_fichier_statique("/absent.png")->octets, page->octets);
  } else {
    EXPECT_FALSE(kestro::servir_fichier_statique("/"));
  }
}

// Every gzip copy of the program's table gives back the bytes of its Brotli copy.
TEST(FichiersEmbarques, CopiesGzipFideles) {
  std::size_t avec_gzip = 0;
  for (const auto& f : kestro::table_fichiers_embarques()) {
    if (f.gzip.empty()) continue;
    ++avec_gzip;
    auto servi = kestro::servir_fichier_statique(f.chemin);
    ASSERT_TRUE(servi) << f.chemin;
    // The served gzip bytes are the table's own, and they must be shorter than the decompressed
    // size.
    EXPECT_EQ(servi->gzip.data(), f.gzip.data()) << f.chemin;
    EXPECT_LT(f.gzip.size(), f.taille) << f.chemin;
    // Decompressing the gzip copy must give exactly what the Brotli copy gave.
    EXPECT_EQ(kestro::essais::decompresser_gzip(f.gzip), servi->octets) << f.chemin;
  }
  // With a front end present, at least one file carries gzip, and the index page is one of them.
  if (kestro::chercher_fichier_compresse("/index.html")) {
    EXPECT_GT(avec_gzip, 0u);
    auto page = kestro::servir_fichier_statique("/index.html");
    EXPECT_FALSE(page->gzip.empty());
  }
}

std::string lire(const fs::path& p) {
  std::ifstream e(p, std::ios::binary);
  std::ostringstream s;
  s << e.rdbuf();
  return s.str();
}

void ecrire(const fs::path& p, const std::string& octets) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << octets;
}

// Runs the generator through the shell with each path in single quotes and its output silenced;
// the result is std::system's status, 0 on success.
int generer(const fs::path& dist, const fs::path& sortie) {
  std::string commande = std::string("'") + KESTRO_GENERATEUR + "' '" + dist.string() + "' '" + sortie.string() +
                         "' >/dev/null";
  return std::system(commande.c_str());
}

TEST(GenerateurTable, CopiesPartageesReecritureSeulementSiChangeEtDistAbsent) {
  fs::path racine = fs::temp_directory_path() / ("kestro-gen-" + std::to_string(::getpid()));
  fs::remove_all(racine);
  fs::path dist = racine / "dist", sortie = racine / "generated";
  // Three files with only two distinct contents: the generator must write two copies, copie_0 and
  // copie_1, with no copie_2.
  ecrire(dist / "favicon.svg", "<svg>logo</svg>");
  ecrire(dist / "medias/logos/favicon.svg", "<svg>logo</svg>");
  // Quote, question mark, backslash and a control byte: characters that need care inside a C++
  // string literal.
  ecrire(dist / "index.html", "<p>\"?\\ \x01</p>");
  ASSERT_EQ(generer(dist, sortie), 0);
  std::string code = lire(sortie / "table_fichiers_embarques.cpp");
  EXPECT_NE(code.find("copie_1[]"), std::string::npos);
  EXPECT_EQ(code.find("copie_2[]"), std::string::npos) << "identical files must share one copy";
  EXPECT_NE(code.find("\"/medias/logos/favicon.svg\""), std::string::npos);
  // 15 is the length of "<svg>logo</svg>"; the empty braces are its gzip field, which such a small
  // file does not get.
  EXPECT_NE(code.find("15u, {}}"), std::string::npos);  // decompressed size kept; too small to gain from gzip
  EXPECT_EQ(code.find("gzip_"), std::string::npos);


  // Running again on unchanged input must leave the file's write time alone, so nothing is
  // recompiled.
  auto avant = fs::last_write_time(sortie / "table_fichiers_embarques.cpp");
  ASSERT_EQ(generer(dist, sortie), 0);
  EXPECT_EQ(fs::last_write_time(sortie / "table_fichiers_embarques.cpp"), avant);

  ecrire(dist / "index.html", "<p>nouveau</p>");
  ASSERT_EQ(generer(dist, sortie), 0);
  EXPECT_NE(lire(sortie / "table_fichiers_embarques.cpp"), code);

  // A missing dist folder still succeeds and yields a table with zero entries.
  ASSERT_EQ(generer(racine / "absent", racine / "vide"), 0);
  EXPECT_NE(lire(racine / "vide" / "table_fichiers_embarques.cpp").find("kFichiers, 0u"), std::string::npos);

  // A text that shrinks gets its gzip copy beside the Brotli one; a PNG never does.
  fs::path dist_gzip = racine / "dist-gzip";
  // 5000 repeated characters shrink well under gzip, so this file gets gzip_0 next to copie_0.
  ecrire(dist_gzip / "assets/app.js", std::string(5000, 'a'));
  // 8 signature bytes plus 5000 gives the 5008u below; the PNG gets no gzip even though its
  // content would compress.
  ecrire(dist_gzip / "image.png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(5000, 'b'));
  ASSERT_EQ(generer(dist_gzip, racine / "generated-gzip"), 0);
  const std::string avec_gzip = lire(racine / "generated-gzip" / "table_fichiers_embarques.cpp");
  EXPECT_NE(avec_gzip.find("{\"/assets/app.js\", {copie_0, sizeof copie_0 - 1}, 5000u, {gzip_0, sizeof gzip_0 - 1}}"),
            std::string::npos);
  EXPECT_NE(avec_gzip.find("{\"/image.png\", {copie_1, sizeof copie_1 - 1}, 5008u, {}}"), std::string::npos);
  fs::remove_all(racine);
}

}  // namespace

namespace {

// The table built from the front end holds every file its pages name: the window's, and the one the
// LAN server serves to staff devices.
TEST(FichiersEmbarques, LaPageNommeSeulementDesFichiersPresents) {
  if (!kestro::chercher_fichier_compresse("/index.html")) GTEST_SKIP() << "programme construit sans le front (dist/)";
  for (const char* chemin_page : {"/index.html", "/index-wifi.html"}) {
    SCOPED_TRACE(chemin_page);
    ASSERT_TRUE(kestro::chercher_fichier_compresse(chemin_page));
    const auto page = kestro::servir_fichier_statique(chemin_page);
    ASSERT_TRUE(page);
    std::size_t verifies = 0;
    // Collects every src="…" and href="…" value, up to its closing quote.
    for (const std::string attribut : {"src=\"", "href=\""}) {
      for (std::size_t pos = page->octets.find(attribut); pos != std::string::npos;
           pos = page->octets.find(attribut, pos + 1)) {
        const std::size_t debut = pos + attribut.size();
        std::string cible = page->octets.substr(debut, page->octets.find('"', debut) - debut);
        // "./x" becomes "/x" so it can be looked up like a root path.
        if (cible.starts_with("./")) cible = cible.substr(1);
        // Only root-relative targets name table files; "//" is protocol-relative.
        if (!cible.starts_with("/") || cible.starts_with("//")) continue;  // external or data: links
        // The page's base (the server's root), and the owner's information, which the page asks the
        // LAN server for ahead: no files.
        if (cible == "/" || cible == "/api/wifi/info") continue;
        // The query or fragment is cut off before the lookup, because the table holds bare paths.
        cible = cible.substr(0, cible.find_first_of("?#"));
        EXPECT_TRUE(kestro::chercher_fichier_compresse(cible)) << cible;
        ++verifies;
      }
    }
    // The count guards against a scan that silently matched nothing.
    EXPECT_GT(verifies, 0u) << "the page loads at least its script";
  }
}

}  // namespace

namespace {

// The files the application and its window ask for by name: the line icons, the page icons and
// the images served on request. Both favicon paths give the same bytes.
TEST(FichiersEmbarques, IconesEtImagesDeLApplicationPresentes) {
  if (!kestro::chercher_fichier_compresse("/index.html")) GTEST_SKIP() << "programme construit sans le front (dist/)";
  const char* icones[] = {
      "accueil",     "aide",          "ajouter",     "alerte",      "annuler",     "apercu",     "archive",
      "balance",     "banque",        "billet",      "bouton-plus", "cadenas",     "calendrier", "camion",
      "carte",       "categorie",     "certificat",  "check",       "chevron-bas", "chevron-droite",
      "chevron-gauche", "cle",        "client",      "cloche",      "code-qr",     "colis",      "compte",
      "copier",      "corbeille",     "crayon",      "dashboard",   "deconnexion", "diplome",    "document",
      "dossier",     "entrepot",      "equipe",      "exporter",    "facture",     "fermer",     "filtre",
      "formation",   "horloge",       "importer",    "imprimer",    "info",        "inventaire", "journal",
      "liste",       "menu",          "mode-clair",  "mode-sombre", "paiement",    "parametres", "partage",
      "rafraichir",  "recherche",
  };
  // Pins the count, so an entry dropped from the list fails here.
  ASSERT_EQ(std::size(icones), 57u);
  for (const char* nom : icones) {
    const std::string chemin = std::string("/icones/") + nom + ".svg";
    // Served only if the lookup finds it; otherwise nullopt, which makes the assertion print the
    // path.
    auto icone = kestro::chercher_fichier_compresse(chemin) ? kestro::servir_fichier_statique(chemin) : std::nullopt;
    ASSERT_TRUE(icone) << chemin;
    EXPECT_EQ(icone->type_contenu, "image/svg+xml") << chemin;
  }
  for (const char* chemin : {"/favicon.svg", "/favicon.ico", "/favicon-16x16.png", "/favicon-32x32.png",
                             "/favicon-48x48.png", "/apple-touch-icon.png", "/icon-192.png", "/icon-256.png",
                             "/icon-512.png", "/medias/logos/favicon.svg", "/medias/logos/logo-ombreval-hdr.svg",
                             "/medias/logos/logo-ombreval-512.png"}) {
    EXPECT_TRUE(kestro::chercher_fichier_compresse(chemin)) << chemin;
  }
  auto favicon = kestro::servir_fichier_statique("/favicon.svg");
  auto logo = kestro::servir_fichier_statique("/medias/logos/favicon.svg");
  ASSERT_TRUE(favicon && logo);
  // The root favicon and the one under medias/logos must hold identical bytes.
  EXPECT_EQ(favicon->octets, logo->octets);
  EXPECT_EQ(kestro::servir_fichier_statique("/favicon-48x48.png")->type_contenu, "image/png");
}

}  // namespace
