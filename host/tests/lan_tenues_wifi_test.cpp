// Which connection gives room past a cap: the address that holds the most of what is short gives
// first, so that a device within its fair share keeps its request.
#include <gtest/gtest.h>

#include "lan/tenues_wifi.h"

namespace kestro {
namespace {

using Sorte = TenuesParAdresse::Sorte;
using Manque = TenuesParAdresse::Manque;
using Demandeur = TenuesParAdresse::Demandeur;

constexpr std::uint32_t TELEPHONE = 0x7f000301, ATTAQUANT = 0x7f000101, AUTRE = 0x7f000102, NOUVEAU = 0x7f000501;
constexpr std::size_t MIO = 1 << 20;

TEST(TenuesParAdresse, LAdresseQuiTientLePlusCedeDAbord) {
  TenuesParAdresse tenues;
  // A phone's upload, older than a flood's unfinished bodies from two devices.
  tenues.tenir(2, TELEPHONE, Sorte::Requete, 1000000);
  for (std::uint64_t id = 3; id < 6; ++id) tenues.tenir(id, ATTAQUANT, Sorte::Requete, 4 * MIO);
  tenues.tenir(6, AUTRE, Sorte::Requete, 4 * MIO);
  // Sixteen silent connections of a third device, holding a few bytes each.
  for (std::uint64_t id = 10; id < 26; ++id) tenues.tenir(id, NOUVEAU, Sorte::Requete, 100);
  EXPECT_EQ(tenues.octets(), 1000000 + 16 * MIO + 1600);

  struct Cas {
    const char* nom;
    Manque manque;
    std::optional<Demandeur> demandeur;
    std::optional<std::uint64_t> ferme;
  };
  const Cas cas[] = {
      // Bytes short: the device holding the most bytes, its oldest request.
      {"octets, sans demandeur", Manque::Octets, std::nullopt, 3},
      {"octets pour un nouveau venu", Manque::Octets, Demandeur{0x7f000601, 30, 4 * MIO, 0}, 3},
      // An asker whose own address would then hold strictly the most: one of its own older ones.
      {"octets pour le même appareil", Manque::Octets, Demandeur{ATTAQUANT, 7, 4 * MIO, 0}, 3},
      {"octets pour l'autre appareil", Manque::Octets, Demandeur{AUTRE, 7, 9 * MIO, 0}, 6},
      // ... and when it has none, nobody (the asker is refused).
      {"octets, demandeur seul et le plus gros", Manque::Octets, Demandeur{0x7f000601, 30, 13 * MIO, 0}, std::nullopt},
      // Places short: the device holding the most requests still arriving, whatever their bytes.
      {"places", Manque::Places, std::nullopt, 10},
      {"places pour le téléphone", Manque::Places, Demandeur{TELEPHONE, 0, 0, 1}, 10},
      {"places pour un appareil qui en tiendrait moins", Manque::Places, Demandeur{ATTAQUANT, 0, 0, 12}, 10},
      {"places pour un appareil qui en tiendrait le plus", Manque::Places, Demandeur{ATTAQUANT, 0, 0, 14}, 3},
      {"places pour le plus gros", Manque::Places, Demandeur{NOUVEAU, 0, 0, 1}, 10},
  };
  for (const Cas& c : cas) {
    SCOPED_TRACE(c.nom);
    EXPECT_EQ(tenues.a_fermer(c.manque, c.demandeur), c.ferme);
  }
  // The phone is named only once every other device holds less than it.
  for (std::uint64_t id : {3, 4, 5, 6}) tenues.tenir(id, ATTAQUANT + static_cast<std::uint32_t>(id), Sorte::Requete, 1000);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), 2u);
}

TEST(TenuesParAdresse, EgalitesRequetesAvantReponsesEtComptesTenusAJour) {
  TenuesParAdresse tenues;
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), std::nullopt);
  // Equal holdings: the oldest connection gives, as when all come from one device.
  tenues.tenir(4, AUTRE, Sorte::Requete, 500);
  tenues.tenir(3, ATTAQUANT, Sorte::Requete, 500);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), 3u);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets, Demandeur{ATTAQUANT, 3, 0, 0}), 4u);
  // A device's requests still arriving give before its unsent replies; only requests give places.
  tenues.tenir(2, ATTAQUANT, Sorte::Reponse, 5000);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), 3u);
  tenues.lacher(3);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), 2u);
  EXPECT_EQ(tenues.a_fermer(Manque::Places), 4u);
  // A connection's bytes are replaced, not added; one let go counts no more.
  tenues.tenir(4, AUTRE, Sorte::Requete, 9000);
  EXPECT_EQ(tenues.octets(), 14000u);
  EXPECT_EQ(tenues.octets_de(4), 9000u);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), 4u);
  tenues.tenir(4, AUTRE, Sorte::Reponse, 10);
  EXPECT_EQ(tenues.a_fermer(Manque::Places), std::nullopt);
  tenues.lacher(4);
  tenues.lacher(4);
  EXPECT_EQ(tenues.octets(), 5000u);
  tenues.vider();
  EXPECT_EQ(tenues.octets(), 0u);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets), std::nullopt);
}

