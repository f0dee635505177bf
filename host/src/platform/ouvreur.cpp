/*
 * Opens a URL or path with the desktop's default handler by starting xdg-open with it as one
 * argument, without waiting.
 */
#include "platform/ouvreur.h"

#include "platform/processus.h"

namespace kestro::plateforme {

std::string ouvrir_avec_application_par_defaut(const std::string& cible) {
  return lancer_sans_attendre({"xdg-open", cible});
}

}  // namespace kestro::plateforme
