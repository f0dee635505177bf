#include "lan/commandes_wifi.h"

#include "lan/wifi_runtime.h"
#include "main/json_texte.h"

namespace kestro {

std::shared_ptr<WifiRuntime> creer_wifi_runtime() { return std::make_shared<WifiRuntime>(); }

void arreter_serveur_wifi(WifiRuntime& runtime) { runtime.en_marche.exchange(false); }

ResultatCommande demarrer_serveur_wifi(const std::shared_ptr<WifiRuntime>& runtime, std::uint16_t,
                                       const std::string&) {
  std::lock_guard verrou(runtime->verrou);
  return ResultatCommande::echec("Impossible d'ouvrir le port Wi-Fi local : serveur en cours de construction");
}

ResultatCommande etat_serveur_wifi(WifiRuntime& runtime) {
  const bool actif = runtime.en_marche.load();
  std::lock_guard verrou(runtime.verrou);
  return ResultatCommande::valeur(etat_serveur_json(runtime.etat_partage, actif));
}

ResultatCommande maj_snapshot_wifi(WifiRuntime& runtime, const std::string&) {
  std::lock_guard verrou(runtime.verrou);
  return ResultatCommande::echec("Snapshot JSON invalide : en cours de construction");
}

ResultatCommande tirer_mutations_wifi(WifiRuntime& runtime) {
  std::lock_guard verrou(runtime.verrou);
  return ResultatCommande::valeur(etat_serveur_json(runtime.etat_partage, runtime.en_marche.load()));
}

ResultatCommande decider_demande_wifi(WifiRuntime& runtime, const std::string&, bool) {
  return etat_serveur_wifi(runtime);
}

ResultatCommande revoquer_session_wifi(WifiRuntime&, const std::string&) { return ResultatCommande::rien(); }

ResultatCommande decouvrir_maitre_wifi(const std::string&, const std::string&) {
  return ResultatCommande::valeur("{\"ok\":false}");
}

}  // namespace kestro
