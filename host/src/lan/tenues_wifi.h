#pragma once
// What each peer address holds in the connections the LAN server may close to make room, and which
// one to close: past a cap, the address holding the most of what is short gives first, so that a
// device within its fair share keeps its request however many others a flood opens.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <unordered_map>

namespace kestro {

class TenuesParAdresse {
 public:
  // A request whose head is not decided yet (still arriving, or waiting for a worker) or that is
  // answered from its head (its reply going out, its body dropped); a request whose body its head
  // let in, still arriving; an unsent reply holding bytes of its own.
  enum class Sorte { Tete, Requete, Reponse };
  // What is short, and so who may give it: bytes of the heads' share of the cap (heads only give
  // them), bytes of the rest of the cap (bodies let in, then replies), or connection places
  // (requests still arriving, heads and bodies alike).
  enum class Manque { Tetes, Octets, Places };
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

  // The connection to close for room, among those that may give what is short: the oldest request
  // still arriving, else the oldest reply, of the address holding the most of what is short (bytes,
  // or requests still arriving), then the most of the other (connections, or bytes), both counted
  // among those connections only; at a tie, the address whose connection is oldest. The asker's
  // address counts what it asks for; when it then holds strictly the most, one of its own other
  // connections gives, and when it has none, nothing is closed (the asker is refused). Nothing
  // either when no connection may be closed.
  std::optional<std::uint64_t> a_fermer(Manque manque, const std::optional<Demandeur>& demandeur = std::nullopt) const;

  // Bytes held by the connections that may be closed: all of them, those that may give what is
  // short, one of them.
  std::size_t octets() const;
  std::size_t octets(Manque manque) const;
  std::size_t octets_de(std::uint64_t id) const;

 private:
  static constexpr std::size_t SORTES = 3;
  struct Tenue {
    std::array<std::size_t, SORTES> octets{};
    std::array<std::set<std::uint64_t>, SORTES> ids;  // oldest first
  };
  struct Place {
    std::uint32_t adresse;
    Sorte sorte;
    std::size_t octets;
  };

  std::unordered_map<std::uint32_t, Tenue> adresses_;
  std::unordered_map<std::uint64_t, Place> connexions_;
  std::array<std::size_t, SORTES> octets_par_sorte_{};
};

}  // namespace kestro
