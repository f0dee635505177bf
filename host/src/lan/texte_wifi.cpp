#include "lan/texte_wifi.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kestro {
namespace {

// Decodes the code point at `i` of valid UTF-8 and its length.
char32_t point_de_code(std::string_view s, std::size_t i, std::size_t& longueur) {
  const auto o = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[k])); };
  const char32_t c = o(i);
  const std::size_t attendu = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
  if (c < 0x80 || i + attendu > s.size()) { longueur = 1; return c; }  // never past the end
  if (c < 0xE0) { longueur = 2; return ((c & 0x1F) << 6) | (o(i + 1) & 0x3F); }
  if (c < 0xF0) { longueur = 3; return ((c & 0x0F) << 12) | ((o(i + 1) & 0x3F) << 6) | (o(i + 2) & 0x3F); }
  longueur = 4;
  return ((c & 0x07) << 18) | ((o(i + 1) & 0x3F) << 12) | ((o(i + 2) & 0x3F) << 6) | (o(i + 3) & 0x3F);
}

bool espace_unicode(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace

std::string minuscules_unicode(std::string_view texte) {
  icu::UnicodeString u = icu::UnicodeString::fromUTF8(icu::StringPiece(texte.data(), static_cast<int32_t>(texte.size())));
  u.toLower(icu::Locale::getRoot());
  std::string sortie;
  u.toUTF8String(sortie);
  return sortie;
}

std::string minuscules_ascii(std::string_view texte) {
  std::string sortie(texte);
  for (char& c : sortie) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return sortie;
}

std::string premiers_caracteres(std::string_view texte, std::size_t n) {
  std::size_t i = 0, compte = 0;
  while (i < texte.size() && compte < n) {
    std::size_t l;
    point_de_code(texte, i, l);
    i += l;
    ++compte;
  }
  return std::string(texte.substr(0, i));
}

std::vector<std::string> mots(std::string_view texte) {
  std::vector<std::string> liste;
  std::string courant;
  std::size_t i = 0;
  while (i < texte.size()) {
    std::size_t l;
    const char32_t c = point_de_code(texte, i, l);
    if (espace_unicode(c)) {
      if (!courant.empty()) liste.push_back(std::move(courant));
      courant.clear();
    } else {
      courant.append(texte.substr(i, l));
    }
    i += l;
  }
  if (!courant.empty()) liste.push_back(std::move(courant));
  return liste;
}

}  // namespace kestro
