#pragma once
// One connection of the LAN server: read one request, answer it, close.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "lan/prise_wifi.h"
#include "lan/requete_http.h"
#include "lan/wifi_runtime.h"

namespace kestro {

// Reads, dispatches and answers one request; never fails towards its caller. The request must be
// whole by `delai_requete_ms` after the connection was accepted.
void traiter_connexion_wifi(Prise connexion, WifiRuntime& runtime, std::chrono::steady_clock::time_point acceptee_le);

// The reply to a request read whole: preflight, API route, page or file, else 405.
ReponseHttp repondre_requete_wifi(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair);

// A front-end file: the embedded table first, "../dist" on disk only when the table gives no answer.
std::optional<FichierServi> fichier_statique_wifi(const ConfigurationWifi& configuration, std::string_view chemin);

// The page with the marker that tells the front end an owner's device served it.
std::string servir_index_marque_hote(std::string_view page);

// Content type of a file read from disk, by the end of its path.
std::string type_contenu_fichier(std::string_view chemin);

}  // namespace kestro
