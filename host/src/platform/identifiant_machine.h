#pragma once
// The machine's identifier, the stable source of the page's device identifier.
#include <filesystem>
#include <optional>
#include <string>

namespace kestro::plateforme {

// The identifier derived for this application from the machine id file (by default
// /etc/machine-id), as an upper-case GUID; nothing when the file is missing or holds no id.
// The raw machine id stays private: it is only used as the key of an application-specific hash.
std::optional<std::string> identifiant_machine(const std::filesystem::path& fichier = "/etc/machine-id");

}  // namespace kestro::plateforme
