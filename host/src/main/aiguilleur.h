#pragma once
// The host's only door to the page: the thirteen commands, by name, with a JSON argument object.
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "main/pool_taches.h"
#include "main/resultat_commande.h"

namespace kestro {

struct WifiRuntime;

// A one-shot reply channel: the first answer goes through, later ones are ignored, and a call
// whose every copy is dropped unanswered is answered with a failure.
class CanalReponse {
 public:
  using Fonction = std::function<void(const ResultatCommande&)>;
  explicit CanalReponse(Fonction envoyer);
  void repondre(const ResultatCommande& resultat) const;

 private:
  struct Etat;
  std::shared_ptr<Etat> etat_;
};

// What the dispatcher needs from the process: the shared LAN handle and the pool of long tasks.
struct EtatHote {
  std::shared_ptr<WifiRuntime> wifi;
  PoolTaches* pool = nullptr;
};

// Recognises the name among the thirteen commands (byte for byte): then answers the call exactly
// once through `reponse` (at once, or from the pool for the three long commands) and returns
// true. Returns false, answering nothing, for any other name.
bool aiguiller_commande(EtatHote& etat, const std::string& nom, const nlohmann::json& arguments, CanalReponse reponse);

// The rejection of a name outside the table, as the shells word it.
std::string message_commande_inconnue(const std::string& nom);

// A reply as both shells hand it on: {"ok":true,"valeur":<text or null>} or {"ok":false,"erreur":"…"}.
nlohmann::json enveloppe_reponse(const ResultatCommande& resultat);

}  // namespace kestro
