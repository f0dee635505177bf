#include "platform/dossiers.h"

#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "main/texte_utf8.h"

namespace kestro::plateforme {
namespace {

bool utf8_valide(const std::string& texte) {
  std::size_t i = 0;
  while (i < texte.size()) {
    unsigned char c = static_cast<unsigned char>(texte[i]);
    std::size_t suite;
    std::uint32_t point;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      suite = 1;
      point = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      suite = 2;
      point = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      suite = 3;
      point = c & 0x07;
    } else {
      return false;
    }
    if (i + suite >= texte.size()) return false;
    for (std::size_t k = 1; k <= suite; ++k) {
      unsigned char s = static_cast<unsigned char>(texte[i + k]);
      if ((s & 0xC0) != 0x80) return false;
      point = (point << 6) | (s & 0x3F);
    }
    if ((suite == 1 && point < 0x80) || (suite == 2 && point < 0x800) || (suite == 3 && point < 0x10000) ||
        point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) {
      return false;
    }
    i += suite + 1;
  }
  return true;
}

std::filesystem::path dossier_temporaire() {
  std::error_code erreur;
  auto t = std::filesystem::temp_directory_path(erreur);
  return erreur ? std::filesystem::path("/tmp") : t;
}

}  // namespace

std::optional<std::string> variable_environnement(const char* nom) {
  const char* valeur = std::getenv(nom);
  if (!valeur || !*valeur) return std::nullopt;
  std::string texte(valeur);
  if (!utf8_valide(texte)) return std::nullopt;
  return texte;
}

std::filesystem::path dossier_base_documents() {
  if (auto profil = variable_environnement("USERPROFILE")) return std::filesystem::path(*profil) / "Documents";
  if (auto local = variable_environnement("LOCALAPPDATA")) return std::filesystem::path(*local);
  if (auto maison = variable_environnement("HOME")) return std::filesystem::path(*maison) / "Documents";
  return dossier_temporaire();
}

std::filesystem::path dossier_donnees_locales() {
  if (auto local = variable_environnement("LOCALAPPDATA")) return std::filesystem::path(*local);
  if (auto xdg = variable_environnement("XDG_DATA_HOME")) return std::filesystem::path(*xdg);
  if (auto maison = variable_environnement("HOME")) return std::filesystem::path(*maison) / ".local" / "share";
  return dossier_temporaire();
}

std::filesystem::path dossier_donnees_fenetre(const std::string& identifiant) {
  if (auto xdg = variable_environnement("XDG_DATA_HOME")) return std::filesystem::path(*xdg) / identifiant;
  if (auto maison = variable_environnement("HOME")) {
    return std::filesystem::path(*maison) / ".local" / "share" / identifiant;
  }
  return dossier_temporaire() / identifiant;
}

std::string chemin_en_texte(const std::filesystem::path& chemin) { return utf8_avec_remplacement(chemin.string()); }

}  // namespace kestro::plateforme
