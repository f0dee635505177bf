/*
 * Reads one member of a JSON object by key. Each reader first checks that the value is an object
 * and that the member has the wanted JSON type. So a missing member, a non-object or a wrong type
 * gives the default or none, never a nlohmann type error.
 */
#include "commun/lecteurs_json.h"

namespace kestro {

std::string texte_json(const Json& objet, std::string_view cle, std::string_view defaut) {
  if (objet.is_object()) {
    auto it = objet.find(cle);
    if (it != objet.end() && it->is_string()) return it->get<std::string>();
  }
  return std::string(defaut);
}

std::optional<std::string> texte_json_present(const Json& objet, std::string_view cle) {
  if (objet.is_object()) {
    auto it = objet.find(cle);
    if (it != objet.end() && it->is_string()) return it->get<std::string>();
  }
  return std::nullopt;
}

std::optional<std::uint64_t> entier_json(const Json& objet, std::string_view cle) {
  if (!objet.is_object()) return std::nullopt;
  auto it = objet.find(cle);
  if (it == objet.end()) return std::nullopt;
  if (it->is_number_unsigned()) return it->get<std::uint64_t>();
  // Unsigned is tested first, so this branch catches only signed values, and only those of zero or
  // more are kept. A float such as 2.0 passes neither test and reads as none.
  if (it->is_number_integer()) {
    const auto v = it->get<std::int64_t>();
    if (v >= 0) return static_cast<std::uint64_t>(v);
  }
  return std::nullopt;
}

bool vrai_json(const Json& objet, std::string_view cle) {
  if (!objet.is_object()) return false;
  auto it = objet.find(cle);
  return it != objet.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace kestro
