#include "shell/canal_sans_fenetre.h"

#include <cstdint>
#include <memory>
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

void ajouter_utf8(std::uint32_t point, std::string& sortie) {
  if (point < 0x80) {
    sortie += static_cast<char>(point);
  } else if (point < 0x800) {
    sortie += static_cast<char>(0xC0 | (point >> 6));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else if (point < 0x10000) {
    sortie += static_cast<char>(0xE0 | (point >> 12));
    sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  } else {
    sortie += static_cast<char>(0xF0 | (point >> 18));
    sortie += static_cast<char>(0x80 | ((point >> 12) & 0x3F));
    sortie += static_cast<char>(0x80 | ((point >> 6) & 0x3F));
    sortie += static_cast<char>(0x80 | (point & 0x3F));
  }
}

// The text whose bytes, between its quotes, are `brut`; false for anything the JSON grammar
// refuses (a control character, an unknown escape, a lone surrogate, invalid UTF-8).
bool decoder_texte_json(std::string_view brut, std::string& sortie) {
  sortie.clear();
  sortie.reserve(brut.size());
  std::size_t i = 0;
  while (i < brut.size()) {
    const std::size_t debut = i;
    while (i < brut.size()) {
      const auto c = static_cast<unsigned char>(brut[i]);
      if (c == '\\' || c == '"' || c < 0x20 || c >= 0x80) break;
      ++i;
    }
    sortie.append(brut, debut, i - debut);
    if (i == brut.size()) break;
    const auto c = static_cast<unsigned char>(brut[i]);
    if (c >= 0x80) {
      const std::size_t n = longueur_caractere_utf8(brut, i);
      if (n == 0) return false;
      sortie.append(brut, i, n);
      i += n;
      continue;
    }
    if (c != '\\' || i + 1 >= brut.size()) return false;
    const char echappe = brut[i + 1];
    i += 2;
    switch (echappe) {
      case '"': sortie += '"'; break;
      case '\\': sortie += '\\'; break;
      case '/': sortie += '/'; break;
      case 'b': sortie += '\b'; break;
      case 'f': sortie += '\f'; break;
      case 'n': sortie += '\n'; break;
      case 'r': sortie += '\r'; break;
      case 't': sortie += '\t'; break;
      case 'u': {
        std::uint32_t point = 0;
        if (!lire_hexa4(brut, i, point)) return false;
        i += 4;
        if (point >= 0xDC00 && point <= 0xDFFF) return false;
        if (point >= 0xD800 && point <= 0xDBFF) {
          std::uint32_t bas = 0;
          if (i + 2 > brut.size() || brut[i] != '\\' || brut[i + 1] != 'u' || !lire_hexa4(brut, i + 2, bas) ||
              bas < 0xDC00 || bas > 0xDFFF) {
            return false;
          }
          i += 6;
          point = 0x10000 + ((point - 0xD800) << 10) + (bas - 0xDC00);
        }
        ajouter_utf8(point, sortie);
        break;
      }
      default:
        return false;
    }
  }
  return true;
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
    // A text from here to its closing quote (strings are skipped whole, so this one starts here).
    std::size_t fin = i + 1;
    while (fin < ligne.size() && ligne[fin] != '"') fin += ligne[fin] == '\\' ? 2 : 1;
    if (fin >= ligne.size()) break;
    std::size_t apres = fin + 1;
    while (apres < ligne.size() && (ligne[apres] == ' ' || ligne[apres] == '\t' || ligne[apres] == '\r' || ligne[apres] == '\n')) {
      ++apres;
    }
    const bool cle = apres < ligne.size() && ligne[apres] == ':';
    if (!cle && fin - i - 1 >= TEXTE_LONG) {
      std::string texte;
      if (!decoder_texte_json(ligne.substr(i + 1, fin - i - 1), texte)) return json_lire(ligne);
      reduite.append(ligne, copie_depuis, i - copie_depuis);
      reduite.append("\"").append(RENVOI_TEXTE).append(std::to_string(textes.size())).append("\"");
      textes.push_back(std::move(texte));
      copie_depuis = fin + 1;
    }
    i = fin;
  }
  if (textes.empty()) return json_lire(ligne);
  reduite.append(ligne.substr(copie_depuis));
  nlohmann::json arbre = json_lire(reduite);
  // Anything unexpected (the line wrote a stand-in of its own, or is malformed): the general
  // parser reads the whole line, as it would have anyway.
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
