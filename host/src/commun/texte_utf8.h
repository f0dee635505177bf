#pragma once
// Small text helpers for outside output read as UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace kestro {

// Whether a code point is Unicode White_Space.
bool blanc_unicode(std::uint32_t c);

// The code point of the valid UTF-8 character at `i` and its length in `longueur`; length 0 (and
// code point 0) when the bytes there are not one.
std::uint32_t lire_point(std::string_view texte, std::size_t i, std::size_t& longueur);

// Bytes taken by the valid UTF-8 character that starts at `i` (1 to 4), or 0 when the bytes there
// are not one (a stray or missing continuation byte, an overlong form, a surrogate, above U+10FFFF).
std::size_t longueur_caractere_utf8(std::string_view texte, std::size_t i);

// Whether the bytes are valid UTF-8 throughout.
bool utf8_valide(std::string_view texte);

// The bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string utf8_avec_remplacement(std::string_view octets);

// The text without white space (ASCII and Unicode White_Space) at both ends.
std::string rogner_blancs(std::string_view texte);

}  // namespace kestro
