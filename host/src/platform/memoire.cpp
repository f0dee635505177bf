#include "platform/memoire.h"

#include <malloc.h>

namespace kestro::plateforme {

namespace {
// Arenas of the whole process: the LAN server's workers share them instead of keeping one each.
constexpr int ARENES_MAX = 4;
// Fixed, not raised by glibc each time a mapped block is freed (which would let large blocks
// settle in the arenas for good).
constexpr int SEUIL_MAPPAGE = 128 * 1024;
}  // namespace

void regler_allocateur() {
  ::mallopt(M_ARENA_MAX, ARENES_MAX);
  ::mallopt(M_MMAP_THRESHOLD, SEUIL_MAPPAGE);
}

void rendre_memoire_libre() { ::malloc_trim(0); }

}  // namespace kestro::plateforme
