#pragma once
// One HTTP/1.1 request as the LAN server reads it, and the pieces of its replies.
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kestro {

inline constexpr std::size_t LIMITE_TETE_HTTP = 65535;     // bytes received before the header must end
inline constexpr std::uint64_t CORPS_MAX_HTTP = 4194304;  // largest body taken (4 MiB)
inline constexpr std::size_t TAILLE_LECTURE_HTTP = 4096;   // one read from the connection

struct RequeteHttp {
  std::string methode;               // first word of the request line, as sent
  std::string chemin;                // target before its first "?", percent-decoded
  std::string requete;               // target after its first "?", not decoded
  std::optional<std::string> jeton;  // bearer token of the last usable "authorization" header
  std::uint64_t longueur_contenu = 0;
  std::string corps;
  bool accepte_gzip = false;  // the "accept-encoding" headers allow gzip
  // A head whose body the server does not read: the status of its refusal (400 a header line that
  // is not one field, a length that is not one number, or a transfer coding beside or instead of a
  // length; 411 a chunked body, which has no length; 413 a body announced larger than CORPS_MAX_HTTP,
  // `longueur_contenu` then saying how large); 0 when the body is framed by its length (none: no
  // body).
  int refus_cadrage = 0;
};

// Reads a request from the bytes of successive reads, whatever their sizes.
class LecteurRequeteHttp {
 public:
  // Complete: read whole, its body as long as announced. Incomplete: the body stopped short (the
  // peer closed, or its time ran out), and is never handed on as if whole. Refus: the head frames
  // its body in a way the server does not read (`RequeteHttp::refus_cadrage`); nothing after it is
  // read as a request. Abandon: no head to answer.
  enum class Etat { Tete, Corps, Complete, Incomplete, Refus, Abandon };

  // Takes the bytes of one read.
  Etat recevoir(std::string_view octets);
  // The peer closed, a read failed or the time is up: a request without its header end is dropped,
  // a short body leaves the request incomplete.
  Etat fin_de_flux();

  Etat etat() const { return etat_; }
  // Bytes the body still lacks (what the next read may bring at most; what an incomplete one lacked;
  // what one refused for its size has still to send, none of it kept).
  std::size_t corps_manquant() const;
  const RequeteHttp& requete() const { return requete_; }
  // The request read whole, handed over (the reader is done with it).
  RequeteHttp prendre_requete() { return std::move(requete_); }
  // A copy of what the header said, without the body.
  RequeteHttp tete() const;
  // Bytes the reader holds for this request (what it allocated): the header received so far, or
  // the body.
  std::size_t octets_retenus() const { return tampon_.capacity() + requete_.corps.capacity(); }
  // What it would hold once it has taken `n` more bytes of its header (its buffer grows by
  // doubling, at least to what it must take): asked for before those bytes are taken.
  std::size_t octets_retenus_apres(std::size_t n) const {
    return capacite_tete_pour(n) + requete_.corps.capacity();
  }
  // Once the header is read: room for the whole announced body, taken at once (then counted in
  // `octets_retenus`), rather than grown, and doubled, as bytes come.
  void reserver_corps();

 private:
  bool lire_tete(std::string_view tete);
  std::size_t capacite_tete_pour(std::size_t n) const;

  Etat etat_ = Etat::Tete;
  std::string tampon_;
  std::size_t recherche_depuis_ = 0;
  RequeteHttp requete_;
  std::uint64_t corps_ecarte_ = 0;  // bytes of a body refused for its size that came with its head
};

// "%41" becomes "A", "+" a space, a lone "%" stays; the bytes are then read as UTF-8 (repaired).
std::string decoder_pourcent(std::string_view texte);

// The decoded value of the first `nom=...` piece of the query, an empty text when there is none.
std::string parametre_requete(std::string_view requete, std::string_view nom);

// The value of the "content-length" headers (several joined by ","): digits alone, as announced
// (a length past CORPS_MAX_HTTP is the reader's to refuse); a list of the same number is that
// number. Nothing when it is not one number (empty, a sign, another character, past 64 bits, two
// different numbers).
std::optional<std::uint64_t> lire_longueur_contenu(std::string_view valeurs);

// What "transfer-encoding" headers (several joined by ",") leave of a request's framing: 411 when
// the last coding is chunked (a body without a length) and no length is announced, else 400 (a
// coding the server does not read, or one beside a length).
int refus_codage_transfert(std::string_view valeurs, bool longueur_annoncee);

// Whether "accept-encoding" values (several headers joined by ",") allow gzip: "gzip" (or
// "x-gzip") with a weight above 0, or "*" above 0 when gzip is not named.
bool accepte_codage_gzip(std::string_view valeurs);

// Bytes a reply sends without a copy of its own: the program's embedded bytes (`garde` empty),
// or a buffer that every reply sending it shares, kept alive by `garde`.
struct OctetsPartages {
  std::string_view octets;
  std::shared_ptr<const void> garde;
};

// One reply, built whole before it is written.
struct ReponseHttp {
  int statut = 200;
  std::string type_contenu;
  std::string corps;
  std::string codage_contenu;        // "gzip" when the body is compressed, else empty
  bool varie_selon_codage = false;   // the body depends on "accept-encoding" (page and files)
  std::optional<OctetsPartages> partage = std::nullopt;  // when there, the body instead of `corps`
  bool tete_seule = false;  // a HEAD request: the head gives the body's length, the body stays unsent

  std::string_view octets_corps() const { return partage ? partage->octets : std::string_view(corps); }
};

ReponseHttp reponse_json(int statut, const nlohmann::json& valeur);
ReponseHttp reponse_texte(int statut, std::string type_contenu, std::string corps);
// `ok` false and the French message, as every refused API call answers.
ReponseHttp reponse_erreur(int statut, std::string_view message);

// The head of a reply: status line, content type and length, CORS lines, no caching, closing.
std::string tete_reponse_http(int statut, std::string_view type_contenu, std::size_t longueur);
// The same for a built reply, followed by "Content-Encoding" and "Vary" when it has them.
std::string tete_reponse_http(const ReponseHttp& reponse);

}  // namespace kestro
