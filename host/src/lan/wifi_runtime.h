#pragma once
// The LAN server's shared state: one handle for the whole process, its records kept as JSON trees.
#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "commun/json_texte.h"
#include "commun/lecteurs_json.h"
#include "fichiers_embarques.h"

namespace kestro {

using Json = nlohmann::json;

// Epoch milliseconds of the system clock; 0 when the clock reads earlier than 1970.
std::uint64_t maintenant_ms();

// Largest whole number a JavaScript number holds exactly: versions and revisions never pass it.
inline constexpr std::uint64_t ENTIER_SUR_JS_MAX = 9007199254740991ULL;

// Deepest nesting of a record the server takes in from a collaborator, the record itself counting
// as one level. Records travel inside envelopes up to three levels deep (the state file's queue,
// the snapshot's tables, the owner's pull), and every JSON text the host reads stops at
// PROFONDEUR_JSON_MAX: a record that passes this limit stays readable wherever it is written.
inline constexpr std::size_t PROFONDEUR_ENVELOPPE_FICHE = 3;
inline constexpr std::size_t PROFONDEUR_FICHE_MAX = 60;
static_assert(PROFONDEUR_FICHE_MAX + PROFONDEUR_ENVELOPPE_FICHE <= PROFONDEUR_JSON_MAX);

// Where each record of a module table sits in the table's array, by its text `id` (the first row
// of each id). Built on first use, kept up to date by the writes that keep positions, dropped by
// those that shift them.
struct IndexTable {
  const void* tableau = nullptr;  // the array it describes, and its size then: another array is rebuilt
  std::size_t taille = 0;
  std::unordered_map<std::string, std::size_t> positions;
  bool doublons = false;  // some id is held by more than one row
};

// What an accepted change did to the state, kept until a save covers it, so that a failed save can
// take it out again (newest first) and the change stays the collaborator's to send again.
struct AnnulationMutation {
  std::uint64_t numero = 0;  // the change number it was saved under (`EtatPartageWifi::modification`)
  std::uint64_t revision_avant = 0;  // the revision it raised: a change taken out leaves it as it was
  std::string op_uuid;
  std::string table;
  bool table_creee = false;
  std::optional<std::size_t> position_remplacee;  // upsert over an existing row: its position ...
  Json ligne_remplacee;                           // ... and what it held
  bool ligne_ajoutee = false;                     // upsert appended at the end
  std::vector<std::pair<std::size_t, Json>> lignes_retirees;   // deletion: rows and their positions
  std::vector<std::pair<std::size_t, Json>> marques_retirees;  // deletion markers lifted, positions
  bool marque_ajoutee = false;                                 // deletion appended its marker
  std::vector<std::string> operations_ecartees;  // oldest operation ids cut from the list
};

// Wrong guesses (PINs, invitation codes) from one peer address, kept in memory only. The address
// of a TCP connection cannot be forged, so this is what tells one guesser from another.
struct CompteurTentatives {
  unsigned echecs = 0;                // wrong guesses since the count was last cleared
  std::uint64_t bloque_jusqu_a = 0;   // epoch ms; refused before this time
  std::uint64_t dernier_echec_ms = 0;
};
using TentativesParAdresse = std::map<std::string, CompteurTentatives>;
// Addresses followed at once per door: a /16 full of guessers stays in memory bounds.
inline constexpr std::size_t ADRESSES_SUIVIES_MAX = 4096;

// A budget of guesses: `rafale` at once, then one every `espacement_ms`.
struct RythmeEssais {
  std::uint64_t rafale;
  std::uint64_t espacement_ms;
};
// `prochain_ms` is when the guesses made so far would all have been spent at the budget's pace;
// a guess may come while it is at most (rafale - 1) spacings ahead of now. Kept in memory only: a
// restart of the owner's program gives back one burst, and no one on the network can cause one.
struct EspacementCodes {
  std::uint64_t prochain_ms = 0;
};

// Invitation codes. Discovery datagrams can come from any forged address: they share one budget
// of their own, which a flood can spend only for discovery. At the join route each address first
// has a few wrong codes of its own (forgotten 30 minutes after its last one); beyond them its
// codes are compared only within the budget all such addresses share.
inline constexpr RythmeEssais RYTHME_CODES_SONDE{5, 5000};
inline constexpr RythmeEssais RYTHME_CODES_REJOINDRE{5, 5000};
inline constexpr unsigned CODES_FAUX_PAR_ADRESSE = 2;
inline constexpr std::uint64_t OUBLI_CODES_ADRESSE_MS = 30 * 60000;

// PINs. Followed by address: each address holds its count on each account it guessed on, and has
// its own lock on each (a few wrong PINs, then waits that double up to 15 minutes). An address's
// first wrong PINs, all accounts together, are always compared; beyond them, an account takes
// wrong PINs from all addresses together only within a budget far above what its member mistypes
// (100 at once, then one every 30 minutes). An address's count on an account is forgotten 30 days
// after its last wrong PIN there, and at once when it signs in to that account. However many
// accounts one address guesses on, it takes one place among the ADRESSES_SUIVIES_MAX: a network
// of guessers cannot take the place of a member's own phone.
inline constexpr RythmeEssais RYTHME_PIN_COMPTE{100, 1800000};
inline constexpr unsigned PINS_FAUX_HORS_BUDGET_COMPTE = 3;
inline constexpr std::uint64_t OUBLI_PINS_ADRESSE_MS = 30 * 86400000ULL;
// Accounts followed per address: its free wrong PINs are spent long before, so one guessing on
// more gains nothing by it; the bound keeps the whole record within 4,096 x 8 counts.
inline constexpr std::size_t COMPTES_SUIVIS_PAR_ADRESSE = 8;
struct PinsFauxAdresse {
  std::map<std::string, CompteurTentatives> comptes;  // by account (id and identifier)
  std::uint64_t dernier_echec_ms = 0;                 // its last wrong PIN on any of them
};
using PinsFauxParAdresse = std::map<std::string, PinsFauxAdresse>;

// Everything the server knows, behind the one lock of `WifiRuntime`.
struct EtatPartageWifi {
  std::string app_nom = "KESTRO";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.kestro.app";
  Json structure = Json::object();
  Json comptes = Json::array();
  Json invitations = Json::array();
  Json tables = Json::object();
  Json tombstones = Json::array();
  Json sessions = Json::array();
  Json demandes = Json::array();
  // Collaborator changes for the owner, oldest first. A pull hands them out and they stay here,
  // laid over every snapshot, until a snapshot of the owner names them applied (its
  // `mutations_tirees_appliquees`): a snapshot built before the owner applied a change never
  // hides it, and a change the owner lost before applying it is handed out again.
  Json mutations = Json::array();
  // Operation ids the owner's latest snapshot names applied: a queue read back from the state
  // file leaves them out.
  std::set<std::string> tirees_confirmees;
  std::vector<std::string> applied_op_uuids;
  std::string ip = "127.0.0.1";
  std::uint16_t port = 47820;
  std::uint64_t revision = 1;
  bool comptes_modifies = false;
  bool invitations_modifiees = false;

