/*
 * Picks the folders the host writes to from environment variables, trying USERPROFILE and
 * LOCALAPPDATA before XDG_DATA_HOME and HOME, and falling back to the temporary folder. It also
 * creates folders for the user alone. A variable counts only when set, non-empty and valid UTF-8,
 * so an unusable one is treated as unset.
 */
#include "platform/dossiers.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <system_error>

#include "commun/texte_utf8.h"

namespace kestro::plateforme {
namespace {

std::filesystem::path dossier_temporaire() {
  std::error_code erreur;
  auto t = std::filesystem::temp_directory_path(erreur);
  // When the system temporary folder cannot be determined, "/tmp" is used.
  return erreur ? std::filesystem::path("/tmp") : t;
}

}  // namespace

std::optional<std::string> variable_environnement(const char* nom) {
  const char* valeur = std::getenv(nom);
  // Unset and empty both count as absent.
  if (!valeur || !*valeur) return std::nullopt;
  std::string texte(valeur);
  if (!utf8_valide(texte)) return std::nullopt;
  return texte;
}

std::filesystem::path dossier_base_documents() {
  if (auto profil = variable_environnement("USERPROFILE")) return std::filesystem::path(*profil) / "Documents";
  // LOCALAPPDATA is used as the folder itself, with no "Documents" below it.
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

bool creer_dossiers_prives(const std::filesystem::path& dossier) {
  std::error_code erreur;
  // An empty path cannot be made into a folder.
  if (dossier.empty()) return false;
  if (std::filesystem::is_directory(dossier, erreur)) return true;
  // A relative path ends with an empty parent, a root with itself.
  const std::filesystem::path parent = dossier.parent_path();
  // Parents are made first, top down: for "/a/b/c" with only "/a" present, the call for "/a/b"
  // stops at "/a" (already a folder), makes "/a/b", then "/a/b/c" is made. For "/", parent_path is
  // "/" itself, which ends the recursion.
  if (!parent.empty() && parent != dossier && !creer_dossiers_prives(parent)) return false;
  if (::mkdir(dossier.c_str(), 0700) == 0) {
    // mkdir leaves out what the umask takes away; the mode is set whole.
    ::chmod(dossier.c_str(), 0700);
    return true;
  }
  // EEXIST still succeeds when something else made the folder meanwhile, but fails when the name
  // is a file.
  return errno == EEXIST && std::filesystem::is_directory(dossier, erreur);
}

// Lossy: the text may differ from the real bytes of the path.
std::string chemin_en_texte(const std::filesystem::path& chemin) { return utf8_avec_remplacement(chemin.string()); }

}  // namespace kestro::plateforme
