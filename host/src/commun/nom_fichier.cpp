/*
 * Turns a name from outside into one file or folder name. Each valid UTF-8 character, and each
 * invalid byte, becomes either its allowed ASCII byte or a single "_". The ends are then trimmed,
 * and a name left empty or holding ".." falls back to `defaut`.
 */
#include "commun/nom_fichier.h"

#include <algorithm>

#include "commun/texte_utf8.h"

namespace kestro {
namespace {

bool garde(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' || c == '_' ||
         c == '-' || c == '.';
}

}  // namespace

std::string assainir_nom_fichier(std::string_view nom, std::string_view defaut) {
  std::string propre;
  propre.reserve(nom.size());
  for (std::size_t i = 0; i < nom.size();) {
    // An invalid byte counts as one character of its own.
    const std::size_t n = std::max<std::size_t>(1, longueur_caractere_utf8(nom, i));
    // A multi-byte character never passes `garde`, so it gives one "_": "a/é" becomes "a__".
    propre += (n == 1 && garde(static_cast<unsigned char>(nom[i]))) ? nom[i] : '_';
    i += n;
  }
  std::string_view v = propre;
  while (!v.empty() && v.front() == ' ') v.remove_prefix(1);
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  while (!v.empty() && v.front() == '.') v.remove_prefix(1);
  while (!v.empty() && v.back() == '.') v.remove_suffix(1);
  if (v.empty() || v.find("..") != std::string_view::npos) return std::string(defaut);
  return std::string(v);
}

}  // namespace kestro
