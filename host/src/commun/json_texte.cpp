#include "commun/json_texte.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <exception>

#include "commun/texte_utf8.h"

namespace kestro {

std::string json_compact(const nlohmann::json& valeur) {
  std::string sortie;
  json_compact_ajouter(valeur, sortie);
  return sortie;
}

namespace {

using Serialiseur = nlohmann::detail::serializer<nlohmann::json>;

// Texts written as they are: printable ASCII but the quote and the backslash, and whole UTF-8
// characters (which the library's writer copies unchanged too). Any other text is left to it.
bool texte_tel_quel(std::string_view texte) {
  for (std::size_t i = 0; i < texte.size();) {
    const auto c = static_cast<unsigned char>(texte[i]);
    if (c < 0x80) {
      if (c < 0x20 || c == '"' || c == '\\' || c == 0x7F) return false;
      ++i;
      continue;
    }
    const std::size_t n = longueur_caractere_utf8(texte, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

template <typename Entier>
void ecrire_entier(Entier n, std::string& sortie) {
  char chiffres[24];
  const auto fin = std::to_chars(chiffres, chiffres + sizeof chiffres, n).ptr;
  sortie.append(chiffres, fin);
}

// The library's own writer, byte for byte, without its slow path for the common case: most texts
// need no escaping, and integers no locale. Depth is bounded by PROFONDEUR_JSON_MAX on reading.
void ecrire(const nlohmann::json& valeur, std::string& sortie, Serialiseur& bibliotheque) {
  using Type = nlohmann::json::value_t;
  switch (valeur.type()) {
    case Type::object: {
      sortie += '{';
      bool premier = true;
      for (const auto& [cle, membre] : valeur.get_ref<const nlohmann::json::object_t&>()) {
        if (!premier) sortie += ',';
        premier = false;
        if (texte_tel_quel(cle)) {
          sortie += '"';
          sortie += cle;
          sortie += '"';
        } else {
          bibliotheque.dump(nlohmann::json(cle), false, false, 0);
        }
        sortie += ':';
        ecrire(membre, sortie, bibliotheque);
      }
      sortie += '}';
      return;
    }
    case Type::array: {
      sortie += '[';
      bool premier = true;
      for (const nlohmann::json& element : valeur.get_ref<const nlohmann::json::array_t&>()) {
        if (!premier) sortie += ',';
        premier = false;
        ecrire(element, sortie, bibliotheque);
      }
      sortie += ']';
      return;
    }
    case Type::string: {
      const std::string& texte = valeur.get_ref<const std::string&>();
      if (!texte_tel_quel(texte)) break;
      sortie += '"';
      sortie += texte;
      sortie += '"';
      return;
    }
    case Type::boolean:
      sortie += valeur.get<bool>() ? "true" : "false";
      return;
    case Type::null:
      sortie += "null";
      return;
    case Type::number_integer:
      ecrire_entier(valeur.get<std::int64_t>(), sortie);
      return;
    case Type::number_unsigned:
      ecrire_entier(valeur.get<std::uint64_t>(), sortie);
      return;
    default:
      break;
  }
  // Texts to escape or to repair, decimals, and anything else: the library's writer.
  bibliotheque.dump(valeur, false, false, 0);
}

}  // namespace

void json_compact_ajouter(const nlohmann::json& valeur, std::string& sortie) {
  // nlohmann::json keeps object members in a std::map<std::string>, whose order is the byte order.
  Serialiseur bibliotheque(nlohmann::detail::output_adapter<char, std::string>(sortie), ' ',
                           nlohmann::json::error_handler_t::replace);
  ecrire(valeur, sortie, bibliotheque);
}

bool profondeur_json_acceptable(std::string_view texte, std::size_t profondeur_max) {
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
      if (++profondeur > profondeur_max) return false;
    } else if ((c == ']' || c == '}') && profondeur > 0) {
      --profondeur;
    }
  }
  return true;
}

std::size_t profondeur_json(const nlohmann::json& valeur, std::size_t plafond) {
  if (!valeur.is_structured()) return 0;
  std::size_t plus_profond = 0;
  if (plafond > 0) {
    for (const nlohmann::json& element : valeur) {
      plus_profond = std::max(plus_profond, profondeur_json(element, plafond - 1));
      if (plus_profond >= plafond) break;
    }
  }
  return plus_profond + 1;
}

nlohmann::json json_lire(std::string_view texte, std::size_t profondeur_max) {
  if (!profondeur_json_acceptable(texte, profondeur_max)) return nlohmann::json(nlohmann::json::value_t::discarded);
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
