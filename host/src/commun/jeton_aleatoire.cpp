/*
 * Draws 32 bytes with OpenSSL's RAND_bytes and returns them as hex; any result but 1 gives
 * nothing.
 */
#include "commun/jeton_aleatoire.h"

#include <openssl/rand.h>

#include "commun/hex.h"

namespace kestro {

std::optional<std::string> jeton_aleatoire_hex() {
  unsigned char octets[32];
  if (RAND_bytes(octets, sizeof octets) != 1) return std::nullopt;
  return hex_minuscule(octets, sizeof octets);
}

}  // namespace kestro
