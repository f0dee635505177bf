#pragma once
// The windowless channel: one JSON command per line in, one JSON reply per line out.
#include <cstdio>
#include <istream>

#include "commun/pool_taches.h"
#include "shell/message_appel.h"

namespace kestro {

// Reads {"id":…,"commande":"…","args":{…}} lines until the end of input and answers each with
// {"id":…,"ok":true,"valeur":<text or null>} or {"id":…,"ok":false,"erreur":"…"}, through the same
// dispatcher as the window. Long commands may answer out of order; waits for the pool's tasks
// before returning. Returns the process exit status.
int executer_canal_sans_fenetre(std::istream& entree, std::FILE* sortie, const Aiguillage& aiguillage,
                                PoolTaches& pool);

}  // namespace kestro
