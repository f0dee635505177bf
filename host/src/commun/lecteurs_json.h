#pragma once
// Typed readers of JSON members: a wrong JSON type reads as the default, never as an error.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

using Json = nlohmann::json;

// The member as text when it is a JSON string, else `defaut`.
std::string texte_json(const Json& objet, std::string_view cle, std::string_view defaut = "");
// The member when it is a non-negative whole number that fits in 64 bits (1.5, 2.0 and -3 are none).
std::optional<std::uint64_t> entier_json(const Json& objet, std::string_view cle);
// True only when the member is the JSON value true.
bool vrai_json(const Json& objet, std::string_view cle);
// The member as a text only when it is a JSON string (distinguishes an empty text from none).
std::optional<std::string> texte_json_present(const Json& objet, std::string_view cle);

}  // namespace kestro
