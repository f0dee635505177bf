#pragma once
// Time stamps as the host writes them.
#include <cstdint>
#include <string>

namespace kestro {

// UTC time in the form YYYY-MM-DDTHH:MM:SS.mmmZ.
std::string horodatage_iso_ms(std::uint64_t epoque_ms);

}  // namespace kestro
