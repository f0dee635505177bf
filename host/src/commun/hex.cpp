/*
 * Converts bytes to lower-case hex text and reads single hex digits of either case.
 */
#include "commun/hex.h"

namespace kestro {

std::string hex_minuscule(const unsigned char* octets, std::size_t taille) {
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string texte;
  texte.reserve(taille * 2);
  for (std::size_t i = 0; i < taille; ++i) {
    // High half first: 0xA7 gives "a7".
    texte.push_back(chiffres[octets[i] >> 4]);
    texte.push_back(chiffres[octets[i] & 0x0f]);
  }
  return texte;
}

int valeur_chiffre_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace kestro
