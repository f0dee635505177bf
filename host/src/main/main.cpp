// Start-up of the KESTRO host: shared LAN state, application context, then the window (or the
// windowless channel), each handed the dispatcher. The one place that ties the folders together.
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <string>

#include "commun/pool_taches.h"
#include "contexte_application.h"
#include "lan/commandes_wifi.h"
#include "lan/relais_wifi.h"
#include "main/aiguilleur.h"
#include "platform/memoire.h"
#include "shell/canal_sans_fenetre.h"
#include "shell/fenetre.h"
#include "shell/message_appel.h"

namespace {

constexpr int kStatutEchecDemarrage = 101;
constexpr std::size_t kPileContexte = 8 * 1024 * 1024;

struct TravailContexte {
  std::optional<std::string> url_developpement;
  std::optional<kestro::ContexteApplication> contexte;
};

// Body of the context thread (`fil_contexte_application`).
void* fil_contexte_application(void* donnees) {
  auto* travail = static_cast<TravailContexte*>(donnees);
  try {
    travail->contexte = kestro::creer_contexte_application(travail->url_developpement);
  } catch (...) {
    travail->contexte.reset();
  }
  return nullptr;
}

// Builds the context on its own thread with an 8 MiB stack; stops the process when it cannot.
kestro::ContexteApplication construire_contexte(std::optional<std::string> url_developpement) {
  TravailContexte travail{std::move(url_developpement), std::nullopt};
  pthread_attr_t attributs;
  pthread_attr_init(&attributs);
  pthread_attr_setstacksize(&attributs, kPileContexte);
  pthread_t fil;
  const int code = pthread_create(&fil, &attributs, fil_contexte_application, &travail);
  pthread_attr_destroy(&attributs);
  if (code != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack\n");
    std::exit(kStatutEchecDemarrage);
  }
  pthread_setname_np(fil, "contexte-app");
  pthread_join(fil, nullptr);
  if (!travail.contexte) {
    std::fprintf(stderr, "Le contexte généré a échoué pendant sa création.\n");
    std::exit(kStatutEchecDemarrage);
  }
  return std::move(*travail.contexte);
}

void usage() {
  std::fprintf(stderr,
               "Usage : kestro [--sans-fenetre] [--dev http://localhost:5173]\n"
               "  --sans-fenetre  une commande JSON par ligne sur l'entrée standard, une réponse par ligne\n"
               "  --dev URL       charge la page depuis le serveur de développement local\n");
}

}  // namespace

int main(int argc, char** argv) {
  kestro::plateforme::regler_allocateur();
  bool sans_fenetre = false;
  kestro::OptionsFenetre options;
  std::optional<std::string> url_developpement;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sans-fenetre") {
      sans_fenetre = true;
    } else if (arg == "--test-sonde") {  // tests and benchmarks only (see shell/fenetre.h)
      options.sonde = true;
    } else if (arg == "--dev" && i + 1 < argc) {
      url_developpement = argv[++i];
      if (!kestro::url_developpement_acceptable(*url_developpement)) {
        std::fprintf(stderr, "Adresse de développement refusée (http://localhost ou http://127.0.0.1 seulement).\n");
        return 2;
      }
    } else if (arg == "--help" || arg == "-h") {
      usage();
      return 0;
    } else {
      usage();
      return 2;
    }
  }

  // Created once; the LAN commands and server threads share it.
  kestro::EtatHote etat;
  etat.wifi = kestro::creer_wifi_runtime();
  // The relay before the pool: the pool's tasks (discovery) note what they find in it, so the pool
  // is ended first.
  kestro::RelaisWifi relais;
  etat.relais = &relais;
  kestro::PoolTaches pool(4);
  etat.pool = &pool;

  kestro::ContexteApplication contexte = construire_contexte(std::move(url_developpement));
  const kestro::Aiguillage aiguillage = [&etat](const std::string& nom, const nlohmann::json& arguments,
                                                kestro::CanalReponse reponse) {
    kestro::repondre_commande(etat, nom, arguments, std::move(reponse));
  };

  if (sans_fenetre) {
    // Standard input read through the stream's own buffer, a large block at a time, rather than
    // one C stdio call per byte: a command line can carry a snapshot of several megabytes. A pipe
    // that holds such a line in fewer pieces wakes this process fewer times.
    std::ios::sync_with_stdio(false);
    std::cin.tie(nullptr);
    static char tampon_entree[1 << 20];
    std::cin.rdbuf()->pubsetbuf(tampon_entree, sizeof tampon_entree);
    ::fcntl(STDIN_FILENO, F_SETPIPE_SZ, 1 << 20);
    const int statut = kestro::executer_canal_sans_fenetre(std::cin, stdout, aiguillage, pool);
    relais.attendre_inactivite();  // relayed requests answer on their own threads
    // The LAN server's threads may still run: end here rather than destroy what they use.
    std::fflush(nullptr);
    std::_Exit(statut);
  }

  // Once the window opened, lancer_fenetre ends the process itself when the window closes.
  std::string erreur;
  const int statut = kestro::lancer_fenetre(contexte, aiguillage, options, erreur);
  if (statut < 0) {
    std::fprintf(stderr, "Erreur au démarrage de l'application KESTRO: %s\n", erreur.c_str());
    return kStatutEchecDemarrage;
  }
  return statut;
}