TEST(TenuesParAdresse, LesTetesFontPlaceEntreEllesEtLesCorpsEntreEux) {
  constexpr std::uint32_t MEMBRE = 0x7f000201, INCONNU = 0x7f000601;
  TenuesParAdresse tenues;
  // A member's flood of bodies, the largest holder of all; a flood of heads that never end from
  // two addresses; the phone saving a record, with the head of its next request; another device
  // taking an unsent reply and sending a head.
  tenues.tenir(3, MEMBRE, Sorte::Requete, 4 * MIO);
  tenues.tenir(4, MEMBRE, Sorte::Requete, 4 * MIO);
  for (std::uint64_t id = 10; id < 25; ++id) tenues.tenir(id, ATTAQUANT, Sorte::Tete, 65536);
  for (std::uint64_t id = 30; id < 34; ++id) tenues.tenir(id, AUTRE, Sorte::Tete, 65536);
  tenues.tenir(2, TELEPHONE, Sorte::Requete, 300000);
  tenues.tenir(50, TELEPHONE, Sorte::Tete, 4096);
  tenues.tenir(40, NOUVEAU, Sorte::Reponse, 50000);
  tenues.tenir(41, NOUVEAU, Sorte::Tete, 4096);
  const std::size_t tetes = 19 * 65536 + 2 * 4096;
  EXPECT_EQ(tenues.octets(Manque::Tetes), tetes);
  EXPECT_EQ(tenues.octets(Manque::Octets), 8 * MIO + 300000 + 50000);
  EXPECT_EQ(tenues.octets(Manque::Places), tetes + 8 * MIO + 300000);
  EXPECT_EQ(tenues.octets(), tetes + 8 * MIO + 350000);

  struct Cas {
    const char* nom;
    Manque manque;
    std::optional<Demandeur> demandeur;
    std::optional<std::uint64_t> ferme;
  };
  const auto verifier = [&](std::initializer_list<Cas> cas) {
    for (const Cas& c : cas) {
      SCOPED_TRACE(c.nom);
      EXPECT_EQ(tenues.a_fermer(c.manque, c.demandeur), c.ferme);
    }
  };
  verifier({
      // Heads short: the address holding the most head bytes gives a head, never a body or a reply.
      {"têtes, sans demandeur", Manque::Tetes, std::nullopt, 10},
      {"têtes pour celle du téléphone", Manque::Tetes, Demandeur{TELEPHONE, 50, 4096, 0}, 10},
      {"têtes pour un appareil qui en tiendrait le plus", Manque::Tetes, Demandeur{AUTRE, 34, 800000, 0}, 30},
      {"têtes, demandeur seul et le plus gros", Manque::Tetes, Demandeur{INCONNU, 60, MIO, 0}, std::nullopt},
      // Bytes of the rest short: bodies, then replies, give; never a head.
      {"corps, sans demandeur", Manque::Octets, std::nullopt, 3},
      {"corps pour le téléphone", Manque::Octets, Demandeur{TELEPHONE, 51, 1000000, 0}, 3},
      // Places: heads and bodies alike are requests still arriving.
      {"places", Manque::Places, std::nullopt, 10},
  });

  // The member's bodies ended: the heads hold the most, and still give nothing to bodies.
  tenues.lacher(3);
  tenues.lacher(4);
  verifier({
      {"corps, sans demandeur, sans le membre", Manque::Octets, std::nullopt, 2},
      {"corps pour le téléphone, sans le membre", Manque::Octets, Demandeur{TELEPHONE, 51, 1000000, 0}, 2},
      {"corps pour un autre appareil, sans le membre", Manque::Octets, Demandeur{NOUVEAU, 42, 100000, 0}, 2},
      {"corps, demandeur seul et le plus gros", Manque::Octets, Demandeur{INCONNU, 60, 400000, 0}, std::nullopt},
  });

  // A head that lets its body in moves to the bodies' part; a reply sent holds nothing.
  tenues.tenir(50, TELEPHONE, Sorte::Requete, 1000000);
  tenues.lacher(2);
  tenues.lacher(40);
  EXPECT_EQ(tenues.octets(Manque::Tetes), tetes - 4096);
  EXPECT_EQ(tenues.octets(Manque::Octets), 1000000u);
  EXPECT_EQ(tenues.a_fermer(Manque::Octets, Demandeur{NOUVEAU, 42, 1000, 0}), 50u);
  EXPECT_EQ(tenues.a_fermer(Manque::Tetes, Demandeur{NOUVEAU, 42, 1000, 0}), 10u);
}

}  // namespace
}  // namespace kestro
