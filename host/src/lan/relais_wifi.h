#pragma once
// A copy of the application switched to collaborator mode inside the host reaches the owner's
// LAN API through the host: the page's security policy keeps its own connections to this
// machine, so its requests to the owner's device are relayed here, and only those.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commun/pool_taches.h"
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

// The ports an owner's LAN server binds first (the first free one); past them it takes a port the
// system chooses, which only discovery tells.
inline constexpr std::uint16_t PORT_SERVEUR_EQUIPE = 47820;
inline constexpr std::uint16_t DERNIER_PORT_SERVEUR_EQUIPE = 47829;

// The owner's server that this host's discovery last reported: its address and port.
struct ServeurDecouvertWifi {
  std::string hote;
  std::uint16_t port = 0;
};

// The ports the relay reaches besides that range (0: none): a port of its configuration, and the
// discovered server's port, on that server's address only.
struct PortsRelaisWifi {
  std::uint16_t configure = 0;
  ServeurDecouvertWifi decouvert;
  bool permet(const std::string& hote, std::uint16_t port) const {
    return (port >= PORT_SERVEUR_EQUIPE && port <= DERNIER_PORT_SERVEUR_EQUIPE) ||
           (port != 0 && port == configure) || (port != 0 && port == decouvert.port && hote == decouvert.hote);
  }
};

// The French refusal of a request that may not be relayed; empty when it may.
std::string refus_relais_wifi(const RequeteRelaisWifi& requete, CibleRelaisWifi& cible, PortsRelaisWifi ports = {});

// Sends the request and answers {"corps","status","type"}, or fails with a French message.
ResultatCommande relayer_requete_wifi(const RequeteRelaisWifi& requete, PortsRelaisWifi ports = {});

// The address and port of `url_base` in a discovery answer whose `ok` is true; nothing otherwise.
std::optional<ServeurDecouvertWifi> serveur_decouvert_wifi(const std::string& reponse_json);

// The relay as the host runs it: its own few threads, so that owners that never answer hold up
// nothing else the host does (discovery, updates), and a bound on what waits for them.
struct ConfigurationRelaisWifi {
  std::uint16_t port_serveur = PORT_SERVEUR_EQUIPE;  // tests: the port of their own server
  unsigned fils = 3;
  unsigned requetes_max = 12;  // waiting or being sent
};

class RelaisWifi {
 public:
  explicit RelaisWifi(ConfigurationRelaisWifi configuration = {});
  RelaisWifi(const RelaisWifi&) = delete;
  RelaisWifi& operator=(const RelaisWifi&) = delete;

  // Relays one request on the calling thread.
  ResultatCommande relayer(const RequeteRelaisWifi& requete) const;
  // Keeps the owner's server that a discovery answer (as the host answered it) names.
  void noter_decouverte(const std::string& reponse_json);
  // Runs `tache` on the relay's threads; false, running nothing, while `requetes_max` are taken.
  bool soumettre(std::function<void()> tache);
  // Returns once no relayed request waits or is being sent.
  void attendre_inactivite() { pool_.attendre_inactivite(); }

 private:
  ConfigurationRelaisWifi configuration_;
  std::atomic<unsigned> en_cours_{0};
  mutable std::mutex verrou_decouvert_;
  ServeurDecouvertWifi decouvert_;
  PoolTaches pool_;  // last: its threads end before the members they use
};

// What the page is told when the relay's places are all taken.
inline constexpr const char* MESSAGE_RELAIS_OCCUPE =
    "Trop de requêtes vers le poste patron en attente : réessayez dans un instant.";

}  // namespace kestro
