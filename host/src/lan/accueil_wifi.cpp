#include "lan/accueil_wifi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <thread>

#include "lan/connexion_wifi.h"

namespace kestro {

namespace {

using namespace std::chrono_literals;

// The workers stay for the life of their start: a connection costs no thread creation, and each
// worker's memory is reused from one connection to the next.
void ouvrier_wifi(std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation) {
  WifiRuntime& r = *runtime;
  const auto en_service = [&] { return r.en_marche.load() && r.generation.load() == generation; };
  std::unique_lock verrou(r.verrou_connexions);
  while (true) {
    if (r.connexions_en_attente.empty()) {
      // Stopped (or restarted) and nothing left to serve: this worker ends. The flag is cleared
      // without any notice, hence the bounded wait.
      if (!en_service()) break;
      r.connexion_a_servir.wait_for(verrou, 250ms);
      continue;
    }
    const WifiRuntime::ConnexionAcceptee connexion = r.connexions_en_attente.front();
    r.connexions_en_attente.pop_front();
    verrou.unlock();
    traiter_connexion_wifi(Prise(connexion.fd), r, connexion.acceptee_le);
    verrou.lock();
    --r.connexions_actives;
    if (auto it = r.connexions_par_adresse.find(connexion.adresse); it != r.connexions_par_adresse.end()) {
      if (--it->second == 0) r.connexions_par_adresse.erase(it);
    }
    r.fin_connexion.notify_all();
  }
  --r.ouvriers_vivants;
  r.fin_connexion.notify_all();
}

// Starts the workers; answers how many could be started.
unsigned lancer_ouvriers(const std::shared_ptr<WifiRuntime>& runtime, std::uint64_t generation) {
  unsigned lances = 0;
  for (; lances < runtime->configuration.connexions_max; ++lances) {
    {
      std::lock_guard verrou(runtime->verrou_connexions);
      ++runtime->ouvriers_vivants;
    }
    try {
      std::thread(ouvrier_wifi, runtime, generation).detach();
    } catch (const std::exception&) {
      // No more threads to be had: the server goes on with those it has.
      std::lock_guard verrou(runtime->verrou_connexions);
      --runtime->ouvriers_vivants;
      runtime->fin_connexion.notify_all();
      break;
    }
  }
  return lances;
}

}  // namespace

void boucle_acceptation_wifi(Prise ecoute, std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation) {
  WifiRuntime& r = *runtime;
  const auto en_service = [&] { return r.en_marche.load() && r.generation.load() == generation; };
  const unsigned places = lancer_ouvriers(runtime, generation);
  while (en_service()) {
    {
      std::unique_lock verrou(r.verrou_connexions);
      if (r.connexions_actives >= places) {
        r.fin_connexion.wait_for(verrou, 30ms);
        continue;
      }
    }
    sockaddr_in pair{};
    socklen_t taille = sizeof pair;
    // Blocking, unlike the listener.
    const int fd = ::accept4(ecoute.fd(), reinterpret_cast<sockaddr*>(&pair), &taille, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) {
        // Waiting on the listener rather than sleeping: a connection is taken at once, a stop
        // seen within 30 ms.
        pollfd attente{ecoute.fd(), POLLIN, 0};
        ::poll(&attente, 1, 30);
      } else {
        std::this_thread::sleep_for(60ms);
      }
      continue;
    }
    const std::uint32_t adresse = pair.sin_family == AF_INET ? ntohl(pair.sin_addr.s_addr) : 0;
    std::unique_lock verrou(r.verrou_connexions);
    unsigned& de_cette_adresse = r.connexions_par_adresse[adresse];
    if (de_cette_adresse >= r.configuration.connexions_par_adresse_max) {
      verrou.unlock();
      ::close(fd);
      continue;
    }
    ++de_cette_adresse;
    ++r.connexions_actives;
    r.connexions_en_attente.push_back({fd, adresse, std::chrono::steady_clock::now()});
    r.connexion_a_servir.notify_one();
  }
  // The workers see the stop at once rather than at their next wake-up.
  std::lock_guard verrou(r.verrou_connexions);
  r.connexion_a_servir.notify_all();
}

void attendre_fin_connexions_wifi(WifiRuntime& runtime) {
  std::unique_lock verrou(runtime.verrou_connexions);
  runtime.fin_connexion.wait(verrou, [&] {
    const bool en_service = runtime.en_marche.load();
    return runtime.connexions_actives == 0 && (en_service || runtime.ouvriers_vivants == 0);
  });
}

}  // namespace kestro
