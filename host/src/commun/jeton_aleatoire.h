#pragma once
// Secrets made by the host: session tokens, the window's message secret, request ids.
#include <optional>
#include <string>

namespace kestro {

// 64 lower-case hexadecimal digits (32 bytes) from OpenSSL's generator. Nothing when the
// generator refuses: the caller reports the failure; no weaker source ever stands in for it.
std::optional<std::string> jeton_aleatoire_hex();

// What a caller reports when no token could be drawn.
inline constexpr const char* MESSAGE_ALEA_INDISPONIBLE = "Source aléatoire du système indisponible : réessayez.";

}  // namespace kestro
