/*
 * Finds the per-user data folder from the environment, and turns any text into a single name
 * usable on disk. The two functions are independent and hold no state.
 */
#include "lan/dossier_local_wifi.h"

#include <cstdlib>

#include "lan/texte_wifi.h"

namespace kestro {

std::optional<std::string> dossier_donnees_locales() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local && *local) return std::string(local);
  const char* xdg = std::getenv("XDG_DATA_HOME");
  // XDG_DATA_HOME counts only when it is absolute, starting with '/'; a relative value falls
  // through to HOME.
  if (xdg && *xdg == '/') return std::string(xdg);
  const char* maison = std::getenv("HOME");
  if (maison && *maison) return std::string(maison) + "/.local/share";
  return std::nullopt;
}

std::string assainir_nom_dossier_wifi(std::string_view nom, std::string_view defaut) {
  const std::string texte = utf8_repare(nom);
  std::string propre;
  for (std::size_t i = 0; i < texte.size();) {
    const unsigned char c = static_cast<unsigned char>(texte[i]);
    // One "_" per character, whatever its encoded length.
    std::size_t longueur = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    const bool garde = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ' ||
                       c == '_' || c == '-' || c == '.';
    propre.push_back(garde ? static_cast<char>(c) : '_');
    i += longueur;
  }
  // Spaces are cut first, then dots: "  ..Mon café.. " maps to "  ..Mon caf_.. ", then to "..Mon
  // caf_..", then to "Mon caf_" (é is two bytes but one "_").
  const std::size_t debut = propre.find_first_not_of(' ');
  propre = debut == std::string::npos ? std::string() : propre.substr(debut, propre.find_last_not_of(' ') - debut + 1);
  const std::size_t sans_point = propre.find_first_not_of('.');
  propre = sans_point == std::string::npos ? std::string()
                                           : propre.substr(sans_point, propre.find_last_not_of('.') - sans_point + 1);
  // A ".." left inside, as in "a..b", gives `defaut`, as does an empty result.
  if (propre.empty() || propre.find("..") != std::string::npos) return std::string(defaut);
  return propre;
}

}  // namespace kestro
