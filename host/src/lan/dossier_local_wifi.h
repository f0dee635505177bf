#pragma once
// Folders and names on disk for the LAN server's state file.
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// LOCALAPPDATA when set, else the platform's per-user data folder (XDG); none when neither is known.
std::optional<std::string> dossier_donnees_locales();

// A safe single file or folder name: characters outside A-Z a-z 0-9 space _ - . become "_", spaces
// and dots cut from the ends; `defaut` when nothing usable is left or ".." remains.
std::string assainir_nom_dossier_wifi(std::string_view nom, std::string_view defaut);

}  // namespace kestro
