#pragma once
// Starting helper programs by argument vector (never through a command interpreter).
#include <string>
#include <vector>

namespace kestro::plateforme {

struct ResultatProcessus {
  bool demarre = false;          // the program could be started
  std::string erreur_systeme;    // why it could not, as the system words it
  int code_sortie = -1;          // exit status; -1 when it ended on a signal
  std::string sortie;            // standard output, when captured
  std::string erreurs;           // standard error, when captured
};

// Runs `arguments` (program looked up on PATH), captures both outputs and waits for the end.
// Standard input is empty.
ResultatProcessus executer_et_capturer(const std::vector<std::string>& arguments);

// Runs `arguments` and waits for the end; both outputs are discarded (the host's own standard
// output may be a reply channel).
ResultatProcessus executer_et_attendre(const std::vector<std::string>& arguments);

// Starts `arguments` without waiting; the child is reaped in the background.
// Answers the system's error text when it cannot be started, else an empty text.
std::string lancer_sans_attendre(const std::vector<std::string>& arguments);

}  // namespace kestro::plateforme
