/*
 * Keeps the collaborator view of the owner's data in step with the owner's snapshots and with the
 * collaborator changes still queued for the owner. appliquer_snapshot_wifi swaps the snapshot's
 * members into the shared state. It first drops the queued changes the snapshot already carries,
 * then lays the rest back over the new tables with poser_mutations. Lookups by id go through a
 * per-table index that position_fiche builds lazily and noter_fiche_ajoutee or oublier_index keep
 * honest. annuler_mutations_non_sauvees replays the undo records newest first, so each one finds
 * the state just as its own change left it.
 */
#include "lan/snapshot_wifi.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <unordered_map>

#include "commun/json_texte.h"

namespace kestro {

bool table_reservee(std::string_view table) {
  return table == "comptes" || table == "parametres" || table == "meta" || table == "journal" ||
         table == "formation";
}

// Null for a row that is not an object or whose `id` is missing or not a text; such rows are never
// indexed nor matched by a mutation.
const std::string* id_ligne(const Json& ligne) {
  if (!ligne.is_object()) return nullptr;
  const auto it = ligne.find("id");
  return it != ligne.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

namespace {

// Maps each id to its first row; `emplace` keeps the first, and a second row with the same id only
// sets `doublons`. The array's address and size are kept so a later call can tell whether the
// index still describes it.
void indexer(const Json& lignes, IndexTable& index) {
  index.positions.clear();
  index.positions.reserve(lignes.size());
  index.doublons = false;
  for (std::size_t i = 0; i < lignes.size(); ++i) {
    if (const std::string* id = id_ligne(lignes[i])) {
      if (!index.positions.emplace(*id, i).second) index.doublons = true;
    }
  }
  index.tableau = &lignes.get_ref<const Json::array_t&>();
  index.taille = lignes.size();
}

// A change that keeps the same array and its size, such as a row replaced in place, passes this
// test; oublier_index is how such changes drop the index.
bool index_a_jour(const IndexTable& index, const Json& lignes) {
  return index.tableau == &lignes.get_ref<const Json::array_t&>() && index.taille == lignes.size();
}

}  // namespace

std::optional<std::size_t> position_fiche(EtatPartageWifi& etat, const std::string& table, const Json& lignes,
                                          const std::string& id) {
  if (!lignes.is_array()) return std::nullopt;
  // `operator[]` makes an empty index for a table seen for the first time; its null array pointer
  // never matches, so it is built right away.
  IndexTable& index = etat.index_tables[table];
  if (!index_a_jour(index, lignes)) indexer(lignes, index);
  const auto it = index.positions.find(id);
  if (it == index.positions.end()) return std::nullopt;
  return it->second;
}

void noter_fiche_ajoutee(EtatPartageWifi& etat, const std::string& table, const Json& lignes, const std::string& id) {
  const auto it = etat.index_tables.find(table);
  if (it == etat.index_tables.end()) return;
  IndexTable& index = it->second;
  // Only an index that described the array just before the append can learn it.
  if (index.tableau != &lignes.get_ref<const Json::array_t&>() || index.taille + 1 != lignes.size()) {
    etat.index_tables.erase(it);
    return;
  }
  // `emplace` leaves an id already indexed at its earlier row, keeping the first-row rule of
  // position_fiche.
  index.positions.emplace(id, lignes.size() - 1);
  index.taille = lignes.size();
}

void oublier_index(EtatPartageWifi& etat, const std::string& table) { etat.index_tables.erase(table); }

void poser_mutations(Json& tables, const Json& mutations, std::size_t depuis) {
  // A start at or past the end of the queue has nothing to lay, and the tables are left untouched.
  if (!tables.is_object() || !mutations.is_array() || depuis >= mutations.size()) return;
  // Each table is read once, for the ids the mutations name only; deleted rows are only marked,
  // and the array closed up at the end.
  struct Chantier {
    Json* lignes = nullptr;
    std::unordered_map<std::string, std::size_t> positions;  // first row of each id named
    bool doublons = false;
    std::vector<bool> retiree;
    std::size_t nb_retirees = 0;
  };
  std::map<std::string, Chantier> chantiers;
  const auto id_nomme = [](const Json& mutation) {
    const std::string type = texte_json(mutation, "type");
    if (type == "delete") return texte_json(mutation, "id");
    const auto record = mutation.find("record");
    return record == mutation.end() ? std::string() : texte_json(*record, "id");
  };
  for (std::size_t i = depuis; i < mutations.size(); ++i) {
    const std::string table = texte_json(mutations[i], "table");
    // Each named id starts at SIZE_MAX, meaning "no row yet"; a mutation without a table name is
    // skipped here and below.
    if (!table.empty()) chantiers[table].positions.emplace(id_nomme(mutations[i]), SIZE_MAX);
  }
  for (auto& [table, c] : chantiers) {
    Json& lignes = tables[table];
    // A table named only by mutations is made as an empty array so upserts can append to it; a
    // member that is some other non-array value is left as it is, and its mutations are skipped.
    if (lignes.is_null()) lignes = Json::array();
    c.lignes = &lignes;
    if (!lignes.is_array()) continue;
    for (std::size_t j = 0; j < lignes.size(); ++j) {
      const std::string* id = id_ligne(lignes[j]);
      if (!id) continue;
      const auto place = c.positions.find(*id);
      if (place == c.positions.end()) continue;
      // Only the first row of an id is remembered, as in the index; a second row marks the table
      // as holding duplicates.
      if (place->second == SIZE_MAX) place->second = j;
      else c.doublons = true;
    }
    // The deletion marks start one per existing row; each appended row pushes one more, so
    // `retiree` always matches the array's size.
    c.retiree.assign(lignes.size(), false);
  }
  for (std::size_t i = depuis; i < mutations.size(); ++i) {
    const Json& mutation = mutations[i];
    const std::string table = texte_json(mutation, "table");
    if (table.empty()) continue;
    Chantier& c = chantiers[table];
    if (!c.lignes->is_array()) continue;
    Json& lignes = *c.lignes;
    const std::string type = texte_json(mutation, "type");
    const std::string id = id_nomme(mutation);
    // This id was already entered in the first pass, so this lookup finds its current row or
    // SIZE_MAX.
    std::size_t& position = c.positions[id];
    if (type == "upsert") {
      const auto record = mutation.find("record");
      if (record == mutation.end()) continue;
      if (position != SIZE_MAX) {
        lignes[position] = *record;
      } else {
        lignes.push_back(*record);
        c.retiree.push_back(false);
        position = lignes.size() - 1;
      }
    } else if (type == "delete") {
      const auto retirer = [&](std::size_t j) {
        if (c.retiree[j]) return;
        c.retiree[j] = true;
        ++c.nb_retirees;
      };
      // With duplicate ids, every row carrying the id is marked, appended ones included, not just
      // the first.
      if (c.doublons) {
        for (std::size_t j = 0; j < lignes.size(); ++j) {
          const std::string* ligne_id = id_ligne(lignes[j]);
          if (ligne_id && *ligne_id == id) retirer(j);
        }
      } else if (position != SIZE_MAX) {
        retirer(position);
      }
      // After a deletion the id has no row, so a later upsert appends. Example: rows [a, b] with
      // "upsert b2, delete a, upsert a3" give b2 at 1, a marked at 0 and a3 appended at 2; after
      // compaction the table is [b2, a3].
      position = SIZE_MAX;
    }
  }
  for (auto& [table, c] : chantiers) {
    if (c.nb_retirees == 0) continue;
    Json::array_t& lignes = c.lignes->get_ref<Json::array_t&>();
    std::size_t garde = 0;
    // Compaction moves the kept rows forward in their order, so positions recorded elsewhere for
    // this table no longer hold.
    for (std::size_t j = 0; j < lignes.size(); ++j) {
      if (c.retiree[j]) continue;
      if (garde != j) lignes[garde] = std::move(lignes[j]);
      ++garde;
    }
    lignes.erase(lignes.begin() + static_cast<std::ptrdiff_t>(garde), lignes.end());
  }
}

std::size_t mutations_confirmees_en_tete(const Json& file, const std::set<std::string>& confirmees) {
  if (!file.is_array() || confirmees.empty()) return 0;
  // Scans from the end and returns the count up to and including the last confirmed change.
  // Example: a queue of three with only the second confirmed gives 2, so the first two leave the
  // queue.
  for (std::size_t i = file.size(); i > 0; --i) {
    const auto op = texte_json_present(file[i - 1], "op_uuid");
    if (op && !op->empty() && confirmees.count(*op)) return i;
  }
  return 0;
}

namespace {

// The changes the snapshot's owner has applied leave the queue: the snapshot carries them.
void retirer_mutations_confirmees(EtatPartageWifi& etat, const Json& snapshot) {
  const auto it = snapshot.find(CLE_MUTATIONS_TIREES_APPLIQUEES);
  if (it == snapshot.end() || !it->is_array()) return;
  std::set<std::string> confirmees;
  for (const Json& op : *it) {
    if (op.is_string()) confirmees.insert(op.get<std::string>());
  }
  const std::size_t n = mutations_confirmees_en_tete(etat.mutations, confirmees);
  if (n > 0) {
    Json::array_t& file = etat.mutations.get_ref<Json::array_t&>();
    // The texts of the queue are trimmed alongside it only while they match it one for one;
    // otherwise they are dropped as a whole.
    if (etat.textes_mutations.size() == file.size()) {
      etat.textes_mutations.erase(etat.textes_mutations.begin(), etat.textes_mutations.begin() + static_cast<std::ptrdiff_t>(n));
    } else {
      etat.textes_mutations.clear();
    }
    file.erase(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(n));
  }
  // This set is stored even when no queued change matched it; a snapshot without the member leaves
  // the previous set in place.
  etat.tirees_confirmees = std::move(confirmees);
}

}  // namespace

void mettre_mutation_en_file(EtatPartageWifi& etat, Json mutation) {
  if (!etat.mutations.is_array()) etat.mutations = Json::array();
  // A text list that has fallen out of step with the queue is not extended, so it stays out of
  // step.
  if (etat.textes_mutations.size() == etat.mutations.size()) etat.textes_mutations.push_back(json_compact(mutation));
  etat.mutations.push_back(std::move(mutation));
}

namespace {

template <typename Liste>
void reinserer(Liste& liste, std::vector<std::pair<std::size_t, Json>>& retires) {
  // Positions ascending: each goes back where it was once those before it are back.
  for (auto& [position, valeur] : retires) {
    // Positions past the end are clamped, so a value whose place no longer exists goes at the end.
    liste.insert(liste.begin() + static_cast<std::ptrdiff_t>(std::min(position, liste.size())), std::move(valeur));
  }
}

void annuler_mutation(EtatPartageWifi& etat, AnnulationMutation& a) {
  if (etat.mutations.is_array() && !etat.mutations.empty()) {
    // The change undone is the newest still applied, since the caller walks the undo records from
    // newest to oldest.
    etat.mutations.get_ref<Json::array_t&>().pop_back();
    if (etat.textes_mutations.size() == etat.mutations.size() + 1) etat.textes_mutations.pop_back();
  }
  if (!etat.applied_op_uuids.empty()) etat.applied_op_uuids.pop_back();
  // The operations this change had set aside go back at the front of the applied ids, in their
  // recorded order.
  etat.applied_op_uuids.insert(etat.applied_op_uuids.begin(), a.operations_ecartees.begin(), a.operations_ecartees.end());
  if (etat.tombstones.is_array()) {
    Json::array_t& marques = etat.tombstones.get_ref<Json::array_t&>();
    if (a.marque_ajoutee && !marques.empty()) marques.pop_back();
    reinserer(marques, a.marques_retirees);
  }
  if (const auto table = etat.tables.find(a.table); table != etat.tables.end() && table->is_array()) {
    Json::array_t& lignes = table->get_ref<Json::array_t&>();
    // The appended row is removed first, so the replaced position and the reinserted positions
    // apply to the rows as they were before this change.
    if (a.ligne_ajoutee && !lignes.empty()) lignes.pop_back();
    if (a.position_remplacee && *a.position_remplacee < lignes.size()) {
      lignes[*a.position_remplacee] = std::move(a.ligne_remplacee);
    }
    reinserer(lignes, a.lignes_retirees);
  }
  if (a.table_creee) etat.tables.erase(a.table);
  // The rows may have moved or vanished, so the index is dropped and built again on the next
  // lookup.
  oublier_index(etat, a.table);
  etat.revision = a.revision_avant;
}

}  // namespace

void annuler_mutations_non_sauvees(EtatPartageWifi& etat) {
  for (auto a = etat.annulations.rbegin(); a != etat.annulations.rend(); ++a) {
    annuler_mutation(etat, *a);
    etat.numeros_annules.insert(a->numero);
  }
  etat.annulations.clear();
}

bool identifiant_paquet_admis(std::string_view identifiant) {
  if (identifiant.empty() || identifiant.size() > IDENTIFIANT_PAQUET_MAX) return false;
  const auto lettre = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  const auto chiffre = [](char c) { return c >= '0' && c <= '9'; };
  std::size_t segments = 0;
  bool debut_segment = true;
  for (const char c : identifiant) {
    if (c == '.') {
      if (debut_segment) return false;  // an empty segment
      debut_segment = true;
      continue;
    }
    // A segment must start with a letter; after that, letters, digits and "_" are allowed.
    // Example: "ab.c1_d" has two segments and passes; "ab", "ab." and "a..b" fail, as do "1a.b"
    // and "a.b-c".
    if (debut_segment ? !lettre(c) : !(lettre(c) || chiffre(c) || c == '_')) return false;
    if (debut_segment) ++segments;
    debut_segment = false;
  }
  return !debut_segment && segments >= 2;
}

std::string refus_identifiant_paquet(const Json& snapshot) {
  const auto identifiant = texte_json_present(snapshot, "identifiant_paquet");
  // Empty, so the snapshot is taken, when texte_json_present yields nothing for the member or when
  // its text has an admitted form.
  if (!identifiant || identifiant_paquet_admis(*identifiant)) return {};
  return "Identifiant de paquet refusé : il doit avoir la forme « com.kestro.ombreval » (au moins deux parties "
         "séparées par des points, chacune commençant par une lettre et faite de lettres sans accent, de chiffres "
         "ou de « _ », " +
         std::to_string(IDENTIFIANT_PAQUET_MAX) + " caractères au plus). Le serveur Wi-Fi local n'a rien changé.";
}

PriseSnapshot appliquer_snapshot_wifi(EtatPartageWifi& etat, Json& snapshot) {
  if (auto v = texte_json_present(snapshot, "app_nom")) etat.app_nom = *v;
  if (auto v = texte_json_present(snapshot, "app_version")) etat.app_version = *v;
  // The commands refuse a snapshot with another form before it comes here.
  if (auto v = texte_json_present(snapshot, "identifiant_paquet"); v && identifiant_paquet_admis(*v)) {
    etat.identifiant_paquet = *v;
  }
  PriseSnapshot prise;
  // A snapshot that is not an object changes only the names read above, but the revision still
  // rises.
  if (!snapshot.is_object()) {
    etat.revision = plus_un_borne(etat.revision);
    return prise;
  }
  // Each swap leaves the replaced value in `snapshot`, so freeing it happens outside the lock, as
  // the header states.
  if (auto it = snapshot.find("structure"); it != snapshot.end() && it->is_object()) etat.structure.swap(*it);

  if (auto it = snapshot.find("comptes"); it != snapshot.end() && it->is_array()) {
    // While the server holds account changes the owner has not pulled, the snapshot's list is set
    // aside so those changes are not lost.
    prise.comptes = etat.comptes_modifies ? ListeSnapshot::Ecartee : ListeSnapshot::Prise;
    if (prise.comptes == ListeSnapshot::Prise) {
      etat.comptes.swap(*it);
      // A session whose account left the list, or was deactivated, ends now; so does one opened
      // with a reconnection secret the owner has since renewed.
      for (Json& session : etat.sessions) {
        if (!session.is_object()) continue;
        const Json* compte = premier_par_texte(etat.comptes, "id", texte_json(session, "compte_id"));
        if (!compte || !vrai_json(*compte, "actif") || secret_session_perime(session, *compte)) session["revoquee"] = true;
      }
    }
  }
  if (auto it = snapshot.find("invitations"); it != snapshot.end() && it->is_array()) {
    prise.invitations = etat.invitations_modifiees ? ListeSnapshot::Ecartee : ListeSnapshot::Prise;
    if (prise.invitations == ListeSnapshot::Prise) etat.invitations.swap(*it);
  }
  // This must come before the tables are taken: changes the snapshot already carries leave the
  // queue, and only the rest is laid over its tables.
  retirer_mutations_confirmees(etat, snapshot);
  if (auto it = snapshot.find("tables"); it != snapshot.end() && it->is_object()) {
    // The allowed names are read before poser_mutations, so a table created only because a queued
    // mutation names it does not become allowed.
    std::set<std::string> autorisees;
    for (const auto& [nom, valeur] : it->items()) {
      if (!table_reservee(nom)) autorisees.insert(nom);
    }
    poser_mutations(*it, etat.mutations);
    etat.tables.swap(*it);
    // The new table arrays make every existing index stale; the old indexes are kept in
    // `index_perimes` rather than freed here.
    etat.index_perimes.swap(etat.index_tables);
    etat.index_tables.clear();
    etat.tables_autorisees = std::move(autorisees);
  }
  if (auto it = snapshot.find("tombstones"); it != snapshot.end() && it->is_array()) etat.tombstones.swap(*it);
  etat.revision = plus_un_borne(etat.revision);
  return prise;
}

}  // namespace kestro
