#pragma once
// Small text helpers for outside output read as UTF-8.
#include <string>
#include <string_view>

namespace kestro {

// The bytes as UTF-8 text, invalid sequences replaced by U+FFFD.
std::string utf8_avec_remplacement(std::string_view octets);

// The text without white space (ASCII and Unicode White_Space) at both ends.
std::string rogner_blancs(std::string_view texte);

}  // namespace kestro
