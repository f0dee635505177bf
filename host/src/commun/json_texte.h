#pragma once
// JSON text as the host writes it: compact, object members in ascending byte order of their keys;
// and JSON text as the host reads it: never deeper than PROFONDEUR_JSON_MAX.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace kestro {

// Deepest nesting of arrays and objects the host reads. Copying and writing a JSON tree recurse
// once per level: a tree nested 100,000 deep would overflow the stack, so none is ever built.
inline constexpr std::size_t PROFONDEUR_JSON_MAX = 64;

// Writes a JSON tree compactly; invalid UTF-8 in a text is replaced by U+FFFD, never an error.
std::string json_compact(const nlohmann::json& valeur);
// The same, appended to `sortie` (a buffer the caller reuses from one write to the next).
void json_compact_ajouter(const nlohmann::json& valeur, std::string& sortie);

// Reads JSON text; answers a discarded value (is_discarded()) instead of throwing on bad input,
// also when arrays and objects are nested deeper than PROFONDEUR_JSON_MAX.
nlohmann::json json_lire(std::string_view texte, std::size_t profondeur_max = PROFONDEUR_JSON_MAX);

// Why `json_lire` discarded the text: the nesting, or the parser's own description of the fault.
std::string description_json_illisible(std::string_view texte);

// Whether the arrays and objects of the text are nested at most PROFONDEUR_JSON_MAX deep.
bool profondeur_json_acceptable(std::string_view texte, std::size_t profondeur_max = PROFONDEUR_JSON_MAX);

// How deep the arrays and objects of a tree nest (a text or number: 0; {} and []: 1), counted no
// further than `plafond` + 1.
std::size_t profondeur_json(const nlohmann::json& valeur, std::size_t plafond = PROFONDEUR_JSON_MAX);

}  // namespace kestro
