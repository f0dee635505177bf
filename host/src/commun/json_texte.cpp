#include "commun/json_texte.h"

namespace kestro {

std::string json_compact(const nlohmann::json& valeur) {
  // nlohmann::json keeps object members in a std::map<std::string>, whose order is the byte order.
  return valeur.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

nlohmann::json json_lire(std::string_view texte) {
  return nlohmann::json::parse(texte, nullptr, /*allow_exceptions=*/false);
}

}  // namespace kestro
