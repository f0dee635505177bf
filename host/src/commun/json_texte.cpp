#include "commun/json_texte.h"

#include <exception>

#include "commun/texte_utf8.h"

namespace kestro {

std::string json_compact(const nlohmann::json& valeur) {
  std::string sortie;
  json_compact_ajouter(valeur, sortie);
  return sortie;
}

void json_compact_ajouter(const nlohmann::json& valeur, std::string& sortie) {
  // nlohmann::json keeps object members in a std::map<std::string>, whose order is the byte order.
  nlohmann::detail::serializer<nlohmann::json> ecrivain(
      nlohmann::detail::output_adapter<char, std::string>(sortie), ' ', nlohmann::json::error_handler_t::replace);
  ecrivain.dump(valeur, false, false, 0);
}

bool profondeur_json_acceptable(std::string_view texte) {
  // Brackets inside strings do not count; the parser rejects whatever else is malformed.
  std::size_t profondeur = 0;
  bool dans_texte = false, echappe = false;
  for (const char c : texte) {
    if (dans_texte) {
      if (echappe) echappe = false;
      else if (c == '\\') echappe = true;
      else if (c == '"') dans_texte = false;
    } else if (c == '"') {
      dans_texte = true;
    } else if (c == '[' || c == '{') {
      if (++profondeur > PROFONDEUR_JSON_MAX) return false;
    } else if ((c == ']' || c == '}') && profondeur > 0) {
      --profondeur;
    }
  }
  return true;
}

nlohmann::json json_lire(std::string_view texte) {
  if (!profondeur_json_acceptable(texte)) return nlohmann::json(nlohmann::json::value_t::discarded);
  return nlohmann::json::parse(texte, nullptr, /*allow_exceptions=*/false);
}

std::string description_json_illisible(std::string_view texte) {
  if (!profondeur_json_acceptable(texte)) {
    return "imbrication de plus de " + std::to_string(PROFONDEUR_JSON_MAX) + " niveaux";
  }
  try {
    const nlohmann::json relu = nlohmann::json::parse(texte);
    (void)relu;
  } catch (const std::exception& e) {
    return utf8_avec_remplacement(e.what());
  }
  return "contenu illisible";
}

}  // namespace kestro
