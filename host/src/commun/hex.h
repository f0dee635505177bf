#pragma once
// Bytes written as lower-case hexadecimal digits (digests, tokens).
#include <cstddef>
#include <string>

namespace kestro {

// Two lower-case hexadecimal digits per byte, high half first.
std::string hex_minuscule(const unsigned char* octets, std::size_t taille);

// The value of one hexadecimal digit (either case), -1 for any other character.
int valeur_chiffre_hexa(char c);

}  // namespace kestro
