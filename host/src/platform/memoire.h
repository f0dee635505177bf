#pragma once
// How the process's memory allocator keeps and gives back memory (glibc).
#include <cstddef>

namespace kestro::plateforme {

// Called once at start, before any thread: a few allocator arenas rather than one per thread
// (each arena keeps what its thread once held).
void regler_allocateur();

// Hands the free memory the allocator still keeps back to the system (after a burst of large
// replies or request bodies).
void rendre_memoire_libre();

}  // namespace kestro::plateforme
