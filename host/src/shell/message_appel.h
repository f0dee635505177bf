#pragma once
// A call as the page or a line of the windowless channel sends it, {"commande":"…","args":{…}},
// and the reply envelope both hand back.
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <string>

#include "commun/resultat_commande.h"

namespace kestro {

// The host's commands as the shells reach them, handed over at start-up: answers every call
// exactly once through `reponse` (a name outside the table with a failure).
using Aiguillage =
    std::function<void(const std::string& commande, const nlohmann::json& args, CanalReponse reponse)>;

struct AppelCommande {
  std::string commande;
  const nlohmann::json& args;  // inside the message (kept alive by the caller); {} when it has none
};

// The command's name and arguments; nothing when the message is no object with a text "commande".
std::optional<AppelCommande> lire_appel(const nlohmann::json& message);

// A reply as both shells hand it on: {"ok":true,"valeur":<text or null>} or {"ok":false,"erreur":"…"}.
nlohmann::json enveloppe_reponse(const ResultatCommande& resultat);

}  // namespace kestro
