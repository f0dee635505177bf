#include "lan/snapshot_wifi.h"

namespace kestro {

bool table_reservee(std::string_view table) {
  return table == "comptes" || table == "parametres" || table == "meta" || table == "journal" ||
         table == "formation";
}

void poser_mutation(Json& tables, const Json& mutation) {
  const std::string table = texte_json(mutation, "table");
  if (table.empty() || !tables.is_object()) return;
  Json& lignes = tables[table];
  if (lignes.is_null()) lignes = Json::array();
  if (!lignes.is_array()) return;
  const std::string type = texte_json(mutation, "type");
  if (type == "upsert") {
    auto record = mutation.find("record");
    if (record == mutation.end()) return;
    const std::string id = texte_json(*record, "id");
    for (Json& ligne : lignes) {
      const auto ligne_id = texte_json_present(ligne, "id");
      if (ligne_id && *ligne_id == id) {
        ligne = *record;
        return;
      }
    }
    lignes.push_back(*record);
  } else if (type == "delete") {
    retirer_par_id(lignes, texte_json(mutation, "id"));
  }
}

void appliquer_snapshot_wifi(EtatPartageWifi& etat, Json& snapshot) {
  if (auto v = texte_json_present(snapshot, "app_nom")) etat.app_nom = *v;
  if (auto v = texte_json_present(snapshot, "app_version")) etat.app_version = *v;
  if (auto v = texte_json_present(snapshot, "identifiant_paquet")) etat.identifiant_paquet = *v;
  if (!snapshot.is_object()) {
    etat.revision = plus_un_borne(etat.revision);
    return;
  }
  if (auto it = snapshot.find("structure"); it != snapshot.end() && it->is_object()) etat.structure.swap(*it);

  if (auto it = snapshot.find("comptes"); !etat.comptes_modifies && it != snapshot.end() && it->is_array()) {
    etat.comptes.swap(*it);
    // A session whose account left the list, or was deactivated, ends now.
    for (Json& session : etat.sessions) {
      if (!session.is_object()) continue;
      const Json* compte = premier_par_texte(etat.comptes, "id", texte_json(session, "compte_id"));
      if (!compte || !vrai_json(*compte, "actif")) session["revoquee"] = true;
    }
  }
  if (auto it = snapshot.find("invitations");
      !etat.invitations_modifiees && it != snapshot.end() && it->is_array()) {
    etat.invitations.swap(*it);
  }
  if (auto it = snapshot.find("tables"); it != snapshot.end() && it->is_object()) {
    std::set<std::string> autorisees;
    for (const auto& [nom, valeur] : it->items()) {
      if (!table_reservee(nom)) autorisees.insert(nom);
    }
    for (const Json& mutation : etat.mutations) poser_mutation(*it, mutation);
    etat.tables.swap(*it);
    etat.tables_autorisees = std::move(autorisees);
  }
  if (auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) etat.tombstones.swap(*it);
  etat.revision = plus_un_borne(etat.revision);
}

}  // namespace kestro
