#pragma once
// The application window: a GTK window holding a WebKitGTK view of the embedded front end.
#include <string>

#include "contexte_application.h"
#include "main/aiguilleur.h"

namespace kestro {

struct OptionsFenetre {
  // Tests only: once the page is loaded, call host commands through the page's invoker, print
  // the outcome on standard output, then the window's size after asking for one below its
  // minimum, and close.
  bool sonde = false;
};

// Opens the window and runs the event loop until it is closed; answers the exit status.
// When the window cannot be opened (no display, no web view), answers -1 and fills `erreur`.
int lancer_fenetre(const ContexteApplication& contexte, EtatHote& etat, const OptionsFenetre& options,
                   std::string& erreur);

}  // namespace kestro
