#pragma once
// What each peer address holds in the connections the LAN server may close to make room, and which
// one to close: past a cap, the address holding the most of what is short gives first, so that a
// device within its fair share keeps its request however many others a flood opens.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

namespace kestro {

class TenuesParAdresse {
 public:
  // A request still arriving, or an unsent reply holding bytes of its own.
  enum class Sorte { Requete, Reponse };
  // What is short: bytes under the cap of held bytes, or connection places (which only requests
  // still arriving give back).
  enum class Manque { Octets, Places };
  // The connection that asks for room (`id` 0 while it has none yet), and what it asks for: bytes,
  // or one place.
  struct Demandeur {
    std::uint32_t adresse = 0;
    std::uint64_t id = 0;
    std::size_t octets = 0;
    std::size_t places = 0;
  };

  // Connection `id` (ids grow with age) of `adresse` now holds `octets`, as a `sorte`.
  void tenir(std::uint64_t id, std::uint32_t adresse, Sorte sorte, std::size_t octets);
  // It holds nothing that may be closed any more.
  void lacher(std::uint64_t id);
  void vider();

  // The connection to close for room: the oldest request still arriving, else the oldest reply, of
  // the address holding the most of what is short (bytes, or requests still arriving), then the
  // most of the other (connections, or bytes); at a tie, the address whose connection is oldest.
  // The asker's address counts what it asks for; when it then holds strictly the most, one of its
  // own other connections gives, and when it has none, nothing is closed (the asker is refused).
  // Nothing either when no connection may be closed.
  std::optional<std::uint64_t> a_fermer(Manque manque, const std::optional<Demandeur>& demandeur = std::nullopt) const;

  // Bytes held by the connections that may be closed, all together and of one of them.
  std::size_t octets() const { return octets_; }
  std::size_t octets_de(std::uint64_t id) const;

 private:
  struct Tenue {
    std::size_t octets = 0;
    std::set<std::uint64_t> requetes, reponses;  // ids, oldest first
  };
  struct Place {
    std::uint32_t adresse;
    Sorte sorte;
    std::size_t octets;
  };

  std::unordered_map<std::uint32_t, Tenue> adresses_;
  std::unordered_map<std::uint64_t, Place> connexions_;
  std::size_t octets_ = 0;
};

}  // namespace kestro
