#include "lan/texte_wifi.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "commun/texte_utf8.h"

namespace kestro {
namespace {

// The character at `i`: its code point and length; a byte that starts no valid character counts
// as one character of its own (such bytes are replaced on output).
std::uint32_t caractere_a(std::string_view texte, std::size_t i, std::size_t& longueur) {
  const std::uint32_t c = lire_point(texte, i, longueur);
  if (longueur == 0) longueur = 1;
  return c;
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
    caractere_a(texte, i, l);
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
    const std::uint32_t c = caractere_a(texte, i, l);
    if (blanc_unicode(c)) {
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
