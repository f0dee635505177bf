/*
 * Starts helper programs with posix_spawnp from an argument vector in three ways: capturing both
 * outputs and waiting, discarding them and waiting, or starting and reaping in the background. All
 * three go through demarrer, which gives the child an empty standard input, the chosen or
 * /dev/null outputs, no descriptor above 2, an empty signal mask and the default SIGPIPE action.
 * attendre turns the wait status into an exit code. Start failures come back as the system's error
 * text.
 */
#include "platform/processus.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

extern char** environ;

namespace kestro::plateforme {
namespace {

std::string texte_erreur(int code) { return std::strerror(code); }

// The pointers borrow the strings of `arguments`, which must outlive the spawn. The final null
// ends argv, as exec requires.
std::vector<char*> vecteur_c(const std::vector<std::string>& arguments) {
  std::vector<char*> v;
  for (const auto& a : arguments) v.push_back(const_cast<char*>(a.c_str()));
  v.push_back(nullptr);
  return v;
}

// Spawns with stdin from /dev/null, stdout/stderr to the given descriptors (or /dev/null when -1),
// every other descriptor closed in the child.
int demarrer(const std::vector<std::string>& arguments, int fd_sortie, int fd_erreurs, pid_t& pid) {
  // argv[0] names the program, so an empty vector cannot start anything.
  if (arguments.empty()) return EINVAL;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (fd_sortie >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fd_sortie, 1);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  if (fd_erreurs >= 0) {
    posix_spawn_file_actions_adddup2(&actions, fd_erreurs, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // Leaves the child only descriptors 0–2, whatever else the host has open.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributs;
  posix_spawnattr_init(&attributs);
  // A child of the window must not inherit its blocked signals.
  sigset_t aucun;
  sigemptyset(&aucun);
  posix_spawnattr_setsigmask(&attributs, &aucun);
  // An ignored signal stays ignored across exec. SIGPIPE is reset so that a child writing to a
  // closed pipe ends as it would when started normally.
  sigset_t defaut;
  sigemptyset(&defaut);
  sigaddset(&defaut, SIGPIPE);
  posix_spawnattr_setsigdefault(&attributs, &defaut);
  posix_spawnattr_setflags(&attributs, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto argv = vecteur_c(arguments);
  // posix_spawnp searches PATH and answers an error number rather than setting errno.
  int code = posix_spawnp(&pid, argv[0], &actions, &attributs, argv.data(), environ);
  posix_spawnattr_destroy(&attributs);
  posix_spawn_file_actions_destroy(&actions);
  return code;
}

int attendre(pid_t pid) {
  int statut = 0;
  // Retried on EINTR; any other failure gives -1.
  while (waitpid(pid, &statut, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  // A child killed by a signal also gives -1.
  return WIFEXITED(statut) ? WEXITSTATUS(statut) : -1;
}

}  // namespace

ResultatProcessus executer_et_capturer(const std::vector<std::string>& arguments) {
  ResultatProcessus r;
  int tube_sortie[2], tube_erreurs[2];
  // O_CLOEXEC keeps these ends out of other children. dup2 in demarrer clears the flag on the
  // copies placed at 1 and 2.
  if (pipe2(tube_sortie, O_CLOEXEC) != 0) {
    r.erreur_systeme = texte_erreur(errno);
    return r;
  }
  if (pipe2(tube_erreurs, O_CLOEXEC) != 0) {
    r.erreur_systeme = texte_erreur(errno);
    close(tube_sortie[0]);
    close(tube_sortie[1]);
    return r;
  }
  pid_t pid = 0;
  int code = demarrer(arguments, tube_sortie[1], tube_erreurs[1], pid);
  // The parent's write ends must be closed here: otherwise the reads below would never see
  // end-of-file once the child exits.
  close(tube_sortie[1]);
  close(tube_erreurs[1]);
  if (code != 0) {
    close(tube_sortie[0]);
    close(tube_erreurs[0]);
    r.erreur_systeme = texte_erreur(code);
    return r;
  }
  r.demarre = true;
  // Read both pipes together so that a child filling one of them never blocks.
  pollfd fds[2] = {{tube_sortie[0], POLLIN, 0}, {tube_erreurs[0], POLLIN, 0}};
  std::string* cibles[2] = {&r.sortie, &r.erreurs};
  int ouverts = 2;
  char tampon[65536];
  while (ouverts > 0) {
    // Waits with no time limit; a poll failure other than EINTR stops reading.
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // POLLHUP counts too: a closed pipe with no data left reports only that, and the read then
      // returns 0.
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t lu = read(fds[i].fd, tampon, sizeof tampon);
      if (lu > 0) {
        cibles[i]->append(tampon, static_cast<std::size_t>(lu));
      } else if (lu == 0 || errno != EINTR) {
        close(fds[i].fd);
        fds[i].fd = -1;
        --ouverts;
      }
    }
  }
  // Only pipes still open after a poll failure remain.
  for (auto& f : fds) {
    if (f.fd >= 0) close(f.fd);
  }
  // The wait comes after both pipes are drained, so a child blocked on a full pipe cannot stall
  // it.
  r.code_sortie = attendre(pid);
  return r;
}

ResultatProcessus executer_et_attendre(const std::vector<std::string>& arguments) {
  ResultatProcessus r;
  pid_t pid = 0;
  int code = demarrer(arguments, -1, -1, pid);
  if (code != 0) {
    r.erreur_systeme = texte_erreur(code);
    return r;
  }
  r.demarre = true;
  r.code_sortie = attendre(pid);
  return r;
}

std::string lancer_sans_attendre(const std::vector<std::string>& arguments) {
  pid_t pid = 0;
  int code = demarrer(arguments, -1, -1, pid);
  if (code != 0) return texte_erreur(code);
  // Reaped in the background so that no zombie stays behind; never waited for by the caller.
  std::thread([pid] { attendre(pid); }).detach();
  return {};
}

}  // namespace kestro::plateforme
