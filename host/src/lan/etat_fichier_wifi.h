#pragma once
// `wifi_state.json`: the sessions, applied operation ids and revision kept across restarts,
// with the mutations the owner's front end has not yet applied.
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>

#include "lan/wifi_runtime.h"

namespace kestro {

// "KESTRO/<package>/wifi_state.json" in the host's local data folder (LOCALAPPDATA, else the
// platform's per-user data folder).
std::optional<std::filesystem::path> chemin_etat_wifi(const ConfigurationWifi& configuration,
                                                      const std::string& identifiant_paquet);

// The file's content for this state, serialised straight from it into `sortie` (emptied first);
// each queued mutation's text is kept from one save to the next.
void ecrire_contenu_etat_wifi(EtatPartageWifi& etat, std::string& sortie);

// Writes the file whole (temporary file, synced, renamed, folder synced) unless it already holds
// exactly these bytes; true when the file holds them, or when the server keeps no file. Caller
// holds the lock, and no grouped save is running (single-threaded use: start-up, tests).
bool sauver_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat);

// Saves the changes made so far with those of other requests: marks a change, then waits (the
// lock `verrou` on the runtime's state released meanwhile) for a save that covers it, running it
// when none runs. True once the file holds it (or the server keeps no file); false when the save
// failed, and then every collaborator change not yet saved has been taken out of the state again.
bool sauvegarder_etat_wifi(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou);
// Marks a change to be saved and gives its number, for `attendre_sauvegarde_wifi`.
std::uint64_t noter_modification(EtatPartageWifi& etat);
// Waits for the save of change `numero`, as `sauvegarder_etat_wifi`.
bool attendre_sauvegarde_wifi(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou, std::uint64_t numero);
// Saved or taken out again: waits until no collaborator change is unsaved, letting none start
// meanwhile (a snapshot intake rebuilds the tables under them).
void regler_changements_non_sauves(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou);
// Waits until the collaborator changes unsaved now are saved or taken out again; true when no
// save failed meanwhile (what was read of the state before the wait still holds).
bool attendre_changements_sauves(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou);
// Before a collaborator change starts: waits while a snapshot intake settles the unsaved ones.
void attendre_fin_barrieres(WifiRuntime& runtime, std::unique_lock<std::mutex>& verrou);

// Reads the file back into the state, and removes the temporary files that a save cut short by a
// crash left beside it; failures are silent. Caller holds the lock.
void recharger_etat_wifi(const WifiRuntime& runtime, EtatPartageWifi& etat);

// A session that may be read back: not revoked and not past its 24 hours.
bool session_non_expiree(const Json& session, std::uint64_t maintenant);

}  // namespace kestro
