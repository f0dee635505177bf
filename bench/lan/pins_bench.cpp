// Wrong-PIN limits, figures printed (run on demand: build with -DKESTRO_BENCH=ON, then run
// kestro_bench_pins). Every address of a /24 (254) guesses PINs at full rate (each tries again
// every 30 s, as soon as it is not refused) through the server's own functions, with a clock moved
// by hand:
// - on one account, for 1, 7, 30 and 365 days: the PINs compared, of the 1,000,000;
// - on 60 accounts at once, for 1 and 7 days: the PINs compared per account and in all, the
//   addresses followed, and whether a member who never mistyped is compared at once from her own
//   phone, and from a 4,097th address once 4,096 are followed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "lan/tentatives_wifi.h"
#include "lan/wifi_runtime.h"

using namespace kestro;

namespace {

constexpr std::uint64_t T0 = 1780000000000ULL;
constexpr std::uint64_t JOUR = 86400000ULL;
constexpr std::uint64_t PAS = 30000;

std::vector<std::string> reseau_24() {
  std::vector<std::string> adresses;
  for (int i = 1; i <= 254; ++i) adresses.push_back("192.168.1." + std::to_string(i));
  return adresses;
}

std::string compte(int c) { return "c-" + std::to_string(c) + "\nmembre" + std::to_string(c); }

// The /24 guessing on `comptes` accounts for `duree`: the PINs compared on each account.
std::vector<std::uint64_t> balayer(EtatPartageWifi& etat, int comptes, std::uint64_t duree) {
  const std::vector<std::string> adresses = reseau_24();
  std::vector<std::string> cles;
  for (int c = 0; c < comptes; ++c) cles.push_back(compte(c));
  std::vector<std::uint64_t> compares(static_cast<std::size_t>(comptes), 0);
  for (std::uint64_t t = T0; t < T0 + duree; t += PAS) {
    for (const std::string& adresse : adresses) {
      for (std::size_t c = 0; c < cles.size(); ++c) {
        if (refus_essai_pin(etat, adresse, cles[c], t)) continue;
        noter_pin_faux(etat, adresse, cles[c], t);
        ++compares[c];
      }
    }
  }
  return compares;
}

void afficher_charge(const char* quand) {
  double charges[3] = {0, 0, 0};
  if (::getloadavg(charges, 3) == 3) {
    std::printf("Charge de la machine %s : %.2f %.2f %.2f (1, 5, 15 min) sur %u cœurs\n", quand, charges[0], charges[1],
                charges[2], std::thread::hardware_concurrency());
  }
}

}  // namespace

int main() {
  afficher_charge("au départ");
  std::printf("\nUn /24 (254 adresses) devine le PIN d'un compte, chaque adresse toutes les 30 s quand elle le peut\n");
  for (const std::uint64_t jours : {1, 7, 30, 365}) {
    const auto debut = std::chrono::steady_clock::now();
    EtatPartageWifi etat;
    const std::uint64_t compares = balayer(etat, 1, jours * JOUR)[0];
    std::printf("  %3llu jour(s) : %6llu PIN comparés (%.3f %% des 1 000 000)   [%.1f s]\n",
                static_cast<unsigned long long>(jours), static_cast<unsigned long long>(compares),
                compares / 1e4, std::chrono::duration<double>(std::chrono::steady_clock::now() - debut).count());
  }

  std::printf("\nLe même /24 devine sur 60 comptes à la fois\n");
  for (const std::uint64_t jours : {1, 7}) {
    EtatPartageWifi etat;
    const std::vector<std::uint64_t> compares = balayer(etat, 60, jours * JOUR);
    std::uint64_t total = 0, plus = 0;
    for (const std::uint64_t n : compares) {
      total += n;
      plus = std::max(plus, n);
    }
    std::size_t suivis = 0;
    for (const auto& [adresse, suivie] : etat.pins_par_adresse) suivis += suivie.comptes.size();
    // Just after the guessers' last round, the budgets as they left them.
    const std::uint64_t fin = T0 + jours * JOUR - PAS;
    const bool membre = !refus_essai_pin(etat, "192.168.2.10", compte(7), fin);
    std::printf("  %llu jour(s) : %llu PIN comparés en tout, %llu au plus sur un compte (%.3f %%) ; %zu adresses suivies "
                "(%zu comptes suivis) ; le téléphone d'un membre comparé aussitôt : %s\n",
                static_cast<unsigned long long>(jours), static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(plus), plus / 1e4, etat.pins_par_adresse.size(), suivis,
                membre ? "oui" : "NON");
    // Beyond 4,096 addresses, as before: a new one has no free wrong PINs of its own.
    for (std::size_t i = etat.pins_par_adresse.size(); i < ADRESSES_SUIVIES_MAX; ++i) {
      noter_pin_faux(etat, "10." + std::to_string(i / 65536) + "." + std::to_string(i / 256 % 256) + "." +
                               std::to_string(i % 256),
                     compte(0), fin);
    }
    std::printf("    avec %zu adresses suivies, une adresse de plus comparée aussitôt : %s\n",
                etat.pins_par_adresse.size(), refus_essai_pin(etat, "172.16.0.1", compte(7), fin) ? "non" : "oui");
  }
  afficher_charge("à la fin");
  return 0;
}
