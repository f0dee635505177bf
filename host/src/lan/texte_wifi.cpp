#include "lan/texte_wifi.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace kestro {
namespace {

constexpr std::string_view REMPLACEMENT = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence at `i`, or 0 when it is invalid; `prefixe` receives the
// length of its longest valid beginning (at least 1), which is what one U+FFFD replaces.
std::size_t sequence_valide(std::string_view s, std::size_t i, std::size_t& prefixe) {
  const auto o = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = o(i);
  prefixe = 1;
  if (c < 0x80) return 1;
  std::size_t longueur;
  unsigned char bas = 0x80, haut = 0xBF;  // allowed range of the second byte
  if (c >= 0xC2 && c <= 0xDF) {
    longueur = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    longueur = 3;
    if (c == 0xE0) bas = 0xA0;
    if (c == 0xED) haut = 0x9F;
  } else if (c >= 0xF0 && c <= 0xF4) {
    longueur = 4;
    if (c == 0xF0) bas = 0x90;
    if (c == 0xF4) haut = 0x8F;
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < longueur; ++k) {
    if (i + k >= s.size()) return 0;
    const unsigned char suite = o(i + k);
    const unsigned char min = k == 1 ? bas : 0x80, max = k == 1 ? haut : 0xBF;
    if (suite < min || suite > max) return 0;
    prefixe = k + 1;
  }
  return longueur;
}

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

std::string utf8_repare(std::string_view octets) {
  std::string sortie;
  sortie.reserve(octets.size());
  std::size_t i = 0;
  while (i < octets.size()) {
    std::size_t prefixe;
    const std::size_t longueur = sequence_valide(octets, i, prefixe);
    if (longueur == 0) {
      sortie.append(REMPLACEMENT);
      // A lone continuation byte or an impossible lead byte is one replacement by itself.
      i += (prefixe > 1 ? prefixe : 1);
    } else {
      sortie.append(octets.substr(i, longueur));
      i += longueur;
    }
  }
  return sortie;
}

std::string rogner(std::string_view texte) {
  std::size_t debut = 0;
  while (debut < texte.size()) {
    std::size_t l;
    if (!espace_unicode(point_de_code(texte, debut, l))) break;
    debut += l;
  }
  std::size_t fin = debut;
  std::size_t i = debut;
  while (i < texte.size()) {
    std::size_t l;
    const char32_t c = point_de_code(texte, i, l);
    i += l;
    if (!espace_unicode(c)) fin = i;
  }
  return std::string(texte.substr(debut, fin - debut));
}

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

}  // namespace kestro

namespace kestro {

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
