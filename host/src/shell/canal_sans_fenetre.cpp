#include "shell/canal_sans_fenetre.h"

#include <mutex>
#include <string>

#include "main/json_texte.h"

namespace kestro {

int executer_canal_sans_fenetre(std::istream& entree, std::FILE* sortie, EtatHote& etat) {
  auto verrou_sortie = std::make_shared<std::mutex>();
  auto ecrire = [sortie, verrou_sortie](const nlohmann::json& id, const ResultatCommande& r) {
    nlohmann::json ligne = enveloppe_reponse(r);
    ligne["id"] = id;
    const std::string texte = json_compact(ligne) + "\n";
    std::lock_guard verrou(*verrou_sortie);
    std::fwrite(texte.data(), 1, texte.size(), sortie);
    std::fflush(sortie);
  };

  std::string ligne;
  while (std::getline(entree, ligne)) {
    if (ligne.find_first_not_of(" \t\r") == std::string::npos) continue;
    nlohmann::json message = json_lire(ligne);
    std::string().swap(ligne);  // a saved file's content can be megabytes: keep one copy only
    nlohmann::json id = nullptr;
    if (message.is_object() && message.contains("id")) id = message["id"];
    if (!message.is_object() || !message.contains("commande") || !message["commande"].is_string()) {
      ecrire(id, ResultatCommande::echec("Ligne illisible : un objet JSON avec « commande » est attendu."));
      continue;
    }
    const std::string nom = message["commande"].get<std::string>();
    static const nlohmann::json kSansArguments = nlohmann::json::object();
    auto membre_args = message.find("args");
    const nlohmann::json& arguments = membre_args != message.end() ? *membre_args : kSansArguments;
    CanalReponse reponse([ecrire, id](const ResultatCommande& r) { ecrire(id, r); });
    if (!aiguiller_commande(etat, nom, arguments, reponse)) {
      reponse.repondre(ResultatCommande::echec(message_commande_inconnue(nom)));
    }
  }
  if (etat.pool) etat.pool->attendre_inactivite();
  return 0;
}

}  // namespace kestro
