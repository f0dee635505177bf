#pragma once
// SHA-256 digests written as text (downloaded installers, secrets a session was opened with).
#include <string>
#include <string_view>

namespace kestro {

// SHA-256 as 64 lower-case hexadecimal digits.
std::string empreinte_sha256_hex(std::string_view octets);

}  // namespace kestro
