#pragma once
// gzip streams (RFC 1952), as browsers accept them in "Content-Encoding: gzip".
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// The bytes as one gzip stream at the given zlib level (1 to 9), or nothing when compression fails.
std::optional<std::string> compresser_gzip(std::string_view octets, int niveau);

}  // namespace kestro
