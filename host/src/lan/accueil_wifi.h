#pragma once
// Accepting the LAN server's connections and serving them on a fixed set of worker threads.
#include <cstdint>
#include <memory>

#include "lan/prise_wifi.h"
#include "lan/wifi_runtime.h"

namespace kestro {

// The accept loop of one start: starts that start's workers (`connexions_max` of them), then
// accepts while the server runs and this start is the latest. At most `connexions_max` connections
// are waiting or being served, at most `connexions_par_adresse_max` of them from one address (a
// further connection from that address is closed at once); the others wait in the listen queue.
void boucle_acceptation_wifi(Prise ecoute, std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation);

// Waits until every accepted connection has been served and the workers of stopped servers ended.
void attendre_fin_connexions_wifi(WifiRuntime& runtime);

}  // namespace kestro
