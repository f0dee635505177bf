#include "lan/tentatives_wifi.h"

#include <algorithm>
#include <limits>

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

bool oubliee(const CompteurTentatives& compteur, std::uint64_t maintenant, std::uint64_t oubli_ms) {
  return compteur.dernier_echec_ms + oubli_ms <= maintenant;
}

// An address that finds every place taken (thousands of addresses guessing) has nothing of its
// own: its guesses go straight to the shared budgets, as if it had spent its own already.
constexpr CompteurTentatives NON_SUIVIE{std::numeric_limits<unsigned>::max(), 0, 0};

// PINs are counted by address and account: a right PIN on one's own account clears that count
// only, never what the same address guessed on another account.
std::string cle_pin(const std::string& adresse, const std::string& cle_compte) { return adresse + '\n' + cle_compte; }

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

CompteurTentatives tentatives_adresse(const TentativesParAdresse& adresses, const std::string& adresse,
                                      std::uint64_t maintenant, std::uint64_t oubli_ms) {
  const auto it = adresses.find(adresse);
  if (it == adresses.end()) return adresses.size() >= ADRESSES_SUIVIES_MAX ? NON_SUIVIE : CompteurTentatives{};
  if (oubliee(it->second, maintenant, oubli_ms)) return {};
  return it->second;
}

CompteurTentatives* noter_echec_adresse(TentativesParAdresse& adresses, const std::string& adresse,
                                        std::uint64_t maintenant, std::uint64_t oubli_ms) {
  auto it = adresses.find(adresse);
  if (it != adresses.end() && oubliee(it->second, maintenant, oubli_ms)) it->second = {};
  if (it == adresses.end()) {
    if (adresses.size() >= ADRESSES_SUIVIES_MAX) {
      std::erase_if(adresses, [&](const auto& entree) { return oubliee(entree.second, maintenant, oubli_ms); });
    }
    // Nobody still counted is pushed out for it: that would hand the one pushed out its own
    // guesses again.
    if (adresses.size() >= ADRESSES_SUIVIES_MAX) return nullptr;
    it = adresses.emplace(adresse, CompteurTentatives{}).first;
  }
  ++it->second.echecs;
  it->second.dernier_echec_ms = maintenant;
  return &it->second;
}

std::optional<std::string> refus_essai_pin(EtatPartageWifi& etat, const std::string& adresse,
                                           const std::string& cle_compte, std::uint64_t maintenant) {
  const CompteurTentatives essais =
      tentatives_adresse(etat.pins_par_adresse, cle_pin(adresse, cle_compte), maintenant, OUBLI_PINS_ADRESSE_MS);
  if (essais.bloque_jusqu_a > maintenant) return attente_en_minutes(essais.bloque_jusqu_a - maintenant);
  // A member who mistypes a little is compared whatever others try on the account.
  if (essais.echecs < PINS_FAUX_HORS_BUDGET_COMPTE) return std::nullopt;
  const auto compte = etat.pins_par_compte.find(cle_compte);
  if (compte == etat.pins_par_compte.end()) return std::nullopt;
  if (const auto attente = attente_rythme(compte->second, RYTHME_PIN_COMPTE, maintenant)) {
    return attente_en_minutes(*attente);
  }
  return std::nullopt;
}

void noter_pin_faux(EtatPartageWifi& etat, const std::string& adresse, const std::string& cle_compte,
                    std::uint64_t maintenant) {
  CompteurTentatives* essais =
      noter_echec_adresse(etat.pins_par_adresse, cle_pin(adresse, cle_compte), maintenant, OUBLI_PINS_ADRESSE_MS);
  if (essais && essais->echecs >= PINS_FAUX_AVANT_BLOCAGE) {
    const unsigned doublements = std::min(essais->echecs - PINS_FAUX_AVANT_BLOCAGE, 10u);
    essais->bloque_jusqu_a = maintenant + std::min(PREMIER_BLOCAGE_MS << doublements, BLOCAGE_MAX_MS);
  }
  noter_essai_rythme(etat.pins_par_compte[cle_compte], RYTHME_PIN_COMPTE, maintenant);
}

void noter_pin_juste(EtatPartageWifi& etat, const std::string& adresse, const std::string& cle_compte) {
  etat.pins_par_adresse.erase(cle_pin(adresse, cle_compte));
}

std::optional<std::string> refus_essai_code(EtatPartageWifi& etat, const std::string& adresse, std::uint64_t maintenant) {
  const CompteurTentatives essais = tentatives_adresse(etat.codes_par_adresse, adresse, maintenant, OUBLI_CODES_ADRESSE_MS);
  if (essais.echecs < CODES_FAUX_PAR_ADRESSE) return std::nullopt;
  if (const auto attente = attente_rythme(etat.codes_rejoindre, RYTHME_CODES_REJOINDRE, maintenant)) {
    return attente_en_secondes(*attente);
  }
  return std::nullopt;
}

void noter_code_faux(EtatPartageWifi& etat, const std::string& adresse, std::uint64_t maintenant) {
  const CompteurTentatives* essais =
      noter_echec_adresse(etat.codes_par_adresse, adresse, maintenant, OUBLI_CODES_ADRESSE_MS);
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
