#pragma once
// Taking in the owner's snapshot, with the changes still queued for the owner laid over it; and
// finding module records by id.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "lan/wifi_runtime.h"

namespace kestro {

// The package identifiers a snapshot may carry: the state file's folder is named after them, so
// they keep to the owner's own form ("com.kestro.ombreval", "com.kestro.app"): at least two
// dot-separated segments of ASCII letters, digits and "_", each starting with a letter, and at
// most IDENTIFIANT_PAQUET_MAX characters (a folder name every file system takes).
inline constexpr std::size_t IDENTIFIANT_PAQUET_MAX = 128;
bool identifiant_paquet_admis(std::string_view identifiant);
// The French refusal of a snapshot whose `identifiant_paquet` is a text of another form; empty
// when the snapshot may be taken in (a member that is no text is ignored, as before).
std::string refus_identifiant_paquet(const Json& snapshot);

// Takes in a parsed snapshot (caller holds the lock); the revision rises by one. The members taken
// are moved in, not copied, and what they replace is left in `snapshot`: the caller drops it once
// the lock is released, so that neither copying nor freeing a large snapshot holds the lock.
// Tells what became of the snapshot's accounts and of its invitations: each list taken, left aside
// (the server holds changes of that list the owner has not pulled yet), or none carried.
enum class ListeSnapshot { Prise, Ecartee, Absente };
struct PriseSnapshot {
  ListeSnapshot comptes = ListeSnapshot::Absente;
  ListeSnapshot invitations = ListeSnapshot::Absente;
};
PriseSnapshot appliquer_snapshot_wifi(EtatPartageWifi& etat, Json& snapshot);
inline PriseSnapshot appliquer_snapshot_wifi(EtatPartageWifi& etat, Json&& snapshot) { return appliquer_snapshot_wifi(etat, snapshot); }

// Lays the queued mutations from `depuis` on (upserts and deletions, in order) over a table map.
void poser_mutations(Json& tables, const Json& mutations, std::size_t depuis = 0);

// Snapshot member listing the operation ids of the pulled changes the owner had applied when it
// built the snapshot.
inline constexpr const char* CLE_MUTATIONS_TIREES_APPLIQUEES = "mutations_tirees_appliquees";

// How many changes at the head of `file` the owner has applied: up to the last one whose
// operation id is in `confirmees` (the owner applies them in queue order, so those before it are
// applied too).
std::size_t mutations_confirmees_en_tete(const Json& file, const std::set<std::string>& confirmees);

// Appends a mutation to the queue for the owner, with its text for the state file.
void mettre_mutation_en_file(EtatPartageWifi& etat, Json mutation);

// Takes the collaborator changes not yet saved out of the state again, newest first (a save
// failed); their numbers go to `numeros_annules`. The revision stays as it is.
void annuler_mutations_non_sauvees(EtatPartageWifi& etat);

// Tables a collaborator may never write, whatever a snapshot holds.
bool table_reservee(std::string_view table);

// The text `id` of a row, or nothing.
const std::string* id_ligne(const Json& ligne);

// Position of the first row of `lignes` (the array of `table`) whose text `id` is `id`, through
// the state's index of that table.
std::optional<std::size_t> position_fiche(EtatPartageWifi& etat, const std::string& table, const Json& lignes,
                                          const std::string& id);
// A row whose text `id` is `id` was appended at the end of `lignes`: the index learns it.
void noter_fiche_ajoutee(EtatPartageWifi& etat, const std::string& table, const Json& lignes, const std::string& id);
// The rows of `table` moved: its index is built again when next needed.
void oublier_index(EtatPartageWifi& etat, const std::string& table);

}  // namespace kestro
