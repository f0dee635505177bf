#pragma once
// The script the window injects at document start: the page's only way to the host's commands.
#include <string>

namespace kestro {

// Gives the top frame of the application's own origin `window.__KESTRO__.core.invoke(commande,
// args)` (also `window.__KESTRO_INTERNALS__.invoke`): a Promise of a text or null, rejected with
// the French message as a plain string. `jeton` is this run's secret, known only to that script,
// which every message must carry.
std::string script_invocateur(const std::string& origine, const std::string& jeton);

}  // namespace kestro
