/*
 * Keeps, for each peer address, the ids and bytes of its closable connections by kind, and picks
 * which connection to close when places, head bytes or other bytes run short. `tenir` and `lacher`
 * keep three records in step: per-address id sets (oldest first) with byte counts, a
 * per-connection record of where it is counted, and running byte totals per kind, so totals are
 * read without a scan. `a_fermer` reads only these, weighing each address by what it holds of the
 * kinds that may give.
 */
#include "lan/tenues_wifi.h"

#include <algorithm>
#include <utility>

namespace kestro {

namespace {

using Sorte = TenuesParAdresse::Sorte;
using Manque = TenuesParAdresse::Manque;

// Kinds index the per-kind arrays in declaration order: Tete 0, Requete 1, Reponse 2.
constexpr std::size_t indice(Sorte sorte) { return static_cast<std::size_t>(sorte); }

// Whether a connection of this sort may give what is short.
constexpr bool donne(Manque manque, Sorte sorte) {
  // Head bytes come only from heads, the rest of the cap from bodies and replies, and places from
  // anything but a reply.
  switch (manque) {
    case Manque::Tetes: return sorte == Sorte::Tete;
    case Manque::Octets: return sorte != Sorte::Tete;
    case Manque::Places: return sorte != Sorte::Reponse;
  }
  // Reached only by a value outside the three enumerators; such a kind gives nothing.
  return false;
}

// Ids sort ascending, so the first one not excluded is the oldest; `sauf` keeps the asker from
// being picked to make room for itself.
std::optional<std::uint64_t> plus_ancienne(const std::set<std::uint64_t>& ids, std::uint64_t sauf) {
  for (const std::uint64_t id : ids) {
    if (id != sauf) return id;
  }
  return std::nullopt;
}

}  // namespace

void TenuesParAdresse::tenir(std::uint64_t id, std::uint32_t adresse, Sorte sorte, std::size_t octets) {
  const auto it = connexions_.find(id);
  // Same connection, address and kind: only its bytes change, e.g. an address holding 300 bytes of
  // that kind, this connection going from 100 to 250, ends at 300 - 100 + 250 = 450.
  if (it != connexions_.end() && it->second.adresse == adresse && it->second.sorte == sorte) {
    Tenue& tenue = adresses_[adresse];
    std::size_t& de_la_sorte = tenue.octets[indice(sorte)];
    de_la_sorte = de_la_sorte - it->second.octets + octets;
    octets_par_sorte_[indice(sorte)] = octets_par_sorte_[indice(sorte)] - it->second.octets + octets;
    it->second.octets = octets;
    return;
  }
  // A new id, or one changing address or kind, is first taken out of wherever it was counted, so
  // it is never counted twice.
  lacher(id);
  Tenue& tenue = adresses_[adresse];
  tenue.ids[indice(sorte)].insert(id);
  tenue.octets[indice(sorte)] += octets;
  octets_par_sorte_[indice(sorte)] += octets;
  connexions_.emplace(id, Place{adresse, sorte, octets});
}

void TenuesParAdresse::lacher(std::uint64_t id) {
  const auto it = connexions_.find(id);
  // Unknown ids are ignored, so a second release does nothing.
  if (it == connexions_.end()) return;
  const std::size_t sorte = indice(it->second.sorte);
  // Every id in `connexions_` was counted under its address by `tenir`, so this lookup finds it.
  const auto tenue = adresses_.find(it->second.adresse);
  tenue->second.octets[sorte] -= it->second.octets;
  tenue->second.ids[sorte].erase(id);
  // An address leaves the map once all three kinds are empty, so every address left holds a
  // connection.
  if (std::all_of(tenue->second.ids.begin(), tenue->second.ids.end(), [](const auto& ids) { return ids.empty(); })) {
    adresses_.erase(tenue);
  }
  octets_par_sorte_[sorte] -= it->second.octets;
  connexions_.erase(it);
}

void TenuesParAdresse::vider() {
  adresses_.clear();
  connexions_.clear();
  octets_par_sorte_.fill(0);
}

std::size_t TenuesParAdresse::octets() const {
  std::size_t total = 0;
  for (const std::size_t octets : octets_par_sorte_) total += octets;
  return total;
}

std::size_t TenuesParAdresse::octets(Manque manque) const {
  std::size_t total = 0;
  for (const Sorte sorte : {Sorte::Tete, Sorte::Requete, Sorte::Reponse}) {
    if (donne(manque, sorte)) total += octets_par_sorte_[indice(sorte)];
  }
  return total;
}

std::size_t TenuesParAdresse::octets_de(std::uint64_t id) const {
  const auto it = connexions_.find(id);
  return it == connexions_.end() ? 0 : it->second.octets;
}

std::optional<std::uint64_t> TenuesParAdresse::a_fermer(Manque manque, const std::optional<Demandeur>& demandeur) const {
  // With no asker nothing is excluded by id; otherwise the asker's own connection is never chosen.
  const std::uint64_t sauf = demandeur ? demandeur->id : 0;
  // Its oldest connection that may give what is short: a request still arriving, else a reply.
  const auto premiere = [&](const Tenue& tenue) {
    std::optional<std::uint64_t> requete;
    for (const Sorte sorte : {Sorte::Tete, Sorte::Requete}) {
      if (!donne(manque, sorte)) continue;
      const auto id = plus_ancienne(tenue.ids[indice(sorte)], sauf);
      if (id && (!requete || *id < *requete)) requete = id;
    }
    // Replies are tried only when no head or body may give; short of head bytes or places they
    // never give, and the result stays empty.
    return requete || !donne(manque, Sorte::Reponse) ? requete : plus_ancienne(tenue.ids[indice(Sorte::Reponse)], sauf);
  };
  // What an address holds among the connections that may give, the asker's with what it asks for:
  // of what is short first.
  const auto poids = [&](const Tenue* tenue, std::size_t octets_en_plus, std::size_t places_en_plus) {
    std::size_t octets = octets_en_plus, connexions = places_en_plus;
    for (const Sorte sorte : {Sorte::Tete, Sorte::Requete, Sorte::Reponse}) {
      if (!tenue || !donne(manque, sorte)) continue;
      octets += tenue->octets[indice(sorte)];
      connexions += tenue->ids[indice(sorte)].size();
    }
    // Pairs compare their first member first, so what is short decides and the other only breaks
    // ties.
    return manque == Manque::Places ? std::pair(connexions, octets) : std::pair(octets, connexions);
  };

  std::optional<std::uint64_t> choix;
  std::pair<std::size_t, std::size_t> poids_choix{};
  for (const auto& [adresse, tenue] : adresses_) {
    if (demandeur && adresse == demandeur->adresse) continue;
    const auto id = premiere(tenue);
    if (!id) continue;
    const auto p = poids(&tenue, 0, 0);
    // At equal weight the older connection wins, so the result does not depend on the hash map's
    // iteration order.
    if (!choix || p > poids_choix || (p == poids_choix && *id < *choix)) {
      choix = id;
      poids_choix = p;
    }
  }
  if (!demandeur) return choix;
  const auto it = adresses_.find(demandeur->adresse);
  const Tenue* sienne = it == adresses_.end() ? nullptr : &it->second;
  // Short of bytes: the heaviest other address weighs (5 MiB, 2); the asker's holds 3 MiB in 1 and
  // asks 1 MiB, weighing (4 MiB, 1), not more, so the other gives. Asking 3 MiB gives (6 MiB, 1),
  // strictly more, so the asker's address gives.
  if (choix && !(poids(sienne, demandeur->octets, demandeur->places) > poids_choix)) return choix;
  // With no other address able to give, the asker's own gives too; nothing when it has nothing
  // else closable.
  return sienne ? premiere(*sienne) : std::nullopt;
}

}  // namespace kestro
