#include "shell/canal_sans_fenetre.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <vector>

#include "commun/hex.h"
#include "commun/json_texte.h"
#include "commun/texte_utf8.h"

namespace kestro {

namespace {

// Texts of at least this many bytes (as written in the line) are decoded apart.
constexpr std::size_t TEXTE_LONG = 4096;
// What stands for such a text while the rest of the line is parsed (followed by its number).
constexpr std::string_view RENVOI_TEXTE = "\\u0000kestro-texte-long-";
constexpr std::string_view RENVOI_DECODE = std::string_view("\0kestro-texte-long-", 19);


bool lire_hexa4(std::string_view brut, std::size_t i, std::uint32_t& valeur) {
  if (i + 4 > brut.size()) return false;
  valeur = 0;
  for (std::size_t k = i; k < i + 4; ++k) {
    const int v = valeur_chiffre_hexa(brut[k]);
    if (v < 0) return false;
    valeur = valeur * 16 + static_cast<std::uint32_t>(v);
  }
  return true;
}

char* ecrire_utf8(std::uint32_t point, char* o) {
  if (point < 0x80) {
    *o++ = static_cast<char>(point);
  } else if (point < 0x800) {
    *o++ = static_cast<char>(0xC0 | (point >> 6));
    *o++ = static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (point >> 12));
    *o++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (point & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (point >> 18));
    *o++ = static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (point & 0x3F));
  }
  return o;
}

