#include "lan/tentatives_wifi.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace kestro {

namespace {

// The lock of one address's wrong PINs: free for the first few, then 30 s, doubled at each further
// one, at most 15 minutes.
constexpr unsigned PINS_FAUX_AVANT_BLOCAGE = 5;
constexpr std::uint64_t PREMIER_BLOCAGE_MS = 30000;
constexpr std::uint64_t BLOCAGE_MAX_MS = 900000;

std::string attente_en_minutes(std::uint64_t attente_ms) {
  return "Trop de tentatives : réessayez dans " + std::to_string((attente_ms + 59999) / 60000) + " minute(s).";
}

std::string attente_en_secondes(std::uint64_t attente_ms) {
  return "Trop de tentatives : réessayez dans " + std::to_string((attente_ms + 999) / 1000) + " seconde(s).";
}

template <typename Suivi>
bool oubliee(const Suivi& suivi, std::uint64_t maintenant, std::uint64_t oubli_ms) {
  return suivi.dernier_echec_ms + oubli_ms <= maintenant;
}

// An address that finds every place taken (thousands of addresses guessing) has nothing of its
// own: its guesses go straight to the shared budgets, as if it had spent its own already.
constexpr CompteurTentatives NON_SUIVIE{std::numeric_limits<unsigned>::max(), 0, 0};

// Where `cle` stands in a table of at most `max` followed keys: its entry while still counted,
// else null and whether a place would be found for it (its own forgotten one, a free one, or one
// whose count is forgotten).
template <typename Table>
std::pair<const typename Table::mapped_type*, bool> place_de(const Table& table, const std::string& cle, std::size_t max,
                                                             std::uint64_t maintenant, std::uint64_t oubli_ms) {
  const auto it = table.find(cle);
  if (it != table.end()) {
    if (oubliee(it->second, maintenant, oubli_ms)) return {nullptr, true};
    return {&it->second, true};
  }
  const bool libre = table.size() < max || std::any_of(table.begin(), table.end(), [&](const auto& entree) {
                       return oubliee(entree.second, maintenant, oubli_ms);
                     });
  return {nullptr, libre};
}

// The entry of `cle`, started again when forgotten, made when a place can be had (forgotten
// entries give theirs). Null when every place is held by a count still kept: nobody still counted
// is pushed out for it, which would hand the one pushed out its own guesses again.
template <typename Table>
typename Table::mapped_type* prendre_place(Table& table, const std::string& cle, std::size_t max,
                                           std::uint64_t maintenant, std::uint64_t oubli_ms) {
  auto it = table.find(cle);
  if (it != table.end()) {
    if (oubliee(it->second, maintenant, oubli_ms)) it->second = {};
    return &it->second;
  }
  if (table.size() >= max) {
    std::erase_if(table, [&](const auto& entree) { return oubliee(entree.second, maintenant, oubli_ms); });
  }
  if (table.size() >= max) return nullptr;
  return &table.emplace(cle, typename Table::mapped_type{}).first->second;
}

CompteurTentatives compteur_suivi(const TentativesParAdresse& table, const std::string& cle, std::size_t max,
                                  std::uint64_t maintenant, std::uint64_t oubli_ms) {
  const auto [compteur, place] = place_de(table, cle, max, maintenant, oubli_ms);
  if (compteur) return *compteur;
  return place ? CompteurTentatives{} : NON_SUIVIE;
}

void noter_echec(CompteurTentatives& compteur, std::uint64_t maintenant) {
  ++compteur.echecs;
  compteur.dernier_echec_ms = maintenant;
}

// An address's wrong PINs as the sign-in weighs them: its count on this account (for its lock),
// and its wrong PINs on every account it is followed on (for its free ones).
struct PinsFauxVus {
  CompteurTentatives compte;
  std::uint64_t tous_comptes = 0;
};

PinsFauxVus pins_faux_vus(const PinsFauxParAdresse& adresses, const std::string& adresse, const std::string& cle_compte,
                          std::uint64_t maintenant) {
  const auto [suivie, place] = place_de(adresses, adresse, ADRESSES_SUIVIES_MAX, maintenant, OUBLI_PINS_ADRESSE_MS);
  if (!suivie) return place ? PinsFauxVus{} : PinsFauxVus{NON_SUIVIE, NON_SUIVIE.echecs};
  PinsFauxVus vus;
  for (const auto& [cle, compteur] : suivie->comptes) {
    if (oubliee(compteur, maintenant, OUBLI_PINS_ADRESSE_MS)) continue;
    vus.tous_comptes += compteur.echecs;
    if (cle == cle_compte) vus.compte = compteur;
  }
  // An account it could not be followed on: it has spent its own on the others already.
  if (!place_de(suivie->comptes, cle_compte, COMPTES_SUIVIS_PAR_ADRESSE, maintenant, OUBLI_PINS_ADRESSE_MS).second) {
    return {NON_SUIVIE, NON_SUIVIE.echecs};
  }
  return vus;
}

}  // namespace

std::optional<std::uint64_t> attente_rythme(EspacementCodes& espacement, const RythmeEssais& rythme,
                                            std::uint64_t maintenant) {
  espacement.prochain_ms = std::min(espacement.prochain_ms, maintenant + rythme.rafale * rythme.espacement_ms);
  const std::uint64_t avance_permise = (rythme.rafale - 1) * rythme.espacement_ms;
  if (espacement.prochain_ms <= maintenant + avance_permise) return std::nullopt;
  return espacement.prochain_ms - maintenant - avance_permise;
}

