#pragma once
// Cleaning of every file or folder name that comes from outside the host.
#include <string>
#include <string_view>

namespace kestro {

// A name safe as one file or folder name: letters A-Z a-z, digits, space, "_", "-" and "." are
// kept, every other character (whatever its encoded length) becomes one "_"; spaces then dots
// are trimmed from both ends; `defaut` when nothing is left or the name holds "..".
std::string assainir_nom_fichier(std::string_view nom, std::string_view defaut);

}  // namespace kestro
