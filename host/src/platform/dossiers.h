#pragma once
// The folders the host writes to, from the environment.
#include <filesystem>
#include <optional>
#include <string>

namespace kestro::plateforme {

// An environment variable when set to a non-empty, valid UTF-8 text.
std::optional<std::string> variable_environnement(const char* nom);

// Where saved files go: USERPROFILE/Documents, else LOCALAPPDATA itself, else $HOME/Documents,
// else the temporary folder.
std::filesystem::path dossier_base_documents();

// The host's own data (installers, LAN state): LOCALAPPDATA, else $XDG_DATA_HOME, else
// $HOME/.local/share, else the temporary folder.
std::filesystem::path dossier_donnees_locales();

// Where the window keeps the page's storage: named after the application identifier, which
// therefore never changes ($XDG_DATA_HOME or $HOME/.local/share, else the temporary folder).
std::filesystem::path dossier_donnees_fenetre(const std::string& identifiant);

// Creates the folders of the path that are missing, each for the user alone (0700, whatever the
// umask); folders that exist are left as they are. True when the path is a folder afterwards.
bool creer_dossiers_prives(const std::filesystem::path& dossier);

// The mode of every file the host writes: for the user alone, whatever the umask.
inline constexpr unsigned MODE_FICHIER_PRIVE = 0600;

// A path as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string chemin_en_texte(const std::filesystem::path& chemin);

}  // namespace kestro::plateforme
