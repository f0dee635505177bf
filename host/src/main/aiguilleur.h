#pragma once
// The host's only door to the page: the thirteen commands, by name, with a JSON argument object.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "commun/pool_taches.h"
#include "commun/resultat_commande.h"

namespace kestro {

struct WifiRuntime;
class RelaisWifi;

// What the dispatcher needs from the process: the shared LAN handle, the pool of long tasks, and
// the relay of a collaborator copy's requests to the owner's device (with its own threads).
struct EtatHote {
  std::shared_ptr<WifiRuntime> wifi;
  PoolTaches* pool = nullptr;
  RelaisWifi* relais = nullptr;
};

// Recognises the name among the thirteen commands (byte for byte): then answers the call exactly
// once through `reponse` (at once, or from the pool for the three long commands) and returns
// true. Returns false, answering nothing, for any other name.
bool aiguiller_commande(EtatHote& etat, const std::string& nom, const nlohmann::json& arguments, CanalReponse reponse);

// The rejection of a name outside the table, as the shells word it.
std::string message_commande_inconnue(const std::string& nom);

// Every call as the window and the windowless channel hand it on: a name of the table is
// dispatched, any other name answered with the failure above. Answers exactly once.
void repondre_commande(EtatHote& etat, const std::string& nom, const nlohmann::json& arguments, CanalReponse reponse);

}  // namespace kestro
