/*
 * `Etat` is shared by every copy of a channel. Its atomic `repondu` lets only the first `exchange`
 * send. When the last copy is destroyed unanswered, its destructor sends a failure.
 */
#include "commun/resultat_commande.h"

#include <atomic>

namespace kestro {

struct CanalReponse::Etat {
  Fonction envoyer;
  std::atomic<bool> repondu{false};
  ~Etat() {
    if (!repondu.exchange(true)) envoyer(ResultatCommande::echec("Tâche interrompue : réponse perdue"));
  }
};

CanalReponse::CanalReponse(Fonction envoyer) : etat_(std::make_shared<Etat>()) { etat_->envoyer = std::move(envoyer); }

void CanalReponse::repondre(const ResultatCommande& resultat) const {
  if (!etat_->repondu.exchange(true)) etat_->envoyer(resultat);
}

}  // namespace kestro
