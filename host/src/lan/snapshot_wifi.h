#pragma once
// Taking in the owner's snapshot, with the changes still queued for the owner laid over it.
#include "lan/wifi_runtime.h"

namespace kestro {

// Takes in a parsed snapshot (caller holds the lock); the revision rises by one.
void appliquer_snapshot_wifi(EtatPartageWifi& etat, const Json& snapshot);

// Lays one queued mutation (upsert or delete) over a table map.
void poser_mutation(Json& tables, const Json& mutation);

// Tables a collaborator may never write, whatever a snapshot holds.
bool table_reservee(std::string_view table);

}  // namespace kestro
