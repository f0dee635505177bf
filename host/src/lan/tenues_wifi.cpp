#include "lan/tenues_wifi.h"

#include <utility>

namespace kestro {

namespace {

std::optional<std::uint64_t> plus_ancienne(const std::set<std::uint64_t>& ids, std::uint64_t sauf) {
  for (const std::uint64_t id : ids) {
    if (id != sauf) return id;
  }
  return std::nullopt;
}

}  // namespace

void TenuesParAdresse::tenir(std::uint64_t id, std::uint32_t adresse, Sorte sorte, std::size_t octets) {
  const auto it = connexions_.find(id);
  if (it != connexions_.end() && it->second.adresse == adresse && it->second.sorte == sorte) {
    Tenue& tenue = adresses_[adresse];
    tenue.octets = tenue.octets - it->second.octets + octets;
    octets_ = octets_ - it->second.octets + octets;
    it->second.octets = octets;
    return;
  }
  lacher(id);
  Tenue& tenue = adresses_[adresse];
  (sorte == Sorte::Requete ? tenue.requetes : tenue.reponses).insert(id);
  tenue.octets += octets;
  octets_ += octets;
  connexions_.emplace(id, Place{adresse, sorte, octets});
}

void TenuesParAdresse::lacher(std::uint64_t id) {
  const auto it = connexions_.find(id);
  if (it == connexions_.end()) return;
  const auto tenue = adresses_.find(it->second.adresse);
  tenue->second.octets -= it->second.octets;
  (it->second.sorte == Sorte::Requete ? tenue->second.requetes : tenue->second.reponses).erase(id);
  if (tenue->second.requetes.empty() && tenue->second.reponses.empty()) adresses_.erase(tenue);
  octets_ -= it->second.octets;
  connexions_.erase(it);
}

void TenuesParAdresse::vider() {
  adresses_.clear();
  connexions_.clear();
  octets_ = 0;
}

std::size_t TenuesParAdresse::octets_de(std::uint64_t id) const {
  const auto it = connexions_.find(id);
  return it == connexions_.end() ? 0 : it->second.octets;
}

std::optional<std::uint64_t> TenuesParAdresse::a_fermer(Manque manque, const std::optional<Demandeur>& demandeur) const {
  const std::uint64_t sauf = demandeur ? demandeur->id : 0;
  // Its oldest connection that may give what is short.
  const auto premiere = [&](const Tenue& tenue) {
    const auto requete = plus_ancienne(tenue.requetes, sauf);
    return requete || manque == Manque::Places ? requete : plus_ancienne(tenue.reponses, sauf);
  };
  // What an address holds, the asker's with what it asks for: of what is short first.
  const auto poids = [&](const Tenue* tenue, std::size_t octets_en_plus, std::size_t places_en_plus) {
    const std::size_t octets = (tenue ? tenue->octets : 0) + octets_en_plus;
    const std::size_t requetes = (tenue ? tenue->requetes.size() : 0) + places_en_plus;
    const std::size_t connexions = requetes + (tenue ? tenue->reponses.size() : 0);
    return manque == Manque::Octets ? std::pair(octets, connexions) : std::pair(requetes, octets);
  };

  std::optional<std::uint64_t> choix;
  std::pair<std::size_t, std::size_t> poids_choix{};
  for (const auto& [adresse, tenue] : adresses_) {
    if (demandeur && adresse == demandeur->adresse) continue;
    const auto id = premiere(tenue);
    if (!id) continue;
    const auto p = poids(&tenue, 0, 0);
    if (!choix || p > poids_choix || (p == poids_choix && *id < *choix)) {
      choix = id;
      poids_choix = p;
    }
  }
  if (!demandeur) return choix;
  const auto it = adresses_.find(demandeur->adresse);
  const Tenue* sienne = it == adresses_.end() ? nullptr : &it->second;
  if (choix && !(poids(sienne, demandeur->octets, demandeur->places) > poids_choix)) return choix;
  return sienne ? premiere(*sienne) : std::nullopt;
}

}  // namespace kestro
