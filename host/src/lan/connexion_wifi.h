#pragma once
// One request of the LAN server, read whole: its reply, and the writing of that reply.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "lan/prise_wifi.h"
#include "lan/requete_http.h"
#include "lan/wifi_runtime.h"

namespace kestro {

// A reply on its way to a non-blocking connection: the head, then the body (its own bytes, or
// bytes it shares with other replies).
struct EnvoiReponse {
  std::string tete;
  std::string corps;
  std::optional<OctetsPartages> partage;
  std::size_t envoye = 0;  // bytes of head and body already taken by the kernel
  bool dernier_octet_annonce = false;
  OctetsComptes compte;  // the bytes held of its own (head and `corps`)
  std::string_view octets_corps() const { return partage ? partage->octets : std::string_view(corps); }
  std::size_t total() const { return tete.size() + octets_corps().size(); }
};

// The reply as it goes out (a HEAD reply keeps its head only), its own bytes counted in `total`.
EnvoiReponse preparer_envoi(ReponseHttp reponse, std::atomic<std::size_t>& total);

enum class EtatEnvoi { Fini, Attente, Echec };

// Sends what the socket takes now, without waiting: Fini once the last byte went, Attente when
// the socket is full, Echec when the peer is gone. `avant_dernier_octet` runs once, just before
// the reply's last byte is handed to the kernel: the peer cannot have the whole reply before it.
EtatEnvoi poursuivre_envoi(int fd, EnvoiReponse& envoi, const std::function<void()>& avant_dernier_octet);

// The reply to a request read whole: preflight, API route, page or file, else 405.
ReponseHttp repondre_requete_wifi(WifiRuntime& runtime, const RequeteHttp& requete, const std::string& adresse_pair);

// Largest body taken from a request that needs no session. The largest a collaborator's device
// sends is a sign-in's (seven hashes, salts and codes, a device label and the identifier, about
// 500 bytes beside the identifier); a join, a reconnection and the rest send less or nothing. So a
// sender that no session vouches for holds little of the bytes that bodies may take, however many
// connections it opens.
inline constexpr std::uint64_t CORPS_SANS_SESSION_MAX = 16384;

// What the head of a request whose body is still to come decides, before any of that body is kept.
struct DecisionTete {
  enum class Suite {
    Corps,      // the body is read, and the request answered once whole
    Session,    // a session must vouch for the body: `verifier_session_tete` first
    SansCorps,  // the reply reads no body: built from the head (`repondre_requete_wifi`) and sent at
                // once; the body is read and dropped
    Refus,      // `refus` is the reply, sent at once; the body is read and dropped
  };
  Suite suite = Suite::Corps;
  std::optional<ReponseHttp> refus;
};
// Decided from the head alone, without the state. A protected route's request without a token is
// refused, and one with a token has its session checked. A body larger than CORPS_SANS_SESSION_MAX
// is read and dropped when the reply reads none (preflight, page or file, 405, logout, the other GET
// routes); to a route that reads one without a session (sign-in, join, reconnection), it is refused
// without a token, and let in only once a session open on that token vouches for it.
DecisionTete decider_sur_la_tete(const RequeteHttp& tete);
// The session check that `Suite::Session` asks for (takes the state lock): the refusal to send, or
// nothing when the body may come. On a protected route, the route's own check and refusal; on a
// route that needs no session, the session is only looked at, neither used nor marked.
std::optional<ReponseHttp> verifier_session_tete(WifiRuntime& runtime, const RequeteHttp& tete);

// The reply to a request whose body stopped short (the peer closed, or its time ran out before the
// body came whole): nothing of it is acted on, and the sender is told to send it again (503, on
// which a staff phone keeps its change to send it again). The API's JSON error on an API route,
// plain text elsewhere.
ReponseHttp reponse_requete_incomplete(const RequeteHttp& tete);
// The reply to a head whose body the server does not read (`RequeteHttp::refus_cadrage`), in plain
// text; a body too large is told in French, as the API's JSON error on an API route (a HEAD gets
// its head alone): nothing of the request is acted on.
ReponseHttp reponse_cadrage_refuse(const RequeteHttp& tete);

// A front-end file: the embedded table first, "../dist" on disk only when the table gives no answer.
std::optional<FichierServi> fichier_statique_wifi(const ConfigurationWifi& configuration, std::string_view chemin);

// A file as replies send it: looked up (and decompressed) once while replies hold it, shared by
// all of them; as the index page, marked (and compressed) once as well.
struct FichierEnService {
  FichierServi fichier;
  std::once_flag marquage;
  std::string page_marquee;
  std::string page_marquee_gzip;  // empty when gzip does not shrink it
};
std::shared_ptr<FichierEnService> fichier_en_service(WifiRuntime& runtime, std::string_view chemin);

// The page with the marker that tells the front end an owner's device served it.
std::string servir_index_marque_hote(std::string_view page);

// Content type of a file read from disk, by the end of its path.
std::string type_contenu_fichier(std::string_view chemin);

}  // namespace kestro
