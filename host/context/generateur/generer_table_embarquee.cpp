// Build tool: compresses the built front end (dist/) with Brotli into a C++ table compiled into
// the program, and the files that shrink with it with gzip too, which the LAN server hands as
// they are to browsers (they accept gzip, not Brotli, over plain http).
// Usage: kestro_generateur_table <dist folder> <output folder>.
// The output is rewritten only when the folder's content changed, so an unchanged front end
// costs neither a new compression nor a recompilation.
#include <brotli/encode.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "commun/gzip.h"
#include "commun/hex.h"

namespace fs = std::filesystem;

namespace {

// Bump when the generated text changes shape, so old outputs are rewritten.
constexpr const char* kFormat = "table-embarquee-2";

std::string lire_fichier(const fs::path& chemin) {
  std::ifstream entree(chemin, std::ios::binary);
  std::ostringstream tampon;
  tampon << entree.rdbuf();
  return tampon.str();
}

std::string sha256_hex(const std::string& octets) {
  unsigned char empreinte[EVP_MAX_MD_SIZE];
  unsigned int longueur = 0;
  EVP_Digest(octets.data(), octets.size(), empreinte, &longueur, EVP_sha256(), nullptr);
  return kestro::hex_minuscule(empreinte, longueur);
}

bool est_texte(const std::string& chemin) {
  for (const char* ext : {".html", ".js", ".css", ".json", ".svg", ".txt", ".map", ".webmanifest"}) {
    if (chemin.ends_with(ext)) return true;
  }
  return false;
}

std::string compresser(const std::string& octets, bool texte) {
  std::size_t taille = BrotliEncoderMaxCompressedSize(octets.size());
  if (taille == 0) taille = octets.size() + 1024;
  std::string sortie(taille, '\0');
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS,
                             texte ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC, octets.size(),
                             reinterpret_cast<const uint8_t*>(octets.data()), &taille,
                             reinterpret_cast<uint8_t*>(sortie.data()))) {
    throw std::runtime_error("compression Brotli impossible");
  }
  sortie.resize(taille);
  return sortie;
}

// A gzip copy of the bytes, or nothing when it would not be smaller than they are.
std::optional<std::string> copie_gzip(const std::string& octets) {
  auto gzip = kestro::compresser_gzip(octets, 9);
  if (!gzip) throw std::runtime_error("compression gzip impossible");
  if (gzip->size() >= octets.size()) return std::nullopt;
  return gzip;
}

// A C++ string literal; printable bytes as they are, the rest as three-digit octal escapes
// (never ambiguous with a following digit). Broken into lines to keep the file readable.
void ecrire_litteral(std::ostream& sortie, const std::string& octets) {
  sortie << '"';
  std::size_t colonne = 0;
  for (unsigned char c : octets) {
    if (colonne >= 100) {
      sortie << "\"\n    \"";
      colonne = 0;
    }
    if (c == '"' || c == '\\' || c == '?') {
      sortie << '\\' << c;
      colonne += 2;
    } else if (c >= 0x20 && c < 0x7f) {
      sortie << c;
      colonne += 1;
    } else {
      char echap[5];
      std::snprintf(echap, sizeof echap, "\\%03o", c);
      sortie << echap;
      colonne += 4;
    }
  }
  sortie << '"';
}

