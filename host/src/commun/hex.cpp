#include "commun/hex.h"

namespace kestro {

std::string hex_minuscule(const unsigned char* octets, std::size_t taille) {
  static constexpr char chiffres[] = "0123456789abcdef";
  std::string texte;
  texte.reserve(taille * 2);
  for (std::size_t i = 0; i < taille; ++i) {
    texte.push_back(chiffres[octets[i] >> 4]);
    texte.push_back(chiffres[octets[i] & 0x0f]);
  }
  return texte;
}

}  // namespace kestro
