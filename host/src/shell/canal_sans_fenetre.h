#pragma once
// The windowless channel: one JSON command per line in, one JSON reply per line out.
#include <nlohmann/json.hpp>

#include <cstdio>
#include <istream>
#include <string_view>

#include "commun/pool_taches.h"
#include "shell/message_appel.h"

namespace kestro {

// Reads {"id":…,"commande":"…","args":{…}} lines until the end of input and answers each with
// {"id":…,"ok":true,"valeur":<text or null>} or {"id":…,"ok":false,"erreur":"…"}, through the same
// dispatcher as the window. Long commands may answer out of order; waits for the pool's tasks
// before returning. Returns the process exit status.
int executer_canal_sans_fenetre(std::istream& entree, std::FILE* sortie, const Aiguillage& aiguillage,
                                PoolTaches& pool);

// One line read as `json_lire` reads it, the same tree or the same refusal; its long texts (a
// snapshot carried as an argument) are decoded on their own rather than by the general parser,
// so that the command parses such a text once, not twice.
nlohmann::json lire_ligne_commande(std::string_view ligne);

}  // namespace kestro
