// The collaborator's snapshot and its changes, with roles, operation ids and version checks.
#include "commun/horodatage.h"
#include "commun/json_texte.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/snapshot_wifi.h"

namespace kestro {

namespace {

constexpr std::size_t OPERATIONS_GARDEES = 1000;

bool peut_ecrire(const std::string& role) {
  return role == "proprietaire" || role == "gestionnaire" || role == "operateur";
}

bool peut_supprimer(const std::string& role) { return role == "proprietaire" || role == "gestionnaire"; }

bool deja_appliquee(const std::vector<std::string>& ids, const std::string& op_uuid) {
  for (const std::string& id : ids) {
    if (id == op_uuid) return true;
  }
  return false;
}

}  // namespace

ReponseHttp route_snapshot(WifiRuntime& runtime, const RequeteHttp& requete) {
  std::lock_guard verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  const ResultatAuthentification auth = authentifier_session(etat, requete.jeton);
  if (!auth.ok) return reponse_erreur(401, auth.message);
  // Written member by member in key order, without copying the tables first.
  std::string corps = "{\"compte\":" + json_compact(vue_publique_compte(auth.compte));
  corps += ",\"ok\":true,\"revision\":" + std::to_string(etat.revision);
  corps += ",\"structure\":";
  json_compact_ajouter(etat.structure, corps);
  // Only module tables go out, whatever a pushed snapshot held: accounts (with their PIN hashes),
  // settings, journal and training never reach a collaborator.
  corps += ",\"tables\":{";
  bool premiere = true;
  if (etat.tables.is_object()) {
    for (const auto& [nom, lignes] : etat.tables.items()) {
      if (table_reservee(nom)) continue;
      if (!premiere) corps += ',';
      premiere = false;
      json_compact_ajouter(nom, corps);
      corps += ':';
      json_compact_ajouter(lignes, corps);
    }
  }
  corps += '}';
  corps += ",\"tombstones\":";
  json_compact_ajouter(etat.tombstones, corps);
  corps += "}";
  return reponse_texte(200, "application/json; charset=utf-8", std::move(corps));
}

ReponseHttp route_mutation(WifiRuntime& runtime, const RequeteHttp& requete) {
  const Json corps = lire_corps_json(requete.corps);
  const std::string op_uuid = texte_json(corps, "op_uuid");
  const std::string type = texte_json(corps, "type");
  const std::string table = texte_json(corps, "table");
  const auto base_version = entier_json(corps, "base_version");
  const bool force = vrai_json(corps, "force");

  std::lock_guard verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  const ResultatAuthentification auth = authentifier_session(etat, requete.jeton);
  if (!auth.ok) return reponse_erreur(401, auth.message);
  const std::string role = texte_json(auth.compte, "role", "lecteur");
  const std::string utilisateur = texte_json(auth.compte, "identifiant", "collab");
  if (!peut_ecrire(role)) return reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (type == "delete" && !peut_supprimer(role)) {
    return reponse_erreur(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  if (table.empty() || op_uuid.empty()) return reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (table_reservee(table) || !etat.tables_autorisees.count(table)) return reponse_erreur(400, "Table non autorisée.");
  if (deja_appliquee(etat.applied_op_uuids, op_uuid)) {
    return reponse_json(200, Json{{"ok", true}, {"idempotent", true}, {"revision", etat.revision}});
  }
  const std::string maintenant = horodatage_iso_ms(etat.maintenant());
  const std::uint64_t revision = plus_un_borne(etat.revision);

  if (type == "upsert") {
    auto record = corps.find("record");
    if (record == corps.end() || !record->is_object()) return reponse_erreur(400, "Enregistrement manquant.");
    Json copie = *record;
    const std::string id = texte_json(copie, "id");
    if (id.empty()) return reponse_erreur(400, "Identifiant d'enregistrement manquant.");
    if (base_version && *base_version > ENTIER_SUR_JS_MAX) {
      return reponse_erreur(400, "Version d'enregistrement hors limites.");
    }
    const auto existante = etat.tables.find(table);
    if (existante != etat.tables.end() && !existante->is_array()) return reponse_erreur(400, "Table non autorisée.");

    const Json* trouvee = nullptr;
    std::size_t position = 0;
    if (existante != etat.tables.end()) {
      for (std::size_t i = 0; i < existante->size(); ++i) {
        const auto ligne_id = texte_json_present((*existante)[i], "id");
        if (ligne_id && *ligne_id == id) {
          trouvee = &(*existante)[i];
          position = i;
          break;
        }
      }
    }
    std::uint64_t version = 1;
    std::string cree_le = maintenant;
    if (trouvee) {
      const std::uint64_t courante = entier_json(*trouvee, "version_enregistrement").value_or(1);
      if (base_version && !force && *base_version < courante) {
        return reponse_json(409, Json{{"ok", false},
                                      {"conflit", true},
                                      {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                      {"current", *trouvee},
                                      {"revision", etat.revision}});
      }
      const std::uint64_t depart = base_version ? std::max(courante, *base_version) : courante;
      if (depart >= ENTIER_SUR_JS_MAX) return reponse_erreur(400, "Version d'enregistrement hors limites.");
      version = depart + 1;
      cree_le = texte_json(*trouvee, "cree_le", maintenant);
    }
    copie["version_enregistrement"] = version;
    copie["op_uuid"] = op_uuid;
    copie["cree_le"] = cree_le;
    copie["modifie_le"] = maintenant;
    copie["est_formation"] = false;

    Json mutation{{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", table}, {"record", copie},
                  {"utilisateur", utilisateur}};
    ReponseHttp http = reponse_json(200, Json{{"ok", true}, {"record", copie}, {"revision", revision}});

    Json& lignes = etat.tables[table];
    if (lignes.is_null()) lignes = Json::array();
    if (trouvee) lignes[position] = std::move(copie);
    else lignes.push_back(std::move(copie));
    retirer_tombstone(etat.tombstones, table, id);
    etat.applied_op_uuids.push_back(op_uuid);
    if (etat.applied_op_uuids.size() > OPERATIONS_GARDEES) {
      etat.applied_op_uuids.erase(etat.applied_op_uuids.begin(),
                                  etat.applied_op_uuids.end() - static_cast<std::ptrdiff_t>(OPERATIONS_GARDEES));
    }
    etat.mutations.push_back(std::move(mutation));
    etat.revision = revision;
    sauver_etat_wifi(runtime, etat);
    return http;
  }

  if (type == "delete") {
    const std::string id = texte_json(corps, "id");
    if (id.empty()) return reponse_erreur(400, "Identifiant à supprimer manquant.");
    Json marque{{"table", table}, {"id", id}, {"deleted_at", maintenant}, {"deleted_by", utilisateur}};
    Json mutation{{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", utilisateur}};
    ReponseHttp http = reponse_json(200, Json{{"ok", true}, {"revision", revision}});

    if (auto lignes = etat.tables.find(table); lignes != etat.tables.end() && lignes->is_array()) {
      retirer_par_id(*lignes, id);
    }
    retirer_tombstone(etat.tombstones, table, id);
    if (!etat.tombstones.is_array()) etat.tombstones = Json::array();
    etat.tombstones.push_back(std::move(marque));
    etat.applied_op_uuids.push_back(op_uuid);
    etat.mutations.push_back(std::move(mutation));
    etat.revision = revision;
    sauver_etat_wifi(runtime, etat);
    return http;
  }
  return reponse_erreur(400, "Type de mutation inconnu.");
}

}  // namespace kestro
