#pragma once
// The table of front-end files compiled into the program (written by the build's generator).
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>

#include "fichiers_embarques.h"

namespace kestro {

struct FichierEmbarque {
  std::string_view chemin;     // "/index.html"
  std::string_view compresse;  // Brotli stream; identical files share one copy
  std::size_t taille;          // size once decompressed
  std::string_view gzip;       // the same bytes as a gzip stream; empty when gzip would not shrink them
};

// Every file of the built front end, sorted by path; empty when the program was built without it.
std::span<const FichierEmbarque> table_fichiers_embarques();

// Constant-time lookup by exact path over one table, with the serving fallbacks.
class IndexFichiers {
 public:
  explicit IndexFichiers(std::span<const FichierEmbarque> table);
  const FichierEmbarque* trouver(std::string_view chemin) const;
  // The path, then path + ".html", then path + "/index.html", then "/index.html"; decompressed now.
  std::optional<FichierServi> servir(std::string_view chemin) const;

 private:
  std::unordered_map<std::string_view, const FichierEmbarque*> par_chemin_;
};

// Content type from the extension; PNG is recognised from its first bytes.
std::string type_contenu_fichier(std::string_view chemin, std::string_view octets);

}  // namespace kestro
