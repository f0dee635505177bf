#pragma once
// Text helpers of the LAN server: lower-casing, cutting by characters, splitting into words.
// (UTF-8 repair and trimming are main/texte_utf8.h.)
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kestro {

// Unicode lower case with the root locale, as the front end's toLowerCase.
std::string minuscules_unicode(std::string_view texte);

// ASCII letters A-Z lowered, every other byte kept.
std::string minuscules_ascii(std::string_view texte);

// The first `n` characters (code points) of a valid UTF-8 text.
std::string premiers_caracteres(std::string_view texte, std::size_t n);

// The words of a line, separated by runs of Unicode white space.
std::vector<std::string> mots(std::string_view texte);

}  // namespace kestro
