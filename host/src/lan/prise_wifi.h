#pragma once
// Small socket helpers of the LAN server (IPv4, POSIX sockets).
#include <netinet/in.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kestro {

// Owns one socket descriptor and closes it.
class Prise {
 public:
  Prise() = default;
  explicit Prise(int fd) : fd_(fd) {}
  Prise(Prise&& autre) noexcept : fd_(autre.liberer()) {}
  Prise& operator=(Prise&& autre) noexcept;
  Prise(const Prise&) = delete;
  Prise& operator=(const Prise&) = delete;
  ~Prise();

  bool valide() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  int liberer() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

// A dotted IPv4 address and port (an unreadable address gives 0.0.0.0).
sockaddr_in adresse_ipv4(const std::string& hote, std::uint16_t port);
std::string texte_ipv4(in_addr adresse);
std::uint16_t port_local(int fd);

void fixer_delai_reception(int fd, int millisecondes);
void fixer_delai_envoi(int fd, int millisecondes);

// A TCP connection opened within the given time, or an invalid one.
Prise connecter_tcp(const std::string& hote, std::uint16_t port, int millisecondes);

// Sends every byte (never raises SIGPIPE); false when the peer is gone or the time-out passed.
// `suite` says more bytes follow at once: the kernel holds these back to send them together.
bool envoyer_tout(int fd, std::string_view octets, bool suite = false);

// The operating system's text for an error number.
std::string texte_erreur_systeme(int numero);

}  // namespace kestro
