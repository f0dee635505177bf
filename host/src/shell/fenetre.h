#pragma once
// The application window: a GTK window holding a WebKitGTK view of the embedded front end.
#include <string>

#include "contexte_application.h"
#include "shell/message_appel.h"

namespace kestro {

struct OptionsFenetre {
  // Tests only (shell/sonde_fenetre_pour_tests.h): once the page is loaded, call host commands
  // through the page's invoker, print the outcome on standard output, then the window's size after
  // asking for one below its minimum, and close; or play the steps a test gives (page scripts,
  // keys, a size, page files held back then released) and close.
  bool sonde = false;
};

// Opens the window, the page's calls going to `aiguillage`, and runs the event loop until the
// window is closed; then ends the process with the window's exit status (pending long commands and
// the LAN server's threads never hold it), so it never returns once the window opened.
// Returns -1 only when the window cannot be opened (no display, no web view, no random source),
// with the reason in `erreur`.
[[nodiscard]] int lancer_fenetre(const ContexteApplication& contexte, Aiguillage aiguillage,
                                 const OptionsFenetre& options, std::string& erreur);

}  // namespace kestro
