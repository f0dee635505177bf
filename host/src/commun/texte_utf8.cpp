/*
 * Decodes UTF-8 by hand in `lire_point`, which the other helpers build on. Validity checking and
 * per-character lengths step forward through it, and trimming reads from both ends with it.
 * Replacement of bad bytes goes through the JSON writer and reader instead.
 */
#include "commun/texte_utf8.h"

#include <cstdint>

#include "commun/json_texte.h"

namespace kestro {

bool blanc_unicode(std::uint32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

std::uint32_t lire_point(std::string_view t, std::size_t i, std::size_t& longueur) {
  unsigned char c = static_cast<unsigned char>(t[i]);
  longueur = 0;
  // The leading byte gives the length: 0xxxxxxx gives 1, 110xxxxx gives 2, 1110xxxx gives 3,
  // 11110xxx gives 4. A continuation byte, or 0xF8 and above, gives 0.
  std::size_t n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
  if (n == 0 || i + n > t.size()) return 0;
  std::uint32_t point = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
  for (std::size_t k = 1; k < n; ++k) {
    unsigned char s = static_cast<unsigned char>(t[i + k]);
    if ((s & 0xC0) != 0x80) return 0;
    point = (point << 6) | (s & 0x3F);
  }
  static constexpr std::uint32_t kPlusPetit[] = {0, 0, 0x80, 0x800, 0x10000};
  // Refuses overlong forms by the smallest point each length may encode: C0 80 decodes to 0, below
  // 0x80. It also refuses surrogates and points past U+10FFFF.
  if (point < kPlusPetit[n] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return 0;
  longueur = n;
  return point;
}

std::size_t longueur_caractere_utf8(std::string_view texte, std::size_t i) {
  std::size_t longueur = 0;
  if (i < texte.size()) lire_point(texte, i, longueur);
  return longueur;
}

bool utf8_valide(std::string_view texte) {
  for (std::size_t i = 0; i < texte.size();) {
    const std::size_t n = longueur_caractere_utf8(texte, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

std::string utf8_avec_remplacement(std::string_view octets) {
  // The bytes are written as a JSON string, with invalid sequences turned into U+FFFD, and read
  // back as that string.
  return json_lire(json_compact(std::string(octets))).get<std::string>();
}

std::string rogner_blancs(std::string_view texte) {
  std::size_t debut = 0;
  while (debut < texte.size()) {
    std::size_t n;
    std::uint32_t p = lire_point(texte, debut, n);
    if (n == 0 || !blanc_unicode(p)) break;
    debut += n;
  }
  std::size_t fin = texte.size();
  while (fin > debut) {
    // Step back to the start of the last character (at most four bytes).
    std::size_t depart = fin - 1;
    while (depart > debut && fin - depart < 4 && (static_cast<unsigned char>(texte[depart]) & 0xC0) == 0x80) --depart;
    std::size_t n;
    std::uint32_t p = lire_point(texte, depart, n);
    // The step back goes at most three bytes. If no valid character ends exactly at `fin`,
    // trimming stops, so stray bytes at the end are kept.
    if (n == 0 || depart + n != fin || !blanc_unicode(p)) break;
    fin = depart;
  }
  return std::string(texte.substr(debut, fin - debut));
}

}  // namespace kestro
