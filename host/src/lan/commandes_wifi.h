#pragma once
// The owner's LAN commands as the dispatcher calls them, once their arguments are checked.
#include <cstdint>
#include <memory>
#include <string>

#include "commun/resultat_commande.h"

namespace kestro {

struct WifiRuntime;  // lan/wifi_runtime.h

// The shared LAN handle with its initial values, created once at start-up.
std::shared_ptr<WifiRuntime> creer_wifi_runtime();

// Clears the running flag with one atomic exchange, without the lock.
void arreter_serveur_wifi(WifiRuntime& runtime);

ResultatCommande demarrer_serveur_wifi(const std::shared_ptr<WifiRuntime>& runtime, std::uint16_t port,
                                       const std::string& snapshot_json);
ResultatCommande etat_serveur_wifi(WifiRuntime& runtime);
ResultatCommande maj_snapshot_wifi(WifiRuntime& runtime, const std::string& snapshot_json);
ResultatCommande tirer_mutations_wifi(WifiRuntime& runtime);
// `secret_proprietaire`: the member's reconnection secret as the owner holds it, handed to the
// accepted device in place of the server's; empty, the server's (or a new one when it has none).
ResultatCommande decider_demande_wifi(WifiRuntime& runtime, const std::string& demande_id, bool accepter,
                                      const std::string& secret_proprietaire = {});
ResultatCommande revoquer_session_wifi(WifiRuntime& runtime, const std::string& token);

// Waits until the threads of a stopped server have ended (its accept loop, its discovery responder
// and every connection in progress).
void attendre_arret_serveur_wifi(WifiRuntime& runtime);

// The blocking discovery probe (run by the dispatcher on its pool).
ResultatCommande decouvrir_maitre_wifi(const std::string& pkg, const std::string& code);

}  // namespace kestro