  // Module tables a collaborator may write: the names of the owner's latest snapshot's `tables`.
  std::set<std::string> tables_autorisees;
  // Wrong PINs by peer address (and account within it), and the budget of wrong PINs of each
  // account (by id and identifier).
  PinsFauxParAdresse pins_par_adresse;
  std::map<std::string, EspacementCodes> pins_par_compte;
  // Wrong invitation codes: the join route's by address and beyond, and discovery's.
  TentativesParAdresse codes_par_adresse;
  EspacementCodes codes_rejoindre;
  EspacementCodes codes_sonde;
  // Peer address of each quick-join request, by request id: with the device label, it tells the
  // device that opened a request from another one presenting the same code.
  std::map<std::string, std::string> adresses_demandes;
  // The state file is read back once per process, with the first snapshot that parses.
  bool etat_fichier_recharge = false;
  // Saves of the state file, grouped: every change to save takes the next number; the file holds
  // every change up to `sauvegarde_ecrite`. One save runs at a time, its writing outside the lock;
  // changes made meanwhile are written together by the next one. A failed save takes every unsaved
  // collaborator change out of the state again (`annulations`, oldest first) and answers their
  // numbers up to `sauvegarde_annulee` with a failure.
  std::uint64_t modification = 0;
  std::uint64_t sauvegarde_ecrite = 0;
  std::uint64_t sauvegarde_annulee = 0;
  bool sauvegarde_en_cours = false;
  std::vector<AnnulationMutation> annulations;
  // Numbers of the changes taken out again, until their requests have read the failure; and the
  // number of failed saves so far.
  std::set<std::uint64_t> numeros_annules;
  std::uint64_t sauvegardes_echouees = 0;
  // Snapshot intakes waiting for the unsaved changes to settle: no new change starts meanwhile.
  unsigned barrieres = 0;
  // Record positions by table (see `IndexTable`); those a snapshot made stale wait here for the
  // taker of the snapshot to free them once the lock is released.
  std::map<std::string, IndexTable> index_tables;
  std::map<std::string, IndexTable> index_perimes;
  // The compact JSON text of each queued mutation, in queue order: a save writes them unchanged.
  std::deque<std::string> textes_mutations;
  // The state file as last written or read back: its bytes, and where and which file it was (its
  // path, device, inode, size and change time), so that a save that would write the same bytes
  // to the same untouched file writes nothing. And the buffer each save is serialised into, kept
  // between saves so that its memory is reused.
  std::string fichier_etat_connu;
  std::string identite_fichier_connu;
  std::string tampon_sauvegarde;
  // Why the last write of the state file failed, for the owner's page (a failed write is not
  // fatal to the routes, but must not go unsaid); empty once a write succeeds.
  std::string erreur_fichier_etat;

