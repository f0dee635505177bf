#pragma once
// Accepting the LAN server's connections, reading their requests on one event loop, and answering
// them on a fixed set of worker threads.
#include <cstdint>
#include <memory>

#include "lan/prise_wifi.h"
#include "lan/wifi_runtime.h"

namespace kestro {

// The connection loop of one start: starts that start's workers (`ouvriers` of them), then, while
// the server runs and this start is the latest, accepts connections and reads their requests
// without ever waiting on one of them. A request read whole goes to a worker; a reply that the
// socket does not take at once is finished by the loop. A body is kept only once its head allows
// it (`decider_sur_la_tete`; a worker checks the session that vouches for it first): a request
// refused, or whose reply reads no body, is answered at once from its head and the rest of its
// body read and dropped. Heads not yet decided and the bodies they let in (with the replies) hold
// bytes in two parts of the cap, each making room among its own (see
// `ConfigurationWifi::octets_tetes_max`). At most `connexions_max` connections are open (when all
// are taken, the oldest one still sending its request is closed for a newcomer), at most
// `connexions_par_adresse_max` of them from one address (a further connection from that address is
// closed at once).
void boucle_acceptation_wifi(Prise ecoute, std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation);

// Waits until every accepted connection has been closed and the workers of stopped servers ended.
void attendre_fin_connexions_wifi(WifiRuntime& runtime);

}  // namespace kestro
