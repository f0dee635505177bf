/*
 * Turns an outside name into one file-name component. Each UTF-8 character other than an ASCII
 * letter, digit, space, underscore, hyphen or dot becomes one underscore. Spaces and then dots are
 * trimmed from both ends. The default is answered when nothing is left or a ".." remains.
 */
#include "main/nom_fichier.h"

namespace kestro {
namespace {

bool garde(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

// Bytes taken by the UTF-8 character starting at `i` (an invalid byte counts as one character).
std::size_t longueur_caractere(std::string_view texte, std::size_t i) {
  unsigned char c = static_cast<unsigned char>(texte[i]);
  // The lead byte gives the length, e.g. 0xC3 matches 110xxxxx, so 2. The loop below then requires
  // each following byte to be 10xxxxxx.
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
  if (i + n > texte.size()) return 1;
  for (std::size_t k = 1; k < n; ++k) {
    if ((static_cast<unsigned char>(texte[i + k]) & 0xC0) != 0x80) return 1;
  }
  return n;
}

}  // namespace

std::string assainir_nom_fichier(std::string_view nom, std::string_view defaut) {
  std::string propre;
  propre.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    std::size_t n = longueur_caractere(nom, i);
    // Only a kept single byte is copied, so "café.pdf" (é is two bytes) gives "caf_.pdf", not
    // "caf__.pdf".
    propre += (n == 1 && garde(static_cast<unsigned char>(nom[i]))) ? nom[i] : '_';
    i += n;
  }
  std::string_view v = propre;
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  while (!v.empty() && v.front() == '.') v.remove_prefix(1);
  while (!v.empty() && v.back() == '.') v.remove_suffix(1);
  // "..." trims to nothing and "a..b" still holds "..": both give the default.
  if (v.empty() || v.find("..") != std::string_view::npos) return std::string(defaut);
  return std::string(v);
}

}  // namespace kestro
