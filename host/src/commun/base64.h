#pragma once
// Standard base64 as the page sends it (possibly broken into lines).
#include <optional>
#include <string>
#include <string_view>

namespace kestro {

// Drops tabs, line feeds, form feeds, carriage returns and spaces, then decodes up to the first
// "=" (what follows is ignored); leftover bits are dropped. Nothing on a character outside the
// alphabet before that "=".
std::optional<std::string> decoder_base64(std::string_view texte);

}  // namespace kestro