  // Time source of every rule (replaceable so that tests can move time).
  std::function<std::uint64_t()> horloge = maintenant_ms;
  std::uint64_t maintenant() const { return horloge ? horloge() : maintenant_ms(); }
};

// Where the server reads its files and which ports its threads use; production values by default.
struct ConfigurationWifi {
  // The embedded file table's lookup (path with its leading "/").
  std::function<std::optional<FichierServi>(std::string_view)> fichiers = servir_fichier_statique;
  // Read from disk only when the table gives no answer at all (a build without embedded files).
  std::string dossier_dist = "../dist";
  std::uint16_t port_decouverte = 47821;  // 0: a port the system picks (tests)
  // Address the TCP and UDP servers listen on (tests keep to loopback).
  std::string adresse_ecoute = "0.0.0.0";
  // Connections open at once, reading their request or being answered (fewer when the system
  // allows the process fewer descriptors). When all are taken, a connection still sending its
  // request is closed to make room for the newcomer: the oldest of the address that holds the most
  // of them (see `TenuesParAdresse`).
  unsigned connexions_max = 4096;
  // Bytes held at once for all connections: requests still arriving (headers, and bodies counted
  // at their announced length) and replies not yet sent (bytes shared between replies, such as the
  // embedded files, are not theirs). It is shared in two parts, each making room among its own
  // connections only: `octets_tetes_max` for the requests whose head is not decided yet, the rest
  // for the bodies their heads let in and for the replies. Past a part, the address that holds the
  // most of it gives first: its oldest connection still sending its request is closed, then its
  // oldest one holding an unsent reply of its own, so that a device within its fair share keeps its
  // request. A request that finds no room even so is closed without a reply; so is one that would
  // make its own address hold the most once that address has nothing older left to give.
  // Bodies a flood announces do fill the rest, each device keeping its share; beside them stay what
  // the routes build for the requests they answer (a phone's 1 MB save costs some 40 MiB at its
  // peak) and what the allocator keeps: all of it within 300 MiB.
  std::size_t octets_retenus_max = 224u << 20;
  // The heads' part of `octets_retenus_max`: bytes held by requests before their heads are decided
  // (headers still arriving, heads waiting for a worker, replies made from heads being sent). A
  // sender is known only once its head is, so headers that never end, however many, never take the
  // room of a signed-in device's body, nor bodies that of a head. A browser's head takes a few
  // kilobytes: every connection's fits, with room to spare.
  std::size_t octets_tetes_max = 32u << 20;
  // Worker threads: each answers requests read whole, never one still being sent.
  unsigned ouvriers = 64;
  // Connections open at once for one peer address: one device never takes the others' places
  // (a browser opens 6 at most to one server). Further connections from it are closed at once.
  unsigned connexions_par_adresse_max = 16;
  // Time from a connection's acceptance to the end of its request's body, the time its head waits
  // for the server not counted: a phone sends in milliseconds, a client that trickles its bytes
  // loses its place here (its request is then dropped, or answered as incomplete and never acted
  // on when its body had begun, as after a read time-out).
  unsigned delai_requete_ms = 10000;
  // Folder that holds "KESTRO/<package>/wifi_state.json"; unset: the host's local data folder.
  std::optional<std::string> dossier_donnees;
};

// A file while replies send it (connexion_wifi.cpp).
struct FichierEnService;

// The host's shared LAN handle.
struct WifiRuntime {
  WifiRuntime() = default;
  WifiRuntime(const WifiRuntime&) = delete;
  WifiRuntime& operator=(const WifiRuntime&) = delete;
  ~WifiRuntime();

  std::atomic<bool> en_marche{false};

  std::mutex verrou;
  EtatPartageWifi etat_partage;
  // A save ended, or a snapshot intake let new changes start (waited on with `verrou`).
  std::condition_variable sauvegarde_terminee;

  ConfigurationWifi configuration;

