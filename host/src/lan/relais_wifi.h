#pragma once
// A copy of the application switched to collaborator mode inside the host reaches the owner's
// LAN API through the host: the page's security policy keeps its own connections to this
// machine, so its requests to the owner's device are relayed here, and only those.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "commun/resultat_commande.h"

namespace kestro {

struct RequeteRelaisWifi {
  std::string methode;  // "GET" or "POST"
  std::string url;      // http://<address on the local network>[:port]/api/wifi/...
  std::vector<std::pair<std::string, std::string>> entetes;
  std::string corps;
  unsigned delai_ms = 0;  // 0: the default time limit
};

// Where a relayed request goes, once checked.
struct CibleRelaisWifi {
  std::string hote;
  std::uint16_t port = 80;
  std::string chemin;  // path and query, as sent
};

// The French refusal of a request that may not be relayed; empty when it may.
std::string refus_relais_wifi(const RequeteRelaisWifi& requete, CibleRelaisWifi& cible);

// Sends the request and answers {"status","type","corps"}, or fails with a French message.
ResultatCommande relayer_requete_wifi(const RequeteRelaisWifi& requete);

}  // namespace kestro
