// The request reader on well-formed and malformed requests, whole, byte by byte and in random splits.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <tuple>

#include "commun/horodatage.h"
#include "lan/requete_http.h"

namespace kestro {
namespace {

using Etat = LecteurRequeteHttp::Etat;

// One row of the reading table: the bytes, the state expected after them, and what the request
// must hold when that state is Complete. The method, path, query, token and body fields are only
// compared on Complete rows, so refused or dropped rows leave them empty.
struct Cas {
  const char* nom;
  std::string octets;
  Etat attendu;  // after the bytes, and after the end of the stream when they did not suffice
  std::string methode, chemin, requete;
  // An empty optional means no token was taken from the head. The "Basic abc" and "BEARER abc"
  // rows expect this, while "bearer tok" in lower case yields "tok".
  std::optional<std::string> jeton;
  std::string corps;
  // Compared on every row, not just refused ones, so a Complete, Incomplete or Abandon row also
  // checks that refus_cadrage stayed 0. Refused rows expect 400, 411 or 413.
  int refus = 0;  // the refusal of a head whose body cannot be framed
};

// Rows are grouped by outcome: plain reads, framings refused from the head, header lines readable
// two ways, then tokens, loose syntax and dropped heads. The expected state is the one after end
// of stream when the bytes alone leave the reader waiting.
std::vector<Cas> cas_lecture() {
  return {
      {"simple GET", "GET /api/wifi/info HTTP/1.1\r\nHost: x\r\n\r\n", Etat::Complete, "GET", "/api/wifi/info", "", {}, ""},
      {"query kept raw", "GET /api/wifi/salt?identifiant=A%20b&x=1 HTTP/1.1\r\n\r\n", Etat::Complete, "GET",
       "/api/wifi/salt", "identifiant=A%20b&x=1", {}, ""},
      {"path decoded", "GET /%61pi/wifi/info HTTP/1.1\r\n\r\n", Etat::Complete, "GET", "/api/wifi/info", "", {}, ""},
      {"plus in path is a space", "GET /a+b.txt HTTP/1.1\r\n\r\n", Etat::Complete, "GET", "/a b.txt", "", {}, ""},
      {"body by content length", "POST /x HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", Etat::Complete, "POST", "/x", "",
       {}, "hello"},
      {"extra body bytes cut", "POST /x HTTP/1.1\r\nContent-Length: 3\r\n\r\nhello", Etat::Complete, "POST", "/x", "", {},
       "hel"},
      {"short body left incomplete at end of stream", "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\nabc",
       Etat::Incomplete, "", "", "", {}, ""},
      {"no length: no body", "POST /x HTTP/1.1\r\n\r\nabc", Etat::Complete, "POST", "/x", "", {}, ""},
      {"one length said twice", "POST /x HTTP/1.1\r\nContent-Length: 2\r\ncontent-length: 2\r\n\r\nokKO",
       Etat::Complete, "POST", "/x", "", {}, "ok"},
      {"one length listed twice", "POST /x HTTP/1.1\r\nContent-Length: 2 ,2\r\n\r\nokKO", Etat::Complete, "POST",
       "/x", "", {}, "ok"},
      // Framings the server does not read: refused from the head, nothing after it kept.
      {"two lengths", "POST /x HTTP/1.1\r\nContent-Length: 5\r\nContent-Length: 2\r\n\r\nhello", Etat::Refus, "", "",
       "", {}, "", 400},
      {"two lengths listed", "POST /x HTTP/1.1\r\nContent-Length: 2, 5\r\n\r\nhello", Etat::Refus, "", "", "", {}, "",
       400},
      {"negative length", "POST /x HTTP/1.1\r\nContent-Length: -1\r\n\r\n", Etat::Refus, "", "", "", {}, "", 400},
      {"empty length", "POST /x HTTP/1.1\r\nContent-Length:\r\n\r\n", Etat::Refus, "", "", "", {}, "", 400},
      {"length past 64 bits", "POST /x HTTP/1.1\r\nContent-Length: 18446744073709551616\r\n\r\n", Etat::Refus, "", "",
       "", {}, "", 400},
      {"length with a plus", "POST /x HTTP/1.1\r\nContent-Length: +2\r\n\r\nok", Etat::Refus, "", "", "", {}, "", 400},
      {"minus zero", "POST /x HTTP/1.1\r\nContent-Length: -0\r\n\r\n", Etat::Refus, "", "", "", {}, "", 400},
      {"a plus beside the same length", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: +2\r\n\r\nok",
       Etat::Refus, "", "", "", {}, "", 400},
      // A line that readers may split into fields in two ways: refused, whatever the field.
      {"space before colon", "POST /x HTTP/1.1\r\nContent-Length : 2\r\n\r\nok", Etat::Refus, "", "", "", {}, "",
       400},
      {"tab before colon", "GET / HTTP/1.1\r\nAuthorization\t: Bearer b\r\n\r\n", Etat::Refus, "", "", "", {}, "",
       400},
      {"folded line", "GET / HTTP/1.1\r\nX-Note: a\r\n b\r\n\r\n", Etat::Refus, "", "", "", {}, "", 400},
      {"folded line holding a length", "POST /x HTTP/1.1\r\nX-Note: a\r\n\tContent-Length: 2\r\n\r\nok", Etat::Refus,
       "", "", "", {}, "", 400},
      {"space before the first field", "GET / HTTP/1.1\r\n Host: x\r\n\r\n", Etat::Refus, "", "", "", {}, "", 400},
      // Larger than any body taken: refused from the head, none of it kept.
      {"body past 4 MiB", "POST /x HTTP/1.1\r\nContent-Length: 4194305\r\n\r\nab", Etat::Refus, "", "", "", {}, "",
       413},
      {"chunked", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", Etat::Refus, "", "",
       "", {}, "", 411},
      {"chunked last of two headers", "GET / HTTP/1.1\r\nTransfer-Encoding: gzip\r\nTRANSFER-ENCODING: Chunked\r\n\r\n",
       Etat::Refus, "", "", "", {}, "", 411},
      {"chunked beside a length", "POST /x HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\nok",
       Etat::Refus, "", "", "", {}, "", 400},
      {"chunked not last", "POST /x HTTP/1.1\r\nTransfer-Encoding: chunked, gzip\r\n\r\n", Etat::Refus, "", "", "", {},
       "", 400},
      {"another coding", "POST /x HTTP/1.1\r\nTransfer-Encoding: identity\r\n\r\n", Etat::Refus, "", "", "", {}, "",
       400},
      {"bearer trimmed", "GET / HTTP/1.1\r\nAuthorization: Bearer  abc \r\n\r\n", Etat::Complete, "GET", "/", "",
       std::string("abc"), ""},
      {"lower-case bearer", "GET / HTTP/1.1\r\nauthorization: bearer tok\r\n\r\n", Etat::Complete, "GET", "/", "",
       std::string("tok"), ""},
      {"BEARER is no token", "GET / HTTP/1.1\r\nAuthorization: BEARER abc\r\n\r\n", Etat::Complete, "GET", "/", "", {}, ""},
      {"Basic is no token", "GET / HTTP/1.1\r\nAuthorization: Basic abc\r\n\r\n", Etat::Complete, "GET", "/", "", {}, ""},
      {"later token wins", "GET / HTTP/1.1\r\nAuthorization: Bearer a\r\nAUTHORIZATION: Bearer b\r\n\r\n",
       Etat::Complete, "GET", "/", "", std::string("b"), ""},
      {"bare LF lines", "GET /x HTTP/1.1\nAuthorization: Bearer t\r\n\r\n", Etat::Complete, "GET", "/x", "",
       std::string("t"), ""},
      {"runs of white space", "GET    /x \t HTTP/1.1\r\n\r\n", Etat::Complete, "GET", "/x", "", {}, ""},
      {"lower-case method kept", "get / HTTP/1.1\r\n\r\n", Etat::Complete, "get", "/", "", {}, ""},
      {"no version needed", "GET /\r\n\r\n", Etat::Complete, "GET", "/", "", {}, ""},
      {"line without colon skipped", "POST / HTTP/1.1\r\nnonsense\r\nContent-Length: 2\r\n\r\nok", Etat::Complete,
       "POST", "/", "", {}, "ok"},
      {"invalid UTF-8 path repaired", "GET /%FF.txt HTTP/1.1\r\n\r\n", Etat::Complete, "GET", "/\xEF\xBF\xBD.txt", "", {},
       ""},
      {"no target: dropped", "GET\r\n\r\n", Etat::Abandon, "", "", "", {}, ""},
      {"empty request line: dropped", "\r\n\r\n", Etat::Abandon, "", "", "", {}, ""},
      {"header never ends: dropped", "GET / HTTP/1.1\r\nHost: x\r\n", Etat::Abandon, "", "", "", {}, ""},
  };
}

// The reader's last state with a copy of its request, so verifier can compare after the reader is
// gone.
struct Lu {
  Etat etat;
  RequeteHttp requete;
};

// Feeds the bytes in pieces of the given sizes, whose sum every caller makes equal to
// octets.size(). Stops feeding as soon as the reader leaves Tete and Corps, so bytes after a
// finished request never reach it. For "extra body bytes cut" read byte by byte, the loop stops
// right after the third body byte and the body is "hel", as in the whole read.
Lu lire_par_morceaux(const std::string& octets, const std::vector<std::size_t>& tailles) {
  LecteurRequeteHttp lecteur;
  std::size_t i = 0;
  for (std::size_t t : tailles) {
    if (lecteur.etat() != Etat::Tete && lecteur.etat() != Etat::Corps) break;
    lecteur.recevoir(std::string_view(octets).substr(i, t));
    i += t;
  }
  // End of stream is signalled only to a reader still waiting. This turns "Content-Length: 10"
  // followed by "abc" into Incomplete, and a head with no blank line into Abandon.
  if (lecteur.etat() == Etat::Tete || lecteur.etat() == Etat::Corps) lecteur.fin_de_flux();
  return {lecteur.etat(), lecteur.requete()};
}

// An ASSERT failure here returns from this helper only, so the test goes on with the next way of
// reading or the next row.
void verifier(const Cas& c, const Lu& lu, const std::string& facon) {
  SCOPED_TRACE(std::string(c.nom) + " / " + facon);
  ASSERT_EQ(lu.etat, c.attendu);
  EXPECT_EQ(lu.requete.refus_cadrage, c.refus);
  if (c.attendu != Etat::Complete) return;
  EXPECT_EQ(lu.requete.methode, c.methode);
  EXPECT_EQ(lu.requete.chemin, c.chemin);
  EXPECT_EQ(lu.requete.requete, c.requete);
  EXPECT_EQ(lu.requete.jeton, c.jeton);
  EXPECT_EQ(lu.requete.corps, c.corps);
}

// Each row is read whole, byte by byte, and in 20 random splits. All of them must give the same
// state and fields, so the result cannot depend on where reads break. The fixed seed makes the
// splits identical on every run.
TEST(LecteurRequeteHttp, TableDeRequetesEntieresOctetParOctetEtDecoupeesAuHasard) {
  std::mt19937 alea(20261213);
  for (const Cas& c : cas_lecture()) {
    verifier(c, lire_par_morceaux(c.octets, {c.octets.size()}), "entier");
    verifier(c, lire_par_morceaux(c.octets, std::vector<std::size_t>(c.octets.size(), 1)), "octet par octet");
    for (int essai = 0; essai < 20; ++essai) {
      std::vector<std::size_t> tailles;
      for (std::size_t reste = c.octets.size(); reste > 0;) {
        // Pieces are 1 to 9 bytes, cut to what remains. For example, with 4 bytes left and a draw
        // of 7, the last piece is 4 bytes, so the sizes sum exactly to the request.
        const std::size_t t = std::min<std::size_t>(reste, 1 + alea() % 9);
        tailles.push_back(t);
        reste -= t;
      }
      verifier(c, lire_par_morceaux(c.octets, tailles), "hasard " + std::to_string(essai));
    }
  }
}

TEST(LecteurRequeteHttp, LimiteDeLaTeteSelonLaLectureQuiLaFranchit) {
  // Without a header end, more than 65,535 bytes end the reading.
  std::string longue = "GET / HTTP/1.1\r\nX: " + std::string(70000, 'a');
  // "GET / HTTP/1.1\r\nX: " is 19 bytes, so the head totals 70,019 bytes with no end. The
  // 4,096-byte reads stop once the state leaves Tete, and the read that carries it past 65,535
  // ends in Abandon.
  LecteurRequeteHttp lecteur;
  for (std::size_t i = 0; i < longue.size() && lecteur.etat() == Etat::Tete; i += 4096) {
    lecteur.recevoir(std::string_view(longue).substr(i, 4096));
  }
  EXPECT_EQ(lecteur.etat(), Etat::Abandon);

  // A header end in the read that crosses the limit still counts.
  std::string tete = "GET /ok HTTP/1.1\r\nX: " + std::string(65535 - 21 - 4 + 100, 'b') + "\r\n\r\n";
  // 21 is the length of "GET /ok HTTP/1.1\r\nX: " and 4 that of the closing "\r\n\r\n". So the
  // head is 65,635 bytes, 100 past the limit.
  ASSERT_GT(tete.size(), 65535u);
  LecteurRequeteHttp franchit;
  // 65,000 bytes stay under the limit with no end. The second read of 635 bytes crosses 65,535 but
  // holds the blank line, so the head completes rather than being dropped.
  franchit.recevoir(std::string_view(tete).substr(0, 65000));
  ASSERT_EQ(franchit.etat(), Etat::Tete);
  franchit.recevoir(std::string_view(tete).substr(65000));
  ASSERT_EQ(franchit.etat(), Etat::Complete);
  EXPECT_EQ(franchit.requete().chemin, "/ok");

  // Exactly 65,535 bytes without an end: still reading.
  LecteurRequeteHttp juste;
  // A first read of exactly the limit, with no line end at all, keeps the reader in Tete. The one
  // extra byte at the next line tips it into Abandon.
  juste.recevoir(std::string(65535, 'c'));
  EXPECT_EQ(juste.etat(), Etat::Tete);
  juste.recevoir("c");
  EXPECT_EQ(juste.etat(), Etat::Abandon);
}

TEST(LecteurRequeteHttp, CorpsDe4MioLuEntierAuDelaRefuseDesLaTete) {
  // A body of the largest size is read whole.
  LecteurRequeteHttp juste;
  // 4,194,304 bytes is CORPS_MAX_HTTP, 4 MiB. The head alone leaves the reader in Corps.
  EXPECT_EQ(juste.recevoir("POST /x HTTP/1.1\r\nContent-Length: 4194304\r\n\r\n"), Etat::Corps);
  const std::string bloc(1 << 20, 'z');
  // Four 1 MiB blocks fill the body exactly. The loop's state check keeps a fifth from being sent
  // once the state is Complete.
  for (int i = 0; i < 5 && juste.etat() == Etat::Corps; ++i) juste.recevoir(bloc);
  EXPECT_EQ(juste.etat(), Etat::Complete);
  EXPECT_EQ(juste.requete().corps.size(), CORPS_MAX_HTTP);

  // One byte more, announced, is refused from the head: none of it is kept, and what the sender
  // still has to send (the announced length, less what came with the head) is known, to be dropped.
  for (const std::uint64_t annonce : {CORPS_MAX_HTTP + 1, UINT64_C(99999999), UINT64_MAX}) {
    SCOPED_TRACE(annonce);
    LecteurRequeteHttp lecteur;
    const std::string tete = "POST /api/wifi/mutate HTTP/1.1\r\nContent-Length: " + std::to_string(annonce) + "\r\n\r\n";
    EXPECT_EQ(lecteur.recevoir(tete + std::string(1000, '{')), Etat::Refus);
    EXPECT_EQ(lecteur.requete().refus_cadrage, 413);
    EXPECT_EQ(lecteur.requete().longueur_contenu, annonce);
    EXPECT_EQ(lecteur.requete().chemin, "/api/wifi/mutate");
    EXPECT_EQ(lecteur.requete().corps, "");
    EXPECT_EQ(lecteur.corps_manquant(), annonce - 1000);
    // Fewer than 64 bytes held shows the 1,000 body bytes after the head were not kept.
    EXPECT_LT(lecteur.octets_retenus(), 64u);
    // Further bytes leave the reader in Refus with the body still empty, as the connection drains
    // what the sender owes.
    EXPECT_EQ(lecteur.recevoir(bloc), Etat::Refus);
    EXPECT_EQ(lecteur.requete().corps, "");
  }
}

TEST(LecteurRequeteHttp, CorpsReserveASaLongueurAnnonceeEtCompte) {
  LecteurRequeteHttp lecteur;
  // 1,048,576 bytes announced, and the "ab" after the head already count toward it.
  EXPECT_EQ(lecteur.recevoir("POST /x HTTP/1.1\r\nContent-Length: 1048576\r\n\r\nab"), Etat::Corps);
  // Reserving after the head sizes the body to the announced length. The 2 + 1,048,574 bytes then
  // filled in 64 KiB reads must leave octets_retenus unchanged, which shows no further allocation.
  lecteur.reserver_corps();
  // The whole announced body is held from now on, and filling it allocates nothing more.
  const std::size_t retenus = lecteur.octets_retenus();
  EXPECT_GE(retenus, 1048576u);
  EXPECT_LT(retenus, 1048576u + 64);
  const std::string reste(1048574, 'c');
  for (std::size_t i = 0; i < reste.size(); i += 65536) lecteur.recevoir(std::string_view(reste).substr(i, 65536));
  EXPECT_EQ(lecteur.etat(), Etat::Complete);
  EXPECT_EQ(lecteur.octets_retenus(), retenus);
  EXPECT_EQ(lecteur.requete().corps, "ab" + reste);
}

// octets_retenus_apres(n) predicts what the reader holds once it takes a read of n bytes, so a
// caller can check a read before giving it. The head is 35 bytes of request line and "X: " plus
// LIMITE_TETE_HTTP bytes with no end, so every read size ends in Abandon.
TEST(LecteurRequeteHttp, UneTeteDemandeCeQuElleTiendraAvantDeLePrendre) {
  // Read by reads of every size up to the limit: what the reader says it will hold once it has
  // taken a read is what it then holds, and never more than twice the header received.
  for (const std::size_t lecture : {1u, 100u, 1000u, 4096u, 5000u}) {
    SCOPED_TRACE(lecture);
    const std::string tete = "POST /api/wifi/mutate HTTP/1.1\r\nX: " + std::string(LIMITE_TETE_HTTP, 'r');
    LecteurRequeteHttp lecteur;
    std::size_t recus = 0;
    for (; recus < tete.size() && lecteur.etat() == Etat::Tete; recus += lecture) {
      const std::string_view morceau = std::string_view(tete).substr(recus, lecture);
      const std::size_t annonce = lecteur.octets_retenus_apres(morceau.size());
      lecteur.recevoir(morceau);
      ASSERT_EQ(lecteur.octets_retenus(), annonce);
      // The bound is twice the header bytes received so far plus 64, checked after every read,
      // including the last read that crosses the limit.
      EXPECT_LE(annonce, 2 * (recus + morceau.size()) + 64);
    }
    EXPECT_EQ(lecteur.etat(), Etat::Abandon);
  }
}

// Only plain decimal digits are read, up to UINT64_MAX. A comma list is read only when every
// element is plain digits and all are equal, so "20000,20000,+20000" is refused for its plus.
// Empty elements as in "5," or ",5" are refused. Values past 4 MiB such as "99999999" still parse,
// since the size refusal comes from the reader.
TEST(WifiLongueurContenu, ValeursLues) {
  // Nothing: not one number, the head is refused.
  const std::pair<const char*, std::optional<std::uint64_t>> cas[] = {
      {"12", 12}, {"+12", {}}, {"-0", {}}, {"0", 0}, {"", {}}, {"+", {}}, {"-", {}}, {"-1", {}}, {"1 2", {}},
      {"12a", {}}, {"99999999", 99999999}, {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", {}},
      {"++1", {}}, {"20000, 20000", 20000}, {"20000,20000,+20000", {}}, {"20000, 20001", {}}, {"5,", {}}, {",5", {}},
      {"5000000, 6000000", {}}, {"0x10", {}}, {"1e3", {}}};
  for (const auto& [texte, attendu] : cas) EXPECT_EQ(lire_longueur_contenu(texte), attendu) << texte;
}

// The bool says whether a Content-Length was also present. 411 is returned only for chunked as the
// last coding with no length, with case and surrounding spaces ignored. Chunked with a length,
// chunked not last, any other coding, an empty value, or chunked with a parameter gives 400.
TEST(WifiLongueurContenu, CodagesDeTransfertRefuses) {
  const std::tuple<const char*, bool, int> cas[] = {
      {"chunked", false, 411}, {" Chunked ", false, 411}, {"gzip, chunked", false, 411}, {"chunked", true, 400},
      {"chunked, gzip", false, 400}, {"gzip", false, 400}, {"", false, 400}, {"chunked;x=1", false, 400}};
  for (const auto& [valeurs, longueur, attendu] : cas) {
    EXPECT_EQ(refus_codage_transfert(valeurs, longueur), attendu) << valeurs << " " << longueur;
  }
}

// '+' becomes a space, while "%2B" gives a literal '+'. Hex digits are read in either case. A '%'
// without two hex digits after it is kept as is, so "%%41" keeps the first '%' and decodes the
// rest to "%A". A decoded byte run that is not valid UTF-8 becomes U+FFFD, as "%C3" alone shows.
TEST(WifiDecoderPourcent, OctetsEspacesEtSequencesInvalides) {
  const std::pair<const char*, const char*> cas[] = {
      {"%41%62c", "Abc"}, {"a+b", "a b"}, {"100%", "100%"}, {"%4", "%4"}, {"%zz", "%zz"}, {"%c3%A9", "\xC3\xA9"},
      {"%C3", "\xEF\xBF\xBD"}, {"%2B", "+"}, {"%%41", "%A"}};
  for (const auto& [entree, sortie] : cas) EXPECT_EQ(decoder_pourcent(entree), sortie) << entree;
}

// The name must match exactly, case included, and the first match wins. A pair without '=' such as
// "ident" is skipped. The value is split at the first '=' only and then decoded, and an absent
// name gives an empty string.
TEST(WifiParametreRequete, PremierNomExactDecode) {
  EXPECT_EQ(parametre_requete("identifiant=Awa%20D&x=1", "identifiant"), "Awa D");
  EXPECT_EQ(parametre_requete("a=1&a=2", "a"), "1");
  EXPECT_EQ(parametre_requete("ident&identifiant=z", "identifiant"), "z");
  EXPECT_EQ(parametre_requete("Identifiant=z", "identifiant"), "");
  EXPECT_EQ(parametre_requete("", "identifiant"), "");
  EXPECT_EQ(parametre_requete("demande_id=+dem-1+", "demande_id"), " dem-1 ");
  EXPECT_EQ(parametre_requete("v=a=b", "v"), "a=b");
}

// Times are rendered in UTC with three millisecond digits. 951782400000 + 86399999 checks the last
// millisecond of the leap day 2000-02-29.
TEST(WifiHorodatageIso, FormeEtDates) {
  EXPECT_EQ(horodatage_iso_ms(0), "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(horodatage_iso_ms(951782400000ULL + 86399999ULL), "2000-02-29T23:59:59.999Z");
  EXPECT_EQ(horodatage_iso_ms(1780000000123ULL), "2026-05-28T20:26:40.123Z");
}

// A weight of zero, written with any number of zero decimals, refuses. Weights are matched in
// either case, and gzip or x-gzip is matched as a whole token, so "gzipped" is not. A named gzip
// entry overrides the "*" joker either way round, and among several gzip entries one allowing it
// is enough.
TEST(WifiAcceptEncoding, GzipSelonLesPoidsEtLeJoker) {
  const std::pair<const char*, bool> cas[] = {
      {"gzip, deflate", true},
      {"gzip, deflate, br, zstd", true},
      {"GZIP", true},
      {"x-gzip", true},
      {"br", false},
      {"", false},
      {"identity", false},
      {"gzip;q=0", false},
      {"gzip; q=0.000", false},
      {"gzip;q=0.001", true},
      {"gzip ;Q=0.5", true},
      {"*", true},
      {"*;q=0", false},
      {"*, gzip;q=0", false},   // named gzip wins over the joker
      {"gzip;q=0, *", false},
      {"br;q=1, *;q=0.1", true},
      {"gzip;q=0, gzip", true},  // two headers joined: one allows it
      {"gzipped", false},
  };
  for (const auto& [valeur, attendu] : cas) EXPECT_EQ(accepte_codage_gzip(valeur), attendu) << valeur;
}

TEST(WifiAcceptEncoding, LuDansLaTeteMemeSurPlusieursLignes) {
  // Builds a head from the given header lines followed by the blank line, and returns whether the
  // reader marked the request as accepting gzip.
  const auto lire = [](const std::string& entetes) {
    LecteurRequeteHttp lecteur;
    lecteur.recevoir("GET /assets/a.js HTTP/1.1\r\nHost: x\r\n" + entetes + "\r\n");
    EXPECT_EQ(lecteur.etat(), LecteurRequeteHttp::Etat::Complete);
    return lecteur.requete().accepte_gzip;
  };
  EXPECT_TRUE(lire("Accept-Encoding: gzip, deflate\r\n"));
  // Header names are matched in any case, and gzip in any one of several Accept-Encoding lines is
  // enough.
  EXPECT_TRUE(lire("accept-encoding: br\r\nACCEPT-ENCODING: gzip\r\n"));
  EXPECT_FALSE(lire("Accept-Encoding: br\r\n"));
  EXPECT_FALSE(lire(""));
}

TEST(WifiTeteReponse, CodageEtVaryApresLesLignesCommunes) {
  // With a coding and its last flag set, Content-Encoding and Vary come after the common lines and
  // just before the blank line. Content-Length is the body's size, 5.
  ReponseHttp r{200, "text/javascript", "12345", "gzip", true};
  EXPECT_EQ(tete_reponse_http(r),
            "HTTP/1.1 200 OK\r\nContent-Type: text/javascript\r\nContent-Length: 5\r\n"
            "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Content-Type, Authorization\r\nCache-Control: no-store\r\n"
            "Connection: close\r\nContent-Encoding: gzip\r\nVary: Accept-Encoding\r\n\r\n");
  const ReponseHttp json = reponse_json(200, nlohmann::json{{"ok", true}});
  // A JSON response's head matches the head built from its status, type and body size alone.
  EXPECT_EQ(tete_reponse_http(json), tete_reponse_http(200, json.type_contenu, json.corps.size()));
}

TEST(WifiTeteReponse, LignesDansLOrdreAvecCors) {
  EXPECT_EQ(tete_reponse_http(409, "application/json; charset=utf-8", 12),
            "HTTP/1.1 409 Conflict\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 12\r\n"
            "Access-Control-Allow-Origin: *\r\nAccess-Control-Allow-Methods: GET, POST, OPTIONS\r\n"
            "Access-Control-Allow-Headers: Content-Type, Authorization\r\nCache-Control: no-store\r\n"
            "Connection: close\r\n\r\n");
  // A status without its own reason, 418 here, is sent as "Internal Server Error". The 35 bytes
  // are that status line up to its "\r".
  EXPECT_EQ(tete_reponse_http(418, "text/plain", 0).substr(0, 35), "HTTP/1.1 418 Internal Server Error\r");
  // The error body puts "erreur" before "ok" in its compact JSON.
  EXPECT_EQ(reponse_erreur(400, "x").corps, "{\"erreur\":\"x\",\"ok\":false}");
}

TEST(WifiTeteReponse, ChaqueStatutEnvoyeASaPropreRaison) {
  const std::pair<int, std::string> statuts[] = {
      {200, "OK"},        {204, "No Content"},        {400, "Bad Request"},       {401, "Unauthorized"},
      {403, "Forbidden"}, {404, "Not Found"},         {405, "Method Not Allowed"}, {409, "Conflict"},
      {411, "Length Required"},   {413, "Content Too Large"},
      {429, "Too Many Requests"}, {500, "Internal Server Error"}, {503, "Service Unavailable"},
  };
  // Each status the server sends must carry its own reason, checked on the status line only.
  for (const auto& [statut, raison] : statuts) {
    const std::string ligne = "HTTP/1.1 " + std::to_string(statut) + " " + raison + "\r\n";
    EXPECT_EQ(tete_reponse_http(statut, "text/plain", 0).substr(0, ligne.size()), ligne);
  }
}

}  // namespace
}  // namespace kestro
