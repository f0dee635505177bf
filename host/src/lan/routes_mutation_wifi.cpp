// The collaborator's snapshot and its changes, with roles, operation ids and version checks.
#include <algorithm>
#include <cmath>
#include <utility>

#include "commun/horodatage.h"
#include "commun/json_texte.h"
#include "lan/etat_fichier_wifi.h"
#include "lan/routes_wifi.h"
#include "lan/snapshot_wifi.h"

namespace kestro {

namespace {

// Cap on the ids that applied_op_uuids keeps after an upsert. Once the list grows past 1000, the
// oldest ids are dropped from the front and kept in the rollback entry. A repeat of an operation
// that old is then no longer recognised as already applied.
constexpr std::size_t OPERATIONS_GARDEES = 1000;

// Only these three roles may send a mutation. Any other role is refused with 403, including the
// "lecteur" that route_mutation assumes for an account with no role.
bool peut_ecrire(const std::string& role) {
  return role == "proprietaire" || role == "gestionnaire" || role == "operateur";
}

// Stricter than peut_ecrire: an "operateur" may upsert but gets 403 on a delete.
bool peut_supprimer(const std::string& role) { return role == "proprietaire" || role == "gestionnaire"; }

// A whole number that no record version can be: below 0, or past the largest whole number a phone's
// JavaScript holds exactly (a text or a fraction is no base version at all).
bool base_version_hors_limites(const Json& corps) {
  // A body that is not an object, or that has no base_version, is never out of range here. Whether
  // a version was given at all is read separately through entier_json.
  const auto it = corps.is_object() ? corps.find("base_version") : corps.end();
  if (it == corps.end()) return false;
  // The unsigned case is checked first, so the signed branch below only sees values stored as
  // signed, which are out of range only when below 0.
  if (it->is_number_unsigned()) return it->get<std::uint64_t>() > ENTIER_SUR_JS_MAX;
  if (it->is_number_integer()) return it->get<std::int64_t>() < 0;
  if (!it->is_number_float()) return false;
  const double v = it->get<double>();
  // NaN and infinities count as out of range.
  if (!std::isfinite(v)) return true;
  // A float counts only when it is whole. For example, -1.0, or 1.0 past ENTIER_SUR_JS_MAX, is
  // refused, while 2.5 is not flagged by this check.
  return std::trunc(v) == v && (v < 0 || v > static_cast<double>(ENTIER_SUR_JS_MAX));
}

// Linear scan of the remembered ids, so its cost grows with the list's length.
bool deja_appliquee(const std::vector<std::string>& ids, const std::string& op_uuid) {
  for (const std::string& id : ids) {
    if (id == op_uuid) return true;
  }
  return false;
}

}  // namespace

namespace {

// The snapshot reply as the state stands (caller holds the lock).
std::string corps_snapshot(const EtatPartageWifi& etat, const Json& compte) {
  // Written member by member in key order, without copying the tables first.
  std::string corps = "{\"compte\":" + json_compact(vue_publique_compte(compte));
  // The revision goes out with the same state it was read under, because the whole body is built
  // while the caller holds the lock.
  corps += ",\"ok\":true,\"revision\":" + std::to_string(etat.revision);
  corps += ",\"structure\":";
  json_compact_ajouter(etat.structure, corps);
  // Only module tables go out, whatever a pushed snapshot held: accounts (with their PIN hashes),
  // settings, journal and training never reach a collaborator.
  corps += ",\"tables\":{";
  // Tracks whether a comma is needed before the next table, since reserved tables are skipped and
  // may come first.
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
  return corps;
}

// Every element of the array for which `retirer` holds taken out, each with its position.
template <typename Condition>
std::vector<std::pair<std::size_t, Json>> retirer_elements(Json& liste, Condition retirer) {
  std::vector<std::pair<std::size_t, Json>> retires;
  if (!liste.is_array()) return retires;
  // Compacts the array in place. Kept elements slide forward to slot `garde`, and removed ones are
  // moved into the result with their old index, so a rollback can put each back where it was. For
  // example, [a,b,c] with b removed gives [a,c] and {(1,b)}.
  Json::array_t& tableau = liste.get_ref<Json::array_t&>();
  std::size_t garde = 0;
  for (std::size_t i = 0; i < tableau.size(); ++i) {
    if (retirer(tableau[i])) {
      retires.emplace_back(i, std::move(tableau[i]));
      continue;
    }
    // Skips the self-move while nothing has been removed yet.
    if (garde != i) tableau[garde] = std::move(tableau[i]);
    ++garde;
  }
  // Drops the moved-from tail left after compaction.
  tableau.erase(tableau.begin() + static_cast<std::ptrdiff_t>(garde), tableau.end());
  return retires;
}

std::vector<std::pair<std::size_t, Json>> retirer_lignes(Json& lignes, std::string_view id) {
  return retirer_elements(lignes, [&](const Json& ligne) {
    // A row without a text id never matches, so it always stays.
    const std::string* ligne_id = id_ligne(ligne);
    return ligne_id && *ligne_id == id;
  });
}

std::vector<std::pair<std::size_t, Json>> retirer_marques(Json& marques, std::string_view table, std::string_view id) {
  return retirer_elements(marques, [&](const Json& marque) {
    // Both "table" and "id" must be present as text for a tombstone to be removed.
    const auto t = texte_json_present(marque, "table");
    const auto i = texte_json_present(marque, "id");
    return t && i && *t == table && *i == id;
  });
}

// Sent when the save a change waited for failed. The change has then been taken back out, so the
// client must keep it and send it again.
ReponseHttp reponse_non_enregistree() {
  return reponse_erreur(503, "Enregistrement impossible sur l'appareil du propriétaire : la modification reste sur ce téléphone.");
}

}  // namespace

ReponseHttp route_snapshot(WifiRuntime& runtime, const RequeteHttp& requete) {
  // The lock is a unique_lock because attendre_changements_sauves is given it and may wait with
  // it.
  std::unique_lock verrou(runtime.verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  // A HEAD gets the GET's head, and leaves the session as it found it.
  const ResultatAuthentification auth =
      authentifier_session(etat, requete.jeton, requete.methode == "HEAD" ? TraceSession::Rien : TraceSession::Usage);
  if (!auth.ok) return refus_session(auth);
  // Each pass rebuilds the body from the state as it stands after any failed save has taken
  // changes back out. A body is sent only when the wait reports them saved.
  for (;;) {
    std::string corps = corps_snapshot(etat, auth.compte);
    // A change another collaborator is waiting to see saved is shown only once it is: read again
    // when a failed save took it out.
    if (attendre_changements_sauves(runtime, verrou)) {
      return reponse_texte(200, "application/json; charset=utf-8", std::move(corps));
    }
  }
}

ReponseHttp route_mutation(WifiRuntime& runtime, const RequeteHttp& requete) {
  // The body is parsed and its fields read before the lock is taken, so a large body does not hold
  // up the other routes.
  const Json corps = lire_corps_json(requete.corps);
  const std::string op_uuid = texte_json(corps, "op_uuid");
  const std::string type = texte_json(corps, "type");
  const std::string table = texte_json(corps, "table");
  const auto base_version = entier_json(corps, "base_version");
  const bool force = vrai_json(corps, "force");

  std::unique_lock verrou(runtime.verrou);
  // Waits for attendre_fin_barrieres before reading any state or checking the session.
  attendre_fin_barrieres(runtime, verrou);
  EtatPartageWifi& etat = runtime.etat_partage;
  const ResultatAuthentification auth = authentifier_session(etat, requete.jeton);
  if (!auth.ok) return refus_session(auth);
  // An account with no role gets "lecteur", which peut_ecrire refuses, so the write needs an
  // explicit writing role.
  const std::string role = texte_json(auth.compte, "role", "lecteur");
  const std::string utilisateur = texte_json(auth.compte, "identifiant", "collab");
  if (!peut_ecrire(role)) return reponse_erreur(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (type == "delete" && !peut_supprimer(role)) {
    return reponse_erreur(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  }
  // Permission checks come before parameter checks, so a reader always gets 403, even for a
  // malformed body.
  if (table.empty() || op_uuid.empty()) return reponse_erreur(400, "Paramètres de mutation incomplets (table/op_uuid).");
  if (table_reservee(table) || !etat.tables_autorisees.count(table)) return reponse_erreur(400, "Table non autorisée.");
  // A known op_uuid is answered without being applied again, with the current revision.
  if (deja_appliquee(etat.applied_op_uuids, op_uuid)) {
    // A repeat is acknowledged only once the change it repeats is saved; taken out by a failed
    // save, it is the collaborator's to send again.
    const bool en_attente = std::any_of(etat.annulations.begin(), etat.annulations.end(),
                                        [&](const AnnulationMutation& a) { return a.op_uuid == op_uuid; });
    // If the first copy of this operation is still waiting on its save, this waits too. If that
    // save failed and removed the id, the repeat is answered with 503 rather than acknowledged.
    if (en_attente) {
      attendre_changements_sauves(runtime, verrou);
      if (!deja_appliquee(etat.applied_op_uuids, op_uuid)) return reponse_non_enregistree();
    }
    return reponse_json(200, Json{{"ok", true}, {"idempotent", true}, {"revision", etat.revision}});
  }
  const std::string maintenant = horodatage_iso_ms(etat.maintenant());
  // The new revision is only computed here. It becomes etat.revision further on, once the change
  // is in place, so every early 400 or 409 leaves the state untouched.
  const std::uint64_t revision = plus_un_borne(etat.revision);
  AnnulationMutation annulation;
  // The rollback entry records what the change replaces, adds and removes, so a failed save can
  // undo it.
  annulation.revision_avant = etat.revision;
  annulation.op_uuid = op_uuid;
  annulation.table = table;
  ReponseHttp http;

  if (type == "upsert") {
    auto record = corps.find("record");
    if (record == corps.end() || !record->is_object()) return reponse_erreur(400, "Enregistrement manquant.");
    // Works on a copy so the server's own fields (version, times, op_uuid) can be set before it is
    // stored and echoed back.
    Json copie = *record;
    const std::string id = texte_json(copie, "id");
    if (id.empty()) return reponse_erreur(400, "Identifiant d'enregistrement manquant.");
    if (profondeur_json(copie, PROFONDEUR_FICHE_MAX) > PROFONDEUR_FICHE_MAX) {
      return reponse_erreur(400, "Fiche imbriquée sur plus de " + std::to_string(PROFONDEUR_FICHE_MAX) + " niveaux.");
    }
    if (base_version_hors_limites(corps)) {
      return reponse_erreur(400, "Version d'enregistrement hors limites.");
    }
    const auto existante = etat.tables.find(table);
    // A table entry that exists but is not an array is refused rather than overwritten.
    if (existante != etat.tables.end() && !existante->is_array()) return reponse_erreur(400, "Table non autorisée.");

    const Json* trouvee = nullptr;
    std::optional<std::size_t> position;
    if (existante != etat.tables.end()) {
      position = position_fiche(etat, table, *existante, id);
      if (position) trouvee = &(*existante)[*position];
    }
    std::uint64_t version = 1;
    std::string cree_le = maintenant;
    if (trouvee) {
      const std::uint64_t courante = entier_json(*trouvee, "version_enregistrement").value_or(1);
      // Conflict only when a base_version was sent, force is off, and that base is below the
      // stored version. For example, stored 4 with base 3 gives 409 with the current row, while
      // base 4 gives version 5.
      if (base_version && !force && *base_version < courante) {
        return reponse_json(409, Json{{"ok", false},
                                      {"conflit", true},
                                      {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                      {"current", *trouvee},
                                      {"revision", etat.revision}});
      }
      // A base above the stored version wins. For example, stored 4 with base 7 becomes version 8.
      const std::uint64_t depart = base_version ? std::max(courante, *base_version) : courante;
      // Refused before adding one would pass ENTIER_SUR_JS_MAX.
      if (depart >= ENTIER_SUR_JS_MAX) return reponse_erreur(400, "Version d'enregistrement hors limites.");
      version = depart + 1;
      // An update keeps the row's first creation time and only refreshes modifie_le.
      cree_le = texte_json(*trouvee, "cree_le", maintenant);
    }
    copie["version_enregistrement"] = version;
    copie["op_uuid"] = op_uuid;
    copie["cree_le"] = cree_le;
    copie["modifie_le"] = maintenant;
    copie["est_formation"] = false;

    Json mutation{{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", table}, {"record", copie},
                  {"utilisateur", utilisateur}};
    // The reply is built before copie is moved into the table.
    http = reponse_json(200, Json{{"ok", true}, {"record", copie}, {"revision", revision}});

    // Whether the table itself was created, so a rollback can remove it rather than leave an empty
    // array.
    annulation.table_creee = existante == etat.tables.end();
    Json& lignes = etat.tables[table];
    // A table newly made by operator[] starts as null and becomes an array here.
    if (lignes.is_null()) lignes = Json::array();
    if (position) {
      annulation.position_remplacee = position;
      // Swaps the new row in and keeps the old one for the rollback.
      annulation.ligne_remplacee = std::exchange(lignes[*position], std::move(copie));
    } else {
      lignes.push_back(std::move(copie));
      annulation.ligne_ajoutee = true;
      // Only added rows go through noter_fiche_ajoutee; a replacement at a known position leaves
      // the index as is.
      noter_fiche_ajoutee(etat, table, lignes, id);
    }
    // An upsert revives the record, so any tombstone for the same table and id is removed and kept
    // for a rollback.
    annulation.marques_retirees = retirer_marques(etat.tombstones, table, id);
    etat.applied_op_uuids.push_back(op_uuid);
    if (etat.applied_op_uuids.size() > OPERATIONS_GARDEES) {
      // For example, with 1001 ids stored, the first one is dropped and the 1000 newest remain.
      const auto fin_ecartees = etat.applied_op_uuids.end() - static_cast<std::ptrdiff_t>(OPERATIONS_GARDEES);
      annulation.operations_ecartees.assign(etat.applied_op_uuids.begin(), fin_ecartees);
      etat.applied_op_uuids.erase(etat.applied_op_uuids.begin(), fin_ecartees);
    }
    mettre_mutation_en_file(etat, std::move(mutation));
  } else if (type == "delete") {
    // A delete carries its id at the top of the body, not inside a record.
    const std::string id = texte_json(corps, "id");
    if (id.empty()) return reponse_erreur(400, "Identifiant à supprimer manquant.");
    Json marque{{"table", table}, {"id", id}, {"deleted_at", maintenant}, {"deleted_by", utilisateur}};
    Json mutation{{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", utilisateur}};
    http = reponse_json(200, Json{{"ok", true}, {"revision", revision}});

    // A missing or non-array table removes no rows, but the tombstone below is still written.
    if (auto lignes = etat.tables.find(table); lignes != etat.tables.end() && lignes->is_array()) {
      annulation.lignes_retirees = retirer_lignes(*lignes, id);
      // The table's index is forgotten only when rows actually left it.
      if (!annulation.lignes_retirees.empty()) oublier_index(etat, table);
    }
    if (!etat.tombstones.is_array()) etat.tombstones = Json::array();
    // Any earlier tombstone for the same pair is replaced, so at most one tombstone is kept per
    // table and id.
    annulation.marques_retirees = retirer_marques(etat.tombstones, table, id);
    etat.tombstones.push_back(std::move(marque));
    annulation.marque_ajoutee = true;
    etat.applied_op_uuids.push_back(op_uuid);
    mettre_mutation_en_file(etat, std::move(mutation));
  } else {
    return reponse_erreur(400, "Type de mutation inconnu.");
  }

  // The new revision is committed only now that the change is in place.
  etat.revision = revision;
  // The number noter_modification returns ties this rollback entry to the save that must hold it.
  annulation.numero = noter_modification(etat);
  const std::uint64_t numero = annulation.numero;
  etat.annulations.push_back(std::move(annulation));
  // Answered once the state file holds it, with the changes of the requests that came meanwhile.
  if (!attendre_sauvegarde_wifi(runtime, verrou, numero)) return reponse_non_enregistree();
  return http;
}

}  // namespace kestro
