// Memory of the relay for a collaborator copy inside the host, printed (run on demand: build with
// -DKESTRO_BENCH=ON, then run kestro_bench_relais). An owner's server on loopback answers a large
// snapshot; each reading runs in a child process of its own, which reports how far its peak
// resident memory rose while it relayed the answer, beside a reading written the plain way
// (appended, cut, repaired, copied into a tree, written out), measured the same way in the same run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "commun/json_texte.h"
#include "commun/texte_utf8.h"
#include "lan/prise_wifi.h"
#include "lan/relais_wifi.h"

using namespace kestro;

namespace {

// Peak resident memory of this process so far, in KiB (VmHWM).
long pic_resident_kio() {
  std::ifstream statut("/proc/self/status");
  std::string ligne;
  while (std::getline(statut, ligne)) {
    if (ligne.rfind("VmHWM:", 0) == 0) return std::strtol(ligne.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// The plain reading: every byte appended to a growing text, the body cut out as a new text,
// repaired into another, put in a JSON tree, and written out.
std::string lecture_simple(std::uint16_t port) {
  Prise prise = connecter_tcp("127.0.0.2", port, 2000);
  const std::string envoi = "GET /api/wifi/snapshot HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
  envoyer_tout(prise.fd(), envoi);
  std::string recu;
  char tampon[16384];
  for (;;) {
    const ssize_t n = ::recv(prise.fd(), tampon, sizeof tampon, 0);
    if (n <= 0) break;
    recu.append(tampon, static_cast<std::size_t>(n));
  }
  const std::size_t fin = recu.find("\r\n\r\n");
  std::string corps = recu.substr(fin + 4);
  return json_compact(nlohmann::json{{"corps", utf8_avec_remplacement(corps)}, {"status", 200}, {"type", "application/json"}});
}

std::string lecture_relais(std::uint16_t port) {
  RelaisWifi relais({.port_serveur = port});
  RequeteRelaisWifi requete;
  requete.methode = "GET";
  requete.url = "http://127.0.0.2:" + std::to_string(port) + "/api/wifi/snapshot";
  return relais.relayer(requete).texte;
}

// Runs one reading in a child process; answers the rise of its peak resident memory, in MiB.
double mesurer(const std::function<std::string(std::uint16_t)>& lecture, std::uint16_t port, std::size_t attendu) {
  int tube[2];
  if (::pipe(tube) != 0) return -1;
  const pid_t fils = ::fork();
  if (fils == 0) {
    ::close(tube[0]);
    const long avant = pic_resident_kio();
    const std::string sortie = lecture(port);
    long hausse = pic_resident_kio() - avant;
    if (sortie.size() < attendu) hausse = -1;
    (void)!::write(tube[1], &hausse, sizeof hausse);
    ::_exit(0);
  }
  ::close(tube[1]);
  long hausse = -1;
  (void)!::read(tube[0], &hausse, sizeof hausse);
  ::close(tube[0]);
  ::waitpid(fils, nullptr, 0);
  return hausse < 0 ? -1 : hausse / 1024.0;
}

}  // namespace

int main() {
  double charge[3] = {0, 0, 0};
  if (::getloadavg(charge, 3) == 3) std::printf("charge de la machine : %.2f %.2f %.2f\n", charge[0], charge[1], charge[2]);

  // A snapshot of 60 MiB, its texts full of quotes as a residence's records are.
  std::string corps;
  corps.reserve(60u << 20);
  while (corps.size() < (60u << 20)) corps += "{\"id\":\"r-0001\",\"nom\":\"Fall\",\"note\":\"Chambre \\\"12\\\"\"},";
  const std::string reponse = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                              std::to_string(corps.size()) + "\r\nConnection: close\r\n\r\n" + corps;

  const int ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  ::inet_pton(AF_INET, "127.0.0.2", &a.sin_addr);
  ::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(ecoute, 8);
  socklen_t t = sizeof a;
  ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &t);
  const std::uint16_t port = ntohs(a.sin_port);
  std::thread serveur([&] {
    for (int i = 0; i < 4; ++i) {
      const int c = ::accept(ecoute, nullptr, nullptr);
      char tampon[4096];
      ::recv(c, tampon, sizeof tampon, 0);
      envoyer_tout(c, reponse);
      ::close(c);
    }
  });

  std::printf("\nRelais d'une réponse de %.0f Mio : hausse du pic de mémoire résidente\n", corps.size() / 1048576.0);
  // Alternated twice, each in a fresh child process.
  for (int tour = 0; tour < 2; ++tour) {
    const double simple = mesurer(lecture_simple, port, corps.size());
    const double relais = mesurer(lecture_relais, port, corps.size());
    std::printf("  tour %d : lecture simple %.0f Mio, relais %.0f Mio (rapport %.2f ; %.2f fois la réponse)\n", tour + 1,
                simple, relais, relais / simple, relais / (corps.size() / 1048576.0));
  }
  serveur.join();
  ::close(ecoute);
}
