#include "platform/memoire.h"

#include <malloc.h>

namespace kestro::plateforme {

namespace {
// Arenas of the whole process: the LAN server's workers share them instead of keeping one each.
// (The mapping threshold stays glibc's own: a fixed one also fixes the trim threshold, and the
// heap is then shrunk and grown again under every large reply, several times slower.)
constexpr int ARENES_MAX = 4;
}  // namespace

void regler_allocateur() { ::mallopt(M_ARENA_MAX, ARENES_MAX); }

void rendre_memoire_libre() { ::malloc_trim(0); }

}  // namespace kestro::plateforme
