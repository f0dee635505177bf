/*
 * Hashes the bytes in one call of OpenSSL's EVP_Digest and writes the digest as lower-case hex.
 */
#include "commun/empreinte_sha256.h"

#include <openssl/evp.h>

#include "commun/hex.h"

namespace kestro {

std::string empreinte_sha256_hex(std::string_view octets) {
  unsigned char empreinte[EVP_MAX_MD_SIZE];
  unsigned int longueur = 0;
  EVP_Digest(octets.data(), octets.size(), empreinte, &longueur, EVP_sha256(), nullptr);
  return hex_minuscule(empreinte, longueur);
}

}  // namespace kestro
