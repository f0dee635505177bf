#include "shell/canal_sans_fenetre.h"

#include <memory>
#include <mutex>
#include <string>

#include "commun/json_texte.h"

namespace kestro {

int executer_canal_sans_fenetre(std::istream& entree, std::FILE* sortie, const Aiguillage& aiguillage,
                                PoolTaches& pool) {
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
    const std::optional<AppelCommande> appel = lire_appel(message);
    if (!appel) {
      ecrire(id, ResultatCommande::echec("Ligne illisible : un objet JSON avec « commande » est attendu."));
      continue;
    }
    aiguillage(appel->commande, appel->args, CanalReponse([ecrire, id](const ResultatCommande& r) { ecrire(id, r); }));
  }
  pool.attendre_inactivite();
  return 0;
}

}  // namespace kestro
