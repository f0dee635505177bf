/*
 * Inflates a whole gzip stream into a string, returning nullopt if zlib refuses the header or the
 * data, if the stream stops before its end, or if bytes follow its end.
 */
#pragma once
// Test helper: a gzip stream back to its bytes, through zlib's own reader.
#include <zlib.h>

#include <optional>
#include <string>
#include <string_view>

namespace kestro::essais {

inline std::optional<std::string> decompresser_gzip(std::string_view gzip) {
  z_stream flux{};
  // Window bits 15 plus 16 ask zlib to read a gzip wrapper rather than a zlib one.
  if (inflateInit2(&flux, 15 + 16) != Z_OK) return std::nullopt;
  flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzip.data()));
  flux.avail_in = static_cast<uInt>(gzip.size());
  std::string sortie;
  char tampon[16384];
  int resultat = Z_OK;
  while (resultat == Z_OK) {
    flux.next_out = reinterpret_cast<Bytef*>(tampon);
    flux.avail_out = sizeof tampon;
    resultat = inflate(&flux, Z_NO_FLUSH);
    sortie.append(tampon, sizeof tampon - flux.avail_out);
  }
  const bool entier = resultat == Z_STREAM_END && flux.avail_in == 0;
  inflateEnd(&flux);
  if (!entier) return std::nullopt;
  return sortie;
}

}  // namespace kestro::essais
