#pragma once
// The windowless channel: one JSON command per line in, one JSON reply per line out.
#include <cstdio>
#include <istream>

#include "main/aiguilleur.h"

namespace kestro {

// Reads {"id":…,"commande":"…","args":{…}} lines until the end of input and answers each with
// {"id":…,"ok":true,"valeur":<text or null>} or {"id":…,"ok":false,"erreur":"…"}, through the same
// dispatcher as the window. Long commands may answer out of order; waits for them before
// returning. Returns the process exit status.
int executer_canal_sans_fenetre(std::istream& entree, std::FILE* sortie, EtatHote& etat);

}  // namespace kestro
