#pragma once
// The front end's files carried inside the program, Brotli-compressed, and their lookup.
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

struct FichierServi {
  std::string octets;        // decompressed bytes
  std::string type_contenu;  // content type chosen from the extension (or the bytes)
  std::string_view gzip;     // the same bytes gzip-compressed at build time (lives as long as the program); may be empty
};

// Compressed bytes of exactly this path ("/index.html"), or nothing.
std::optional<std::string_view> chercher_fichier_compresse(std::string_view chemin);

// The lookup shared by the window and the LAN server: the path, then path + ".html", then
// path + "/index.html", then "index.html" itself; decompressed only now. Nothing when the table
// does not even hold "index.html".
std::optional<FichierServi> servir_fichier_statique(std::string_view chemin);

}  // namespace kestro
