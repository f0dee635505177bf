// Start-up of the KESTRO host.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "Erreur au démarrage de l'application KESTRO\n");
  return 101;
}