void ecrire_si_different(const fs::path& chemin, const std::string& contenu) {
  if (fs::exists(chemin) && lire_fichier(chemin) == contenu) return;
  fs::path provisoire = chemin;
  provisoire += ".tmp";
  {
    std::ofstream sortie(provisoire, std::ios::binary | std::ios::trunc);
    sortie << contenu;
    if (!sortie) throw std::runtime_error("écriture impossible : " + provisoire.string());
  }
  fs::rename(provisoire, chemin);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kestro_generateur_table <dossier dist> <dossier de sortie>\n";
    return 2;
  }
  try {
    const fs::path dist = argv[1];
    const fs::path sortie = argv[2];
    fs::create_directories(sortie);

    // Path -> bytes, paths sorted; a missing dist/ gives an empty table.
    std::map<std::string, std::string> fichiers;
    std::error_code erreur;
    if (fs::is_directory(dist, erreur)) {
      for (const auto& entree : fs::recursive_directory_iterator(dist)) {
        if (!entree.is_regular_file()) continue;
        std::string relatif = "/" + fs::relative(entree.path(), dist).generic_string();
        fichiers[relatif] = lire_fichier(entree.path());
      }
    }

    std::string empreinte_dossier = kFormat;
    for (const auto& [chemin, octets] : fichiers) empreinte_dossier += "\n" + chemin + " " + sha256_hex(octets);
    const fs::path fichier_empreinte = sortie / "table_fichiers_embarques.empreinte";
    const fs::path fichier_table = sortie / "table_fichiers_embarques.cpp";
    if (fs::exists(fichier_table) && fs::exists(fichier_empreinte) &&
        lire_fichier(fichier_empreinte) == empreinte_dossier) {
      return 0;
    }

    // Identical contents are compressed and stored once.
    // Images already compressed (PNG) gain nothing from gzip and get no gzip copy.
    std::map<std::string, std::size_t> copie_par_contenu;
    std::vector<std::string> copies;
    std::vector<std::optional<std::string>> copies_gzip;
    std::vector<std::size_t> copie_du_fichier;
    for (const auto& [chemin, octets] : fichiers) {
      auto [position, nouvelle] = copie_par_contenu.try_emplace(octets, copies.size());
      if (nouvelle) {
        copies.push_back(compresser(octets, est_texte(chemin)));
        copies_gzip.push_back(est_texte(chemin) || chemin.ends_with(".ico") ? copie_gzip(octets) : std::nullopt);
      }
      copie_du_fichier.push_back(position->second);
    }

    std::ostringstream code;
    code << "// Generated by kestro_generateur_table from the built front end. Do not edit.\n"
         << "#include \"table_embarquee.h\"\n\nnamespace kestro {\nnamespace {\n\n";
    for (std::size_t i = 0; i < copies.size(); ++i) {
      code << "constexpr char copie_" << i << "[] =\n    ";
      ecrire_litteral(code, copies[i]);
      code << ";\n";
      if (copies_gzip[i]) {
        code << "constexpr char gzip_" << i << "[] =\n    ";
        ecrire_litteral(code, *copies_gzip[i]);
        code << ";\n";
      }
    }
    code << "\nconstexpr FichierEmbarque kFichiers[] = {\n";
    std::size_t rang = 0;
    for (const auto& [chemin, octets] : fichiers) {
      const std::size_t copie = copie_du_fichier[rang++];
      code << "    {";
      ecrire_litteral(code, chemin);
      code << ", {copie_" << copie << ", sizeof copie_" << copie << " - 1}, " << octets.size() << "u, ";
      if (copies_gzip[copie]) code << "{gzip_" << copie << ", sizeof gzip_" << copie << " - 1}";
      else code << "{}";
      code << "},\n";
    }
    if (fichiers.empty()) code << "    {{}, {}, 0u, {}},  // placeholder: no front end was built\n";
    code << "};\n\n}  // namespace\n\nstd::span<const FichierEmbarque> table_fichiers_embarques() {\n"
         << "  return std::span<const FichierEmbarque>(kFichiers, " << fichiers.size() << "u);\n}\n\n"
         << "}  // namespace kestro\n";

    ecrire_si_different(fichier_table, code.str());
    ecrire_si_different(fichier_empreinte, empreinte_dossier);
    std::size_t total = 0, total_gzip = 0;
    for (const auto& c : copies) total += c.size();
    for (const auto& c : copies_gzip) total_gzip += c ? c->size() : 0;
    std::cout << "Table embarquée : " << fichiers.size() << " fichiers, " << copies.size() << " copies, " << total
              << " octets compressés (Brotli), " << total_gzip << " octets gzip\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "kestro_generateur_table : " << e.what() << "\n";
    return 1;
  }
}