void noter_essai_rythme(EspacementCodes& espacement, const RythmeEssais& rythme, std::uint64_t maintenant) {
  const std::uint64_t plafond = maintenant + rythme.rafale * rythme.espacement_ms;
  espacement.prochain_ms = std::min(std::max(espacement.prochain_ms, maintenant) + rythme.espacement_ms, plafond);
}

std::optional<std::string> refus_essai_pin(EtatPartageWifi& etat, const std::string& adresse,
                                           const std::string& cle_compte, std::uint64_t maintenant) {
  const PinsFauxVus essais = pins_faux_vus(etat.pins_par_adresse, adresse, cle_compte, maintenant);
  if (essais.compte.bloque_jusqu_a > maintenant) return attente_en_minutes(essais.compte.bloque_jusqu_a - maintenant);
  // A member who mistypes a little is compared whatever others try on the account.
  if (essais.tous_comptes < PINS_FAUX_HORS_BUDGET_COMPTE) return std::nullopt;
  const auto compte = etat.pins_par_compte.find(cle_compte);
  if (compte == etat.pins_par_compte.end()) return std::nullopt;
  if (const auto attente = attente_rythme(compte->second, RYTHME_PIN_COMPTE, maintenant)) {
    return attente_en_minutes(*attente);
  }
  return std::nullopt;
}

void noter_pin_faux(EtatPartageWifi& etat, const std::string& adresse, const std::string& cle_compte,
                    std::uint64_t maintenant) {
  PinsFauxAdresse* suivie =
      prendre_place(etat.pins_par_adresse, adresse, ADRESSES_SUIVIES_MAX, maintenant, OUBLI_PINS_ADRESSE_MS);
  CompteurTentatives* essais =
      suivie ? prendre_place(suivie->comptes, cle_compte, COMPTES_SUIVIS_PAR_ADRESSE, maintenant, OUBLI_PINS_ADRESSE_MS)
             : nullptr;
  if (essais) {
    noter_echec(*essais, maintenant);
    suivie->dernier_echec_ms = maintenant;
    if (essais->echecs >= PINS_FAUX_AVANT_BLOCAGE) {
      const unsigned doublements = std::min(essais->echecs - PINS_FAUX_AVANT_BLOCAGE, 10u);
      essais->bloque_jusqu_a = maintenant + std::min(PREMIER_BLOCAGE_MS << doublements, BLOCAGE_MAX_MS);
    }
  }
  noter_essai_rythme(etat.pins_par_compte[cle_compte], RYTHME_PIN_COMPTE, maintenant);
}

void noter_pin_juste(EtatPartageWifi& etat, const std::string& adresse, const std::string& cle_compte) {
  const auto it = etat.pins_par_adresse.find(adresse);
  if (it == etat.pins_par_adresse.end()) return;
  PinsFauxAdresse& suivie = it->second;
  suivie.comptes.erase(cle_compte);
  if (suivie.comptes.empty()) {
    etat.pins_par_adresse.erase(it);
    return;
  }
  suivie.dernier_echec_ms = 0;
  for (const auto& [cle, compteur] : suivie.comptes) {
    suivie.dernier_echec_ms = std::max(suivie.dernier_echec_ms, compteur.dernier_echec_ms);
  }
}

std::optional<std::string> refus_essai_code(EtatPartageWifi& etat, const std::string& adresse, std::uint64_t maintenant) {
  const CompteurTentatives essais =
      compteur_suivi(etat.codes_par_adresse, adresse, ADRESSES_SUIVIES_MAX, maintenant, OUBLI_CODES_ADRESSE_MS);
  if (essais.echecs < CODES_FAUX_PAR_ADRESSE) return std::nullopt;
  if (const auto attente = attente_rythme(etat.codes_rejoindre, RYTHME_CODES_REJOINDRE, maintenant)) {
    return attente_en_secondes(*attente);
  }
  return std::nullopt;
}

void noter_code_faux(EtatPartageWifi& etat, const std::string& adresse, std::uint64_t maintenant) {
  CompteurTentatives* essais =
      prendre_place(etat.codes_par_adresse, adresse, ADRESSES_SUIVIES_MAX, maintenant, OUBLI_CODES_ADRESSE_MS);
  if (essais) noter_echec(*essais, maintenant);
  // The address's own wrong codes are its own; those beyond spend the shared budget.
  if (!essais || essais->echecs > CODES_FAUX_PAR_ADRESSE) {
    noter_essai_rythme(etat.codes_rejoindre, RYTHME_CODES_REJOINDRE, maintenant);
  }
}

bool essai_code_sonde_permis(EtatPartageWifi& etat, std::uint64_t maintenant) {
  return !attente_rythme(etat.codes_sonde, RYTHME_CODES_SONDE, maintenant);
}

void noter_code_faux_sonde(EtatPartageWifi& etat, std::uint64_t maintenant) {
  noter_essai_rythme(etat.codes_sonde, RYTHME_CODES_SONDE, maintenant);
}

}  // namespace kestro
