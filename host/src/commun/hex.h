#pragma once
// Bytes written as lower-case hexadecimal digits (digests, tokens).
#include <cstddef>
#include <string>

namespace kestro {

// Two lower-case hexadecimal digits per byte, high half first.
std::string hex_minuscule(const unsigned char* octets, std::size_t taille);

}  // namespace kestro
