#include "lan/accueil_wifi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "lan/connexion_wifi.h"
#include "lan/requete_http.h"
#include "lan/tenues_wifi.h"
#include "platform/memoire.h"

namespace kestro {

namespace {

using namespace std::chrono_literals;
using Horloge = std::chrono::steady_clock;

// Silence allowed while a request is being sent, and while a reply waits for its reader.
constexpr auto DELAI_LECTURE = 5s;
constexpr auto DELAI_ECRITURE = 5s;
// The loop wakes at least this often: to see a stop, and to close connections whose time is up.
constexpr int PERIODE_BOUCLE_MS = 30;
// Work done for one connection per wake-up, so that every connection is read in turn.
constexpr int LECTURES_PAR_EVEIL = 16;
constexpr int ACCEPTATIONS_PAR_EVEIL = 32;
constexpr std::size_t LECTURE_CORPS_MAX = 65536;
// Free memory is handed back to the system once this much held for connections was let go, or
// requests with this much body were answered (what the routes built for them, in the workers'
// memory, is then let go), or every connection of a busy spell closed; at most once per pause.
constexpr std::size_t OCTETS_LIBERES_A_RENDRE = 16u << 20;
constexpr std::size_t OCTETS_SERVIS_A_RENDRE = 4u << 20;
constexpr std::size_t CONNEXIONS_AVANT_RENDU = 64;
constexpr auto PAUSE_ENTRE_RENDUS = 1s;
// An accept that fails for want of descriptors is tried again after this pause.
constexpr auto PAUSE_APRES_ERREUR = 60ms;

// Descriptors kept for everything else the process opens (files, pipes, the relay, discovery).
constexpr rlim_t DESCRIPTEURS_RESERVES = 256;

constexpr std::uint64_t ID_ECOUTE = 0;
constexpr std::uint64_t ID_REVEIL = 1;

// What a worker does for the loop: answer a request read whole (once the loop has ended, finish a
// reply); or, from the head of a request whose body is still in the socket (`requete` is then the
// head; the loop keeps the connection), check the session that must vouch for the body, or build
// the reply of a request that reads no body.
enum class Travail { Requete, Session, SansCorps };

struct Tache {
  int fd = -1;
  std::uint64_t id = 0;
  std::uint32_t adresse = 0;
  std::optional<RequeteHttp> requete;
  EnvoiReponse envoi;
  bool adresse_liberee = false;
  OctetsComptes compte_requete;  // the request's bytes, until its reply is built
  Travail travail = Travail::Requete;
};

// What a worker hands back to the loop: a connection it closed, or a reply the socket did not
// take whole, which the loop finishes without tying up the worker; or, for a head: the body may
// come, or the reply to send while the body is read and dropped, or no answer at all.
struct Retour {
  enum class Issue { Fermee, Envoi, Admise, SurLaTete, Echec };
  std::uint64_t id = 0;
  Issue issue = Issue::Fermee;
  EnvoiReponse envoi;
  bool adresse_liberee = false;
};

// Shared by the loop of one start and its workers.
struct Guichet {
  std::mutex verrou;
  std::condition_variable tache_prete;
  std::deque<Tache> taches;
  std::deque<Retour> retours;
  bool boucle_active = true;
  int reveil = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // the loop waits on it for the returns

