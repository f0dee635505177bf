/*
 * Compresses a whole buffer in a single deflate call into an output sized from zlib's own bound,
 * returning the gzip-framed result trimmed to its real length.
 */
#include "commun/gzip.h"

#include <zlib.h>

namespace kestro {

std::optional<std::string> compresser_gzip(std::string_view octets, int niveau) {
  z_stream flux{};
  // 15 window bits plus 16: a gzip header and trailer around the deflate stream.
  if (deflateInit2(&flux, niveau, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return std::nullopt;
  // `deflateBound` plus a margin leaves room for the whole stream, so one Z_FINISH call can reach
  // Z_STREAM_END; without enough room the result would not be Z_STREAM_END and nothing would be
  // returned.
  std::string sortie(deflateBound(&flux, static_cast<uLong>(octets.size())) + 32, '\0');
  flux.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(octets.data()));
  flux.avail_in = static_cast<uInt>(octets.size());
  flux.next_out = reinterpret_cast<Bytef*>(sortie.data());
  flux.avail_out = static_cast<uInt>(sortie.size());
  const int resultat = deflate(&flux, Z_FINISH);
  const std::size_t taille = flux.total_out;
  // Ended before the result test, so the stream's memory is released on both paths.
  deflateEnd(&flux);
  if (resultat != Z_STREAM_END) return std::nullopt;
  sortie.resize(taille);
  return sortie;
}

}  // namespace kestro
