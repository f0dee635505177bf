#pragma once
// The JSON API under "/api/wifi/": each route reads its request, works under the state lock and
// answers a reply built whole, which the connection writes after the lock is released.
#include <optional>
#include <string>
#include <string_view>

#include "lan/requete_http.h"
#include "lan/wifi_runtime.h"

namespace kestro {

// The reply of the API route for this method and path, or nothing when no route matches. A HEAD
// request gets the reply of the GET route of its path, which then changes nothing.
std::optional<ReponseHttp> repondre_api_wifi(WifiRuntime& runtime, const RequeteHttp& requete,
                                             const std::string& adresse_pair);

// ---- Shared by the routes ----

// A POST body as JSON: invalid, empty or too deeply nested reads as {}.
Json lire_corps_json(std::string_view corps);

// The account without its salt, hashes and reconnection secret.
Json vue_publique_compte(const Json& compte);

// `nomOrganisme` of the organisation settings, else "Mon Entreprise".
std::string nom_structure_wifi(const Json& structure);

// A new session of 24 hours for the account; nothing when no token could be drawn.
std::optional<Json> nouvelle_session_wifi(const Json& compte, const std::string& device_label, std::uint64_t maintenant);

// The device label of a request body: "Appareil collaborateur" when not a text, cut to 80 characters.
std::string libelle_appareil(const Json& corps);

struct ResultatAuthentification {
  bool ok = false;
  std::size_t position = 0;  // of the session in `sessions`
  Json compte;               // copy of the account as stored
  std::string message;       // French reason of a refusal (401)
  bool compte_retire = false;  // the session's account is there but withdrawn by the owner
};

// What a session check writes into the state.
enum class TraceSession {
  // A request served: the session's last activity, or its end once found expired or its account
  // revoked.
  Usage,
  // A request's head, its body still to come: only the end; the activity is the request's once it
  // is whole and served (the route checks again then).
  FinSeule,
  // A HEAD request, or a route that only looks at the session: nothing.
  Rien,
};

// The session check of the protected routes (caller holds the lock).
ResultatAuthentification authentifier_session(EtatPartageWifi& etat, const std::optional<std::string>& jeton,
                                              TraceSession trace = TraceSession::Usage);

// The 401 of a failed session check; it says when the account itself was withdrawn, so that a
// phone keeping that member's changes tells them they go only if the owner reactivates the account.
ReponseHttp refus_session(const ResultatAuthentification& auth);

// The first rule of that check, the one that needs no state: the refusal of a request that carries
// no token.
std::optional<std::string_view> refus_sans_jeton(const std::optional<std::string>& jeton);

// Each route; the caller dispatches on method and path.
ReponseHttp route_info(WifiRuntime& runtime);
ReponseHttp route_sel(WifiRuntime& runtime, const RequeteHttp& requete);
ReponseHttp route_connexion(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair);
ReponseHttp route_deconnexion(WifiRuntime& runtime, const RequeteHttp& requete);
ReponseHttp route_rejoindre(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair);
ReponseHttp route_statut_demande(WifiRuntime& runtime, const RequeteHttp& requete);
ReponseHttp route_reconnexion(WifiRuntime& runtime, const RequeteHttp& requete);
ReponseHttp route_snapshot(WifiRuntime& runtime, const RequeteHttp& requete);
ReponseHttp route_mutation(WifiRuntime& runtime, const RequeteHttp& requete);

// The session check of a protected route from the request's head, its body not yet read: the
// route's own 401 refusal when the session fails, nothing when the body may come.
std::optional<ReponseHttp> refus_session_sur_la_tete(WifiRuntime& runtime, const RequeteHttp& tete);

// Whether the token is that of a session the check would let through (takes the lock); the session
// is neither used nor marked.
bool session_ouverte(WifiRuntime& runtime, const std::optional<std::string>& jeton);

}  // namespace kestro