  Guichet() = default;
  Guichet(const Guichet&) = delete;
  Guichet& operator=(const Guichet&) = delete;
  ~Guichet() {
    if (reveil >= 0) ::close(reveil);
  }
  void reveiller_boucle() const {
    const std::uint64_t un = 1;
    [[maybe_unused]] const ssize_t n = ::write(reveil, &un, sizeof un);
  }
};

// Dropped once the loop has ended: it closed every connection it still held.
void rendre_a_la_boucle(Guichet& guichet, Retour retour) {
  std::unique_lock verrou(guichet.verrou);
  if (!guichet.boucle_active) return;
  guichet.retours.push_back(std::move(retour));
  verrou.unlock();
  guichet.reveiller_boucle();
}

void liberer_adresse(WifiRuntime& r, std::uint32_t adresse) {
  std::lock_guard verrou(r.verrou_connexions);
  if (auto it = r.connexions_par_adresse.find(adresse); it != r.connexions_par_adresse.end()) {
    if (--it->second == 0) r.connexions_par_adresse.erase(it);
  }
}

// The counts are released before the peer can see the connection end: a device that reconnects
// at once is never refused for the connection it has just finished.
void fermer_connexion(WifiRuntime& r, int fd, std::uint32_t adresse, bool adresse_liberee) {
  if (!adresse_liberee) liberer_adresse(r, adresse);
  {
    std::lock_guard verrou(r.verrou_connexions);
    --r.connexions_actives;
    r.fin_connexion.notify_all();
  }
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

// Once the loop has ended (the server stopped), a worker finishes a reply itself, each write
// waiting 5 s at most.
EtatEnvoi finir_envoi(int fd, EnvoiReponse& envoi, const std::function<void()>& avant_dernier_octet) {
  while (true) {
    const EtatEnvoi etat = poursuivre_envoi(fd, envoi, avant_dernier_octet);
    if (etat != EtatEnvoi::Attente) return etat;
    pollfd attente{fd, POLLOUT, 0};
    const int pret = ::poll(&attente, 1, static_cast<int>(std::chrono::milliseconds(DELAI_ECRITURE).count()));
    if (pret == 0 || (pret < 0 && errno != EINTR)) return EtatEnvoi::Echec;
  }
}

std::string adresse_texte(std::uint32_t adresse) {
  in_addr pair{};
  pair.s_addr = htonl(adresse);
  return texte_ipv4(pair);
}

// What a request's head decides that needs a worker (see `Travail`); the verdict goes to the loop,
// which holds the connection meanwhile.
void traiter_tete(WifiRuntime& r, Guichet& guichet, Tache& t) {
  Retour retour{t.id, Retour::Issue::Admise, {}, false};
  try {
    std::optional<ReponseHttp> reponse = t.travail == Travail::SansCorps
                                             ? repondre_requete_wifi(r, *t.requete, adresse_texte(t.adresse))
                                             : verifier_session_tete(r, *t.requete);
    if (reponse) {
      retour.envoi = preparer_envoi(std::move(*reponse), r.octets_retenus);
      retour.issue = Retour::Issue::SurLaTete;
    }
  } catch (...) {
    retour = Retour{t.id, Retour::Issue::Echec, {}, false};
  }
  t.requete.reset();
  rendre_a_la_boucle(guichet, std::move(retour));
}

void servir_tache(WifiRuntime& r, Guichet& guichet, Tache& t) {
  if (t.travail != Travail::Requete) return traiter_tete(r, guichet, t);
  const auto liberer = [&] {
    liberer_adresse(r, t.adresse);
    t.adresse_liberee = true;
  };
  EtatEnvoi etat = EtatEnvoi::Echec;
  try {
    if (t.requete) {
      t.envoi = preparer_envoi(repondre_requete_wifi(r, *t.requete, adresse_texte(t.adresse)), r.octets_retenus);
      t.requete.reset();
      t.compte_requete = OctetsComptes();
    }
    etat = poursuivre_envoi(t.fd, t.envoi, liberer);
    if (etat == EtatEnvoi::Attente) {
      std::unique_lock verrou(guichet.verrou);
      if (guichet.boucle_active) {
        guichet.retours.push_back({t.id, Retour::Issue::Envoi, std::move(t.envoi), t.adresse_liberee});
        verrou.unlock();
        guichet.reveiller_boucle();
        return;
      }
      verrou.unlock();
      etat = finir_envoi(t.fd, t.envoi, liberer);
    }
  } catch (...) {
    // Out of memory or the like: this connection ends without a (whole) reply, the server goes on.
  }
  // What the connection held is let go before the peer can see its end.
  t.envoi = EnvoiReponse();
  t.requete.reset();
  t.compte_requete = OctetsComptes();
  fermer_connexion(r, t.fd, t.adresse, t.adresse_liberee);
  rendre_a_la_boucle(guichet, {t.id, Retour::Issue::Fermee, {}, true});
}

// The workers stay for the life of their start: a request costs no thread creation, and each
// worker's memory is reused from one request to the next. A worker may wait (on the state lock,
// on a save), never on a client: the loop reads every request whole before handing it over.
void ouvrier_wifi(std::shared_ptr<WifiRuntime> runtime, std::shared_ptr<Guichet> guichet) {
  WifiRuntime& r = *runtime;
  std::unique_lock verrou(guichet->verrou);
  while (true) {
    if (guichet->taches.empty()) {
      if (!guichet->boucle_active) break;
      guichet->tache_prete.wait(verrou);
      continue;
    }
    Tache tache = std::move(guichet->taches.front());
    guichet->taches.pop_front();
    verrou.unlock();
    servir_tache(r, *guichet, tache);
    verrou.lock();
  }
  verrou.unlock();
  std::lock_guard fin(r.verrou_connexions);
  --r.ouvriers_vivants;
  r.fin_connexion.notify_all();
}

// Starts the workers; answers how many could be started.
unsigned lancer_ouvriers(const std::shared_ptr<WifiRuntime>& runtime, const std::shared_ptr<Guichet>& guichet) {
  unsigned lances = 0;
  for (; lances < runtime->configuration.ouvriers; ++lances) {
    {
      std::lock_guard verrou(runtime->verrou_connexions);
      ++runtime->ouvriers_vivants;
    }
    try {
      std::thread(ouvrier_wifi, runtime, guichet).detach();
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

// Connections the process can hold open: the configured number, within the descriptors the
// system allows (the allowance is raised to its ceiling when that is needed).
std::size_t places_de_connexion(std::size_t voulues) {
  rlimit limite{};
  if (::getrlimit(RLIMIT_NOFILE, &limite) != 0) return voulues;
  const rlim_t besoin = static_cast<rlim_t>(voulues) + DESCRIPTEURS_RESERVES;
  if (limite.rlim_cur != RLIM_INFINITY && limite.rlim_cur < besoin) {
    rlimit relevee = limite;
    relevee.rlim_cur = limite.rlim_max == RLIM_INFINITY ? besoin : std::min(besoin, limite.rlim_max);
    if (::setrlimit(RLIMIT_NOFILE, &relevee) == 0) limite = relevee;
  }
  if (limite.rlim_cur == RLIM_INFINITY || limite.rlim_cur >= besoin) return voulues;
  const rlim_t possibles = limite.rlim_cur > 2 * DESCRIPTEURS_RESERVES ? limite.rlim_cur - DESCRIPTEURS_RESERVES
                                                                         : limite.rlim_cur / 2;
  return std::max<std::size_t>(1, static_cast<std::size_t>(possibles));
}

class BoucleConnexions {
 public:
  BoucleConnexions(WifiRuntime& runtime, Guichet& guichet, Prise ecoute)
      : r_(runtime),
        guichet_(guichet),
        ecoute_(std::move(ecoute)),
        epoll_(::epoll_create1(EPOLL_CLOEXEC)),
        places_(places_de_connexion(runtime.configuration.connexions_max)) {}

  // Watches the listener and the workers' returns; false when the loop cannot run.
  bool preparer() {
    return epoll_.valide() && guichet_.reveil >= 0 && surveiller(ecoute_.fd(), ID_ECOUTE, EPOLLIN) &&
           surveiller(guichet_.reveil, ID_REVEIL, EPOLLIN);
  }

  void tourner(const std::function<bool()>& en_service) {
    epoll_event evenements[128];
    while (en_service()) {
      ajuster_ecoute();
      const int n = ::epoll_wait(epoll_.fd(), evenements, 128, PERIODE_BOUCLE_MS);
      for (int i = 0; i < n; ++i) {
        const std::uint64_t id = evenements[i].data.u64;
        if (id == ID_ECOUTE) {
          accepter();
        } else if (id == ID_REVEIL) {
          prendre_retours();
        } else if (auto it = connexions_.find(id); it != connexions_.end()) {
          if (it->second.phase == Phase::Lecture) lire(it);
          else if (it->second.phase == Phase::Ecart) poursuivre_ecart(it);
          else if (it->second.phase == Phase::Ecriture) ecrire(it);
        }
      }
      respecter_budget();
      echeances();
    }
    terminer();
  }

 private:
  // Reading the request; waiting for a worker to act on its head (the body waits in the socket);
  // answered from its head: the reply goes out while the rest of the request is read and dropped;
  // being answered by a worker; its reply being written.
  enum class Phase { Lecture, Tete, Ecart, Service, Ecriture };
  // The phases of a request still arriving, which may be closed to make room.
  static bool arrive_encore(Phase phase) {
    return phase == Phase::Lecture || phase == Phase::Tete || phase == Phase::Ecart;
  }
  using Manque = TenuesParAdresse::Manque;
  using Sorte = TenuesParAdresse::Sorte;
  struct Connexion {
    int fd = -1;
    std::uint32_t adresse = 0;
    Phase phase = Phase::Lecture;
    LecteurRequeteHttp lecteur;
    OctetsComptes compte;  // the reader's bytes
    Horloge::time_point acceptee_le, derniere_activite;
    Horloge::time_point tete_confiee_le;  // when a worker was asked to act on its head
    EnvoiReponse envoi;
    bool adresse_liberee = false;
    std::size_t octets_requete = 0;  // what its request held when a worker took it
    bool corps_admis = false;        // its head let its body in
    // Answered from its head: the body's bytes still to read and drop, and whether the reply has
    // gone whole.
    std::uint64_t reste_a_ecarter = 0;
    bool reponse_tete_envoyee = false;
    // While it reads: whether the loop watches it, and for what.
    bool inscrite = false;
    std::uint32_t evenements = 0;
  };
  // Ordered by id, that is by acceptance: the first reading one is the oldest.
  using Table = std::map<std::uint64_t, Connexion>;

  bool surveiller(int fd, std::uint64_t id, std::uint32_t evenements, int operation = EPOLL_CTL_ADD) const {
    epoll_event e{};
    e.events = evenements;
    e.data.u64 = id;
    return ::epoll_ctl(epoll_.fd(), operation, fd, &e) == 0;
  }

  // Listening while a slot is free or can be freed, and not during a pause after an error.
  void ajuster_ecoute() {
    const bool voulue = Horloge::now() >= reprise_acceptation_ &&
                        (connexions_.size() < places_ || en_lecture_ > 0);
    if (voulue == ecoute_active_) return;
    if (surveiller(ecoute_.fd(), ID_ECOUTE, voulue ? static_cast<std::uint32_t>(EPOLLIN) : 0u, EPOLL_CTL_MOD)) ecoute_active_ = voulue;
  }

  void accepter() {
    for (int i = 0; i < ACCEPTATIONS_PAR_EVEIL; ++i) {
      if (connexions_.size() >= places_ && en_lecture_ == 0) return;
      sockaddr_in pair{};
      socklen_t taille = sizeof pair;
      const int fd = ::accept4(ecoute_.fd(), reinterpret_cast<sockaddr*>(&pair), &taille, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) reprise_acceptation_ = Horloge::now() + PAUSE_APRES_ERREUR;
        return;
      }
      const std::uint32_t adresse = pair.sin_family == AF_INET ? ntohl(pair.sin_addr.s_addr) : 0;
      {
        std::lock_guard verrou(r_.verrou_connexions);
        unsigned& de_cette_adresse = r_.connexions_par_adresse[adresse];
        if (de_cette_adresse >= r_.configuration.connexions_par_adresse_max) {
          ::close(fd);
          continue;
        }
        ++de_cette_adresse;
        ++r_.connexions_actives;
      }
      // Every slot taken: the address holding the most requests still arriving makes room.
      if (connexions_.size() >= places_ &&
          !fermer_pour(tenues_.a_fermer(Manque::Places, TenuesParAdresse::Demandeur{adresse, 0, 0, 1}))) {
        fermer_connexion(r_, fd, adresse, false);
        continue;
      }
      const std::uint64_t id = prochain_id_++;
      const auto maintenant = Horloge::now();
      Connexion& c = connexions_[id];
      c.fd = fd;
      c.adresse = adresse;
      c.acceptee_le = c.derniere_activite = maintenant;
      c.compte = OctetsComptes(r_.octets_retenus, 0);
      ++en_lecture_;
      tenues_.tenir(id, adresse, Sorte::Tete, 0);
      if (const auto it = connexions_.find(id); !regarder(it, EPOLLIN)) fermer(it);
    }
  }

  void lire(Table::iterator it) {
    Connexion& c = it->second;
    char tampon[LECTURE_CORPS_MAX];
    const auto en_cours = [&] {
      const auto etat = c.lecteur.etat();
      return etat == LecteurRequeteHttp::Etat::Tete || etat == LecteurRequeteHttp::Etat::Corps;
    };
    for (int i = 0; i < LECTURES_PAR_EVEIL && en_cours(); ++i) {
      const std::size_t voulu = c.lecteur.etat() == LecteurRequeteHttp::Etat::Corps
                                    ? std::min(LECTURE_CORPS_MAX, c.lecteur.corps_manquant())
                                    : TAILLE_LECTURE_HTTP;
      const ssize_t n = ::recv(c.fd, tampon, voulu, 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        // The peer closed or the connection failed: a short body leaves the request incomplete.
        c.lecteur.fin_de_flux();
        break;
      }
      const std::string_view recu(tampon, static_cast<std::size_t>(n));
      const bool dans_tete = c.lecteur.etat() == LecteurRequeteHttp::Etat::Tete;
      // Header bytes are kept once the heads' part has room for them.
      if (dans_tete && !faire_place(Manque::Tetes, en_plus(c.lecteur.octets_retenus_apres(recu.size()), c), it)) {
        return fermer(it);
      }
      c.lecteur.recevoir(recu);
      c.derniere_activite = Horloge::now();
      if (!dans_tete) continue;
      compter_octets(it);
      if (c.lecteur.etat() == LecteurRequeteHttp::Etat::Corps && !suivre_la_tete(it)) return;
    }
    compter_octets(it);
    conclure_lecture(it);
  }

  // The header is read and a body is still to come: what the head decides (see `DecisionTete`).
  // True when the body is read on.
  bool suivre_la_tete(Table::iterator it) {
    DecisionTete decision = decider_sur_la_tete(it->second.lecteur.requete());
    switch (decision.suite) {
      case DecisionTete::Suite::Corps:
        if (admettre_corps(it)) return true;
        fermer(it);
        return false;
      case DecisionTete::Suite::Session:
        confier_la_tete(it, Travail::Session);
        return false;
      case DecisionTete::Suite::SansCorps:
        confier_la_tete(it, Travail::SansCorps);
        return false;
      case DecisionTete::Suite::Refus:
        repondre_sans_le_corps(it, preparer_envoi(std::move(*decision.refus), r_.octets_retenus),
                               it->second.lecteur.corps_manquant());
        return false;
    }
    return false;
  }

  // A worker checks the session, or builds the reply, from the head; the loop reads nothing of the
  // body meanwhile (nor watches the socket: a peer gone is seen once the verdict is in).
  void confier_la_tete(Table::iterator it, Travail travail) {
    Connexion& c = it->second;
    ::epoll_ctl(epoll_.fd(), EPOLL_CTL_DEL, c.fd, nullptr);
    c.inscrite = false;
    compter_octets(it);
    c.phase = Phase::Tete;
    c.tete_confiee_le = Horloge::now();
    Tache tache{c.fd, it->first, c.adresse, c.lecteur.tete(), {}, false, {}, travail};
    {
      std::lock_guard verrou(guichet_.verrou);
      guichet_.taches.push_back(std::move(tache));
    }
    guichet_.tache_prete.notify_one();
  }

  // The session holds: the body is read, under the cap, as for any request.
  void reprendre_lecture(Table::iterator it) {
    Connexion& c = it->second;
    c.phase = Phase::Lecture;
    if (!admettre_corps(it) || !regarder(it, EPOLLIN)) fermer(it);
  }

  // The time a head waited for a worker (a busy server, the state lock held by others) is the
  // server's, not the sender's: it counts neither as silence nor against the request's time.
  static void decompter_attente_du_serveur(Connexion& c) {
    const auto attente = Horloge::now() - c.tete_confiee_le;
    c.acceptee_le += attente;
    c.derniere_activite += attente;
  }

  // The reply decided without the request's body goes out at once; the rest of the request (at
  // most `a_ecarter` bytes) is read and dropped, so that closing does not reset the connection
  // under a reply the peer has not read yet.
  void repondre_sans_le_corps(Table::iterator it, EnvoiReponse envoi, std::uint64_t a_ecarter) {
    Connexion& c = it->second;
    c.reste_a_ecarter = a_ecarter;
    c.lecteur = LecteurRequeteHttp();  // what came of the body
    c.compte.fixer(0);
    c.envoi = std::move(envoi);
    c.phase = Phase::Ecart;
    tenues_.tenir(it->first, c.adresse, Sorte::Tete, c.envoi.compte.octets());
    poursuivre_ecart(it);
  }

  void poursuivre_ecart(Table::iterator it) {
    Connexion& c = it->second;
    if (!c.reponse_tete_envoyee) {
      const std::size_t avant = c.envoi.envoye;
      const EtatEnvoi etat = poursuivre_envoi(c.fd, c.envoi, [] {});
      if (etat == EtatEnvoi::Echec) return fermer(it);
      if (c.envoi.envoye != avant) c.derniere_activite = Horloge::now();
      if (etat == EtatEnvoi::Fini) {
        // The peer sees the reply end now, whatever it still sends.
        ::shutdown(c.fd, SHUT_WR);
        c.reponse_tete_envoyee = true;
        c.envoi = EnvoiReponse();
        tenues_.tenir(it->first, c.adresse, Sorte::Tete, 0);
      }
    }
    char tampon[LECTURE_CORPS_MAX];
    for (int i = 0; i < LECTURES_PAR_EVEIL && c.reste_a_ecarter > 0; ++i) {
      const ssize_t n = ::recv(c.fd, tampon, static_cast<std::size_t>(std::min<std::uint64_t>(sizeof tampon, c.reste_a_ecarter)), 0);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        c.reste_a_ecarter = 0;  // the peer closed
        break;
      }
      c.reste_a_ecarter -= static_cast<std::uint64_t>(n);
      c.derniere_activite = Horloge::now();
    }
    surveiller_ecart(it);
  }

  // Closes a request answered from its head once its reply has gone and its body been read (or
  // given up on); otherwise watches what is left to do.
  void surveiller_ecart(Table::iterator it) {
    Connexion& c = it->second;
    if (c.reponse_tete_envoyee && c.reste_a_ecarter == 0) return fermer(it);
    const std::uint32_t voulus = (c.reste_a_ecarter > 0 ? static_cast<std::uint32_t>(EPOLLIN) : 0u) |
                                 (c.reponse_tete_envoyee ? 0u : static_cast<std::uint32_t>(EPOLLOUT));
    if ((voulus != c.evenements || !c.inscrite) && !regarder(it, voulus)) fermer(it);
  }

  // Watches the reading connection for `evenements` (registered with the loop, or again).
  bool regarder(Table::iterator it, std::uint32_t evenements) {
    Connexion& c = it->second;
    if (!surveiller(c.fd, it->first, evenements, c.inscrite ? EPOLL_CTL_MOD : EPOLL_CTL_ADD)) return false;
    c.inscrite = true;
    c.evenements = evenements;
    return true;
  }

  // What its reader holds, in the heads' part of the cap until its head lets its body in.
  void compter_octets(Table::iterator it) {
    Connexion& c = it->second;
    c.compte.fixer(c.lecteur.octets_retenus());
    tenues_.tenir(it->first, c.adresse, c.corps_admis ? Sorte::Requete : Sorte::Tete, c.compte.octets());
  }

  // What a connection asks for beyond what it holds, to hold `octets`.
  static std::size_t en_plus(std::size_t octets, const Connexion& c) {
    return octets > c.compte.octets() ? octets - c.compte.octets() : 0;
  }

  // The head lets in a body still to come: its whole length is counted (and allocated) at once,
  // room being made in the bodies' part of the cap; when none can be made, the request is refused
  // (closed without a reply, as a request pushed out by the cap).
  bool admettre_corps(Table::iterator it) {
    Connexion& c = it->second;
    c.corps_admis = true;
    compter_octets(it);
    const std::size_t annonce = static_cast<std::size_t>(c.lecteur.requete().longueur_contenu);
    if (!faire_place(Manque::Octets, en_plus(annonce, c), it)) return false;
    c.lecteur.reserver_corps();
    compter_octets(it);
    return true;
  }

  void conclure_lecture(Table::iterator it) {
    const LecteurRequeteHttp& lecteur = it->second.lecteur;
    switch (lecteur.etat()) {
      case LecteurRequeteHttp::Etat::Complete: return confier(it);
      case LecteurRequeteHttp::Etat::Abandon: return fermer(it);
      // A body cut short is never acted on: the sender is told, and what may still come of it is
      // read and dropped.
      case LecteurRequeteHttp::Etat::Incomplete:
        return repondre_sans_le_corps(it, preparer_envoi(reponse_requete_incomplete(lecteur.tete()), r_.octets_retenus),
                                      lecteur.corps_manquant());
      // A body that cannot be framed: refused, and what follows the head (at most what a body may
      // be) read and dropped. A body larger than any taken: refused, and the rest of what it
      // announced read and dropped, within the request's time, so that a sender that finishes
      // sending it reads the refusal on a connection closed without a reset.
      case LecteurRequeteHttp::Etat::Refus:
        return repondre_sans_le_corps(it, preparer_envoi(reponse_cadrage_refuse(lecteur.tete()), r_.octets_retenus),
                                      lecteur.requete().refus_cadrage == 413 ? lecteur.corps_manquant() : CORPS_MAX_HTTP);
      case LecteurRequeteHttp::Etat::Tete:
      case LecteurRequeteHttp::Etat::Corps: return;
    }
  }

  // The request is whole: a worker answers it, the loop no longer watches the connection.
  void confier(Table::iterator it) {
    Connexion& c = it->second;
    ::epoll_ctl(epoll_.fd(), EPOLL_CTL_DEL, c.fd, nullptr);
    tenues_.lacher(it->first);
    c.octets_requete = c.compte.octets();
    Tache tache{c.fd, it->first, c.adresse, c.lecteur.prendre_requete(), {}, false, std::move(c.compte)};
    c.lecteur = LecteurRequeteHttp();
    sortir_de_la_lecture(c);
    c.phase = Phase::Service;
    {
      std::lock_guard verrou(guichet_.verrou);
      guichet_.taches.push_back(std::move(tache));
    }
    guichet_.tache_prete.notify_one();
  }

  void ecrire(Table::iterator it) {
    Connexion& c = it->second;
    const std::size_t avant = c.envoi.envoye;
    const EtatEnvoi etat = poursuivre_envoi(c.fd, c.envoi, [&] {
      liberer_adresse(r_, c.adresse);
      c.adresse_liberee = true;
    });
    if (etat != EtatEnvoi::Attente) return fermer(it);
    if (c.envoi.envoye != avant) c.derniere_activite = Horloge::now();
  }

  void prendre_retours() {
    std::uint64_t compte = 0;
    [[maybe_unused]] const ssize_t n = ::read(guichet_.reveil, &compte, sizeof compte);
    std::deque<Retour> retours;
    {
      std::lock_guard verrou(guichet_.verrou);
      retours.swap(guichet_.retours);
    }
    for (Retour& retour : retours) {
      const auto it = connexions_.find(retour.id);
      if (it == connexions_.end()) continue;  // closed meanwhile, its verdict with it
      if (it->second.phase == Phase::Tete) decompter_attente_du_serveur(it->second);
      switch (retour.issue) {
        case Retour::Issue::Admise: reprendre_lecture(it); continue;
        case Retour::Issue::SurLaTete:
          repondre_sans_le_corps(it, std::move(retour.envoi), it->second.lecteur.corps_manquant());
          continue;
        case Retour::Issue::Echec: fermer(it); continue;
        case Retour::Issue::Fermee:
        case Retour::Issue::Envoi: break;
      }
      octets_servis_ += it->second.octets_requete;
      if (retour.issue == Retour::Issue::Fermee) {
        connexions_.erase(it);  // the worker closed it and released its counts
        continue;
      }
      Connexion& c = it->second;
      c.phase = Phase::Ecriture;
      c.envoi = std::move(retour.envoi);
      c.adresse_liberee = retour.adresse_liberee;
      c.derniere_activite = Horloge::now();
      if (reponse_propre(c)) tenues_.tenir(it->first, c.adresse, Sorte::Reponse, c.envoi.compte.octets());
      if (!surveiller(c.fd, it->first, EPOLLOUT)) fermer(it);
    }
  }

  void sortir_de_la_lecture(Connexion& c) {
    if (!arrive_encore(c.phase)) return;
    --en_lecture_;
  }

  void fermer(Table::iterator it) {
    Connexion& c = it->second;
    sortir_de_la_lecture(c);
    const int fd = c.fd;
    const std::uint32_t adresse = c.adresse;
    const bool adresse_liberee = c.adresse_liberee;
    // What the connection held is let go before the peer can see its end.
    tenues_.lacher(it->first);
    connexions_.erase(it);
    fermer_connexion(r_, fd, adresse, adresse_liberee);
  }

  // Closes the connection chosen to make room; false when none was.
  bool fermer_pour(std::optional<std::uint64_t> id) {
    const auto it = id ? connexions_.find(*id) : connexions_.end();
    if (it == connexions_.end()) return false;
    fermer(it);
    return true;
  }

  // A reply being written that holds a body of its own (bytes shared between replies are not).
  static bool reponse_propre(const Connexion& c) { return c.phase == Phase::Ecriture && !c.envoi.corps.empty(); }

  // The two parts of the cap of held bytes (see `ConfigurationWifi::octets_tetes_max`): what one
  // may hold, and what it holds (the rest of the cap holds, beside bodies and replies that may be
  // closed, what workers hold).
  std::size_t budget(Manque part) const {
    const std::size_t plafond = r_.configuration.octets_retenus_max;
    const std::size_t tetes = std::min(r_.configuration.octets_tetes_max, plafond);
    return part == Manque::Tetes ? tetes : plafond - tetes;
  }
  std::size_t tenus(Manque part) const {
    const std::size_t tetes = tenues_.octets(Manque::Tetes);
    if (part == Manque::Tetes) return tetes;
    const std::size_t tous = r_.octets_retenus.load();
    return tous - std::min(tetes, tous);
  }

  // Room for `voulu` more bytes for the request `demandeur` in its part of the cap: the address
  // holding the most of that part gives first, its requests still arriving, then its replies that
  // hold a body of their own (see `TenuesParAdresse`). False when the part stays passed (what
  // workers hold cannot be taken back here), or when the asker's own address, with what it asks
  // for, would hold the most and has nothing older left to give.
  bool faire_place(Manque part, std::size_t voulu, Table::iterator demandeur) {
    const auto trop = [&] { return tenus(part) + voulu > budget(part); };
    if (!trop()) return true;
    // Nobody is closed for a room that closing all of them would not give.
    const std::size_t liberables = tenues_.octets(part) - tenues_.octets_de(demandeur->first);
    if (tenus(part) - std::min(liberables, tenus(part)) + voulu > budget(part)) return false;
    const TenuesParAdresse::Demandeur qui{demandeur->second.adresse, demandeur->first, voulu, 0};
    while (trop()) {
      if (!fermer_pour(tenues_.a_fermer(part, qui))) return false;
    }
    return true;
  }

  // Held bytes stay within each part of the cap (as far as closing connections brings them back);
  // memory let go is given back to the system.
  void respecter_budget() {
    for (const Manque part : {Manque::Tetes, Manque::Octets}) {
      while (tenus(part) > budget(part) && fermer_pour(tenues_.a_fermer(part))) {
      }
    }
    const std::size_t retenus = r_.octets_retenus.load();
    pic_retenus_ = std::max(pic_retenus_, retenus);
    pic_connexions_ = std::max(pic_connexions_, connexions_.size());
    const bool liberes = pic_retenus_ - retenus >= OCTETS_LIBERES_A_RENDRE || octets_servis_ >= OCTETS_SERVIS_A_RENDRE;
    const bool au_calme = connexions_.empty() && pic_connexions_ >= CONNEXIONS_AVANT_RENDU;
    const auto maintenant = Horloge::now();
    if ((liberes || au_calme) && maintenant - dernier_rendu_ >= PAUSE_ENTRE_RENDUS) {
      plateforme::rendre_memoire_libre();
      dernier_rendu_ = maintenant;
      pic_retenus_ = retenus;
      pic_connexions_ = connexions_.size();
      octets_servis_ = 0;
    }
  }

  // A request must keep coming (5 s of silence at most) and be whole within its time (the time its
  // head waited for the server not counted); a reply must be taken (5 s without a byte taken at
  // most). A request whose body is then still short is answered as incomplete, never acted on.
  void echeances() {
    const auto maintenant = Horloge::now();
    if (maintenant - dernier_controle_ < std::chrono::milliseconds(PERIODE_BOUCLE_MS)) return;
    dernier_controle_ = maintenant;
    const auto delai_requete = std::chrono::milliseconds(r_.configuration.delai_requete_ms);
    for (auto it = connexions_.begin(); it != connexions_.end();) {
      const auto suivante = std::next(it);
      Connexion& c = it->second;
      const bool muette = maintenant - c.derniere_activite >= DELAI_LECTURE;
      const bool hors_delai = maintenant - c.acceptee_le >= delai_requete;
      if (c.phase == Phase::Lecture && (muette || hors_delai)) {
        c.lecteur.fin_de_flux();
        conclure_lecture(it);
      } else if (c.phase == Phase::Ecart && muette) {
        fermer(it);  // nothing read or taken for 5 s
      } else if (c.phase == Phase::Ecart && hors_delai) {
        // The request's time is up: its body is no longer waited for; a reply the peer is still
        // taking goes on (5 s without a byte taken at most).
        c.reste_a_ecarter = 0;
        surveiller_ecart(it);
      } else if (c.phase == Phase::Ecriture && maintenant - c.derniere_activite >= DELAI_ECRITURE) {
        fermer(it);
      }
      it = suivante;
    }
  }

  // Stopped: requests not yet whole are dropped; the workers answer those they hold and finish
  // the replies still being written.
  void terminer() {
    ecoute_ = Prise();
    for (auto it = connexions_.begin(); it != connexions_.end();) {
      const auto suivante = std::next(it);
      if (arrive_encore(it->second.phase)) fermer(it);
      it = suivante;
    }
    std::unique_lock verrou(guichet_.verrou);
    guichet_.boucle_active = false;
    for (Retour& retour : guichet_.retours) {
      const auto it = connexions_.find(retour.id);
      if (retour.issue != Retour::Issue::Envoi || it == connexions_.end()) continue;
      it->second.phase = Phase::Ecriture;
      it->second.envoi = std::move(retour.envoi);
      it->second.adresse_liberee = retour.adresse_liberee;
    }
    guichet_.retours.clear();
    for (auto& [id, c] : connexions_) {
      if (c.phase != Phase::Ecriture) continue;
      ::epoll_ctl(epoll_.fd(), EPOLL_CTL_DEL, c.fd, nullptr);
      guichet_.taches.push_back({c.fd, id, c.adresse, std::nullopt, std::move(c.envoi), c.adresse_liberee, {}});
    }
    connexions_.clear();
    tenues_.vider();
    verrou.unlock();
    guichet_.tache_prete.notify_all();
  }

  WifiRuntime& r_;
  Guichet& guichet_;
  Prise ecoute_;
  Prise epoll_;
  const std::size_t places_;
  Table connexions_;
  // What each address holds in the connections above that may be closed to make room.
  TenuesParAdresse tenues_;
  std::uint64_t prochain_id_ = 2;
  std::size_t en_lecture_ = 0;
  // Since memory was last given back: the most bytes held, the most connections open.
  std::size_t pic_retenus_ = 0;
  std::size_t pic_connexions_ = 0;
  std::size_t octets_servis_ = 0;  // bodies of the requests answered
  Horloge::time_point dernier_rendu_{};
  bool ecoute_active_ = true;
  Horloge::time_point reprise_acceptation_{};
  Horloge::time_point dernier_controle_{};
};

}  // namespace

void boucle_acceptation_wifi(Prise ecoute, std::shared_ptr<WifiRuntime> runtime, std::uint64_t generation) {
  WifiRuntime& r = *runtime;
  const auto en_service = [&] { return r.en_marche.load() && r.generation.load() == generation; };
  auto guichet = std::make_shared<Guichet>();
  BoucleConnexions boucle(r, *guichet, std::move(ecoute));
  if (lancer_ouvriers(runtime, guichet) > 0 && boucle.preparer()) {
    boucle.tourner(en_service);
    return;
  }
  // Nothing to serve with: the listen queue is left as it is until the stop.
  while (en_service()) std::this_thread::sleep_for(std::chrono::milliseconds(PERIODE_BOUCLE_MS));
  std::lock_guard verrou(guichet->verrou);
  guichet->boucle_active = false;
  guichet->tache_prete.notify_all();
}

void attendre_fin_connexions_wifi(WifiRuntime& runtime) {
  std::unique_lock verrou(runtime.verrou_connexions);
  runtime.fin_connexion.wait(verrou, [&] {
    const bool en_service = runtime.en_marche.load();
    return runtime.connexions_actives == 0 && (en_service || runtime.ouvriers_vivants == 0);
  });
}

}  // namespace kestro
