/*
 * Wraps POSIX IPv4 sockets. Prise owns one descriptor. connecter_tcp opens a connection within a
 * time limit and hands back a blocking socket, on which the time-out setters and envoyer_tout then
 * work.
 */
#include "lan/prise_wifi.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace kestro {

Prise& Prise::operator=(Prise&& autre) noexcept {
  if (this != &autre) {
    // The descriptor held before is closed before the other's is taken; the other is left at -1.
    if (fd_ >= 0) ::close(fd_);
    fd_ = autre.liberer();
  }
  return *this;
}

Prise::~Prise() {
  if (fd_ >= 0) ::close(fd_);
}

sockaddr_in adresse_ipv4(const std::string& hote, std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  if (::inet_pton(AF_INET, hote.c_str(), &a.sin_addr) != 1) a.sin_addr.s_addr = htonl(INADDR_ANY);
  return a;
}

std::string texte_ipv4(in_addr adresse) {
  char tampon[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &adresse, tampon, sizeof tampon);
  return tampon;
}

std::uint16_t port_local(int fd) {
  sockaddr_in a{};
  socklen_t taille = sizeof a;
  // Gives 0 when the descriptor has no readable local address.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &taille) != 0) return 0;
  return ntohs(a.sin_port);
}

namespace {
void fixer_delai(int fd, int option, int millisecondes) {
  timeval delai{};
  // 1500 ms becomes 1 s and 500000 µs.
  delai.tv_sec = millisecondes / 1000;
  delai.tv_usec = (millisecondes % 1000) * 1000;
  ::setsockopt(fd, SOL_SOCKET, option, &delai, sizeof delai);
}
}  // namespace

void fixer_delai_reception(int fd, int millisecondes) { fixer_delai(fd, SO_RCVTIMEO, millisecondes); }
void fixer_delai_envoi(int fd, int millisecondes) { fixer_delai(fd, SO_SNDTIMEO, millisecondes); }

Prise connecter_tcp(const std::string& hote, std::uint16_t port, int millisecondes) {
  // Opened non-blocking so that connect returns at once, and poll can bound the wait to
  // `millisecondes`.
  Prise prise(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!prise.valide()) return {};
  const sockaddr_in cible = adresse_ipv4(hote, port);
  if (::connect(prise.fd(), reinterpret_cast<const sockaddr*>(&cible), sizeof cible) != 0) {
    if (errno != EINPROGRESS) return {};
    pollfd attente{prise.fd(), POLLOUT, 0};
    if (::poll(&attente, 1, millisecondes) != 1) return {};
    int erreur = 0;
    socklen_t taille = sizeof erreur;
    // Once the socket is writable, SO_ERROR tells whether the connection actually succeeded.
    if (::getsockopt(prise.fd(), SOL_SOCKET, SO_ERROR, &erreur, &taille) != 0 || erreur != 0) return {};
  }
  // Back to blocking mode, so later sends and receives wait, bounded only by the SO_SNDTIMEO and
  // SO_RCVTIMEO delays.
  const int drapeaux = ::fcntl(prise.fd(), F_GETFL);
  ::fcntl(prise.fd(), F_SETFL, drapeaux & ~O_NONBLOCK);
  return prise;
}

bool envoyer_tout(int fd, std::string_view octets, bool suite) {
  const int drapeaux = MSG_NOSIGNAL | (suite ? MSG_MORE : 0);
  while (!octets.empty()) {
    // A short send leaves the rest for the next turn of the loop; a signal (EINTR) just retries.
    const ssize_t n = ::send(fd, octets.data(), octets.size(), drapeaux);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    octets.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string texte_erreur_systeme(int numero) {
  char tampon[256] = {};
  // GNU strerror_r answers a pointer that may not be the buffer.
  const char* texte = ::strerror_r(numero, tampon, sizeof tampon);
  // Gives, for example, "No such file or directory (os error 2)".
  return std::string(texte) + " (os error " + std::to_string(numero) + ")";
}

}  // namespace kestro