  // ---- Server threads (not part of the shared state; guarded by `verrou_fils`). ----
  std::mutex verrou_fils;
  // Raised at each start: threads of an earlier start see it and end.
  std::atomic<std::uint64_t> generation{0};
  std::thread fil_acceptation;
  std::thread fil_decouverte;
  std::atomic<std::uint16_t> port_decouverte_lie{0};  // the responder's bound port, 0 until bound
  // Open connections, counted from their acceptance to their closing (guarded by
  // `verrou_connexions`).
  std::mutex verrou_connexions;
  std::condition_variable fin_connexion;  // a connection ended, or a worker
  unsigned connexions_actives = 0;
  std::map<std::uint32_t, unsigned> connexions_par_adresse;  // by the peer's IPv4 address
  unsigned ouvriers_vivants = 0;
  // Bytes held for connections, as `ConfigurationWifi::octets_retenus_max` counts them.
  std::atomic<std::size_t> octets_retenus{0};
  // Files being sent, each looked up once and shared by the replies sending it (guarded by
  // `verrou_fichiers`; an entry lives as long as one reply holds it).
  std::mutex verrou_fichiers;
  std::map<std::string, std::weak_ptr<FichierEnService>, std::less<>> fichiers_en_service;
};

// Bytes the server holds for one connection, counted in `WifiRuntime::octets_retenus` while this
// lives: it moves with what it counts and takes its bytes off when that is dropped.
class OctetsComptes {
 public:
  OctetsComptes() = default;
  OctetsComptes(std::atomic<std::size_t>& total, std::size_t octets) : total_(&total) { fixer(octets); }
  OctetsComptes(OctetsComptes&& autre) noexcept
      : total_(std::exchange(autre.total_, nullptr)), octets_(std::exchange(autre.octets_, 0)) {}
  OctetsComptes& operator=(OctetsComptes&& autre) noexcept {
    if (this != &autre) {
      fixer(0);
      total_ = std::exchange(autre.total_, nullptr);
      octets_ = std::exchange(autre.octets_, 0);
    }
    return *this;
  }
  OctetsComptes(const OctetsComptes&) = delete;
  OctetsComptes& operator=(const OctetsComptes&) = delete;
  ~OctetsComptes() { fixer(0); }

  void fixer(std::size_t octets) {
    if (!total_) return;
    if (octets >= octets_) total_->fetch_add(octets - octets_);
    else total_->fetch_sub(octets_ - octets);
    octets_ = octets;
  }
  std::size_t octets() const { return octets_; }

 private:
  std::atomic<std::size_t>* total_ = nullptr;
  std::size_t octets_ = 0;
};

// A session is listed and authenticates only while not revoked, under 24 h old and idle at most 5 min.
bool session_vivante(const Json& session, std::uint64_t maintenant);
// A join request is offered to the owner while "en_attente" and at most 15 minutes old.
bool demande_en_attente_recente(const Json& demande, std::uint64_t maintenant);

// The status report `EtatServeurWifi` as JSON (caller holds the lock).
Json etat_serveur(const EtatPartageWifi& etat, bool actif);
std::string etat_serveur_json(const EtatPartageWifi& etat, bool actif);

// The first element of the list whose member `cle` is a text equal to `valeur`, or nothing.
Json* premier_par_texte(Json& liste, std::string_view cle, std::string_view valeur);
const Json* premier_par_texte(const Json& liste, std::string_view cle, std::string_view valeur);

// Gives `statut` to every invitation whose `code` is a text equal to `code`; true when one had it.
bool marquer_invitations(Json& invitations, std::string_view code, std::string_view statut);

// Removes every element whose text `id` equals `id`; others keep their order.
void retirer_par_id(Json& liste, std::string_view id);
// Removes the deletion markers of this table and id.
void retirer_tombstone(Json& liste, std::string_view table, std::string_view id);

// Equality of two texts in time that does not depend on where they differ.
bool egal_temps_constant(std::string_view a, std::string_view b);

// Member of a session opened with the account's reconnection secret (a reconnection, an accepted
// join request): the secret's SHA-256. Kept in the state file, never reported.
inline constexpr std::string_view CLE_EMPREINTE_SECRET = "empreinte_secret";

// Notes on a session the reconnection secret it was opened with.
void noter_secret_session(Json& session, std::string_view secret);

// Whether a session was opened with a reconnection secret other than the account's own, non-empty
// one: the owner renewed it (a device withdrawn), so whoever held the old one is out.
bool secret_session_perime(const Json& session, const Json& compte);

// Adds 1 without passing the largest exact JavaScript whole number.
inline std::uint64_t plus_un_borne(std::uint64_t valeur) {
  return valeur >= ENTIER_SUR_JS_MAX ? ENTIER_SUR_JS_MAX : valeur + 1;
}

}  // namespace kestro
