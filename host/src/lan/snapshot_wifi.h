#pragma once
// Taking in the owner's snapshot, with the changes still queued for the owner laid over it.
#include "lan/wifi_runtime.h"

namespace kestro {

// Takes in a parsed snapshot (caller holds the lock); the revision rises by one. The members taken
// are moved in, not copied, and what they replace is left in `snapshot`: the caller drops it once
// the lock is released, so that neither copying nor freeing a large snapshot holds the lock.
void appliquer_snapshot_wifi(EtatPartageWifi& etat, Json& snapshot);
inline void appliquer_snapshot_wifi(EtatPartageWifi& etat, Json&& snapshot) { appliquer_snapshot_wifi(etat, snapshot); }

// Lays one queued mutation (upsert or delete) over a table map.
void poser_mutation(Json& tables, const Json& mutation);

// Tables a collaborator may never write, whatever a snapshot holds.
bool table_reservee(std::string_view table);

}  // namespace kestro
