#pragma once
// Test helpers: run the built host (or any program) with a chosen environment, feed its input,
// collect its output; temporary folders; the fakes' journal.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace essais {

namespace fs = std::filesystem;

struct Execution {
  int statut = -1;
  std::string sortie;
  std::string erreurs;
};

// A started program and our ends of its pipes (-1 where there is none).
struct Lancement {
  pid_t pid = -1;
  int entree = -1;   // its standard input, written by us
  int sortie = -1;   // its standard output, read by us
  int erreurs = -1;  // its error output, read by us; -1 when it writes to ours
};

// Starts `arguments[0]` (an absolute path) with exactly `env`, its input and output on pipes, and
// its error output too with `capter_erreurs`. On failure, pid -1 and every pipe closed.
inline Lancement lancer(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
                        bool capter_erreurs) {
  int e[2], s[2], r[2] = {-1, -1};
  pipe2(e, O_CLOEXEC);
  pipe2(s, O_CLOEXEC);
  if (capter_erreurs) pipe2(r, O_CLOEXEC);
  posix_spawn_file_actions_t a;
  posix_spawn_file_actions_init(&a);
  posix_spawn_file_actions_adddup2(&a, e[0], 0);
  posix_spawn_file_actions_adddup2(&a, s[1], 1);
  if (capter_erreurs) posix_spawn_file_actions_adddup2(&a, r[1], 2);
  std::vector<std::string> env_textes;
  for (const auto& [k, v] : env) env_textes.push_back(k + "=" + v);
  std::vector<char*> argv, envp;
  for (const auto& x : arguments) argv.push_back(const_cast<char*>(x.c_str()));
  argv.push_back(nullptr);
  for (auto& x : env_textes) envp.push_back(x.data());
  envp.push_back(nullptr);
  Lancement l;
  const int code = posix_spawn(&l.pid, argv[0], &a, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&a);
  // The child's ends: it holds its own copies now.
  close(e[0]);
  close(s[1]);
  if (capter_erreurs) close(r[1]);
  if (code != 0) {
    close(e[1]);
    close(s[0]);
    if (capter_erreurs) close(r[0]);
    return {};
  }
  l.entree = e[1];
  l.sortie = s[0];
  l.erreurs = r[0];
  return l;
}

// Runs `arguments[0]` (an absolute path) with exactly `env`, writes `entree` then closes it.
inline Execution executer(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env,
                          const std::string& entree = "") {
  Execution ex;
  const Lancement l = lancer(arguments, env, true);
  if (l.pid < 0) return ex;
  std::thread ecrivain([fd = l.entree, entree] {
    std::size_t fait = 0;
    while (fait < entree.size()) {
      ssize_t n = write(fd, entree.data() + fait, entree.size() - fait);
      if (n <= 0) break;
      fait += static_cast<std::size_t>(n);
    }
    close(fd);
  });
  pollfd fds[2] = {{l.sortie, POLLIN, 0}, {l.erreurs, POLLIN, 0}};
  std::string* cibles[2] = {&ex.sortie, &ex.erreurs};
  int ouverts = 2;
  char tampon[8192];
  while (ouverts > 0 && poll(fds, 2, -1) >= 0) {
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      ssize_t n = read(fds[i].fd, tampon, sizeof tampon);
      if (n > 0) {
        cibles[i]->append(tampon, static_cast<std::size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
        --ouverts;
      }
    }
  }
  ecrivain.join();
  int st = 0;
  waitpid(l.pid, &st, 0);
  ex.statut = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return ex;
}

// A program kept running between calls: one line written at a time, its reply line read as it
// comes; killed at will (SIGKILL, as a crash or a power cut would end it).
class ProcessusInteractif {
 public:
  ProcessusInteractif(const std::vector<std::string>& arguments, const std::map<std::string, std::string>& env) {
    const Lancement l = lancer(arguments, env, false);
    pid_ = l.pid;
    entree_ = l.entree;
    sortie_ = l.sortie;
  }
  ProcessusInteractif(const ProcessusInteractif&) = delete;
  ProcessusInteractif& operator=(const ProcessusInteractif&) = delete;
  ~ProcessusInteractif() {
    tuer();
    close(entree_);
    close(sortie_);
  }

  // Writes the line and answers the next line of output (null after 20 s without one).
  nlohmann::json appeler(const nlohmann::json& ligne) {
    const std::string texte = ligne.dump() + "\n";
    if (write(entree_, texte.data(), texte.size()) != static_cast<ssize_t>(texte.size())) return nullptr;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (true) {
      const std::size_t fin = tampon_.find('\n');
      if (fin != std::string::npos) {
        const std::string reponse = tampon_.substr(0, fin);
        tampon_.erase(0, fin + 1);
        return nlohmann::json::parse(reponse, nullptr, false);
      }
      const auto reste = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
      pollfd attente{sortie_, POLLIN, 0};
      if (reste.count() <= 0 || poll(&attente, 1, static_cast<int>(reste.count())) <= 0) return nullptr;
      char morceau[4096];
      const ssize_t n = read(sortie_, morceau, sizeof morceau);
      if (n <= 0) return nullptr;
      tampon_.append(morceau, static_cast<std::size_t>(n));
    }
  }

  pid_t pid() const { return pid_; }

  void tuer() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    int statut = 0;
    waitpid(pid_, &statut, 0);
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int entree_ = -1;
  int sortie_ = -1;
  std::string tampon_;
};

// A temporary folder removed at the end of the test.
struct DossierTemporaire {
  fs::path chemin;
  DossierTemporaire() {
    std::string modele = (fs::temp_directory_path() / "kestro-essai-XXXXXX").string();
    chemin = mkdtemp(modele.data());
  }
  ~DossierTemporaire() {
    std::error_code ignore;
    fs::remove_all(chemin, ignore);
  }
};

inline std::string lire_fichier(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream o;
  o << f.rdbuf();
  return o.str();
}

// The fakes' journal: one entry per run, the program's name then its arguments.
inline std::vector<std::vector<std::string>> lire_journal(const fs::path& journal) {
  std::vector<std::vector<std::string>> appels;
  std::istringstream flux(lire_fichier(journal));
  std::string ligne;
  std::vector<std::string> courant;
  while (std::getline(flux, ligne)) {
    if (ligne == "--fin--") {
      appels.push_back(courant);
      courant.clear();
    } else {
      courant.push_back(ligne);
    }
  }
  return appels;
}

// Waits (up to two seconds) until the journal holds `nombre` runs: programs started without
// being waited for record themselves a moment later.
inline std::vector<std::vector<std::string>> attendre_journal(const fs::path& journal, std::size_t nombre) {
  for (int i = 0; i < 200; ++i) {
    auto appels = lire_journal(journal);
    if (appels.size() >= nombre) return appels;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return lire_journal(journal);
}

}  // namespace essais
