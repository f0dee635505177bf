/*
 * Helpers over the LAN server's shared state: the wall clock in epoch milliseconds, the ending of
 * the server threads, constant-time text comparison and the hashed reconnection secret of
 * sessions, the liveness rules of sessions and join requests, the status report built from them,
 * and searches and removals in JSON record arrays. The report reads `EtatPartageWifi` with the
 * caller holding its lock.
 */
#include "lan/wifi_runtime.h"

#include <openssl/crypto.h>
#include <unistd.h>

#include <chrono>

#include "commun/empreinte_sha256.h"
#include "commun/json_texte.h"

namespace kestro {

std::uint64_t maintenant_ms() {
  const auto depuis_epoque = std::chrono::system_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(depuis_epoque).count();
  // A clock set before 1970 gives a negative count; it reads as 0 rather than wrapping to a huge
  // unsigned value.
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

WifiRuntime::~WifiRuntime() {
  // The last reference may be dropped by one of these threads itself, as it ends.
  for (std::thread* fil : {&fil_acceptation, &fil_decouverte}) {
    if (!fil->joinable()) continue;
    // Joining the calling thread would throw std::system_error, so that thread is detached and
    // ends on its own.
    if (fil->get_id() == std::this_thread::get_id()) fil->detach();
    else fil->join();
  }
}

bool egal_temps_constant(std::string_view a, std::string_view b) {
  // Lengths are compared first and openly; only contents of equal length are compared in constant
  // time.
  if (a.size() != b.size()) return false;
  // Two empty texts are equal without handing possibly null pointers to CRYPTO_memcmp.
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

void noter_secret_session(Json& session, std::string_view secret) {
  // Only the hex SHA-256 is stored, replacing any earlier one; the secret itself stays out of the
  // session.
  session[std::string(CLE_EMPREINTE_SECRET)] = empreinte_sha256_hex(secret);
}

bool secret_session_perime(const Json& session, const Json& compte) {
  const std::string ouverture = texte_json(session, CLE_EMPREINTE_SECRET);
  if (ouverture.empty()) return false;  // opened by a sign-in, or before secrets were noted
  // No secret yet is no renewal: a snapshot built before the owner had pulled the one this server
  // drew at an acceptance. A withdrawal clears it, but ends the sessions by itself.
  const std::string secret = texte_json(compte, "reconnect_secret");
  // The hash of the account's current secret is compared with the one noted at opening, in
  // constant time; any difference means the secret was renewed.
  return !secret.empty() && !egal_temps_constant(ouverture, empreinte_sha256_hex(secret));
}

bool session_vivante(const Json& session, std::uint64_t maintenant) {
  if (vrai_json(session, "revoquee")) return false;
  const auto expire = entier_json(session, "expire_le_ms");
  // A missing expiry counts as expired.
  if (!expire || *expire <= maintenant) return false;
  const auto activite = entier_json(session, "derniere_activite_ms");
  // Missing activity counts as idle since the epoch, so the session is dead; activity in the
  // future counts as 0 idle. Example: last activity at 1,000 and now 301,000 gives 300,000 ms
  // idle, still alive; one millisecond later it is not.
  const std::uint64_t inactif = !activite ? maintenant : (*activite > maintenant ? 0 : maintenant - *activite);
  return inactif <= 300000;
}

bool demande_en_attente_recente(const Json& demande, std::uint64_t maintenant) {
  if (texte_json(demande, "statut") != "en_attente") return false;
  const auto cree = entier_json(demande, "cree_le_ms");
  // Same rule for requests: no creation time reads as ancient, a future one as age 0; 900,000 ms
  // is the 15 minutes.
  const std::uint64_t age = !cree ? maintenant : (*cree > maintenant ? 0 : maintenant - *cree);
  return age <= 900000;
}

Json etat_serveur(const EtatPartageWifi& etat, bool actif) {
  Json sessions = Json::array();
  const std::uint64_t maintenant = etat.maintenant();
  // Only live sessions are reported, each a copy without the secret's hash, which never leaves the
  // state.
  for (const Json& s : etat.sessions) {
    if (!session_vivante(s, maintenant)) continue;
    Json copie = s;
    copie.erase(std::string(CLE_EMPREINTE_SECRET));
    sessions.push_back(std::move(copie));
  }
  Json demandes = Json::array();
  const std::uint64_t maintenant_demandes = etat.maintenant();
  for (const Json& d : etat.demandes) {
    if (demande_en_attente_recente(d, maintenant_demandes)) demandes.push_back(d);
  }
  Json etat_json{{"actif", actif},
                 {"ip", etat.ip},
                 {"port", etat.port},
                 {"url_base", actif ? "http://" + etat.ip + ":" + std::to_string(etat.port) : std::string()},
                 {"sessions", std::move(sessions)},
                 {"demandes", std::move(demandes)},
                 {"revision", etat.revision}};
  // The error member appears only while the last write has failed.
  if (!etat.erreur_fichier_etat.empty()) etat_json["erreur_fichier_etat"] = etat.erreur_fichier_etat;
  return etat_json;
}

std::string etat_serveur_json(const EtatPartageWifi& etat, bool actif) {
  return json_compact(etat_serveur(etat, actif));
}

const Json* premier_par_texte(const Json& liste, std::string_view cle, std::string_view valeur) {
  if (!liste.is_array()) return nullptr;
  for (const Json& element : liste) {
    // Elements whose member is missing or not a text are passed over; a non-array gives nothing.
    const auto texte = texte_json_present(element, cle);
    if (texte && *texte == valeur) return &element;
  }
  return nullptr;
}

Json* premier_par_texte(Json& liste, std::string_view cle, std::string_view valeur) {
  // The const search is reused; the pointer it returns is into `liste`, which the caller holds
  // non-const.
  return const_cast<Json*>(premier_par_texte(static_cast<const Json&>(liste), cle, valeur));
}

bool marquer_invitations(Json& invitations, std::string_view code, std::string_view statut) {
  if (!invitations.is_array()) return false;
  bool marquee = false;
  // Every matching invitation is marked, not only the first, so duplicate codes all take the
  // status.
  for (Json& invitation : invitations) {
    const auto c = texte_json_present(invitation, "code");
    if (c && *c == code) {
      invitation["statut"] = statut;
      marquee = true;
    }
  }
  return marquee;
}

void retirer_par_id(Json& liste, std::string_view id) {
  if (!liste.is_array()) return;
  Json gardes = Json::array();
  for (Json& element : liste) {
    const auto element_id = texte_json_present(element, "id");
    // Elements without a text id are kept.
    if (element_id && *element_id == id) continue;
    gardes.push_back(std::move(element));
  }
  // Kept elements are moved into a new array that replaces the old one; a non-array was left
  // untouched.
  liste = std::move(gardes);
}

void retirer_tombstone(Json& liste, std::string_view table, std::string_view id) {
  if (!liste.is_array()) return;
  Json gardes = Json::array();
  for (Json& marque : liste) {
    const auto t = texte_json_present(marque, "table");
    const auto i = texte_json_present(marque, "id");
    // A marker goes only when both its table and id are texts that match.
    if (t && i && *t == table && *i == id) continue;
    gardes.push_back(std::move(marque));
  }
  liste = std::move(gardes);
}

}  // namespace kestro
