// Lookup of the embedded front-end files, shared by the window and the LAN server.
#include "fichiers_embarques.h"

#include <brotli/decode.h>

#include "table_embarquee.h"

namespace kestro {
namespace {

// True when `texte` ends with `fin`; the size test comes first so `substr` never gets a start past
// the end. An empty `fin` always matches.
bool finit_par(std::string_view texte, std::string_view fin) {
  return texte.size() >= fin.size() && texte.substr(texte.size() - fin.size()) == fin;
}

// The buffer is exactly the recorded size, so a stream that would grow larger fails for lack of
// room, and one that stops short fails the size check: either way the caller gets nothing rather
// than a partial file.
std::optional<std::string> decompresser(const FichierEmbarque& fichier) {
  std::string octets(fichier.taille, '\0');
  std::size_t taille = fichier.taille;
  if (BrotliDecoderDecompress(fichier.compresse.size(), reinterpret_cast<const uint8_t*>(fichier.compresse.data()),
                              &taille, reinterpret_cast<uint8_t*>(octets.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      taille != fichier.taille) {
    return std::nullopt;
  }
  return octets;
}

// Built once, on first use.
const IndexFichiers& index_programme() {
  // A function-local static, so it is built on the first call; its keys and pointers view the
  // generated table, which lives as long as the program.
  static const IndexFichiers index(table_fichiers_embarques());
  return index;
}

}  // namespace

std::string type_contenu_fichier(std::string_view chemin, std::string_view octets) {
  // The signature is checked before the extension, so PNG bytes under any name (say "logo.bin")
  // are served as images.
  if (octets.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8)) return "image/png";
  static const std::pair<std::string_view, std::string_view> types[] = {
      {".html", "text/html"},        {".js", "text/javascript"},
      {".mjs", "text/javascript"},   {".css", "text/css"},
      {".json", "application/json"}, {".svg", "image/svg+xml"},
      {".png", "image/png"},         {".ico", "image/vnd.microsoft.icon"},
      {".jpg", "image/jpeg"},        {".jpeg", "image/jpeg"},
      {".webp", "image/webp"},       {".woff2", "font/woff2"},
      {".woff", "font/woff"},        {".ttf", "font/ttf"},
      {".txt", "text/plain"},        {".webmanifest", "application/manifest+json"},
  };
  // Suffixes are compared case-sensitively, so "PHOTO.JPG" falls through to
  // application/octet-stream.
  for (const auto& [extension, type] : types) {
    if (finit_par(chemin, extension)) return std::string(type);
  }
  return "application/octet-stream";
}

IndexFichiers::IndexFichiers(std::span<const FichierEmbarque> table) {
  par_chemin_.reserve(table.size());
  // On a duplicate path `emplace` keeps the first entry.
  for (const FichierEmbarque& f : table) par_chemin_.emplace(f.chemin, &f);
}

const FichierEmbarque* IndexFichiers::trouver(std::string_view chemin) const {
  auto it = par_chemin_.find(chemin);
  return it == par_chemin_.end() ? nullptr : it->second;
}

std::optional<FichierServi> IndexFichiers::servir(std::string_view chemin) const {
  // A query or fragment never names a different file.
  chemin = chemin.substr(0, chemin.find_first_of("?#"));
  // Callers may send "index.html" or "//index.html": the table's paths have exactly one leading "/".
  while (chemin.starts_with('/')) chemin.remove_prefix(1);
  // Trailing slashes go next, so "//docs/" becomes "/docs", and an empty path or "/" becomes
  // "/index.html".
  std::string base = "/" + std::string(chemin);
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (base == "/") base = "/index.html";

  const FichierEmbarque* f = nullptr;
  std::string chemin_trouve;
  // For "/docs" the tries are "/docs", "/docs.html", "/docs/index.html", then "/index.html", so an
  // unknown route still gets the page.
  for (const std::string& essai : {base, base + ".html", base + "/index.html", std::string("/index.html")}) {
    f = trouver(essai);
    if (f) {
      chemin_trouve = essai;
      break;
    }
  }
  if (!f) return std::nullopt;
  auto octets = decompresser(*f);
  // A corrupt stream gives nothing; the remaining candidates are not tried.
  if (!octets) return std::nullopt;
  FichierServi servi;
  // The type comes from the path that was found, not the one requested, so "/docs" served from
  // "/docs.html" is text/html.
  servi.type_contenu = type_contenu_fichier(chemin_trouve, *octets);
  servi.octets = std::move(*octets);
  servi.gzip = f->gzip;
  return servi;
}

std::optional<std::string_view> chercher_fichier_compresse(std::string_view chemin) {
  // Exact lookup only: no query stripping, no fallbacks; one "/" is added when the path has none.
  const FichierEmbarque* f =
      chemin.starts_with('/') ? index_programme().trouver(chemin) : index_programme().trouver("/" + std::string(chemin));
  if (!f) return std::nullopt;
  return f->compresse;
}

std::optional<FichierServi> servir_fichier_statique(std::string_view chemin) {
  return index_programme().servir(chemin);
}

}  // namespace kestro
