#pragma once
// Text helpers of the LAN server: UTF-8 repair, trimming, lower-casing and cutting by characters.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// The bytes as UTF-8, each invalid sequence (its longest valid prefix) replaced by U+FFFD.
std::string utf8_repare(std::string_view octets);

// Removes Unicode White_Space from both ends (the text is valid UTF-8).
std::string rogner(std::string_view texte);

// Unicode lower case with the root locale, as the front end's toLowerCase.
std::string minuscules_unicode(std::string_view texte);

// ASCII letters A-Z lowered, every other byte kept.
std::string minuscules_ascii(std::string_view texte);

// The first `n` characters (code points) of a valid UTF-8 text.
std::string premiers_caracteres(std::string_view texte, std::size_t n);

}  // namespace kestro

namespace kestro {

// The words of a line, separated by runs of Unicode white space.
std::vector<std::string> mots(std::string_view texte);

}  // namespace kestro