// Decodes the text that starts at `debut` (just after its opening quote) into `d`, which has room
// for the rest of the line (a decoded text is never longer than written). Answers the decoded
// length and puts the position of the closing quote in `fin`; nothing for a text the JSON grammar
// refuses (a control character, an unknown escape, a lone surrogate, invalid UTF-8) or never closed.
std::optional<std::size_t> decoder_texte(std::string_view brut, std::size_t debut, char* const d, std::size_t& fin) {
  std::size_t o = 0, i = debut;
  while (i < brut.size()) {
    const auto c = static_cast<unsigned char>(brut[i]);
    if (c >= 0x20 && c < 0x80 && c != '\\' && c != '"') {
      d[o++] = static_cast<char>(c);
      ++i;
      continue;
    }
    if (c == '"') {
      fin = i;
      return o;
    }
    if (c >= 0x80) {
      const std::size_t n = longueur_caractere_utf8(brut, i);
      if (n == 0) return std::nullopt;
      for (std::size_t k = 0; k < n; ++k) d[o++] = brut[i + k];
      i += n;
      continue;
    }
    if (c != '\\' || i + 1 >= brut.size()) return std::nullopt;
    const char echappe = brut[i + 1];
    i += 2;
    switch (echappe) {
      case '"': d[o++] = '"'; break;
      case '\\': d[o++] = '\\'; break;
      case '/': d[o++] = '/'; break;
      case 'b': d[o++] = '\b'; break;
      case 'f': d[o++] = '\f'; break;
      case 'n': d[o++] = '\n'; break;
      case 'r': d[o++] = '\r'; break;
      case 't': d[o++] = '\t'; break;
      case 'u': {
        std::uint32_t point = 0;
        if (!lire_hexa4(brut, i, point)) return std::nullopt;
        i += 4;
        if (point >= 0xDC00 && point <= 0xDFFF) return std::nullopt;
        if (point >= 0xD800 && point <= 0xDBFF) {
          std::uint32_t bas = 0;
          if (i + 2 > brut.size() || brut[i] != '\\' || brut[i + 1] != 'u' || !lire_hexa4(brut, i + 2, bas) ||
              bas < 0xDC00 || bas > 0xDFFF) {
            return std::nullopt;
          }
          i += 6;
          point = 0x10000 + ((point - 0xD800) << 10) + (bas - 0xDC00);
        }
        o = static_cast<std::size_t>(ecrire_utf8(point, d + o) - d);
        break;
      }
      default:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

// Puts the long texts back where their stand-ins are; answers how many it put back.
std::size_t remettre_textes(nlohmann::json& valeur, std::vector<std::string>& textes) {
  if (valeur.is_string()) {
    const std::string& texte = valeur.get_ref<const std::string&>();
    if (texte.size() <= RENVOI_DECODE.size() || texte.compare(0, RENVOI_DECODE.size(), RENVOI_DECODE) != 0) return 0;
    const std::string numero = texte.substr(RENVOI_DECODE.size());
    if (numero.empty() || numero.find_first_not_of("0123456789") != std::string::npos || numero.size() > 9) return 0;
    const std::size_t k = std::stoul(numero);
    if (k >= textes.size()) return 0;
    valeur = std::move(textes[k]);
    return 1;
  }
  std::size_t remis = 0;
  if (valeur.is_object() || valeur.is_array()) {
    for (auto& membre : valeur) remis += remettre_textes(membre, textes);
  }
  return remis;
}

}  // namespace

nlohmann::json lire_ligne_commande(std::string_view ligne) {
  std::string reduite;
  std::vector<std::string> textes;
  std::size_t copie_depuis = 0;
  for (std::size_t i = 0; i < ligne.size(); ++i) {
    if (ligne[i] != '"') continue;
    // A text starts here (texts are skipped whole). A short one stays as it is written.
    std::size_t fin = i + 1;
    const std::size_t borne = std::min(ligne.size(), i + 1 + TEXTE_LONG);
    while (fin < borne && ligne[fin] != '"') fin += ligne[fin] == '\\' ? 2 : 1;
    if (fin < borne) {
      i = fin;
      continue;
    }
    // A long one is decoded in one pass, straight into its own text, sized for its written form
    // (never shorter than what it decodes to) and then cut to what it holds; when that fails, the
    // line is no JSON and the parser says so. Sizing for the rest of the line instead would make a
    // line of many long texts cost the square of its length.
    while (fin < ligne.size() && ligne[fin] != '"') fin += ligne[fin] == '\\' ? 2 : 1;
    if (fin >= ligne.size()) return json_lire(ligne);
    std::string texte(fin - i, '\0');
    const auto longueur = decoder_texte(ligne, i + 1, texte.data(), fin);
    if (!longueur) return json_lire(ligne);
    texte.resize(*longueur);
    std::size_t apres = fin + 1;
    while (apres < ligne.size() && (ligne[apres] == ' ' || ligne[apres] == '\t' || ligne[apres] == '\r' || ligne[apres] == '\n')) {
      ++apres;
    }
    if (apres < ligne.size() && ligne[apres] == ':') {  // a member name keeps the general path
      i = fin;
      continue;
    }
    reduite.append(ligne, copie_depuis, i - copie_depuis);
    reduite.append("\"").append(RENVOI_TEXTE).append(std::to_string(textes.size())).append("\"");
    textes.push_back(std::move(texte));
    copie_depuis = fin + 1;
    i = fin;
  }
  if (textes.empty()) return json_lire(ligne);
  reduite.append(ligne.substr(copie_depuis));
  nlohmann::json arbre = json_lire(reduite);
  // Anything unexpected (the line wrote a stand-in of its own, or is malformed elsewhere): the
  // general parser reads the whole line, as it would have anyway.
  if (arbre.is_discarded() || remettre_textes(arbre, textes) != textes.size()) return json_lire(ligne);
  return arbre;
}

int executer_canal_sans_fenetre(std::istream& entree, std::FILE* sortie, const Aiguillage& aiguillage,
                                PoolTaches& pool) {
  auto verrou_sortie = std::make_shared<std::mutex>();
  auto ecrire = [sortie, verrou_sortie](const nlohmann::json& id, const ResultatCommande& r) {
    nlohmann::json ligne = enveloppe_reponse(r);
    ligne["id"] = id;
    const std::string texte = json_compact(ligne) + "\n";
    std::lock_guard verrou(*verrou_sortie);
    std::fwrite(texte.data(), 1, texte.size(), sortie);
    std::fflush(sortie);
  };

  std::string ligne;
  while (std::getline(entree, ligne)) {
    if (ligne.find_first_not_of(" \t\r") == std::string::npos) continue;
    nlohmann::json message = lire_ligne_commande(ligne);
    std::string().swap(ligne);  // a saved file's content can be megabytes: keep one copy only
    nlohmann::json id = nullptr;
    if (message.is_object() && message.contains("id")) id = message["id"];
    const std::optional<AppelCommande> appel = lire_appel(message);
    if (!appel) {
      ecrire(id, ResultatCommande::echec("Ligne illisible : un objet JSON avec « commande » est attendu."));
      continue;
    }
    aiguillage(appel->commande, appel->args, CanalReponse([ecrire, id](const ResultatCommande& r) { ecrire(id, r); }));
  }
  pool.attendre_inactivite();
  return 0;
}

}  // namespace kestro
