#pragma once
// JSON text as the host writes it: compact, object members in ascending byte order of their keys.
#include <nlohmann/json.hpp>
#include <string>

namespace kestro {

// Writes a JSON tree compactly; invalid UTF-8 in a text is replaced by U+FFFD, never an error.
std::string json_compact(const nlohmann::json& valeur);

// Reads JSON text; answers a discarded value (is_discarded()) instead of throwing on bad input.
nlohmann::json json_lire(std::string_view texte);

}  // namespace kestro
