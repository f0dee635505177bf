#pragma once
// Opening a link or a file with the desktop's default handler.
#include <string>

namespace kestro::plateforme {

// Hands `cible` (a URL or an absolute path) to xdg-open as one argument, without waiting.
// Answers the system's error text when the opener cannot be started, else an empty text.
std::string ouvrir_avec_application_par_defaut(const std::string& cible);

}  // namespace kestro::plateforme
