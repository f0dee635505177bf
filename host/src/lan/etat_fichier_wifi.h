#pragma once
// `wifi_state.json`: the sessions, applied operation ids and revision kept across restarts,
// with the mutations not yet pulled by the owner's front end.
#include <filesystem>
#include <optional>
#include <string>

#include "lan/wifi_runtime.h"

namespace kestro {

// "KESTRO/<package>/wifi_state.json" in the host's local data folder (LOCALAPPDATA, else the
// platform's per-user data folder).
std::optional<std::filesystem::path> chemin_etat_wifi(const ConfigurationWifi& configuration,
                                                      const std::string& identifiant_paquet);

// The file's content for this state, serialised straight from it into `sortie` (emptied first).
void ecrire_contenu_etat_wifi(const EtatPartageWifi& etat, std::string& sortie);

// Writes the file whole (temporary file, synced, then rename) unless it already holds exactly
// these bytes; failures are silent. Caller holds the lock.
void sauver_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat);

// Reads the file back into the state, and removes the temporary files that a save cut short by a
// crash left beside it; failures are silent. Caller holds the lock.
void recharger_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat);

// A session that may be read back: not revoked and not past its 24 hours.
bool session_non_expiree(const Json& session, std::uint64_t maintenant);

}  // namespace kestro
