/*
 * Decodes base64 by filtering out whitespace, then feeding six bits per character into an
 * accumulator and emitting a byte whenever eight or more bits are pending.
 */
#include "commun/base64.h"

#include <cstdint>

namespace kestro {
namespace {

int valeur_base64(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool blanc_ignore(unsigned char c) { return c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }

}  // namespace

std::optional<std::string> decoder_base64(std::string_view texte) {
  std::string filtre;
  filtre.reserve(texte.size());
  for (unsigned char c : texte) {
    if (!blanc_ignore(c)) filtre += static_cast<char>(c);
  }
  std::string octets;
  octets.reserve(filtre.size() / 4 * 3 + 3);
  std::uint32_t accumulateur = 0;
  int bits = 0;
  for (unsigned char c : filtre) {
    if (c == '=') break;
    int v = valeur_base64(c);
    if (v < 0) return std::nullopt;
    // Trace "TWE=": T and W give 12 bits, byte 0x4D ('M') leaves 4; E brings 10, byte 0x61 ('a')
    // leaves 2, which are dropped. Only the low bits matter, so overflow of the 32-bit accumulator
    // is harmless.
    accumulateur = (accumulateur << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      octets += static_cast<char>((accumulateur >> bits) & 0xFF);
    }
  }
  return octets;
}

}  // namespace kestro
